#!/usr/bin/env bash
# Builds QUARLEN and runs it on the bundled sample board: the one command a
# newcomer needs on a fresh Debian (12 or later) machine. Build tools that are
# missing are installed first (scripts/install-deps.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# The default preset builds the tests too, so GoogleTest comes with the tools.
bash scripts/install-deps.sh build gtest

cmake --preset default
cmake --build --preset default

bash scripts/run-sample.sh build/sample build/default /G

# The bulletins are code page 437; show the plain one in this terminal's
# character set when iconv can convert it.
bulletin=build/sample/CITIES
if [ ! -f "$bulletin" ]; then
  echo "demo: quarlen wrote no bulletin at $bulletin" >&2
  exit 1
fi
echo
echo "---- $bulletin ----"
if command -v iconv >/dev/null 2>&1 && iconv -f CP437 -t UTF-8 "$bulletin" 2>/dev/null; then
  :
else
  cat "$bulletin"
fi
echo "----"
echo "The ANSI bulletin: iconv -f CP437 -t UTF-8 build/sample/CITIESg"
