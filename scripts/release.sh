#!/usr/bin/env bash
# Builds the release packages of the committed tree (HEAD) into build/packages/:
#
#   quarlen_VERSION.dsc, quarlen_VERSION.tar.xz  the Debian source package
#   quarlen_VERSION_ARCH.deb                     the Debian package (debian/)
#   quarlen-dbgsym_VERSION_ARCH.deb              its debugging symbols
#   quarlen_VERSION_ARCH.buildinfo, .changes     dpkg-buildpackage's account
#                                                (ARCH: this machine's, and
#                                                arm64 and armhf, cross-built
#                                                for the Raspberry Pi)
#   quarlen-VERSION-win64.zip                    64-bit Windows
#   quarlen-VERSION-win32.zip                    32-bit Windows
#
#   usage: scripts/release.sh [--reproducible | --no-checks]
#
# VERSION is the one in CMakeLists.txt's project(); debian/changelog and the
# manual page must say the same, and the manual's date must be the
# changelog's. Everything is built from a clean export of HEAD (git archive)
# under build/release/, so uncommitted changes are left out, and every time
# stamp in the packages is SOURCE_DATE_EPOCH: the last commit's time unless
# it is set.
#
# The package build runs the unit tests (the cross builds do not: nocheck)
# and generates the sample board's USERS file for the examples; the zips
# ship the same file.
#
# Then the checks: lintian --pedantic -I reports nothing on the .changes
# (source and binary packages, each architecture's), the age of the
# Standards-Version aside; the program in each .deb has no .comment section; the ARM packages hold this machine's
# package's files, the same USERS, the program built for their own
# processor, and depend on the same packages; each runs the sample board
# under qemu and writes this machine's package's bulletins; each zip holds
# exactly its files, the Windows guide as its README.txt, FILE_ID.DIZ of the
# right shape, CR LF text without overstrikes and an exe with its manifest,
# its version resource and Vista's PE version; the 32-bit package, unzipped, runs its sample board under wine
# through its nightly.bat, started from another folder as the Task Scheduler
# starts it; and the package's own test (debian/tests/, autopkgtest) passes
# on this machine's package, installed here.
#
# --reproducible also builds everything from a fresh clone of HEAD, in
# another folder and another time zone, at the same time as the first build
# (much of a build is one process at a time), and requires the same bytes.
# --no-checks only builds, the package's unit tests left out too (nocheck),
# as the second build of --reproducible does: the same bytes from both shows
# that the tests leave nothing in the package. Installs what it needs first
# when it is missing (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

checks=true
reproducible=false
case ${1-} in
  "") ;;
  --no-checks) checks=false ;;
  --reproducible) reproducible=true ;;
  *)
    echo "usage: $0 [--reproducible | --no-checks]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh release
umask 022
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: uncommitted changes are left out; the packages are HEAD's" >&2
fi
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

fail() {
  echo "release: $*" >&2
  exit 1
}

step() {  # TITLE: a heading, with the seconds spent so far
  echo "== $* ($SECONDS s)"
}

# Whatever runs in the background ends with this script.
# The package's own test is waited for, never ended: stopped halfway,
# autopkgtest would leave its package sources in apt's configuration.
wine_started=false
again_pid=
own_test_pid=
cleanup() {
  if $wine_started; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -n "$again_pid" ]; then
    kill -- "-$again_pid" 2>/dev/null || true
  fi
  if [ -n "$own_test_pid" ]; then
    wait "$own_test_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The second build of --reproducible, as independent of the first as one
# machine allows: a clone instead of an export, another folder, another time
# zone; in a process group of its own, so that cleanup() can end all of it.
again=build/reproducible
if $reproducible; then
  rm -rf "$again"
  git clone -q "$root" "$again/quarlen"
  git -C "$again/quarlen" checkout -q --detach "$(git rev-parse HEAD)"
  (cd "$again/quarlen" &&
    TZ=Pacific/Kiritimati exec setsid bash scripts/release.sh --no-checks) >"$again/build.log" 2>&1 &
  again_pid=$!
fi

packages=build/packages
work=build/release
tree=$work/tree
rm -rf "$packages" "$work"
mkdir -p "$packages" "$tree"
git archive HEAD | tar -x -C "$tree"

# One version everywhere: project(), debian/changelog and the manual page,
# whose date is the changelog's too.
version=$(sed -n 's/^project(quarlen VERSION \([0-9.]*\) .*/\1/p' "$tree/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
changelog_version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is at $changelog_version, project() at $version"
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Date)" +%Y-%m-%d)
th=$(sed -n 's/^\.TH QUARLEN 1 "\([^"]*\)" "QUARLEN \([^"]*\)".*/\1 \2/p' "$tree/docs/quarlen.1")
[ "$th" = "$changelog_date $version" ] ||
  fail "docs/quarlen.1's .TH says '$th', debian/changelog '$changelog_date $version'"

