// What a failed OS call means to the sysop.
//
// Platform calls fail with minus an errno-style number (ENOENT, ENOSPC, ...);
// each system's twin maps its own error numbers onto those names. This module
// turns such a number into the run-time error code a run ends with, or into
// the DOS error code the USERS file reports ("DOS error [...]"), and raises the
// run-time error for the program's file and console rules.

#ifndef QUARLEN_IO_ERRORS_H_
#define QUARLEN_IO_ERRORS_H_

#include <cstdint>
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
// "error N" for a number without words of its own. The words are the
// program's own, never the system's (strerror and FormatMessage follow the
// locale, and differ under wine).
std::string errorWords(int error);

// What the run itself found wrong, where no OS call failed; in the same
// table as the error numbers' words.
enum class Cause {
  Folder,            // a folder where a file was wanted
  NotRegular,        // a FIFO or a device where a regular file was wanted
  Device,            // a device where the configuration was wanted
  UsersFile,         // the USERS file, which no bulletin replaces (its path follows)
  Configuration,     // the configuration file (its path follows)
  Footer,            // a footer the run reads (its path follows)
  Bulletin,          // the bulletin being written
  ReadNow,           // a file the run reads, put at the bulletin's name meanwhile
  NotANumber,        // the minimum security level of the configuration
  DoubledLineEnds,   // the configuration's lines end with CR CR LF
  FolderRefuses,     // a folder that lets the run make no new file (the folder goes before)
  TallyFull,         // the tally has no room for more cities
  LinkRefused,       // a link on the path that the run does not follow (the link goes before)
  WriteLinkRefused,  // a link on a bulletin's path that the run does not write through
  BaseNotRead,       // a user base of a shape or version the run does not read
  BaseRecord,        // a record of a user base that does not decode
  BaseLeftOver,      // a user base that a newer one beside it replaced
};
std::string causeWords(Cause cause);

// Who owns a file or a link, as every line names an owner: "root" or "user N".
std::string ownerWords(std::uint32_t owner);
// A file's permission bits as every line names them: four octal digits, 0640.
std::string octalMode(unsigned mode);

// Why a link was not followed: "the link PATH (to TARGET) of OWNER" and the
// words of `why`, Cause::LinkRefused on the path of a file the run reads,
// Cause::WriteLinkRefused on a bulletin's.
std::string refusedLinkCause(std::string_view path, std::string_view target, std::uint32_t owner,
                             Cause why = Cause::LinkRefused);

struct RefusedLink;
// Why a file the run reads was not read, `refused` in the sysop's words: a
// link refused (refusedLinkCause, Cause::LinkRefused), or a file that one
// who may write its folder may not read, with the fix that fits `what` it
// is: Cause::Footer or Cause::Configuration, which may be shown to more
// readers, or Cause::UsersFile, a user base, which holds the callers'
// passwords and is never to be shown to more.
std::string refusedCause(const RefusedLink& refused, Cause what);

// The line after a failure or a warning line: "quarlen: SUBJECT PATH: CAUSE",
// the path as configured with its control bytes made visible; "quarlen:
// CAUSE" when there is no subject.
std::string causeLine(std::string_view subject, std::string_view path, std::string_view cause);

// Throws the run-time error for a failed OS call whose result was minus an
// error number.
[[noreturn]] void failIo(long result, IoKind kind, std::string_view stage);
// The same, naming what failed ("standard output").
[[noreturn]] void failIo(long result, IoKind kind, std::string_view stage, std::string subject);

}  // namespace quarlen

#endif  // QUARLEN_IO_ERRORS_H_
