// The operating system, as the rest of the program sees it.
//
// The console's two streams, files opened by path and read or written by
// handle, the kinds and identities of files, folders held open for writing a
// shared file by name, the clock, the one block of memory the tally needs,
// random bytes and waits. Nothing outside src/platform touches the OS;
// everything goes through these calls. The implementations are chosen at link
// time: posix.cc or win32.cc for the program, fake.cc (with fake.h) for the
// unit tests, a machine in memory whose faults and clock a test sets. One
// contract test (platform_test.cc) holds all three to what is written here.
//
// Paths are the system's own: bytes as they stand on POSIX; UTF-8 on Windows,
// handed whole to its wide-character calls. A path from the configuration is
// code page 437, the board's own, and becomes a system path through boardPath.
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
// On POSIX it also ignores the two signals a run brings on itself: SIGPIPE
// (a write to a pipe whose reader has gone, which then fails with EPIPE) and
// SIGXFSZ (a write past the file-size limit, which then fails with EFBIG).
// Result: 0, or minus an error number.
int guardStandardStreams();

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
// Whether the stream reaches a terminal (a console window on Windows), where
// someone may be watching it; false for a file, a pipe or a closed stream.
// Asked once: later calls give the first answer.
bool consoleIsTerminal(Stream stream);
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
// Writes to a file that may hold a write up for good (a FIFO, a socket, a
// terminal) without waiting longer than `waitMilliseconds` for it to take a
// byte: as many of the n bytes as it takes at once, or, when it takes none,
// those it takes within the wait. A regular file or a disk takes all n.
// Result: the number of bytes taken (at least 1), 0 when the file took none
// within the wait, or minus an error number.
long writeSome(Handle h, const unsigned char* data, std::size_t n, int waitMilliseconds);
// Milliseconds on a clock that only goes forward, from a point of its own
// (the fake's moves only as its waits pass).
std::int64_t steadyMilliseconds();
// Waits until everything written to the file is on the disk. Result: 0, or
// minus an error number.
int syncFile(Handle h);
// Result: 0, or minus an error number.
int closeFile(Handle h);

// Whether the file at `path` could be opened for writing now, found without
// writing to it. Result: 0, or minus an error number.
int mayWrite(const std::string& path);

// What a path leads to, symbolic links followed, or what a handle is open on.
// Missing: nothing there, or nothing the run may look at. Device: character
// and block devices (terminals, /dev/zero; on Windows NUL, CON, COM1 and the
// other device names). Other: FIFOs, pipes and sockets. Link: a symbolic
// link itself, which only statusAt below reports.
enum class FileKind { Missing, Regular, Directory, Device, Other, Link };
FileKind kindOfPath(const std::string& path);
FileKind kindOfHandle(Handle h);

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
// 00:00:00 UTC, in the system's own time zone (the fake's is UTC); every
// moment a 64-bit count holds up to the year 9999, 2038 and after included.
DateTime dateTimeAt(std::int64_t secondsSince1970);

// The one block of memory a run obtains; nullptr when there is none.
void* obtainMemory(std::size_t bytes);
void releaseMemory(void* block);

// Names in folders held open, for writing a file that others share.
//
// io/ follows a bulletin's path itself, one name at a time, holding each
// folder open on the way, and then writes, checks and renames in the folder
// it looked at: whatever is done to the path meanwhile (a link swapped in,
// a folder renamed) cannot send the file anywhere else. None of the calls
// with `name` follows a symbolic link at `name`; `name` is one name, without
// a separator ("." and ".." are the folder and its parent). Windows follows
// its links itself and reports none; a held folder there cannot be renamed
// or removed while it is held.

// Where a walk along `path` starts: `root`, the folder to open first, and
// `rest`, the names after it separated by '/' (ending in '/' when the path
// ends at a folder). POSIX: "/" for an absolute path, "." (the current
// folder) for a relative one, and the path's own names. Windows: the root of
// the full path's volume (C:\, \\server\share\, or \\.\ for a device
// name), and the names after it. Result: 0, or minus an error number.
int splitPath(const std::string& path, std::string& root, std::string& rest);
// Opens the folder at `path` to be held, following links as the system does:
// a walk's root (splitPath). Result: a handle (close
// it with closeFile), or minus an error number (-ENOTDIR for anything but a
// folder).
Handle openFolder(const std::string& path);
// Opens the folder `name` in `folder` to be held. A symbolic link at `name`
// is never followed (-ELOOP); anything but a folder is -ENOTDIR; a folder that
// is not there is -ENOENT on POSIX and -ENOTDIR (path not found) on Windows,
// as for any path through it.
Handle openFolderAt(Handle folder, const std::string& name);

