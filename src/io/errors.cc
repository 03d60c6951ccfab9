#include "io/errors.h"

#include <cerrno>
#include <cstddef>
#include <utility>

#include "base/dos_error.h"
#include "io/console.h"
#include "io/file_place.h"

namespace quarlen {

namespace {

// The program's one table from error numbers to what a sysop sees: one row
// per errno name it knows. (POSIX gives these names itself; win32.cc maps the
// Windows error numbers onto them, in the one table of that system.) The DOS
// column is what "DOS error [...]" shows for a failed read of the USERS file
// (base/dos_error.h); the run-time column is the code a run ends with. A zero
// lets the kind of call decide (see runtimeFallback).
struct ErrorRow {
  int error;
  int dos;
  int runtime;
};

constexpr ErrorRow ErrorTable[] = {
    {ENOENT, dos_code::FileNotFound, runtime_code::FileNotFound},
    {ENOTDIR, dos_code::PathNotFound, runtime_code::PathNotFound},
    {ENAMETOOLONG, dos_code::PathNotFound, runtime_code::PathNotFound},
    {ELOOP, dos_code::PathNotFound, runtime_code::PathNotFound},
    {EMFILE, dos_code::TooManyOpenFiles, runtime_code::TooManyOpenFiles},
    {ENFILE, dos_code::TooManyOpenFiles, runtime_code::TooManyOpenFiles},
    {EACCES, dos_code::AccessDenied, runtime_code::AccessDenied},
    {EPERM, dos_code::AccessDenied, runtime_code::AccessDenied},
    {EROFS, dos_code::AccessDenied, runtime_code::AccessDenied},
    {EISDIR, dos_code::AccessDenied, runtime_code::AccessDenied},
    {ETXTBSY, dos_code::AccessDenied, runtime_code::AccessDenied},
    {EBUSY, dos_code::AccessDenied, runtime_code::AccessDenied},  // held open by another program
    // A FIFO that nobody reads, or a device without its driver: the name is
    // there, but nothing the run may write to stands behind it.
    {ENXIO, dos_code::AccessDenied, runtime_code::AccessDenied},
    {EBADF, dos_code::InvalidHandle, runtime_code::InvalidHandle},
    {ENOMEM, dos_code::OutOfMemory, runtime_code::OutOfMemory},
    {EAGAIN, dos_code::LockViolation, 0},  // a mandatory lock held by another process
    {ESPIPE, dos_code::SeekError, 0},
    {EINVAL, dos_code::SeekError, 0},
    {ENOSPC, dos_code::DiskFull, runtime_code::DiskWriteError},
#ifdef EDQUOT  // no disk quotas in the Windows C runtime's numbers
    {EDQUOT, dos_code::DiskFull, runtime_code::DiskWriteError},
#endif
    {EFBIG, dos_code::DiskFull, runtime_code::DiskWriteError},
};

// The run-time code of a failure without a code of its own: what the call
// was doing says it.
int runtimeFallback(IoKind kind) {
  switch (kind) {
    case IoKind::Open:
      return runtime_code::AccessDenied;
    case IoKind::Write:
    case IoKind::Close:
    case IoKind::Console:
      return runtime_code::DiskWriteError;
    case IoKind::Read:
      break;
  }
  return runtime_code::DiskReadError;
}

const ErrorRow* findRow(int error) {
  for (const ErrorRow& row : ErrorTable) {
    if (row.error == error)
      return &row;
  }
  return nullptr;
}

struct ErrorWords {
  int error;
  std::string_view words;
};

constexpr ErrorWords WordsTable[] = {
    {ENOENT, "not found"},
    {ENOTDIR, "path not found (a folder on the way is missing, or is a file)"},
    {ENAMETOOLONG, "the path is too long"},
    {ELOOP, "a loop of symbolic links"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EROFS, "a read-only file system"},
    {EISDIR, "a folder"},
    {ETXTBSY, "busy"},
    {ENXIO, "nothing there takes writes (a FIFO nobody reads, a socket, or no device)"},
    {EIO, "an input or output error"},
    {ENOSPC, "the disk is full"},
#ifdef EDQUOT
    {EDQUOT, "the disk quota is used up"},
#endif
    {EFBIG, "the file is too large"},
    {EBUSY, "held by another program"},
    {EAGAIN, "locked by another program"},
    {EEXIST, "every temporary name tried is taken"},
    {EBADF, "an invalid handle"},
    {ENOMEM, "not enough memory"},
    {ESPIPE, "a seek error"},
    {EINVAL, "a seek error"},
};

struct CauseWords {
  Cause cause;
  std::string_view words;
};

constexpr CauseWords CauseTable[] = {
    {Cause::Folder, "a folder"},
    {Cause::NotRegular, "not a regular file (a FIFO or a device)"},
    {Cause::Device, "a device"},
    {Cause::UsersFile, "it is the USERS file"},
    {Cause::Configuration, "it is the configuration file"},
    {Cause::Footer, "it is the footer file"},
    {Cause::Bulletin, "it is the bulletin being written"},
    {Cause::ReadNow, "a file the run reads was put at its name"},
    {Cause::NotANumber, "the minimum security level is not a number"},
    {Cause::FolderRefuses,
     "refuses the run a new file, and each new file is written beside the old one before it "
     "replaces it: let the run's user write in the folder, not only the file"},
    {Cause::DoubledLineEnds,
     "its lines end with CR CR LF (a file converted twice?), so each line holds a carriage "
     "return too many, which ends an empty line after it, and the values are read from the "
     "wrong lines"},
    {Cause::TallyFull, "the tally has no room for more cities"},
    {Cause::LinkRefused,
     "stands in a folder that others may write and leads to a file of another owner, so it is "
     "not followed: replace it with the file itself, or make the link as the run's user"},
    {Cause::WriteLinkRefused,
     "stands in a folder that others may write and is not the run's user's own, so no bulletin "
     "is written through it: replace it with the file itself, or make the link as the run's "
     "user"},
    {Cause::BaseNotRead, "not a user base of a shape and version the run reads"},
    {Cause::BaseRecord, "a record that does not decode"},
    {Cause::BaseLeftOver, "a newer user base stands beside it"},
};

}  // namespace

int runtimeCodeOf(int error, IoKind kind) {
  const ErrorRow* row = findRow(error);
  return row && row->runtime ? row->runtime : runtimeFallback(kind);
}

int dosCodeOf(int error) {
  const ErrorRow* row = findRow(error);
  return row ? row->dos : dos_code::ReadFault;
}

void failIo(long result, IoKind kind, std::string_view stage) {
  const int error = static_cast<int>(-result);
  throw RuntimeError{runtimeCodeOf(error, kind), stage, error};
}

void failIo(long result, IoKind kind, std::string_view stage, std::string subject) {
  const int error = static_cast<int>(-result);
  throw RuntimeError{runtimeCodeOf(error, kind), stage, error, {}, std::move(subject)};
}

std::string errorWords(int error) {
  for (const ErrorWords& row : WordsTable) {
    if (row.error == error)
      return std::string(row.words);
  }
  return "error " + std::to_string(error);
}

std::string causeWords(Cause cause) {
  for (const CauseWords& row : CauseTable) {
    if (row.cause == cause)
      return std::string(row.words);
  }
  return std::string();
}

std::string ownerWords(std::uint32_t owner) {
  return owner == 0 ? std::string("root") : "user " + std::to_string(owner);
}

std::string refusedLinkCause(std::string_view path, std::string_view target, std::uint32_t owner,
                             Cause why) {
  return "the link " + visibleText(path) + " (to " + visibleText(target) + ") of " +
         ownerWords(owner) + " " + causeWords(why);
}

std::string octalMode(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3)
    digits += static_cast<char>('0' + ((mode >> shift) & 7));
  return digits;
}

