#!/usr/bin/env bash
# Installs what a step needs and the machine lacks, with apt-get (Debian 12 or
# later). Each argument names a group:
#
#   build   cmake, make and g++, libacl's headers (libacl1-dev), which
#           the POSIX builds link to carry a bulletin's ACL over, SQLite's
#           (libsqlite3-dev), which they link to read ENiGMA's user base, and
#           nlohmann-json3-dev and libtomlplusplus-dev, header only, which
#           every build (the ARM and Windows ones too) compiles in to read
#           WWIV's config.json and Icy Board's users.toml
#   gtest   GoogleTest, which every preset that builds the tests needs
#   screen  tmux and python3, for the test of the ANSI bulletin on a terminal
#   test    build, gtest and screen: everything scripts/test.sh runs
#   fuzz    clang and its libFuzzer runtime
#   format  clang-format
#   render  ansilove, which draws the sample bulletin as a picture
#   browser Debian's chromium and the DejaVu fonts, for the web page's browser
#           test and its picture, with the screen group for the terminal it
#           is checked against; node and npm only where they are missing
#           (npm ci then installs puppeteer-core, which downloads no browser)
#   places  node and npm where they are missing, and Debian's iso-codes, for
#           the gazetteer's regeneration check (scripts/check-places.sh)
#   bench   Google Benchmark, and bc, time and python3 for bench/whole_run.sh,
#           sqlite3 for bench/other_bases.sh
#   windows the MinGW-w64 cross compilers (posix thread model), wine for 64-
#           and 32-bit exes (the i386 architecture added for wine32), and
#           GoogleTest's sources for the cross build
#   arm     the ARM Linux cross compilers (arm64 and armhf), qemu's user-mode
#           emulators, GoogleTest's sources for the cross build, and libacl
#           and SQLite for both systems (the arm64 and armhf architectures
#           added)
#   deb     what dpkg-buildpackage needs for the Debian source package
#           (debian/): build, gtest (its build runs the unit tests),
#           debhelper and dpkg-dev; lintian; and autopkgtest, which runs the
#           package's own test (debian/tests/)
#   deb-arm what the arm64 and armhf packages need besides: the ARM cross
#           compilers, the two systems' libc6 and libstdc++6 (the arm64 and
#           armhf architectures added), whose symbols give the packages'
#           dependencies, libacl and SQLite for both systems, and qemu's user-mode
#           emulators
#   release deb, deb-arm and windows, and groff, col, zip and unzip for the
#           Windows zips: everything scripts/release.sh runs
#
#   usage: scripts/install-deps.sh GROUP...
#
# A tool is present when its command is on the PATH, a library when its CMake
# package file is there; what is present is left alone, so a machine that has
# everything never runs apt-get. GoogleTest is libgtest-dev alone: its CMake
# package loads the GMock targets only when libgmock-dev is there too, and
# nothing here uses GMock.
#
# Before it installs anything it says what, and why when it adds an
# architecture (i386, arm64, armhf). Another package manager run (a freshly booted machine's daily
# update, say) holds apt's and dpkg's locks for a while: each apt-get run
# waits for them, up to five minutes.
set -euo pipefail

packages=()
# Architectures to add before apt-get update, each with the reason to give.
foreign=()
foreign_why=()

need_command() {  # COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 || packages+=("$2")
}

need_file() {  # GLOB PACKAGE
  compgen -G "$1" >/dev/null || packages+=("$2")
}

need_architecture() {  # ARCH WHY
  if [[ " ${foreign[*]} " == *" $1 "* ]]; then
    return
  fi
  if ! dpkg --print-foreign-architectures | grep -qx "$1"; then
    foreign+=("$1")
    foreign_why+=("$2")
  fi
}

# libacl and SQLite of both ARM systems, which their builds link: Debian's
# multiarch packages, in /usr/lib/TRIPLE, where the cross compilers look.
add_arm_acl() {
  need_file "/usr/lib/aarch64-linux-gnu/libacl.so" libacl1-dev:arm64
  need_file "/usr/lib/arm-linux-gnueabihf/libacl.so" libacl1-dev:armhf
  need_file "/usr/lib/aarch64-linux-gnu/libsqlite3.so" libsqlite3-dev:arm64
  need_file "/usr/lib/arm-linux-gnueabihf/libsqlite3.so" libsqlite3-dev:armhf
  need_architecture arm64 "libacl1-dev:arm64, the library the arm64 build links, is an arm64 package"
  need_architecture armhf "libacl1-dev:armhf, the library the armhf build links, is an armhf package"
}