// What stands at a name, or what a handle is open on: its kind (Link for a
// symbolic link, which only statusAt reports), which file it is, its
// permission bits and its owner and group. Windows keeps no permission bits
// and no owners here: mode 0 and owner 0.
struct NameStatus {
  FileKind kind = FileKind::Missing;
  FileId id;
  unsigned mode = 0;  // the permission bits, 07777 at most
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // The file's names (hard links), its size in bytes and when it was last
  // written, in nanoseconds since 1970-01-01 00:00:00 UTC: what shows that a
  // file read without a lock kept still. A link's are the link's own.
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  friend bool operator==(const NameStatus&, const NameStatus&) = default;
};
// Result: 0, or minus an error number (-ENOENT when nothing stands there).
int statusAt(Handle folder, const std::string& name, NameStatus& status);
int statusOf(Handle h, NameStatus& status);
// The text of the symbolic link `name` in `folder`, and the status of that
// link itself (its owner above all), both from the one link: a link put in
// its place meanwhile is read whole or not at all, never one link's owner
// with another's text. Result: 0, or minus an error number (-EINVAL when
// no link stands at the name now; always on Windows).
int readLinkAt(Handle folder, const std::string& name, std::string& target, NameStatus& link);
// Opens the file at `path` for reading only, for a library that reads it by
// its own calls and must have it judged on the handle first: no link at its
// last name is followed (-ELOOP), nothing waits (a FIFO or a device opens at
// once), and no program the run starts inherits it. `status` is then the
// handle's. On POSIX the handle is the file descriptor itself, which the
// library is handed. Result: the handle, or minus an error number (-ENOSYS
// on Windows, whose builds hand no library a file).
Handle openJudged(const std::string& path, NameStatus& status);
// The status of what stands at `path`, a link at its last name not
// followed. Result: 0, or minus an error number (-ENOENT when nothing stands
// there; -ENOSYS on Windows, as openJudged).
int statusOfPath(const std::string& path, NameStatus& status);

// Creates `name` in `folder` for writing, only if nothing at all stands at
// that name (-EEXIST otherwise, a dangling link included), readable and
// writable by the run's user alone. It is the run's temporary file until
// forgetTemporary(): should a signal that asks the run to stop come
// meanwhile (SIGTERM, SIGINT, SIGHUP, SIGQUIT; on Windows Ctrl-C, Ctrl-Break
// or the console closed), the file is removed from the folder, if that name
// is still this file, and the run then ends as the signal ends it. A signal
// the run was started with ignored (nohup) stays ignored. Where temporaries
// are locked (locksTemporaries), the file is locked (flock, exclusive) from
// its creation until forgetTemporary, whether or not the handle is closed
// first. One at a time.
Handle createTemporaryAt(Handle folder, const std::string& name);
// The temporary file has its final name, or is gone: a signal no longer
// removes anything, and its lock is let go.
void forgetTemporary();
// Whether runs lock their temporary files, so that one run can tell another
// run's file from one a run killed outright left behind: true on POSIX.
// Windows opens a run's temporary file with delete sharing, so another run
// could remove it while it is written: false there.
bool locksTemporaries();
// The names in the held folder, "." and ".." left out, in no order. Result:
// 0, or minus an error number.
int listFolder(Handle folder, std::vector<std::string>& names);
// Opens `name` in `folder` to look at a file another run may have left,
// and takes its lock as createTemporaryAt does, neither waiting for the lock
// nor for anything else: a link is never followed (-ELOOP), a FIFO opens at
// once, a terminal never becomes the run's. Result: a handle, which holds the
// lock until it is closed, or minus an error number (-EAGAIN when another
// process holds the lock; -ENOSYS where temporaries are not locked).
Handle openUnlockedAt(Handle folder, const std::string& name);
// When the open file was last written, in seconds since 1970-01-01 00:00:00
// UTC. Result: 0, or minus an error number.
int modificationTime(Handle h, std::int64_t& seconds);
// Opens the existing `name` in `folder` for writing in place, neither
// creating nor truncating it, and never waits: a FIFO that nobody reads
// fails at once (-ENXIO), a device that would hold the open up opens. The
// handle is written with writeSome, which bounds each wait. A link there is
// not followed (-ELOOP).
Handle openForWritingAt(Handle folder, const std::string& name);
// Whether openForWritingAt would open `name` in `folder` now, as far as can
// be told without opening it or anything else that others use. Result: 0;
// -ENXIO for a socket, which no open reaches, and for the terminal device
// (/dev/tty) in a process that has no controlling terminal (a job of cron);
// OwnTerminal for the terminal device in a process that has one; or minus
// an error number. Whether a FIFO has a reader, and whether a device takes
// the bytes, only the open and the writes tell: an open of a FIFO to find
// out would end its reader's input. Always 0 on Windows.
inline constexpr int OwnTerminal = 1;
int mayOpenForWritingAt(Handle folder, const std::string& name);
// Whether writes through `h` are taken by its access mode: 0, or -EBADF for
// a handle open for reading only (a descriptor the run was handed so).
// Always 0 on Windows, where the run is handed no descriptors by name.
int mayWriteThrough(Handle h);
// How openExistingAt opens a file that the run reads.
enum class ReadMode {
  // Reading only, waiting as the OS does (a FIFO's open waits for its
  // writer), as openRead.
  Waiting,
  // Reading only and never waiting, as openReadNoWait.
  NoWait,
  // Reading and writing, never waiting, as openReadWrite.
  ReadWrite,
};
// Opens the existing `name` in `folder` as `mode` says, never creating or
// truncating it, and takes no lock. A link at the name is not followed
// (-ELOOP).
Handle openExistingAt(Handle folder, const std::string& name, ReadMode mode);

