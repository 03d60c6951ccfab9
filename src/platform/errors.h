// Errors that end a run, and the one table that knows the OS's error numbers.
//
// A failure the run cannot go on from is thrown as a RuntimeError carrying the
// sysop-facing code and the stage that failed; only the run function catches
// it, prints "Runtime error CODE at STAGE." and exits with CODE. The codes are
// the classic DOS run-time error numbers a sysop would look up:
//
//     2  file not found          5  access denied        101  disk write error
//     3  path not found          6  invalid handle       106  invalid numeric format
//     4  too many open files   100  disk read error      203  out of memory
//
// The USERS file reports its own failures as DOS error numbers ("DOS error [5]"
// style) and never ends the run; dosErrorOf gives those.

#ifndef QUARLEN_PLATFORM_ERRORS_H_
#define QUARLEN_PLATFORM_ERRORS_H_

#include <string_view>

namespace quarlen {

namespace runtime_code {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int DiskReadError = 100;
inline constexpr int DiskWriteError = 101;
inline constexpr int InvalidNumericFormat = 106;
inline constexpr int OutOfMemory = 203;
}  // namespace runtime_code

struct RuntimeError {
  int code;
  std::string_view stage;  // a string literal naming what failed
};

// A deliberate end of the run with a given exit status (after its message has
// been printed), such as a missing configuration or USERS file.
struct RunEnded {
  int status;
};

// What the OS call was doing when it failed; decides the code of an error
// number that has no code of its own.
enum class IoKind { Open, Read, Write, Seek, Close, Console };

// Run-time error code for an errno-style number.
int runtimeCodeOf(int error, IoKind kind);
// DOS error code for an errno-style number, as the USERS file reports it.
int dosCodeOf(int error, IoKind kind);

// Throws the run-time error for a failed OS call whose result was minus an
// error number.
[[noreturn]] void failIo(long result, IoKind kind, std::string_view stage);

}  // namespace quarlen

#endif  // QUARLEN_PLATFORM_ERRORS_H_
