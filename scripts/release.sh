#!/usr/bin/env bash
# Builds the release packages into build/packages/:
#
#   quarlen_VERSION_ARCH.deb     the Debian package, checked with lintian
#   quarlen-VERSION-win64.zip    64-bit Windows
#   quarlen-VERSION-win32.zip    32-bit Windows
#
# VERSION is the one in CMakeLists.txt's project(). Each package is built from
# a Release build of its own (a workflow preset holds one configure preset, so
# the native and the cross builds are three). Last, the 32-bit exe unzipped
# from its package runs the sample board under wine. Installs what it needs
# first when it is missing (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh build windows release
packages=build/packages
rm -rf "$packages"
mkdir -p "$packages"

# The Debian package, with all of Debian's hardening flags. CMake reads no
# CPPFLAGS, so the preprocessor's flags go in with the compiler's.
echo "== the Debian package"
rm -rf build/release-deb
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake --workflow --preset release-deb
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release-deb/CPackConfig.cmake)
[ -n "$version" ] || { echo "release: no version in CPackConfig.cmake" >&2; exit 1; }
deb=$(ls "$packages"/quarlen_"$version"_*.deb)
rm -rf "$packages/_CPack_Packages"
echo "== lintian $deb"
# --fail-on warning: an error or a warning fails the release.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

# The manual as Windows text: plain characters, CR LF line ends.
crlf() {  # FILE...: to standard output with CR LF line ends
  sed 's/\r$//; s/$/\r/' "$@"
}
manual=build/quarlen.txt
groff -man -Tascii -P -c -P -b -P -u docs/quarlen.1 | crlf >"$manual"

for arch in win64 win32; do
  echo "== quarlen-$version-$arch.zip"
  cmake --workflow --preset "release-$arch"
  case $arch in
    win64) strip=x86_64-w64-mingw32-strip ;;
    win32) strip=i686-w64-mingw32-strip ;;
  esac
  stage=build/stage-$arch
  rm -rf "$stage"
  mkdir -p "$stage/QUARLEN"
  "$strip" -o "$stage/QUARLEN/quarlen.exe" "build/release-$arch/quarlen.exe"
  cp "$manual" "$stage/QUARLEN/quarlen.txt"
  crlf packaging/README-windows.txt >"$stage/QUARLEN/README.txt"
  crlf LICENSE >"$stage/QUARLEN/LICENSE.txt"
  # Already CR LF, as QUARLEN reads them.
  cp examples/quarlen.cnf examples/footer.txt examples/footer.txtg "$stage/QUARLEN/"
  (cd "$stage" && zip -q -X -r "$root/$packages/quarlen-$version-$arch.zip" QUARLEN)
done

# The 32-bit exe as a sysop gets it, on the sample board.
echo "== the 32-bit package on the sample board, under wine"
export WINEPREFIX=$root/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot.exe --init </dev/null >/dev/null 2>&1
check=build/release-check
rm -rf "$check"
mkdir -p "$check"
unzip -q "$packages/quarlen-$version-win32.zip" -d "$check"
board=$check/QUARLEN
build/release-deb/tools/make_users --records 2000 --seed 1987 --output "$board/USERS"
(cd "$board" && wine quarlen.exe quarlen.cnf /G </dev/null >console.txt)
grep -q "Complete" "$board/console.txt"
for bulletin in CITIES CITIESg; do
  footer=footer.txt
  [ "$bulletin" = CITIESg ] && footer=footer.txtg
  if ! tail -c "$(stat -c %s "$board/$footer")" "$board/$bulletin" | cmp -s - "$board/$footer"; then
    echo "release: the 32-bit package's $bulletin does not end with its footer" >&2
    exit 1
  fi
done
echo "The 32-bit package wrote CITIES and CITIESg on the sample board"

echo
ls -l "$packages"