// Who, besides the owner, an access control list lets write a file: the
// users and groups its entries name, and the file's own group, each as far
// as the list's mask lets the entry write.
struct ListWriters {
  std::vector<std::uint32_t> users;
  bool groups = false;
  friend bool operator==(const ListWriters&, const ListWriters&) = default;
};
// The writers the access control list of the file open at `h` names. A file
// without a list beyond its permission bits, or on a file system that keeps
// none, has none. Windows reports none (see the manual). Result: 0, or minus
// an error number.
int listWriters(Handle h, ListWriters& writers);

// Who may read a file the run reads, and who may have put it at its name.
// io/ holds each file it reads in a folder that others may write to a rule:
// all who may write the folder must be able to read the file, or it could be
// a file renamed there by one who could not read it. These calls give the
// facts the rule needs; the rule is io's.
//
// The permission classes of a file, each a set of permission bits (Read,
// Write, Execute) as the system grants them: from its permission bits, or,
// where it has an access control list, from the list's entries with the
// list's mask applied to every class it bounds (the owning group's and the
// named users' and groups').
inline constexpr unsigned Read = 4;
inline constexpr unsigned Write = 2;
inline constexpr unsigned Execute = 1;
struct AccessEntry {
  std::uint32_t id = 0;
  unsigned bits = 0;
  friend bool operator==(const AccessEntry&, const AccessEntry&) = default;
};
struct AccessClasses {
  unsigned owner = 0;
  unsigned group = 0;  // the owning group's
  unsigned others = 0;
  std::vector<AccessEntry> users;   // named users
  std::vector<AccessEntry> groups;  // named groups
  friend bool operator==(const AccessClasses&, const AccessClasses&) = default;
};
// The classes of the file or folder open at `h`. Windows keeps neither bits
// nor lists here (NameStatus has mode 0 there): none at all. Result: 0, or
// minus an error number.
int accessOf(Handle h, AccessClasses& access);
// The groups the user `user` belongs to as the system's user and group
// databases list them: the user's own group and every group that names the
// user (getgrouplist). None for a user the databases do not know, and on
// Windows. Result: 0, or minus an error number.
int groupsOf(std::uint32_t user, std::vector<std::uint32_t>& groups);
// For a FIFO or pipe open at `h` without waiting (ReadMode::NoWait): waits
// until a writer has written to it, or has come and gone, as the open of a
// FIFO that waits (ReadMode::Waiting) waits for its writer; its reads then
// wait as they would have. Anything else: at once. Result: 0, or minus an
// error number.
int awaitWriter(Handle h);

