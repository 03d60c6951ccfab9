#!/usr/bin/env bash
# Builds QUARLEN and runs every test: once with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what the build and
# the tests need first when it is missing (Debian), tmux and python3 for the
# screen test included, so that no test skips on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

cmake --workflow --preset ci
cmake --workflow --preset asan
