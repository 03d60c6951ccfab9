#!/usr/bin/env bash
# Renders the sample board's ANSI bulletin to docs/sample-bulletin.png with
# ansilove, which draws code page 437 and ANSI colour the way a caller's
# terminal shows them, and puts the picture and the same run's ASCII bulletin
# into README.md between their markers. Builds with the default preset first;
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

# /A /G: the plain bulletin in ASCII style for the README's text, and the
# ANSI bulletin for the picture.
work=build/picture
bash scripts/run-sample.sh "$work" build/default /A /G
ansilove -q -t ans -o docs/sample-bulletin.png "$work/CITIESg"
# The web page's picture, from a run of its own, by the browser test's
# headless browser.
bash scripts/web-picture.sh

picture=$work/readme-picture.md
ascii=$work/readme-ascii.md
{
  echo "![The sample board's bulletin in ANSI colour, as a caller's terminal shows it](docs/sample-bulletin.png)"
  echo "![The same board's web page (/W), as Chromium shows it](docs/sample-web.png)"
} >"$picture"
{
  echo "The sample board (\`examples/\`, 2000 generated callers) as \`bash scripts/demo.sh\`"
  echo "runs it; here in ASCII style, from \`quarlen quarlen.cnf /A /G\`:"
  echo
  echo '```text'
  tr -d '\r' <"$work/CITIES"
  echo '```'
  echo
  echo "The picture at the top is the same run's ANSI bulletin, \`CITIESg\`."
} >"$ascii"

awk -v picture="$picture" -v ascii="$ascii" '
  function insert(file,   line) {
    while ((getline line < file) > 0) print line
    close(file)
  }
  /^<!-- sample-picture -->$/ { print; insert(picture); skip = 1; next }
  /^<!-- sample-ascii -->$/ { print; insert(ascii); skip = 1; next }
  /^<!-- \/sample-(picture|ascii) -->$/ { skip = 0 }
  !skip { print }
' README.md >"$work/README.md"
mv "$work/README.md" README.md

echo "Rendered docs/sample-bulletin.png and refreshed the samples in README.md"
