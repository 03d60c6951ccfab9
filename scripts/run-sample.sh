#!/usr/bin/env bash
# Runs QUARLEN on the bundled sample board, without building anything.
#
#   usage: scripts/run-sample.sh WORKDIR BUILD_DIR [SWITCH...]
#
# Copies the sample configuration and footers into WORKDIR, generates the
# sample USERS file there (2000 callers, always the same ones), and runs
# BUILD_DIR/quarlen in WORKDIR with the switches given (/G when none are), so
# the bulletins land in WORKDIR/CITIES and, with /G, WORKDIR/CITIESg.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 WORKDIR BUILD_DIR [SWITCH...]" >&2
  exit 2
fi
workdir=$1
build=$2
shift 2
switches=("$@")
if [ ${#switches[@]} -eq 0 ]; then
  switches=(/G)
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$build" && pwd)
quarlen=$build/quarlen
make_users=$build/tools/make_users
for tool in "$quarlen" "$make_users"; do
  if [ ! -x "$tool" ]; then
    echo "run-sample: $tool is missing; build first (cmake --build --preset default)" >&2
    exit 1
  fi
done

mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd)
cp "$root/examples/quarlen.cnf" "$root/examples/FOOTER" "$root/examples/FOOTERg" \
  "$workdir/"
# A configuration that others may write is not obeyed, whatever the umask.
chmod go-w "$workdir/quarlen.cnf"
"$make_users" --records 2000 --seed 1987 --output "$workdir/USERS"
# Bulletins from an earlier run would hide a run that wrote nothing.
rm -f "$workdir/CITIES" "$workdir/CITIESg" "$workdir/CITIES.html" "$workdir/CITIES.json"

status=0
(cd "$workdir" && "$quarlen" quarlen.cnf "${switches[@]}") || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-sample: quarlen ended with exit status $status" >&2
  exit "$status"
fi

echo
for bulletin in CITIES CITIESg; do
  if [ -f "$workdir/$bulletin" ]; then
    echo "Bulletin written: $workdir/$bulletin"
  fi
done
for web in CITIES.html CITIES.json; do
  if [ -f "$workdir/$web" ]; then
    echo "Web file written: $workdir/$web"
  fi
done
