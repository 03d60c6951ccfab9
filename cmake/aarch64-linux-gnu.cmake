# Cross build for 64-bit ARM Linux (arm64: Raspberry Pi OS 64-bit) with
# Debian's g++-aarch64-linux-gnu; the rest is in linux-cross-common.cmake.

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARLEN_LINUX_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
