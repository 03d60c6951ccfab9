// The operating system, as the rest of the program sees it.
//
// Console output, byte-level file access by handle, the names and kinds of
// files, the clock and the one block of memory the tally needs. Nothing
// outside src/platform touches the OS; everything goes through these calls.
// The implementations are chosen at link time: posix.cc or win32.cc for the
// program and fake.cc (with fake.h) for tests, which can fill the disk, fail a
// read at an offset or fix the clock.
//
// Paths are byte strings. POSIX takes them as they stand; Windows reads them
// as code page 437, the board's own, and hands them whole to its wide-character
// calls.
//
// Failures come back as negative values holding minus the errno-style error
// number (ENOENT, ENOSPC, ...); io/errors.h turns those numbers into the codes a
// sysop sees; Windows maps its own error numbers onto the same names. The
// calls themselves never print and never throw.

#ifndef QUARLEN_PLATFORM_PLATFORM_H_
#define QUARLEN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen::platform {

// Makes sure standard input, output and error are open: each of the three
// that is closed is opened on the null device, so that no file the run opens
// later takes its number and receives what is meant for the console (or for a
// library's fatal message). Called first, before anything else is opened.
// Result: 0, or minus an error number.
int guardStandardStreams();

// Paths, as every call here takes them, are the system's own: bytes as they
// stand on POSIX, UTF-8 on Windows (converted to UTF-16 at each call).
//
// The command-line arguments after the program's name, as system paths.
// Windows gives its wide command line whole, whatever its code page.
std::vector<std::string> arguments(int argc, char** argv);
// A path as the configuration file holds it, in code page 437 (the board's
// own encoding), as a system path: unchanged on POSIX, where names are bytes.
std::string boardPath(std::string_view text);

// The console's two streams. The lines that report a failure or a warning go
// to standard error and everything else to standard output, so that a run
// whose output is thrown away (from cron, `>/dev/null`) still shows, or mails,
// what went wrong.
enum class Stream { Output, Error };
// Writes `text` to the stream as it stands, bytes unchanged, with no buffer in
// between: the text has reached the stream when the call returns, so lines
// written to the two streams keep their order where both reach one terminal.
// Result: 0, or minus an error number.
int consoleWrite(Stream stream, std::string_view text);
// The console's line end: "\n" on POSIX, CR LF on Windows.
std::string_view consoleLineEnd();
// How a user of this system opens the program's manual: "man quarlen" on
// POSIX, where the manual page is installed; on Windows "quarlen.txt", the
// text file that comes in the folder of the exe.
std::string_view manualName();

// Handle-level files. A handle is a small non-negative integer; the open
// calls return minus an error number instead when they fail.
using Handle = int;

// Opens an existing file for reading and writing, never creating or truncating
// it, and takes no lock: other processes keep full use of the file. Never
// waits: a FIFO or a device that would hold the open up opens at once (and
// kindOfHandle then tells what it is).
Handle openReadWrite(const std::string& path);
// Opens an existing file for reading only, waiting as the OS does: the open of
// a FIFO waits for its writer, so the configuration may come from a pipe.
Handle openRead(const std::string& path);
// Opens an existing file for reading only and never waits, like openReadWrite
// (footers).
Handle openReadNoWait(const std::string& path);
// Creates a file for writing, or truncates an existing one, at `path` itself:
// a symbolic link there is followed, a device is opened as it is.
Handle createFile(const std::string& path);
// Creates `path` anew for writing: whatever file stands at that name (one left
// by an earlier run, a symbolic link) is removed first, and the new file is
// never reached through a link; a folder there is an error. It gets the
// permission bits of the file at `model` when there is one (and the file
// system keeps such bits), otherwise those createFile gives a new file.
Handle createTemporary(const std::string& path, const std::string& model);

// Reads n bytes at the current position, fewer only where the file ends: a
// block the OS hands over in pieces (a pipe, a slow device) is gathered whole,
// so a short count always means the end. Result: the number of bytes read (0
// at the end of the file), or minus an error number.
long readFile(Handle h, unsigned char* buffer, std::size_t n);
// Reads n bytes at the absolute byte `offset` of a regular file in one
// positioned read, with readFile's rule for short counts. Where readFile goes
// on afterwards is not defined. Result: the number of bytes read (0 at or past
// the end of the file), or minus an error number.
long readAt(Handle h, std::uint64_t offset, unsigned char* buffer, std::size_t n);
// Writes all n bytes, or fails. Result: 0, or minus an error number.
int writeFile(Handle h, const unsigned char* data, std::size_t n);
// Waits until everything written to the file is on the disk. Result: 0, or
// minus an error number.
int syncFile(Handle h);
// Result: 0, or minus an error number.
int closeFile(Handle h);

// Whether a file could be created at `path` now, found without creating,
// opening or changing anything: the folder that would hold it is there and
// lets this process add a name to it. Result: 0, or minus an error number
// (ENOENT or, on Windows, ENOTDIR when the folder or one on the way is
// missing; ENOTDIR when a part of the path is a file; EACCES, EROFS).
int mayCreate(const std::string& path);
// Whether the file at `path` could be opened for writing now, found without
// writing to it. Result: 0, or minus an error number.
int mayWrite(const std::string& path);

// Gives the file at `from` the name `to` in one step, replacing the file that
// had that name: a reader of `to` finds the old file or the new one, never a
// mix of the two. `from` and `to` are in the same folder; a symbolic link at
// `to` is itself replaced. Result: 0, or minus an error number.
int replaceFile(const std::string& from, const std::string& to);
// Removes the name `path` (a file, or a symbolic link itself; never a folder).
// Result: 0, or minus an error number (-ENOENT when there is no such name).
int removeFile(const std::string& path);

// What a path leads to, symbolic links followed, or what a handle is open on.
// Missing: nothing there, or nothing the run may look at. Device: character
// and block devices (terminals, /dev/zero; on Windows NUL, CON, COM1 and the
// other device names). Other: FIFOs, pipes and sockets.
enum class FileKind { Missing, Regular, Directory, Device, Other };
FileKind kindOfPath(const std::string& path);
FileKind kindOfHandle(Handle h);

// Where a path leads: the absolute path with every symbolic link followed (one
// at the last part too, even when it points at nothing yet) and ".", ".." and
// doubled separators gone. The last part need not exist; two paths that lead
// to the same place give the same text (on a system whose names ignore letter
// case, in the case the volume keeps; a last part that does not exist yet
// keeps its own, the name a new file gets). Empty when the path cannot be
// followed (a missing folder on the way, a loop of links, too long).
std::string resolvedPath(const std::string& path);
// Whether the path, or a link on the way to its file, lies among the system's
// devices and process files (/dev and /proc on POSIX; on Windows device names
// such as NUL, CON and COM1, and \\.\ paths). Such a path is written in
// place, never replaced: /dev/stdout must reach whatever standard output is.
bool isDevicePath(const std::string& path);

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
// The local date and time of a moment given in seconds since 1970-01-01
// 00:00:00 UTC; now() is this for the moment of the call. POSIX only (the
// Windows clock comes from the system as a date already).
DateTime dateTimeAt(std::int64_t secondsSince1970);

// The one block of memory a run obtains; nullptr when there is none.
void* obtainMemory(std::size_t bytes);
void releaseMemory(void* block);

}  // namespace quarlen::platform

#endif  // QUARLEN_PLATFORM_PLATFORM_H_