// Gives `from` in `folder` the name `to` there in one step, replacing what
// had that name: a reader of `to` finds the old file or the new one. On
// Windows the new file keeps the old one's read-only, hidden and other
// attributes, and a file another program holds open cannot be replaced:
// -EBUSY, with the old file as it was. In a sticky folder (mode 01000) a run
// that is not root renames, or renames over, only names that belong to its
// own user or stand in a folder of its own: -EPERM otherwise, both names as
// they were. Result: 0, or minus an error number.
int renameAt(Handle folder, const std::string& from, const std::string& to);
// Removes the name `name` from `folder` (never a folder). Result: 0, or minus
// an error number.
int removeAt(Handle folder, const std::string& name);
// Waits until the folder's names are on the disk. Result: 0, or minus an
// error number (a file system that cannot sync a folder says so).
int syncFolder(Handle folder);
// Whether the run may add a name to the held folder now, judged as the
// creation would be (the run's effective ids), without adding one. Result:
// 0, or minus an error number (EACCES, EROFS).
int mayCreateAt(Handle folder);

// Permission bits (07777 at most) and owner of an open file. `owner` or
// `group` of KeepId leaves that one as it is. Only root may give a file to
// another user, and a user may give a file only to a group of their own
// (-EPERM otherwise). Windows has neither: both are no-ops there.
inline constexpr std::int64_t KeepId = -1;
int setPermissions(Handle h, unsigned mode);
int setOwner(Handle h, std::int64_t owner, std::int64_t group);
// Gives the open file `to` the access ACL of the file `name` in `folder`, if
// that is still the file `from` (-ENOENT otherwise), after `to`'s owner and
// permission bits are set: the named users and groups and the mask. Where
// that file has no ACL, `to` is left with none either, as dropAccessAcl.
// A file system without ACLs has none to copy: 0. Windows keeps a file's
// security when it is replaced (renameAt): a no-op there. Result: 0, or
// minus an error number.
int copyAccessAcl(Handle folder, const std::string& name, const FileId& from, Handle to);
// Removes the access ACL of the open file, an ACL it got from its folder's
// default above all, leaving what its permission bits say: the group bits
// are then the owning group's. Result: 0, or minus an error number; a no-op
// on Windows and where the file system keeps no ACLs.
int dropAccessAcl(Handle h);
// The permission bits a file created for others to read gets: 0644 less the
// run's umask.
unsigned newFilePermissions();
// The user the run acts as (its effective user id; 0 on Windows).
std::uint32_t runUser();

// The standard descriptor or descriptor number that `path` names as the
// system's own name for one of the run's descriptors (/dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1 when it names
// none (always, on Windows).
int descriptorNamed(const std::string& path);
// A handle of its own on the file descriptor `descriptor` is open on, for
// writing to it in place (where the descriptor writes). Result: the handle,
// or minus an error number (-EBADF when the descriptor is not open).
Handle openDescriptor(int descriptor);

// Room for the files the run writes, as --check weighs it: the OS's own
// bounds, which the writes themselves meet as EFBIG and ENOSPC.

// The largest regular file the run may write, in bytes: the soft file-size
// limit on POSIX (RLIMIT_FSIZE, what `ulimit -f` sets), past which a write
// fails with EFBIG; NoFileSizeLimit where there is none, always on Windows.
inline constexpr std::uint64_t NoFileSizeLimit = UINT64_MAX;
std::uint64_t fileSizeLimit();
// The bytes new files may still take on the file system the held folder is
// on, in `bytes`: statvfs's free blocks times its fragment size, the blocks
// kept for root counted for a run as root and only then; on Windows what
// GetDiskFreeSpaceExW says the run's user may take, quotas included.
// Result: 0, or minus an error number.
int freeSpaceAt(Handle folder, std::uint64_t& bytes);

// Fills `buffer` with bytes no other run can foresee. Result: 0, or minus an
// error number.
int randomBytes(unsigned char* buffer, std::size_t n);
// Waits `seconds` seconds.
void sleepSeconds(int seconds);

}  // namespace quarlen::platform

#endif  // QUARLEN_PLATFORM_PLATFORM_H_