mkdir -p "$work/deb/quarlen-$version"
git archive HEAD | tar -x -C "$work/deb/quarlen-$version"

# The Debian source and binary packages. dpkg-buildpackage writes beside the
# source folder; everything it makes goes to build/packages/ together, so
# that the .changes finds its files there.
step "the Debian packages"
# The unit tests run in this build unless --no-checks.
if $checks; then
  (cd "$work/deb/quarlen-$version" && dpkg-buildpackage -us -uc --build=full -j"$jobs")
else
  (cd "$work/deb/quarlen-$version" && DEB_BUILD_OPTIONS=nocheck \
    dpkg-buildpackage -us -uc --build=full -Pnocheck -j"$jobs")
fi
find "$work/deb" -maxdepth 1 -type f -exec mv -t "$packages" {} +
build_arch=$(dpkg --print-architecture)

# The same source package cross-built for the Raspberry Pi with Debian's
# cross compilers. -d: dpkg-checkbuilddeps would want the build dependencies
# (g++ among them) of the target architecture, which the cross compilers
# stand in for. dpkg-shlibdeps takes the dependencies from that
# architecture's libc6 and libstdc++6 (install-deps.sh deb-arm). CC names the
# compiler only for dpkg-architecture's sake; debhelper gives CMake its own.
arm_arches="arm64 armhf"
for arch in $arm_arches; do
  step "the Debian package for $arch"
  triple=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  (cd "$work/deb/quarlen-$version" &&
    CC=$triple-gcc CXX=$triple-g++ DEB_BUILD_OPTIONS=nocheck \
      dpkg-buildpackage -us -uc -a"$arch" -d -Pcross,nocheck --build=any -j"$jobs")
  find "$work/deb" -maxdepth 1 -type f -exec mv -t "$packages" {} +
done

# The sample board's USERS file, which the package build generates, as this
# machine's .deb ships it: the zips ship the same bytes.
deb=$packages/quarlen_${version}_$build_arch.deb
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
sample_users=$unpacked/usr/share/doc/quarlen/examples/USERS
[ -f "$sample_users" ] || fail "$(basename "$deb") lacks examples/USERS (uncompressed)"

crlf() {  # FILE...: to standard output with CR LF line ends
  sed 's/\r*$/\r/' "$@"
}

# The manual's Windows version (register W) as plain text: groff without
# bold, underline, colour or hyphenation, and col for the overstruck
# characters that are left (bullets).
manual=$work/quarlen.txt
# Both versions of the page render without a word from groff: a character
# it cannot find, a macro it does not know, shows in the page a sysop reads.
for register in 0 1; do
  groff -man -Tascii -ww -rW$register "$tree/docs/quarlen.1" 2>"$work/groff.txt" >/dev/null
  [ ! -s "$work/groff.txt" ] || fail "groff warns on docs/quarlen.1 (W=$register): $(head -n 3 "$work/groff.txt")"
done
groff -man -Tascii -rW1 -rHY=0 -P -c -P -b -P -u "$tree/docs/quarlen.1" | col -b -x | crlf >"$manual"

for arch in win64 win32; do
  step "quarlen-$version-$arch.zip"
  (cd "$tree" && cmake --workflow --preset "release-$arch")
  case $arch in
    win64)
      strip=x86_64-w64-mingw32-strip
      windows="64-bit Windows Vista or later"
      ;;
    win32)
      strip=i686-w64-mingw32-strip
      windows="32- and 64-bit Windows Vista or later"
      ;;
  esac
  stage=$work/stage-$arch
  mkdir -p "$stage/QUARLEN"
  "$strip" -o "$stage/QUARLEN/quarlen.exe" "$tree/build/release-$arch/quarlen.exe"
  cp "$manual" "$stage/QUARLEN/quarlen.txt"
  # The Windows guide, which reads as plain text, as the zip's README.txt.
  crlf "$tree/docs/windows.md" >"$stage/QUARLEN/README.txt"
  crlf "$tree/LICENSE" >"$stage/QUARLEN/LICENSE.txt"
  crlf "$tree/packaging/windows/nightly.bat" >"$stage/QUARLEN/nightly.bat"
  # Already CR LF, as QUARLEN reads them.
  cp "$tree/examples/quarlen.cnf" "$tree/examples/FOOTER" "$tree/examples/FOOTERg" \
    "$stage/QUARLEN/"
  cp "$sample_users" "$stage/QUARLEN/USERS"
  # The gazetteer, beside the exe, where a run looks for it first.
  cp "$tree/data/places.txt" "$stage/QUARLEN/places.txt"
  # The file's description for a board's file area, at the top of the zip.
  sed -e "s/@VERSION@/$version/" -e "s/@WINDOWS@/$windows/" \
    "$tree/packaging/windows/FILE_ID.DIZ.in" | crlf >"$stage/FILE_ID.DIZ"
  # Fixed modes and times, entries in sorted order: the same zip every time.
  # A zip keeps local times; UTC makes them SOURCE_DATE_EPOCH's.
  find "$stage" -type f -exec chmod 0644 {} +
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort |
    TZ=UTC zip -q -X -D "$root/$packages/quarlen-$version-$arch.zip" -@)
