// Handle-level access to the USERS file.
//
// The open asks for read and write access and takes no lock, so other
// processes (the board itself) go on using the file while it is scanned; the
// file is never written. A failed open is tried twice more at once. Reads are
// positioned reads, so there is no seek to fail. A failed record read prints "DOS error [...]" with
// the failure's DOS code (see base/dos_error.h) and never ends the run.

#ifndef QUARLEN_USERS_USERS_FILE_H_
#define QUARLEN_USERS_USERS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/file_place.h"
#include "platform/platform.h"

namespace quarlen {

// A handle open for reading and writing, or -1 after three failed attempts;
// prints nothing. Anything but a regular file (a folder, a FIFO, a device) is
// -1 at once, never opened, or closed again at once when that is what the
// open met. The path is followed as the run follows the files it reads (see
// io/file_place.h): a link refused there is -1 at once too, with EACCES, and
// is described in `refused` when that is given. `error` then tells why: the
// error number of the last open that failed, or 0 when the file was no
// regular file.
platform::Handle openShared(const std::string& path, int& error, RefusedLink* refused = nullptr);
platform::Handle openShared(const std::string& path);
// Reads record `recordNumber`, the recordSize bytes from recordNumber *
// recordSize on, in one read call. Bytes read (fewer at the end of the file, 0
// past it), or -1 after a reported failure: "DOS error [...]" and the line
// after it, which names the file by `usersPath` as configured.
long readRecord(platform::Handle handle, std::uint64_t recordNumber, unsigned char* buffer,
                std::size_t recordSize, std::string_view usersPath);
// What a file holds as records of one length, as the check tells it before
// a run: the records that read whole, and the bytes of the part record
// after them. The run's scan counts as it reads instead, so that records a
// board appends meanwhile are counted too.
struct RecordCount {
  std::uint64_t whole = 0;
  // The bytes of the part record after the whole ones (0 for none), or
  // negative when its read failed.
  long rest = 0;
  // Whether any read failed, and whether the read of the first record did.
  bool failed = false;
  bool firstFailed = false;
};
// Reads record `n` of its file into `buffer`: the bytes read, or negative
// for a failed read.
using ReadRecordAt = std::function<long(std::uint64_t n, unsigned char* buffer)>;
// Counts with a few reads by `read`: the first record that is not whole is
// found by doubling, then halving, and its read gives the part record.
RecordCount countRecords(std::size_t recordSize, const ReadRecordAt& read);
// Closes the handle; the outcome is not examined.
void closeHandle(platform::Handle handle);
// Prints "DOS error [TEXT]" for a DOS error code: its words, or its number.
void reportDosError(int dosCode);

}  // namespace quarlen

#endif  // QUARLEN_USERS_USERS_FILE_H_