std::string refusedCause(const RefusedLink& refused, Cause what) {
  if (!refused.unreadable)
    return refusedLinkCause(refused.path, refused.target, refused.owner);
  const FolderWriter& writer = refused.writer;
  const std::string id = std::to_string(writer.id);
  std::string who;
  std::string grant;
  switch (writer.kind) {
    case FolderWriter::Kind::User:
      who = "user " + id;
      grant = "setfacl -m u:" + id + ":r the file";
      break;
    case FolderWriter::Kind::Group:
      who = "group " + id;
      grant = writer.id == refused.group ? std::string("chmod g+r the file")
                                         : "setfacl -m g:" + id + ":r the file";
      break;
    case FolderWriter::Kind::Everyone:
      who = "everyone";
      grant = "chmod o+r the file";
      break;
  }
  std::string words = who + " may write the folder it stands in";
  words += writer.kind == FolderWriter::Kind::Everyone ? ", but others may not read it"
                                                       : " but may not read it";
  words += " (owner " + ownerWords(refused.owner) + ", mode " + octalMode(refused.mode) +
           "), so it may be a file renamed there by one who could not read it, and is not read: ";
  if (what == Cause::UsersFile)
    return words +
           "keep the base in a folder that nobody but its owner and root may write (a base holds "
           "the callers' passwords: let no more users read it)";
  return words + "let " + (writer.kind == FolderWriter::Kind::Everyone ? "others" : who) +
         " read it (" + grant +
         "), or keep it in a folder that nobody but its owner and root may "
         "write";
}

std::string causeLine(std::string_view subject, std::string_view path, std::string_view cause) {
  std::string line = "quarlen: ";
  if (!subject.empty()) {
    line += subject;
    if (!path.empty()) {
      line += ' ';
      line += visibleText(path);
    }
    line += ": ";
  }
  line += cause;
  return line;
}

}  // namespace quarlen
