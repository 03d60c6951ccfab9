#include "io/errors.h"

#include <cerrno>
#include <cstddef>

#include "base/dos_error.h"

namespace quarlen {

namespace {

// One row per error number the program knows by name. The DOS column is what
// "DOS error [...]" shows for the USERS file (base/dos_error.h); the run-time
// column is the code a run ends with. A zero lets the kind of call decide
// (see the fallbacks below).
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

// DOS codes for failures that have no row.
int dosFallback(IoKind kind) {
  switch (kind) {
    case IoKind::Read:
      return dos_code::ReadFault;
    case IoKind::Write:
      return dos_code::WriteFault;
    default:
      return dos_code::GeneralFailure;
  }
}

int runtimeFallback(IoKind kind) {
  switch (kind) {
    case IoKind::Read:
      return runtime_code::DiskReadError;
    case IoKind::Write:
    case IoKind::Close:
    case IoKind::Console:
      return runtime_code::DiskWriteError;
    case IoKind::Open:
      return runtime_code::AccessDenied;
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

}  // namespace

int runtimeCodeOf(int error, IoKind kind) {
  const ErrorRow* row = findRow(error);
  return row && row->runtime ? row->runtime : runtimeFallback(kind);
}

int dosCodeOf(int error, IoKind kind) {
  const ErrorRow* row = findRow(error);
  return row && row->dos ? row->dos : dosFallback(kind);
}

void failIo(long result, IoKind kind, std::string_view stage) {
  throw RuntimeError{runtimeCodeOf(static_cast<int>(-result), kind), stage};
}

}  // namespace quarlen