done

if ! $checks; then
  ls -l "$packages"
  exit 0
fi

step "checks"
# The package's own test (debian/tests/) against this machine's package, as
# a Debian testbed runs it: autopkgtest's null runner installs the package
# on this machine with apt-get and runs the test here. The package is
# removed again unless it was installed before; releases on one machine take
# turns (flock), since each installs and removes the same package. Mostly
# waiting for apt and dpkg, it runs beside the checks below.
(
  flock 9
  installed=false
  dpkg-query -W -f '${Status}' quarlen 2>/dev/null | grep -q ' installed$' && installed=true
  status=0
  autopkgtest -o "$work/autopkgtest" "$deb" "$work/deb/quarlen-$version" -- null || status=$?
  $installed || dpkg --purge quarlen
  exit $status
) 9>/run/lock/quarlen-release.lock >"$work/autopkgtest.log" 2>&1 &
own_test_pid=$!

# lintian must have nothing at all to say: no error, warning, information or
# pedantic note. (It also says on standard error that it runs as root.)
#
# One tag is left out: out-of-date-standards-version, which says that
# lintian knows a newer Policy than debian/control's Standards-Version.
# That is news of lintian's age, not a fault of the package: the
# Standards-Version is 4.6.2, the Policy of Debian 12, the oldest system the
# package is built on, whose lintian knows no later one and warns of a later
# one (newer-standards-version); Debian 13's lintian tells of 4.7.2.
#
# lintian reads every run of letters in a program as words to spell-check,
# machine code included: the arm64 build once held the bytes "TEh 8", read as
# a misspelt "the". The ARM programs are built from the same source as this
# machine's, whose texts are spell-checked in full; so for the ARM packages
# alone that one tag is left out, where only the machine code differs.
for arch in "$build_arch" $arm_arches; do
  changes=$packages/quarlen_${version}_$arch.changes
  suppressed=(--suppress-tags out-of-date-standards-version)
  [ "$arch" = "$build_arch" ] ||
    suppressed=(--suppress-tags out-of-date-standards-version,spelling-error-in-binary)
  report=$(lintian --pedantic -I --tag-display-limit 0 "${suppressed[@]}" \
    --fail-on error,warning,info,pedantic "$changes") || {
    echo "$report"
    fail "lintian --pedantic -I on $changes"
  }
  [ -z "$report" ] || {
    echo "$report"
    fail "lintian --pedantic -I has something to say on $changes"
  }
  echo "lintian --pedantic -I: nothing to report on $(basename "$changes")"
done

if readelf -S "$unpacked/usr/bin/quarlen" | grep -q '\.comment'; then
  fail "/usr/bin/quarlen in $(basename "$deb") keeps its .comment section"
fi
for file in quarlen.cnf FOOTER FOOTERg USERS quarlen.service quarlen.timer quarlen.cron; do
  [ -f "$unpacked/usr/share/doc/quarlen/examples/$file" ] || fail "the .deb lacks examples/$file"
done
cmp -s "$unpacked/usr/share/quarlen/places.txt" "$tree/data/places.txt" ||
  fail "the .deb's /usr/share/quarlen/places.txt is not data/places.txt"

# The names a package depends on, without versions, one a line.
depends_of() {  # DEB
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | LC_ALL=C sort
}
# What a package holds, without sizes: modes, owners and paths.
files_of() {  # DEB
  dpkg-deb -c "$1" | awk '{print $1, $2, $NF}'
}
[ "$(stat -c %s "$sample_users")" -eq $((2000 * 400)) ] ||
  fail "examples/USERS in $(basename "$deb") does not hold 2000 records of 400 bytes"
