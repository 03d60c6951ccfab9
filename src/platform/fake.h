// The in-memory platform used by the tests.
//
// Linked in place of posix.cc, it keeps files in memory and records the
// console, and lets a test put a fault exactly where it wants one: a read or
// seek that fails at an offset, a disk that fills after n bytes, a close or an
// open that fails, a console that breaks, no memory, and a fixed clock.
// reset() puts everything back to an empty, faultless machine at 9 January
// 2004, 07:05:03.

#ifndef QUARLEN_PLATFORM_FAKE_H_
#define QUARLEN_PLATFORM_FAKE_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quarlen::fake {

void reset();

// Files. A path names a file as long as it was added or created; files added
// under different paths are different files unless linked.
void addFile(const std::string& path, const std::string& bytes);
void linkFile(const std::string& alias, const std::string& target);
void removeFile(const std::string& path);
bool fileExists(const std::string& path);
std::string fileBytes(const std::string& path);
// Number of handles currently open.
int openHandles();
// Number of seekFile and readFile calls made so far, on any handle.
long seekCalls();
long readCalls();

// Faults, each given as an errno-style number (ENOENT, EIO, ENOSPC, ...).
void failOpen(const std::string& path, int error);
void failCreate(const std::string& path, int error);
// The first read that would deliver the byte at `offset` (or that starts at or
// past it) fails instead.
void failReadAt(const std::string& path, std::uint64_t offset, int error);
// A seek to exactly `offset` fails (the position stays where it was).
void failSeekAt(const std::string& path, std::uint64_t offset, int error);
// Writes to files created under `path` fail with ENOSPC once `bytes` bytes
// have been written to them; the bytes up to the limit are kept.
void diskFullAfter(const std::string& path, std::uint64_t bytes);
void failClose(const std::string& path, int error);
// Every console write after the first `writes` fails with `error`.
void failConsoleAfter(int writes, int error);
void failMemory();

void setClock(const platform::DateTime& when);

// Everything the console received, in order.
const std::string& console();

}  // namespace quarlen::fake

#endif  // QUARLEN_PLATFORM_FAKE_H_
