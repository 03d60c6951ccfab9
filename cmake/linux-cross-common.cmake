# What the two ARM Linux cross builds share; aarch64-linux-gnu.cmake and
# arm-linux-gnueabihf.cmake set CMAKE_SYSTEM_PROCESSOR and QUARLEN_LINUX_TRIPLE
# first. Debian's cross compilers (g++-aarch64-linux-gnu,
# g++-arm-linux-gnueabihf) carry the target's C library and libstdc++ in
# /usr/TRIPLE; the binaries link against them dynamically, as the Pi's own.
# The one other library, libacl, is the target's multiarch package
# (libacl1-dev:arm64 or :armhf, scripts/install-deps.sh arm) in
# /usr/lib/TRIPLE, where the cross compilers look by themselves.
#
# The emulator that runs the tests is set by the presets as a cache variable,
# not here: a toolchain file that set it would override the command line. It
# is qemu-aarch64 or qemu-arm running the target's dynamic loader from that
# folder, with the folder's libraries and then /usr/lib/TRIPLE's (libacl),
# on the program. qemu's -L would do the
# same for the loader but also reads every absolute path the program opens
# inside that folder first, so that "/" would be the cross compiler's root:
# the bulletin's path, followed one folder at a time from "/", would then
# lead nowhere.

set(CMAKE_SYSTEM_NAME Linux)
# GoogleTest's sources (the test build) ask for a C compiler as well.
find_program(CMAKE_C_COMPILER NAMES ${QUARLEN_LINUX_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUARLEN_LINUX_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARLEN_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
