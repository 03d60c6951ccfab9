#!/usr/bin/env bash
# The Windows leg: cross-builds QUARLEN for 64-bit and 32-bit Windows with
# MinGW-w64, runs each build's unit tests and Windows platform tests under
# wine, runs the end-to-end tests from a Linux test binary against both exes,
# and runs the sample board with each exe: its bulletins, web page and data
# must be those of the Linux build byte for byte, the date and time aside. Installs the cross
# compilers and wine first when they are missing (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh test windows
start=$SECONDS

# One wine prefix for every step, inside the build tree (the presets name the
# same one), and one wine server for the whole leg: a server kept running
# spares each test the start of a new one, and wine's own services, started
# once here with their output elsewhere, never hold a test's output open.
export WINEPREFIX=$root/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot.exe --init </dev/null >/dev/null 2>&1

for preset in win64 win32; do
  echo "== $preset: build, unit tests and platform tests under wine"
  cmake --workflow --preset "$preset"
done

echo "== end-to-end tests against both exes"
cmake --workflow --preset windows-e2e

# The sample board with each exe, against the Linux build of the same source.
# The USERS file comes from each build's own make_users, so that it is checked
# to be the same bytes too.
blank_stamp() {  # FILE: the run's date and time made fixed marks
  perl -0777 -pe 's{\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d}{YYYY-MM-DDTHH:MM:SS}g;
    s{\d\d/\d\d/1\d\d}{MM/DD/YYY}g; s{\d\d:\d\d:\d\d}{HH:MM:SS}g' "$1"
}
linux=build/windows-e2e
sample=build/sample-windows
rm -rf "$sample"
bash scripts/run-sample.sh "$sample/linux" "$linux" /G /W >/dev/null
for preset in win64 win32; do
  echo "== $preset: the sample board"
  work=$sample/$preset
  mkdir -p "$work"
  cp examples/quarlen.cnf examples/FOOTER examples/FOOTERg "$work/"
  (cd "$work" && wine "$root/build/$preset/tools/make_users.exe" --records 2000 --seed 1987 \
    --output USERS </dev/null >/dev/null)
  cmp "$work/USERS" "$sample/linux/USERS"
  (cd "$work" && wine "$root/build/$preset/quarlen.exe" quarlen.cnf /G /W </dev/null >console.txt)
  for bulletin in CITIES CITIESg CITIES.html CITIES.json; do
    if ! cmp <(blank_stamp "$work/$bulletin") <(blank_stamp "$sample/linux/$bulletin"); then
      echo "test-windows: $preset's $bulletin differs from the Linux build's" >&2
      exit 1
    fi
  done
  echo "$preset: CITIES, CITIESg, CITIES.html and CITIES.json are the Linux build's, byte for byte"
done
echo "== the Windows leg passed in $((SECONDS - start)) s"
