#!/usr/bin/env bash
# Times whole quarlen runs on generated USERS files against what a run must
# do, in one paired run. The page cache is warm, as dd sees the file.
#
# quarlen runs twice over: the whole run as a board runs it (/g: the plain and
# the ANSI bulletin, each written under a temporary name, synced and renamed
# over yesterday's), and the scan: the same scan, ranking and plain bulletin
# written to /dev/null, in place, with no sync and no rename.
#
# The yardsticks: dd bs=64k (the file read in blocks, the least any scan of it
# costs); a careful writer's publish of the same two bulletins
# (build/bench/bench/careful_publish: each written to a temporary name, synced,
# closed and renamed over the last, then the folder synced once); dd bs=400
# (one read call per record); and bench/count_cities.py (a buffered Python
# script counting the raw city fields with collections.Counter). The scan is
# set against the block read, the whole run against the block read plus the
# publish.
#
# In each round the commands run one after the other, their order turning
# from round to round, so that a machine that speeds up or slows down meets
# all of them alike; each figure is the median of RUNS rounds. Peak memory is
# the whole run's maximum resident set (/usr/bin/time -v). The user time per
# record is the scan's, the mean of RUNS more runs of it alone (the user
# time the kernel gives the finished child). The last row is a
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
cmake --build --preset bench --target quarlen make_users careful_publish >/dev/null
root=$(pwd)
bin=$root/build/bench/quarlen
gen=$root/build/bench/tools/make_users
publish=$root/build/bench/bench/careful_publish
script=$root/bench/count_cities.py
work=$root/build/bench/whole_run
mkdir -p "$work"

source "$root/bench/timing.sh"

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /,"",$2); print $2}'
}

ratio() {
  printf '%.2f' "$(echo "$1 / $2" | bc -l)"
}

# The mean user time, in seconds, of RUNS runs of a command alone (a mean:
# the kernel splits a short run's time between user and system by samples).
user_seconds() {
  python3 - "$@" <<'PY'
import resource, statistics, subprocess, sys
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    times.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before)
print(statistics.mean(times))
PY
}

# The random file is the same on every machine: Python's generator, seed 7.
random_users() {
  python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(200 << 20))' > "$1"
}

echo "$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(python3 --version), $runs rounds"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %8s %8s %8s %8s %8s %8s %9s %12s %7s %7s %8s %7s' records quarlen scan dd-64k \
  publish dd-bs400 python scan/dd64k 'q/(dd64k+pub)' q/dd400 q/py user-us/r peak-MB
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
  # The bulletins the publish writes are those of the whole run.
  (cd "$work" && "$bin" "bench.$n.cnf" /g >/dev/null 2>&1)
  cp "$work/BLT.$n" "$work/plain.$n"
  cp "$work/BLT.${n}g" "$work/ansi.$n"
  commands=(
    "$bin bench.$n.cnf /g"
    "$bin null.$n.cnf"
    "dd if=USERS.$n of=/dev/null bs=64k"
    "$publish . plain.$n PUB.$n ansi.$n PUB.${n}g"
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
  # shellcheck disable=SC2086
  user=$(user_seconds "$runs" $bin "null.$n.cnf")
  cd "$root"
  for i in $(seq 0 $((m - 1))); do
    # shellcheck disable=SC2086
    med[$i]=$(median ${times[$i]})
  done
  unset times
  records=$n
  [ "$n" != random ] || records=524288
  printf '%-9s %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %9s %12s %7s %7s %8.3f %7.1f' "$n" \
    "${med[0]}" "${med[1]}" "${med[2]}" "${med[3]}" "${med[4]}" "${med[5]}" \
    "$(ratio "${med[1]}" "${med[2]}")" "$(ratio "${med[0]}" "$(echo "${med[2]} + ${med[3]}" | bc -l)")" \
    "$(ratio "${med[0]}" "${med[4]}")" "$(ratio "${med[0]}" "${med[5]}")" \
    "$(echo "$user * 1000000 / $records" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
  [ -z "$other" ] || printf ' %8.4f %7s' "${med[6]}" "$(ratio "${med[6]}" "${med[0]}")"
  echo
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
