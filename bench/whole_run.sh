#!/usr/bin/env bash
# Times whole quarlen runs on generated USERS files against the least a
# record-at-a-time scan can cost (dd bs=400: one read call per record) and
# against plain copy bandwidth (cat), with a warm page cache, and reports
# quarlen's peak memory. The last row is a 200 MB file of random bytes
# (524,288 records, all of them qualifying): far more distinct cities than the
# tally holds. Usage: bench/whole_run.sh [RUNS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target quarlen make_users >/dev/null
bin=build/bench/quarlen
gen=build/bench/tools/make_users
work=build/bench/whole_run
mkdir -p "$work"

# Median wall time in seconds of a command run $runs times.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /,"",$2); print $2}'
}

# The random file is the same on every machine: Python's generator, seed 7.
random_users() {
  python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(200 << 20))' > "$1"
}

printf '%-10s %10s %10s %10s %12s %12s %10s\n' records quarlen dd-bs400 cat vs-dd vs-cat peak-MB
for n in 10000 100000 1000000 random; do
  users=$work/USERS.$n
  if [ ! -f "$users" ]; then
    if [ "$n" = random ]; then random_users "$users"; else "$gen" --records "$n" --seed 7 --output "$users"; fi
  fi
  # Every city listed (0), every record counted (security 0).
  printf '%s\r\n' "USERS.$n" "BLT.$n" NUL 0 0 "Benchmark Board" MA > "$work/bench.$n.cnf"
  cat "$users" >/dev/null  # warm the page cache
  q=$(cd "$work" && median "../quarlen" "bench.$n.cnf" /g)
  d=$(median dd if="$users" of=/dev/null bs=400)
  c=$(median sh -c "cat '$users' > /dev/null")
  kb=$(cd "$work" && peak_kb ../quarlen "bench.$n.cnf" /g)
  printf '%-10s %10.4f %10.4f %10.4f %12.2f %12.2f %10.1f\n' "$n" "$q" "$d" "$c" \
    "$(echo "$q / $d" | bc -l)" "$(echo "$q / $c" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
done
