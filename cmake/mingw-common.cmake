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

# Windows Vista (6.0) is the oldest Windows the exes run on: win32.cc calls
# GetFinalPathNameByHandleW, which came with Vista. The headers declare
# nothing newer, and the PE header names 6.0 as the Windows version the exe
# needs, so that an older Windows refuses it with a message of its own
# instead of failing on a missing function.
set(CMAKE_C_FLAGS_INIT -D_WIN32_WINNT=0x0600)
set(CMAKE_CXX_FLAGS_INIT -D_WIN32_WINNT=0x0600)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-os-version,6,--minor-os-version,0,--major-subsystem-version,6,--minor-subsystem-version,0")