add_group() {
  case $1 in
    build)
      need_command cmake cmake
      need_command make make
      need_command g++ g++
      need_file /usr/include/sys/acl.h libacl1-dev
      need_file /usr/include/sqlite3.h libsqlite3-dev
      need_file /usr/include/nlohmann/json.hpp nlohmann-json3-dev
      need_file /usr/include/toml++/toml.h libtomlplusplus-dev
      ;;
    gtest)
      need_file "/usr/lib/*/cmake/GTest/GTestConfig.cmake" libgtest-dev
      ;;
    screen)
      need_command tmux tmux
      need_command python3 python3
      ;;
    test)
      add_group build
      add_group gtest
      add_group screen
      ;;
    fuzz)
      need_command clang++ clang
      # clang names its runtime back unchanged when it has no such file.
      local runtime="libclang_rt.fuzzer-$(uname -m).a"
      if ! command -v clang++ >/dev/null 2>&1 ||
        [ "$(clang++ -print-file-name="$runtime")" = "$runtime" ]; then
        # The runtime of the system's own clang, whichever version it is
        # (14 on Debian 12, 19 on Debian 13).
        packages+=(libclang-rt-dev)
      fi
      ;;
    format)
      need_command clang-format clang-format
      ;;
    render)
      need_command ansilove ansilove
      ;;
    browser)
      add_group screen
      need_command chromium chromium
      need_file /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf fonts-dejavu-core
      need_command node nodejs
      need_command npm npm
      ;;
    places)
      need_command node nodejs
      need_command npm npm
      need_file /usr/share/iso-codes/json/iso_3166-1.json iso-codes
      ;;
    bench)
      need_file "/usr/lib/*/cmake/benchmark/benchmarkConfig.cmake" libbenchmark-dev
      need_command bc bc
      need_file /usr/bin/time time
      need_command python3 python3
      need_command sqlite3 sqlite3
      ;;
    windows)
      need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
      need_command i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
      need_command wine wine
      need_file "/usr/lib/wine/wine64" wine64
      need_file "/usr/lib/wine/wine" wine32:i386
      need_file "/usr/src/googletest/CMakeLists.txt" googletest
      need_architecture i386 "wine32, which runs the 32-bit Windows exes, is an i386 package"
      ;;
    arm)
      need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
      need_command arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
      need_command qemu-aarch64 qemu-user
      need_command qemu-arm qemu-user
      need_file "/usr/src/googletest/CMakeLists.txt" googletest
      add_arm_acl
      ;;
    deb)
      add_group build
      add_group gtest
      need_command dpkg-buildpackage dpkg-dev
      need_command dh debhelper
      need_command lintian lintian
      need_command autopkgtest autopkgtest
      ;;
    deb-arm)
      need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
      need_command arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
      need_command qemu-aarch64 qemu-user
      need_command qemu-arm qemu-user
      need_file "/usr/lib/aarch64-linux-gnu/libstdc++.so.6" libstdc++6:arm64
      need_file "/usr/lib/arm-linux-gnueabihf/libstdc++.so.6" libstdc++6:armhf
      add_arm_acl
      need_architecture arm64 "dpkg-shlibdeps takes the arm64 package's dependencies from libc6:arm64 and libstdc++6:arm64"
      need_architecture armhf "dpkg-shlibdeps takes the armhf package's dependencies from libc6:armhf and libstdc++6:armhf"
      ;;
    release)
      add_group deb
      add_group deb-arm
      add_group windows
      need_command groff groff
      need_command col bsdextrautils
      need_command zip zip
      need_command unzip unzip
      ;;
    *)
      echo "install-deps: no group named '$1'" >&2
      echo "usage: $0 {build|gtest|screen|test|fuzz|format|render|browser|bench|windows|arm|deb|deb-arm|release}..." >&2
      exit 2
      ;;
  esac
}

if [ $# -eq 0 ]; then
  echo "usage: $0 {build|gtest|screen|test|fuzz|format|render|browser|bench|windows|arm|deb|deb-arm|release}..." >&2
  exit 2
fi
for group in "$@"; do
  add_group "$group"
done
[ ${#packages[@]} -gt 0 ] || exit 0

# One apt-get run for everything missing, each package once.
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "install-deps: ${packages[*]} missing, and neither root nor sudo to install them" >&2
    exit 1
  }
  sudo=(sudo)
fi
# apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout), but not for
# the lock of the package lists (apt-get update) or of the download cache:
# those it reports at once ("Could not get lock"), and the run is tried
# again until five minutes have passed.
lock_wait=300
apt_get() {  # ARG...
  local deadline=$((SECONDS + lock_wait)) errors status told=false
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=$lock_wait "$@" 2>"$errors" || status=$?
    if [ $status -ne 0 ] && grep -q "Could not get lock" "$errors" && [ $SECONDS -lt $deadline ]; then
      if ! $told; then
        echo "install-deps: another package manager run holds a lock; waiting for it (at most $lock_wait s)"
        told=true
      fi
      sleep 5
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return $status
  done
}

echo "install-deps: installing with apt-get: ${packages[*]}"
for i in "${!foreign[@]}"; do
  echo "install-deps: adding the ${foreign[$i]} architecture first" \
    "(dpkg --add-architecture ${foreign[$i]}): ${foreign_why[$i]}"
  "${sudo[@]}" dpkg --add-architecture "${foreign[$i]}"
done
apt_get update -q
# Wine's recommendations (fonts, sound, a desktop) are of no use to console
# programs and would double the download.
options=()
if printf '%s\n' "${packages[@]}" | grep -q '^wine'; then
  options+=(--no-install-recommends)
fi
apt_get install -y -q "${options[@]}" "${packages[@]}"
