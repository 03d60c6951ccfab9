#!/usr/bin/env bash
# Times whole quarlen runs on generated USERS files against two yardsticks, in
# one paired run: dd bs=400 (one read call per record: the least a
# record-at-a-time scan can cost) and bench/count_cities.py (a buffered Python
# script counting the raw city fields with collections.Counter). The page
# cache is warm, as dd sees the file.
#
# quarlen runs twice over: the whole run as a board runs it (/g: the plain and
# the ANSI bulletin, each written under a temporary name, synced and renamed
# over yesterday's), and the same scan, ranking and plain bulletin written to
# /dev/null, which is written in place: no sync and no rename, so the
# difference is what the safe replacement of two bulletins costs the disk.
#
# In each round the commands run one after the other, their order turning
# from round to round, so that a machine that speeds up or slows down meets
# all of them alike; each figure is the median of RUNS rounds. Peak memory is
# the whole run's maximum resident set (/usr/bin/time -v). The last row is a
# 200 MB file of random bytes (524,288 records, all of them qualifying): far
# more distinct cities than the tally holds.
#
# usage: bench/whole_run.sh [--compare QUARLEN] [RUNS [SIZE...]]
#   (default 15 rounds; sizes 10000 50000 200000 1000000 random). --compare
#   adds the whole run of another quarlen binary (an earlier build, say) to
#   every round, and its time against this build's.
set -euo pipefail
other=
if [ "${1:-}" = --compare ]; then
  other=$(realpath "$2")
  shift 2
fi
cd "$(dirname "$0")/.."
runs=${1:-15}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 50000 200000 1000000 random)

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target quarlen make_users >/dev/null
root=$(pwd)
bin=$root/build/bench/quarlen
gen=$root/build/bench/tools/make_users
script=$root/bench/count_cities.py
work=$root/build/bench/whole_run
mkdir -p "$work"

# Wall time of one command in seconds, its output discarded.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /,"",$2); print $2}'
}

ratio() {
  printf '%.2f' "$(echo "$1 / $2" | bc -l)"
}

# The random file is the same on every machine: Python's generator, seed 7.
random_users() {
  python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(200 << 20))' > "$1"
}

echo "$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(python3 --version), $runs rounds"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %8s %8s %8s %8s %7s %7s %9s %7s' records quarlen no-repl dd-bs400 python \
  q/dd q/py no-repl/dd peak-MB
[ -z "$other" ] || printf ' %8s %7s' other other/q
echo
for n in "${sizes[@]}"; do
  users=$work/USERS.$n
  if [ ! -f "$users" ]; then
    if [ "$n" = random ]; then random_users "$users"; else "$gen" --records "$n" --seed 7 --output "$users"; fi
  fi
  # Every city listed (0), every record counted (security 0).
  printf '%s\r\n' "USERS.$n" "BLT.$n" NUL 0 0 "Benchmark Board" MA > "$work/bench.$n.cnf"
  printf '%s\r\n' "USERS.$n" /dev/null NUL 0 0 "Benchmark Board" MA > "$work/null.$n.cnf"
  commands=(
    "$bin bench.$n.cnf /g"
    "$bin null.$n.cnf"
    "dd if=USERS.$n of=/dev/null bs=400"
    "python3 $script USERS.$n 0"
  )
  [ -z "$other" ] || commands+=("$other bench.$n.cnf /g")
  m=${#commands[@]}
  cd "$work"
  cat "USERS.$n" >/dev/null  # warm the page cache
  for c in "${commands[@]}"; do $c >/dev/null 2>&1; done  # and everything else
  declare -A times=()
  for round in $(seq 0 $((runs - 1))); do
    for k in $(seq 0 $((m - 1))); do
      i=$(((round + k) % m))
      times[$i]+="$(seconds ${commands[$i]}) "
    done
  done
  kb=$(peak_kb $bin "bench.$n.cnf" /g)
  cd "$root"
  for i in $(seq 0 $((m - 1))); do
    # shellcheck disable=SC2086
    med[$i]=$(median ${times[$i]})
  done
  unset times
  printf '%-9s %8.4f %8.4f %8.4f %8.4f %7s %7s %9s %7.1f' "$n" "${med[0]}" "${med[1]}" \
    "${med[2]}" "${med[3]}" "$(ratio "${med[0]}" "${med[2]}")" "$(ratio "${med[0]}" "${med[3]}")" \
    "$(ratio "${med[1]}" "${med[2]}")" "$(echo "$kb / 1024" | bc -l)"
  [ -z "$other" ] || printf ' %8.4f %7s' "${med[4]}" "$(ratio "${med[4]}" "${med[0]}")"
  echo
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
