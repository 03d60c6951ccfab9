#!/usr/bin/env bash
# Renders the sample board's ANSI bulletin to docs/sample-bulletin.png with
# ansilove, which draws code page 437 and ANSI colour the way a caller's
# terminal shows them, and puts the pictures' lines into README.md between
# their markers. Builds with the default preset first;
# installs ansilove and the build tools (Debian) when they are missing. Takes
# the web page's picture, docs/sample-web.png, too (scripts/web-picture.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh build gtest render

if [ ! -f build/default/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default --target quarlen make_users

# The ANSI bulletin for the picture.
work=build/picture
bash scripts/run-sample.sh "$work" build/default /G
ansilove -q -t ans -o docs/sample-bulletin.png "$work/CITIESg"
# The web page's picture, from a run of its own, by the browser test's
# headless browser.
bash scripts/web-picture.sh

picture=$work/readme-picture.md
{
  echo "![The sample board's bulletin in ANSI colour, as a caller's terminal shows it](docs/sample-bulletin.png)"
  echo "![The same board's web page (/W), as Chromium shows it](docs/sample-web.png)"
} >"$picture"

awk -v picture="$picture" '
  function insert(file,   line) {
    while ((getline line < file) > 0) print line
    close(file)
  }
  /^<!-- sample-picture -->$/ { print; insert(picture); skip = 1; next }
  /^<!-- \/sample-picture -->$/ { skip = 0 }
  !skip { print }
' README.md >"$work/README.md"
mv "$work/README.md" README.md

echo "Rendered docs/sample-bulletin.png and refreshed the pictures in README.md"
