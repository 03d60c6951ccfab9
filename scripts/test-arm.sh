#!/usr/bin/env bash
# The ARM leg, for boards on a Raspberry Pi: cross-builds QUARLEN for 64-bit
# (arm64) and 32-bit (armhf) ARM Linux with Debian's cross compilers, runs
# each build's unit tests and platform tests under qemu's user-mode emulator,
# runs the end-to-end tests from a build for this machine against both
# binaries, and runs the sample board and a board of 50,000 callers with each:
# their USERS files, bulletins, web pages and data must be this machine's
# build's byte for byte, the date and time aside. Installs the cross
# compilers and qemu first when they are missing (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh test arm
start=$SECONDS

for preset in arm64 armhf; do
  echo "== $preset: build, unit tests and platform tests under qemu"
  cmake --workflow --preset "$preset"
done

echo "== end-to-end tests against both binaries"
cmake --workflow --preset arm-e2e

# The emulator a build's tests ran under, as that build recorded it.
emulator_of() {  # BUILD_DIR
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt" | tr ';' ' '
}
blank_stamp() {  # FILE: the run's date and time made fixed marks
  perl -0777 -pe 's{\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d}{YYYY-MM-DDTHH:MM:SS}g;
    s{\d\d/\d\d/1\d\d}{MM/DD/YYY}g; s{\d\d:\d\d:\d\d}{HH:MM:SS}g' "$1"
}
# Makes a board in WORK with the sample configuration and footers and RECORDS
# callers from make_users, and runs quarlen on it with /G /W; RUN... is what runs
# the two programs (empty for this machine's).
run_board() {  # WORK BUILD_DIR RECORDS RUN...
  local work=$1 build=$2 records=$3
  shift 3
  rm -rf "$work"
  mkdir -p "$work"
  cp examples/quarlen.cnf examples/FOOTER examples/FOOTERg "$work/"
  (cd "$work" && "$@" "$build/tools/make_users" --records "$records" --seed 1987 \
    --output USERS </dev/null >/dev/null)
  (cd "$work" && "$@" "$build/quarlen" quarlen.cnf /G /W </dev/null >console.txt)
}

host=$root/build/arm-e2e
boards=$root/build/boards-arm
rm -rf "$boards"
# The sample board is scripts/run-sample.sh's: 2000 callers, seed 1987.
bash scripts/run-sample.sh "$boards/2000/amd64" "$host" /G /W >/dev/null
run_board "$boards/50000/amd64" "$host" 50000
for records in 2000 50000; do
  for preset in arm64 armhf; do
    echo "== $preset: a board of $records callers"
    read -r -a emulator <<<"$(emulator_of "build/$preset")"
    work=$boards/$records/$preset
    run_board "$work" "$root/build/$preset" "$records" "${emulator[@]}"
    cmp "$work/USERS" "$boards/$records/amd64/USERS"
    for bulletin in CITIES CITIESg CITIES.html CITIES.json; do
      for made in "$work/$bulletin" "$boards/$records/amd64/$bulletin"; do
        [ -s "$made" ] || { echo "test-arm: no bulletin $made" >&2; exit 1; }
      done
      if ! cmp <(blank_stamp "$work/$bulletin") <(blank_stamp "$boards/$records/amd64/$bulletin"); then
        echo "test-arm: $preset's $bulletin differs from this machine's build's" >&2
        exit 1
      fi
    done
    echo "$preset: USERS, CITIES, CITIESg, CITIES.html and CITIES.json are this machine's build's, byte for byte"
  done
done
echo "== the ARM leg passed in $((SECONDS - start)) s"
