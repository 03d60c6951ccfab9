// Handle-level access to the USERS file.
//
// The open asks for read and write access and takes no lock, so other
// processes (the board itself) go on using the file while it is scanned; the
// file is never written. A failed open is tried twice more at once. Failed
// seeks and reads print "DOS error [...]" with the failure's DOS code (see
// base/dos_error.h) and never end the run.

#ifndef QUARLEN_USERS_USERS_FILE_H_
#define QUARLEN_USERS_USERS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quarlen {

inline constexpr int ReadWriteAccess = 2;
inline constexpr int FromStart = 0;

// A handle, or -1 after three failed attempts; prints nothing. Anything but a
// regular file (a folder, a FIFO, a device) is -1 at once.
platform::Handle openShared(const std::string& path, int access);
// Moves to recordNumber * recordSize bytes from the start; a failure is
// reported and otherwise ignored.
void seekTo(platform::Handle handle, std::uint64_t recordNumber, std::uint32_t recordSize,
            int origin);
// Bytes read (0 at the end), or -1 after a reported failure.
long readBlock(platform::Handle handle, unsigned char* buffer, std::size_t count);
// Closes the handle; the outcome is not examined.
void closeHandle(platform::Handle handle);
// Prints "DOS error [TEXT]" for a DOS error code: its words, or its number.
void reportDosError(int dosCode);

}  // namespace quarlen

#endif  // QUARLEN_USERS_USERS_FILE_H_
