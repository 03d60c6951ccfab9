# Cross build for Windows on x86_64 with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64-posix); the rest is in mingw-common.cmake.

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUARLEN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
