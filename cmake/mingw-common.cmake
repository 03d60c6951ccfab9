# What the two MinGW-w64 cross builds share; mingw-x86_64.cmake and
# mingw-i686.cmake set CMAKE_SYSTEM_PROCESSOR and QUARLEN_MINGW_TRIPLE first.
# The exes are linked statically, so they need no MinGW DLL beside them on the
# sysop's machine: without -static a Windows that lacks the DLLs ends the exe
# with status 53 before it prints anything.
#
# The emulator that runs the tests (wine) is set by the presets as a cache
# variable, not here: a toolchain file that set it would override the
# command line.

set(CMAKE_SYSTEM_NAME Windows)
# GoogleTest's sources (the test build) ask for a C compiler as well.
find_program(CMAKE_C_COMPILER NAMES ${QUARLEN_MINGW_TRIPLE}-gcc-posix ${QUARLEN_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUARLEN_MINGW_TRIPLE}-g++-posix ${QUARLEN_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUARLEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARLEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
