#!/usr/bin/env bash
# Builds QUARLEN and runs every test: once with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what the build and
# the tests need first when it is missing (Debian), tmux and python3 for the
# screen test included, so that no test skips for want of a tool.
#
# Some tests need one kind of user or the other, so a few skip either way.
# Run as root, one skips:
# posix.Posix.MayCreateIsRefusedInAFolderWithoutWritePermission, since the
# superuser may create files in a folder without write permission and so
# cannot see the refusal. Run as another user, the tests that make files or
# links of another user, or start a run as one, skip (SharedEndToEnd's
# AnotherUsersLinkInASharedFolderIsNeverFollowed and
# YesterdaysOwnerGroupAndModeAreKept, CheckEndToEnd's
# AStrangersBulletinInAStickyFolderIsNotReplaced): that takes root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

cmake --workflow --preset ci
cmake --workflow --preset asan
