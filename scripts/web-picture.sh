#!/usr/bin/env bash
# Takes the picture of the sample board's web page, docs/sample-web.png, with
# the headless browser of the browser test (scripts/test-browser.sh). Builds
# with the default preset first; installs what it needs when it is missing
# (Debian, and puppeteer-core from tests/browser/package-lock.json).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh build gtest browser

if [ ! -f build/default/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default --target quarlen make_users

work=build/web-picture
bash scripts/run-sample.sh "$work" build/default /G /W >/dev/null
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
node tests/browser/screenshot.mjs "$work/CITIES.html" docs/sample-web.png
echo "Took docs/sample-web.png"
