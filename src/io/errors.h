// What a failed OS call means to the sysop.
//
// Platform calls fail with minus an errno-style number (ENOENT, ENOSPC, ...);
// each system's twin maps its own error numbers onto those names. This module
// turns such a number into the run-time error code a run ends with, or into
// the DOS error code the USERS file reports ("DOS error [...]"), and raises the
// run-time error for the program's file and console rules.

#ifndef QUARLEN_IO_ERRORS_H_
#define QUARLEN_IO_ERRORS_H_

#include <string>
#include <string_view>

#include "base/run_error.h"

namespace quarlen {

// What the OS call was doing when it failed; decides the code of an error
// number that has no code of its own.
enum class IoKind { Open, Read, Write, Close, Console };

// Run-time error code for an errno-style number.
int runtimeCodeOf(int error, IoKind kind);
// DOS error code for an errno-style number, as the USERS file reports a read
// that failed with it: a number without a code of its own is a read fault.
int dosCodeOf(int error);

// An error number in a sysop's words ("not found", "permission denied"), or
// "error N" for a number without words of its own.
std::string errorWords(int error);

// Throws the run-time error for a failed OS call whose result was minus an
// error number.
[[noreturn]] void failIo(long result, IoKind kind, std::string_view stage);

}  // namespace quarlen

#endif  // QUARLEN_IO_ERRORS_H_
