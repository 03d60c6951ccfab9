// The operating system, as the rest of the program sees it.
//
// Console output, byte-level file access by handle, the clock and the one
// block of memory the tally needs. Nothing outside src/platform touches the OS;
// everything goes through these calls. Two implementations exist and are
// chosen at link time: posix.cc for the program and fake.cc (with fake.h) for
// tests, which can fill the disk, fail a read at an offset or fix the clock.
//
// Failures come back as negative values holding minus the errno-style error
// number (ENOENT, ENOSPC, ...); errors.h turns those numbers into the codes a
// sysop sees. The calls themselves never print and never throw.

#ifndef QUARLEN_PLATFORM_PLATFORM_H_
#define QUARLEN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarlen::platform {

// Console. `text` is written as it stands and shown at once; the console line
// end is the platform's own ("\n"). Result: 0, or minus an error number.
int consoleWrite(std::string_view text);

// Handle-level files. A handle is a small non-negative integer; the open
// calls return minus an error number instead when they fail.
using Handle = int;

// Opens an existing file for reading and writing, never creating or truncating
// it, and takes no lock: other processes keep full use of the file.
Handle openReadWrite(const std::string& path);
// Opens an existing file for reading only (configuration, footers).
Handle openRead(const std::string& path);
// Creates a file for writing, or truncates an existing one.
Handle createFile(const std::string& path);

// Moves to an absolute byte offset. Result: 0, or minus an error number.
int seekFile(Handle h, std::uint64_t offset);
// Reads up to n bytes at the current position. Result: the number of bytes
// read (0 at the end of the file), or minus an error number.
long readFile(Handle h, unsigned char* buffer, std::size_t n);
// Writes all n bytes, or fails. Result: 0, or minus an error number.
int writeFile(Handle h, const unsigned char* data, std::size_t n);
// Result: 0, or minus an error number.
int closeFile(Handle h);

// Which file a path or a handle stands for, whatever the path's spelling.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool valid = false;
  friend bool operator==(const FileId&, const FileId&) = default;
};
FileId idOfPath(const std::string& path);
FileId idOfHandle(Handle h);

// Local date and time of day.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
DateTime now();

// The one block of memory a run obtains; nullptr when there is none.
void* obtainMemory(std::size_t bytes);
void releaseMemory(void* block);

}  // namespace quarlen::platform

#endif  // QUARLEN_PLATFORM_PLATFORM_H_
