#!/usr/bin/env bash
# Times whole quarlen runs on generated USERS files against two yardsticks, in
# one paired run: dd bs=400 (one read call per record: the least a
# record-at-a-time scan can cost) and bench/count_cities.py (a buffered Python
# script counting the raw city fields with collections.Counter). The page
# cache is warm, as dd sees the file. In each round the three commands run one
# after the other, their order turning from round to round, so that a machine
# that speeds up or slows down meets all three alike; each figure is the median
# of RUNS rounds. Peak memory is quarlen's maximum resident set
# (/usr/bin/time -v). The last row is a 200 MB file of random bytes (524,288
# records, all of them qualifying): far more distinct cities than the tally
# holds.
#
# usage: bench/whole_run.sh [RUNS [SIZE...]]   (default 15 rounds; sizes 10000
# 50000 200000 1000000 random)
set -euo pipefail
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

# The random file is the same on every machine: Python's generator, seed 7.
random_users() {
  python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(200 << 20))' > "$1"
}

echo "$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(python3 --version), $runs rounds"
printf '%-10s %10s %10s %10s %9s %9s %9s\n' records quarlen dd-bs400 python vs-dd vs-python peak-MB
for n in "${sizes[@]}"; do
  users=$work/USERS.$n
  if [ ! -f "$users" ]; then
    if [ "$n" = random ]; then random_users "$users"; else "$gen" --records "$n" --seed 7 --output "$users"; fi
  fi
  # Every city listed (0), every record counted (security 0), both bulletins.
  printf '%s\r\n' "USERS.$n" "BLT.$n" NUL 0 0 "Benchmark Board" MA > "$work/bench.$n.cnf"
  commands=(
    "$bin bench.$n.cnf /g"
    "dd if=USERS.$n of=/dev/null bs=400"
    "python3 $script USERS.$n 0"
  )
  cd "$work"
  cat "USERS.$n" >/dev/null  # warm the page cache
  for c in "${commands[@]}"; do $c >/dev/null 2>&1; done  # and everything else
  q=() d=() p=()
  for round in $(seq 0 $((runs - 1))); do
    for k in 0 1 2; do
      i=$(((round + k) % 3))
      t=$(seconds ${commands[$i]})
      case $i in 0) q+=("$t") ;; 1) d+=("$t") ;; 2) p+=("$t") ;; esac
    done
  done
  kb=$(peak_kb $bin "bench.$n.cnf" /g)
  cd "$root"
  mq=$(median "${q[@]}") md=$(median "${d[@]}") mp=$(median "${p[@]}")
  printf '%-10s %10.4f %10.4f %10.4f %9.2f %9.2f %9.1f\n' "$n" "$mq" "$md" "$mp" \
    "$(echo "$mq / $md" | bc -l)" "$(echo "$mq / $mp" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
done
