#!/usr/bin/env bash
# The web page in a real browser: Debian's chromium, headless, driven by
# puppeteer-core (tests/browser/, its version pinned by package-lock.json and
# installed with npm ci, which downloads no browser), against the screen tmux
# shows for the same run's ANSI bulletin. Installs what it needs first when it
# is missing (Debian); builds the ci preset when it has not been built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build gtest browser

if [ ! -x build/ci/quarlen ] || [ ! -x build/ci/tools/make_users ]; then
  cmake --preset ci
  cmake --build --preset ci -j4 --target quarlen make_users
fi

echo "== browser test"
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
node tests/browser/page_test.mjs build/ci
