// The errors that end a run.
//
// A failure the run cannot go on from is thrown as a RuntimeError carrying the
// code a sysop sees and the stage that failed; only the run function catches
// it, prints "Runtime error CODE at STAGE." and exits with CODE. The codes,
// named below, are the classic DOS run-time error numbers a sysop would look
// up.

#ifndef QUARLEN_BASE_RUN_ERROR_H_
#define QUARLEN_BASE_RUN_ERROR_H_

#include <string>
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

// Where a run that ran out of memory says it stopped, wherever that was.
inline constexpr std::string_view OutOfMemoryStage = "memory";

// Besides the code and the stage, what the line after "Runtime error CODE at
// STAGE." says: which file it was (`subject`, "bulletin CITIES", filled in by
// whoever knows the name) and why (`cause`, the run's own words, or else the
// words of the error number `error`).
struct RuntimeError {
  int code;
  std::string_view stage;  // a string literal naming what failed
  int error = 0;           // the errno-style number of a failed OS call, or 0
  std::string cause{};
  std::string subject{};
};

}  // namespace quarlen

#endif  // QUARLEN_BASE_RUN_ERROR_H_
