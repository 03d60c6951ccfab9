#!/usr/bin/env bash
# Counts quarlen's own work a record in instructions, which a loaded machine
# does not move: valgrind's callgrind counts every instruction of the whole
# program, and a run on an empty USERS file gives the fixed part (start,
# configuration, empty bulletin). The figure at the margin is
# (instructions at N - instructions on the empty file) / N, for the scan (the
# plain bulletin in place to /dev/null) and for the whole run (/g, both
# bulletins replaced), on the same generated boards as whole_run.sh
# (make_users --seed 7), every city listed and every record counted.
#
# usage: bench/instructions.sh [QUARLEN] [SIZE...]   (default sizes 200000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --preset bench >/dev/null
cmake --build --preset bench --target quarlen make_users >/dev/null
bin=$root/build/bench/quarlen
if [ $# -gt 0 ] && [ -x "$1" ]; then
  bin=$(realpath "$1")
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200000 1000000)
work=$root/build/bench/whole_run
mkdir -p "$work"
cd "$work"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" >/dev/null 2>&1
  awk '/^summary:/ {print $2}' callgrind.out
  rm -f callgrind.out
}

: > USERS.0
for n in 0 "${sizes[@]}"; do
  [ "$n" = 0 ] || [ -f "USERS.$n" ] || "$root/build/bench/tools/make_users" --records "$n" --seed 7 --output "USERS.$n"
  printf '%s\r\n' "USERS.$n" "BLT.$n" NUL 0 0 "Benchmark Board" MA > "bench.$n.cnf"
  printf '%s\r\n' "USERS.$n" /dev/null NUL 0 0 "Benchmark Board" MA > "null.$n.cnf"
done
printf '%-9s %14s %10s %14s %10s\n' records scan scan/r 'whole run' whole/r
scan0=$(instructions "$bin" null.0.cnf)
run0=$(instructions "$bin" bench.0.cnf /g)
printf '%-9s %14s %10s %14s %10s\n' 0 "$scan0" - "$run0" -
for n in "${sizes[@]}"; do
  scan=$(instructions "$bin" "null.$n.cnf")
  run=$(instructions "$bin" "bench.$n.cnf" /g)
  printf '%-9s %14s %10.1f %14s %10.1f\n' "$n" "$scan" "$(echo "($scan - $scan0) / $n" | bc -l)" \
    "$run" "$(echo "($run - $run0) / $n" | bc -l)"
done