for arch in $arm_arches; do
  arm_deb=$packages/quarlen_${version}_$arch.deb
  [ "$(dpkg-deb -f "$arm_deb" Architecture)" = "$arch" ] ||
    fail "$(basename "$arm_deb") is for $(dpkg-deb -f "$arm_deb" Architecture)"
  [ "$(depends_of "$arm_deb")" = "$(depends_of "$deb")" ] ||
    fail "$(basename "$arm_deb") depends on $(dpkg-deb -f "$arm_deb" Depends)"
  [ "$(files_of "$arm_deb")" = "$(files_of "$deb")" ] ||
    fail "$(basename "$arm_deb") holds other files than $(basename "$deb")"
  dpkg-deb -x "$arm_deb" "$work/unpacked-$arch"
  cmp -s "$work/unpacked-$arch/usr/share/doc/quarlen/examples/USERS" "$sample_users" ||
    fail "examples/USERS in $(basename "$arm_deb") differs from $(basename "$deb")'s"
  program=$work/unpacked-$arch/usr/bin/quarlen
  case $arch in
    arm64) machine=AArch64 ;;
    armhf) machine=ARM ;;
  esac
  readelf -h "$program" | grep -qE "^ *Machine: +$machine\$" ||
    fail "/usr/bin/quarlen in $(basename "$arm_deb") is not a program for $machine"
  if readelf -S "$program" | grep -q '\.comment'; then
    fail "/usr/bin/quarlen in $(basename "$arm_deb") keeps its .comment section"
  fi
done
echo "The arm64 and armhf packages hold the $build_arch package's files and dependencies"

check_text() {  # FILE: CR LF on every line, printable ASCII and nothing else
  if LC_ALL=C grep -q -v $'^[ -~]*\r$' "$1"; then
    fail "$1 has a line that is not printable ASCII ending in CR LF"
  fi
}
for arch in win64 win32; do
  zip=$packages/quarlen-$version-$arch.zip
  listing=$(unzip -Z1 "$zip")
  expected="FILE_ID.DIZ
QUARLEN/FOOTER
QUARLEN/FOOTERg
QUARLEN/LICENSE.txt
QUARLEN/README.txt
QUARLEN/USERS
QUARLEN/nightly.bat
QUARLEN/places.txt
QUARLEN/quarlen.cnf
QUARLEN/quarlen.exe
QUARLEN/quarlen.txt"
  [ "$listing" = "$expected" ] || fail "$zip holds, in this order: $listing"
  unzipped=$work/unzipped-$arch
  unzip -q "$zip" -d "$unzipped"
  cmp -s "$unzipped/QUARLEN/USERS" "$sample_users" ||
    fail "$zip's USERS differs from examples/USERS in $(basename "$deb")"
  cmp -s "$unzipped/QUARLEN/places.txt" "$tree/data/places.txt" ||
    fail "$zip's places.txt is not data/places.txt"
  cmp -s "$unzipped/QUARLEN/README.txt" <(crlf "$tree/docs/windows.md") ||
    fail "$zip's README.txt is not docs/windows.md"
  for text in FILE_ID.DIZ QUARLEN/README.txt QUARLEN/quarlen.txt QUARLEN/nightly.bat; do
    check_text "$unzipped/$text"
  done
  diz=$unzipped/FILE_ID.DIZ
  [ "$(wc -l <"$diz")" -le 10 ] || fail "$arch's FILE_ID.DIZ has more than 10 lines"
  if LC_ALL=C grep -q -v $'^.\\{0,45\\}\r$' "$diz"; then
    fail "$arch's FILE_ID.DIZ has a line longer than 45 characters"
  fi
  grep -q "v$version" "$diz" || fail "$arch's FILE_ID.DIZ does not name version $version"
  grep -qF 'cd /d "%~dp0"' "$unzipped/QUARLEN/nightly.bat" ||
    fail "$arch's nightly.bat does not change to its own folder"
  exe=$unzipped/QUARLEN/quarlen.exe
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    grep -qE "^$field[[:space:]]+6$" <<<"$headers" || fail "$arch's quarlen.exe: $field is not 6"
  done
  # Resource types 16 (version) and 24 (manifest).
  for type in 0x000010 0x000018; do
    grep -q "Entry: ID: $type," <<<"$headers" || fail "$arch's quarlen.exe lacks resource $type"
  done
  # The version resource's strings are UTF-16.
  product_version=$(strings -e l -n 3 "$exe" | grep -A 1 -x ProductVersion | tail -n 1)
  [ "$product_version" = "$version" ] ||
    fail "$arch's quarlen.exe has ProductVersion '$product_version', not $version"
  grep -qaF 'requestedExecutionLevel level="asInvoker"' "$exe" ||
    fail "$arch's quarlen.exe has no asInvoker manifest"
