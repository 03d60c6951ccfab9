#!/usr/bin/env bash
# The scan of the other packages' user bases, each against its own floor, the
# least any reading of that base costs: the block read of its file
# (dd bs=64k); for ENiGMA also the sqlite3 tool's query of the same rows,
# for Icy Board also Python's tomllib reading the whole file. Each base is
# made by make_bases with CALLERS callers (8 cities); the run is a scan to
# /dev/null (line 1 naming the base, every city listed, every caller
# counted), the page cache warm. Paired in rounds whose order turns from
# round to round; the medians of RUNS rounds. ENiGMA is measured as
# make_bases leaves it (a write-ahead log beside the base, not checkpointed)
# and checkpointed into the base with the log removed.
#
# With --instructions N, quarlen's own work a caller is counted in
# instructions by valgrind's callgrind over the whole program, at the margin
# between bases of N / 10 and N callers: (instructions at N - instructions at
# N / 10) / (N - N / 10). Not from an empty base, as bench/instructions.sh
# counts PCBoard: an empty base of some formats is refused before the work
# that every other base costs once. Callgrind runs the TOML and SQLite
# readers slowly, so N may be smaller than CALLERS.
#
# usage: bench/other_bases.sh [--instructions N] [RUNS [CALLERS]]
#        (default 11 rounds, 200000 callers)
set -euo pipefail
counted=0
if [ "${1:-}" = --instructions ]; then
  counted=$2
  shift 2
fi
cd "$(dirname "$0")/.."
runs=${1:-11}
callers=${2:-200000}

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target quarlen make_bases >/dev/null
root=$(pwd)
bin=$root/build/bench/quarlen
make_bases=$root/build/bench/tools/make_bases
work=$root/build/bench/other_bases
mkdir -p "$work"

source "$root/bench/timing.sh"

peak_mb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ {gsub(/ /,"",$2); printf "%.1f", $2 / 1024}'
}

# Each file read in 64 KiB blocks.
blocks() {
  for f in "$@"; do
    dd if="$f" of=/dev/null bs=64k
  done
}

ratio() {
  printf '%.2f' "$(echo "$1 / $2" | bc -l)"
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1
  awk '/^summary:/ {print $2}' "$work/callgrind.out"
  rm -f "$work/callgrind.out"
}

# The base's file under a base made in FOLDER, by make_bases's format.
base_file() {
  case $1 in
    tab) echo data/user/user.tab ;;
    dat) echo data/user/user.dat ;;
    wwiv) echo data/user.lst ;;
    mystic) echo data/users.dat ;;
    icy) echo main/users.toml ;;
    enigma | enigma-checkpointed) echo db/user.sqlite3 ;;
  esac
}

# Makes the base of KIND with N callers in FOLDER, as the scan reads it.
make_base() {
  local kind=$1 n=$2 folder=$3
  rm -rf "$folder"
  mkdir -p "$folder"
  "$make_bases" "${kind%-checkpointed}" "$folder" --callers "$n" >/dev/null
  if [ "$kind" = enigma-checkpointed ]; then
    sqlite3 "$folder/db/user.sqlite3" 'pragma wal_checkpoint(truncate); pragma journal_mode=delete;' >/dev/null
  fi
  printf '%s\r\n' "$folder/$(base_file "$kind")" /dev/null NUL 0 0 "Benchmark Board" MA > "$folder.cnf"
}

query="select user_id, prop_name, prop_value from user_property where prop_name in ('location','account_status')"
tomllib='import sys, tomllib; tomllib.load(open(sys.argv[1], "rb"))'
kinds=(tab dat wwiv mystic enigma enigma-checkpointed icy)

echo "$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(sqlite3 --version | cut -d' ' -f1), $(python3 --version), $runs rounds, $callers callers"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %8s %9s %9s %9s %11s %9s %8s' base MB scan dd-64k other scan/dd64k scan/other peak-MB
[ "$counted" = 0 ] || printf ' %10s' "instr/caller"
echo
for kind in "${kinds[@]}"; do
  folder=$work/$kind.$callers
  make_base "$kind" "$callers" "$folder"
  file=$folder/$(base_file "$kind")
  # The block read is of the base's file, and for ENiGMA of its log too.
  commands=("$bin $folder.cnf" "blocks $(echo "$file"*)")
  case $kind in
    enigma*) commands+=("sqlite3 -readonly $file") ;;
    icy) commands+=("python3 -c $tomllib $file") ;;
  esac
  m=${#commands[@]}
  cat "$file" >/dev/null  # warm the page cache
  declare -A times=()
  for round in $(seq 0 $((runs - 1))); do
    for k in $(seq 0 $((m - 1))); do
      i=$(((round + k) % m))
      case ${commands[$i]} in
        sqlite3*) times[$i]+="$(seconds sqlite3 -readonly "$file" "$query") " ;;
        # shellcheck disable=SC2086
        blocks*) times[$i]+="$(seconds blocks ${commands[$i]#blocks }) " ;;
        python3*) times[$i]+="$(seconds python3 -c "$tomllib" "$file") " ;;
        # shellcheck disable=SC2086
        *) times[$i]+="$(seconds ${commands[$i]}) " ;;
      esac
    done
  done
  for i in $(seq 0 $((m - 1))); do
    # shellcheck disable=SC2086
    med[$i]=$(median ${times[$i]})
  done
  other=-
  other_ratio=-
  if [ "$m" = 3 ]; then
    other=$(printf '%.4f' "${med[2]}")
    other_ratio=$(ratio "${med[0]}" "${med[2]}")
  fi
  mb=$(du -cm "$file"* | awk 'END {print $1}')
  printf '%-20s %8s %9.4f %9.4f %9s %11s %9s %8s' "$kind" "$mb" "${med[0]}" "${med[1]}" "$other" \
    "$(ratio "${med[0]}" "${med[1]}")" "$other_ratio" "$(peak_mb "$bin" "$folder.cnf")"
  if [ "$counted" != 0 ]; then
    tenth=$((counted / 10))
    make_base "$kind" "$tenth" "$work/$kind.$tenth"
    make_base "$kind" "$counted" "$work/$kind.$counted"
    few=$(instructions "$bin" "$work/$kind.$tenth.cnf")
    full=$(instructions "$bin" "$work/$kind.$counted.cnf")
    printf ' %10.1f' "$(echo "($full - $few) / ($counted - $tenth)" | bc -l)"
  fi
  echo
  unset times
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
