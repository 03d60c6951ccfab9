#!/usr/bin/env bash
# Builds QUARLEN and runs it on the bundled sample board: the one command a
# newcomer needs on a fresh Debian (12 or later) machine. Build tools that are
# missing are installed with apt-get first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${missing[*]} ..."
  sudo=
  if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
  fi
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi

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
