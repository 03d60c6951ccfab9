# Cross build for Windows on i686 with Debian's MinGW-w64 compilers
# (g++-mingw-w64-i686-posix); the rest is in mingw-common.cmake.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARLEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
