#include "platform/errors.h"

#include <cerrno>
#include <cstddef>

namespace quarlen {

namespace {

// One row per error number the program knows by name. The DOS column is what
// "DOS error [...]" shows for the USERS file (2 to 5 print as words there);
// the run-time column is the code a run ends with. A zero lets the kind of
// call decide (see fallback below).
struct ErrorRow {
  int error;
  int dos;
  int runtime;
};

constexpr ErrorRow kErrorTable[] = {
    {ENOENT, 2, runtime_code::FileNotFound},
    {ENOTDIR, 3, runtime_code::PathNotFound},
    {ENAMETOOLONG, 3, runtime_code::PathNotFound},
    {ELOOP, 3, runtime_code::PathNotFound},
    {EMFILE, 4, runtime_code::TooManyOpenFiles},
    {ENFILE, 4, runtime_code::TooManyOpenFiles},
    {EACCES, 5, runtime_code::AccessDenied},
    {EPERM, 5, runtime_code::AccessDenied},
    {EROFS, 5, runtime_code::AccessDenied},
    {EISDIR, 5, runtime_code::AccessDenied},
    {ETXTBSY, 5, runtime_code::AccessDenied},
    {EBADF, 6, runtime_code::InvalidHandle},
    {ENOMEM, 8, runtime_code::OutOfMemory},
    {EAGAIN, 33, 0},  // a mandatory lock held by another process
    {ESPIPE, 25, 0},
    {EINVAL, 25, 0},
    {ENOSPC, 39, runtime_code::DiskWriteError},
    {EDQUOT, 39, runtime_code::DiskWriteError},
    {EFBIG, 39, runtime_code::DiskWriteError},
};

// DOS numbers for failures that have no row: 25 seek error, 30 read fault,
// 29 write fault, 31 general failure.
int dosFallback(IoKind kind) {
  switch (kind) {
    case IoKind::Seek:
      return 25;
    case IoKind::Read:
      return 30;
    case IoKind::Write:
      return 29;
    default:
      return 31;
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
    case IoKind::Seek:
      return runtime_code::DiskReadError;
  }
  return runtime_code::DiskReadError;
}

const ErrorRow* findRow(int error) {
  for (const ErrorRow& row : kErrorTable) {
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