done
echo "The zips hold their files; FILE_ID.DIZ, the texts and the exes are in shape"

# The 32-bit package as a sysop gets it, on the sample board, started as the
# Task Scheduler starts it: from the System32 folder, through nightly.bat.
step "the 32-bit package on the sample board, under wine"
export WINEPREFIX=$root/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
wine_started=true
wine wineboot.exe --init </dev/null >/dev/null 2>&1
board=$(cd "$work/unzipped-win32/QUARLEN" && pwd)
(cd "$WINEPREFIX/drive_c/windows/system32" &&
  wine cmd /c "Z:${board//\//\\}\\nightly.bat" </dev/null)
grep -q "Complete" "$board/nightly.log" || fail "nightly.bat's run did not complete"
for bulletin in CITIES CITIESg; do
  footer=FOOTER
  [ "$bulletin" = CITIESg ] && footer=FOOTERg
  if ! tail -c "$(stat -c %s "$board/$footer")" "$board/$bulletin" | cmp -s - "$board/$footer"; then
    fail "the 32-bit package's $bulletin does not end with its footer"
  fi
done
echo "The 32-bit package's nightly.bat wrote CITIES and CITIESg on the sample board"

# The packaged programs on the same board: this machine's, and each ARM one
# under qemu, which must write its bulletins byte for byte, the date and time
# of the run aside.
step "the ARM packages on the sample board, under qemu"
blank_stamp() {  # FILE: the run's date and time made fixed marks
  perl -0777 -pe 's{\d\d/\d\d/1\d\d}{MM/DD/YYY}; s{\d\d:\d\d:\d\d}{HH:MM:SS}' "$1"
}
run_packaged() {  # FOLDER PROGRAM...: the sample board of the examples, in FOLDER
  rm -rf "$1"
  mkdir -p "$1"
  cp "$unpacked/usr/share/doc/quarlen/examples/"{quarlen.cnf,FOOTER,FOOTERg,USERS} "$1/"
  local folder=$1
  shift
  (cd "$folder" && "$@" quarlen.cnf /G </dev/null >/dev/null)
}
run_packaged "$work/board-$build_arch" "$root/$unpacked/usr/bin/quarlen"
for arch in $arm_arches; do
  triple=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  # The target's own loader and libraries, as the presets run the tests (see
  # cmake/linux-cross-common.cmake for why not qemu's -L).
  case $arch in
    arm64) qemu=qemu-aarch64 loader=ld-linux-aarch64.so.1 ;;
    armhf) qemu=qemu-arm loader=ld-linux-armhf.so.3 ;;
  esac
  run_packaged "$work/board-$arch" "$qemu" "/usr/$triple/lib/$loader" \
    --library-path "/usr/$triple/lib:/usr/lib/$triple" "$root/$work/unpacked-$arch/usr/bin/quarlen"
  for bulletin in CITIES CITIESg; do
    [ -s "$work/board-$arch/$bulletin" ] || fail "the $arch package wrote no $bulletin"
    cmp -s <(blank_stamp "$work/board-$arch/$bulletin") \
      <(blank_stamp "$work/board-$build_arch/$bulletin") ||
      fail "the $arch package's $bulletin differs from the $build_arch package's"
  done
done
echo "The arm64 and armhf packages wrote the $build_arch package's CITIES and CITIESg"

step "the package's own test (autopkgtest) on $(basename "$deb")"
status=0
wait "$own_test_pid" || status=$?
own_test_pid=
if [ $status -ne 0 ]; then
  tail -n 40 "$work/autopkgtest.log"
  fail "the package's own test failed (log: $work/autopkgtest.log)"
fi
grep -E '^sample-board +PASS' "$work/autopkgtest.log"

if $reproducible; then
  step "the second build, from a fresh clone of HEAD: the same bytes?"
  status=0
  wait "$again_pid" || status=$?
  again_pid=
  if [ $status -ne 0 ]; then
    tail -n 40 "$again/build.log"
    fail "the second build failed (log: $again/build.log)"
  fi
  for file in "$packages"/*.deb "$packages"/*.zip "$packages"/*.dsc "$packages"/*.tar.xz; do
    cmp "$file" "$again/quarlen/$packages/$(basename "$file")" ||
      fail "$(basename "$file") differs between two builds of the same commit"
  done
  echo "Two builds of $(git rev-parse --short HEAD) gave the same .deb, .dsc, source and zips"
fi
step "release done"

echo
ls -l "$packages"
