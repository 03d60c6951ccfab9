// What a test makes happen to the in-memory platform (fake.h): faults at the
// paths and calls it chooses, and a board that replaces or writes a file in
// the middle of a read, or between a look at a name and its open. Each holds
// until fake::reset().

#ifndef QUARLEN_PLATFORM_FAKE_SCENARIOS_H_
#define QUARLEN_PLATFORM_FAKE_SCENARIOS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quarlen::fake {

// The bytes free in a folder that no diskFullAfter covers: 1 TiB.
inline constexpr std::uint64_t FreeSpace = std::uint64_t{1} << 40;

// The board replaces `path` while it is read: the first read from the file now
// at `path` that reaches byte `offset` renames `replacement` over `path`
// before it returns. The read itself, and every later read through a handle
// already open, still comes from the file that was open.
void replaceDuringRead(const std::string& path, std::uint64_t offset,
                       const std::string& replacement);
// The board writes `bytes` into the file now at `path` at byte `at`, making
// the file longer if need be, just after the first read from it that reaches
// byte `offset` has copied what it read.
void writeDuringRead(const std::string& path, std::uint64_t offset, std::uint64_t at,
                     const std::string& bytes);

// The board swaps `path` between a look and an open: the next kindOfPath of
// `path`, or statusAt of the name that is `path` in a held folder, after
// `looksBefore` other such looks answers for what stands there, then renames
// `replacement` (a file or a symbolic link) over `path`; an empty
// `replacement` removes `path` instead.
void replaceAfterLook(const std::string& path, const std::string& replacement, int looksBefore = 0);

// A reader at the FIFO or device `path` that takes `atOnce` bytes of what
// is written at once, and after that `chunk` bytes every `seconds` seconds
// (a chunk of 0: nothing more, ever). writeSome's waits pass on the fake's
// steady clock (platform::steadyMilliseconds), with no real waiting; so do
// sleepSeconds's. Without one, a FIFO or device takes every byte at once.
void slowReader(const std::string& path, std::uint64_t atOnce, std::size_t chunk = 0,
                int seconds = 0);
// Another process holds the lock of the file at `path` (flock), as a run
// that is still writing holds its temporary file's.
void lockFile(const std::string& path);

// Faults, each given as an errno-style number (ENOENT, EIO, ENOSPC, ...).
// A fault's path that ends in '*' stands for every path that begins with what
// comes before it: ".quarlen-*" is every temporary file of the current
// folder.
//
// Opens of `path` fail: every one from now on, or only the next `times`.
inline constexpr int EveryTime = -1;
void failOpen(const std::string& path, int error, int times = EveryTime);
// The creation of a file under `path` (createTemporaryAt, or the tests'
// createFile), or its open for writing in place (openForWritingAt), fails,
// and mayWrite (and the tests' mayCreate) say so; mayCreateAt says so of a folder when `path`
// covers the name ".quarlen-" in it.
void failCreate(const std::string& path, int error);
// Every read that would deliver the byte at `offset` (or that starts at or
// past it) fails instead.
void failReadAt(const std::string& path, std::uint64_t offset, int error);
// Every read that asks for any of the `length` bytes from `offset` on fails
// with `error`, wherever it starts and however long it is (a range another
// node holds locked); reads of the bytes around them go on working. Every
// such read from now on, or only the next `times`.
void failReadsOf(const std::string& path, std::uint64_t offset, std::uint64_t length, int error,
                 int times = EveryTime);
// Writes to files created under `path` fail with ENOSPC once `bytes` bytes
// have been written to them; the bytes up to the limit are kept. freeSpaceAt
// says `bytes` of a folder when `path` covers the name ".quarlen-" in it
// (of every other folder: fake::FreeSpace).
void diskFullAfter(const std::string& path, std::uint64_t bytes);
// The run's file-size limit (as `ulimit -f` sets it), which fileSizeLimit
// tells: a write that would take a regular file past `bytes` fails with
// EFBIG, the bytes up to the limit kept.
void limitFileSize(std::uint64_t bytes);
// Closing or syncing the file at `path`, or one created under `path` later,
// fails.
void failClose(const std::string& path, int error);
void failSync(const std::string& path, int error);
// A rename onto `to` fails: every one from now on, or only the next `times`.
void failReplace(const std::string& to, int error, int times = EveryTime);
// Reading the access control list of the file at `path` (listWriters,
// accessOf) fails.
void failAccessList(const std::string& path, int error);
// guardStandardStreams fails.
void failStandardStreams(int error);
// Every console write after the first `writes` fails with `error`, on
// either stream.
void failConsoleAfter(int writes, int error);
// Every write to `stream` after its first `writes` fails with `error`; the
// other stream keeps working.
void failStreamAfter(platform::Stream stream, int writes, int error);
void failMemory();

}  // namespace quarlen::fake

#endif  // QUARLEN_PLATFORM_FAKE_SCENARIOS_H_
