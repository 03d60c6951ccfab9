# Cross build for 32-bit ARM Linux with hardware floating point (armhf:
# Raspberry Pi OS 32-bit) with Debian's g++-arm-linux-gnueabihf; the rest is in
# linux-cross-common.cmake. The 64-bit file offsets and time this system needs
# are set for every Linux build in CMakeLists.txt.

set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARLEN_LINUX_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

# g++ notes at every std::vector or std::map iterator passed by value that
# GCC 7.1 changed how such arguments are passed on this system; the program
# is compiled whole by one compiler, so the notes are noise.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
