#!/usr/bin/env bash
# What /M costs a run: the gazetteer's load and the placing of every city of
# a 200,000-caller board with some 20,000 labels (make_users --seed 7
# --distinct 20000), against the same run without /M. Prints the median
# wall time of RUNS runs of each, their difference, and each one's peak
# resident memory (/usr/bin/time -v).
#
#   usage: bench/map_cost.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-21}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/tools/make_users" --records 200000 --seed 7 --distinct 20000 --output USERS >/dev/null
printf 'USERS\r\nBLT\r\nNUL\r\n0\r\n0\r\nBench Board\r\nMA\r\n' >q.cnf
cp "$root/data/places.txt" places.txt
labels=$("$build/quarlen" q.cnf /G | sed -n 's/^\([0-9]*\) cities found\.$/\1/p')

median_ms() {  # SWITCH...
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$build/quarlen" q.cnf "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" |
    awk '{printf "%.1f", $1 / 1000}'
}
peak_mb() {  # SWITCH...
  /usr/bin/time -v "$build/quarlen" q.cnf "$@" 2>&1 >/dev/null |
    awk '/Maximum resident set size/ {printf "%.1f", $NF / 1024}'
}
plain=$(median_ms /G)
map=$(median_ms /G /M)
echo "labels: $labels, runs: $runs, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "without /M: ${plain} ms, $(peak_mb /G) MB"
echo "with /M:    ${map} ms, $(peak_mb /G /M) MB"
awk -v a="$map" -v b="$plain" 'BEGIN {printf "/M adds:    %.1f ms\n", a - b}'
