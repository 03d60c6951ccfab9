// The in-memory platform used by the tests.
//
// Linked in place of posix.cc or win32.cc, it keeps files in memory and records the
// console, and lets a test put a fault exactly where it wants one: a read
// that fails at an offset, a disk that fills after n bytes, a file-size
// limit, a close, a sync, a rename or an open that fails, a console that
// breaks, no memory, and a fixed clock. Besides regular files it knows folders, FIFOs and devices,
// hard and symbolic links, and a board that writes to a file or replaces it by
// a rename in the middle of a read, or between a look at its name and its
// open. It counts the handles open and the opens for writing of each file.
// reset() puts everything back to an empty, faultless machine at 9 January
// 2004, 07:05:03.
//
// Paths are plain names, with no folders to pass through, so a path leads to
// the name its symbolic links lead to. They are spelt as the systems spell
// them: a run of separators is one, "." parts go and ".." takes back the part
// before it, so "a//./b/../c" is the name "a/c"; a path that ends in a
// separator names a folder only, and one with a NUL byte in it names nothing.
//
// Folders held open (openFolder, openFolderAt) see the same names cut at
// their separators: in the held folder "gen" the name "BLT7" is the path
// "gen/BLT7", in "" (the current folder) it is "BLT7", in "/" it is "/BLT7".
// A folder that holds a name stands whether or not it was added, as a 0755
// folder of user 0 and group 0; an added one has its own mode and owner.
// Files, folders and links a test adds belong to user 0 and group 0; files
// the run creates belong to the run's user and its first group. The run is
// user 0 (root), which may give files to anyone, unless setRunUser says
// otherwise. In a sticky folder (mode 01000) a held folder's renameAt is
// refused (EPERM), as the system refuses it, when either name belongs to a
// user other than the run's and the folder's owner and the run is not root.

#ifndef QUARLEN_PLATFORM_FAKE_H_
#define QUARLEN_PLATFORM_FAKE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Faults, and the board's swaps and writes (fake_scenarios.cc).
#include "platform/fake_scenarios.h"

namespace quarlen::fake {

void reset();

// Files. A path names a file as long as it was added or created; files added
// under different paths are different files unless linked. Symbolic links are
// followed wherever a real system follows them.
void addFile(const std::string& path, const std::string& bytes);
// A folder, a FIFO, a device. Reading a FIFO or a device, which on a real
// system would wait for a writer or never end, fails with EIO here and is
// counted; a FIFO's open through openRead, which would wait, is counted too.
// What is written to a FIFO or a device is kept as its bytes.
void addFolder(const std::string& path);
void addFifo(const std::string& path);
void addDevice(const std::string& path);
// A socket, which no open reaches (ENXIO), as a FIFO to every other call.
void addSocket(const std::string& path);
// The terminal device (/dev/tty) by any name: a device whose open for
// writing fails (ENXIO) unless the process has a controlling terminal,
// which it has not unless set.
void addTerminal(const std::string& path);
void setControllingTerminal(bool has);
// A second name for the same file (a hard link).
void linkFile(const std::string& alias, const std::string& target);
// A symbolic link; the target need not exist.
void addSymlink(const std::string& link, const std::string& target);
bool isSymlink(const std::string& path);
void removeFile(const std::string& path);
// Gives the file or symbolic link at `from` the name `to`, replacing what
// had that name, as another program's rename would.
void renameFile(const std::string& from, const std::string& to);
bool fileExists(const std::string& path);
std::string fileBytes(const std::string& path);
// Permission bits (a new file has 0644).
void setMode(const std::string& path, unsigned mode);
unsigned modeOf(const std::string& path);
// Owner and group of a file, an added folder, or a symbolic link itself.
void setOwner(const std::string& path, std::uint32_t owner, std::uint32_t group);
std::uint32_t ownerOf(const std::string& path);
// What the access control list of the file at `path` lets others write,
// for a file without an ACL text (setAcl).
void setListWriters(const std::string& path, const platform::ListWriters& writers);
std::uint32_t groupOf(const std::string& path);
// The user the run acts as and the groups it belongs to, its own group first.
void setRunUser(std::uint32_t user, const std::vector<std::uint32_t>& groups);
// The groups the user and group databases list `user` in (groupsOf); a user
// never set is one they do not know.
void setGroupsOf(std::uint32_t user, const std::vector<std::uint32_t>& groups);
// The run's descriptor `descriptor` is open on the file at `path`
// (openDescriptor writes to it, or with `readOnly` gets a handle whose
// writes fail with EBADF); no descriptor is open unless set.
void setDescriptor(int descriptor, const std::string& path, bool readOnly = false);
// The bytes the next randomBytes calls hand out, in order; after them, and
// by default, a fixed sequence in which no two calls get the same bytes.
void setRandomBytes(const std::string& bytes);
// The waits the run asked for, in seconds, in order; none of them waited.
const std::vector<int>& sleeps();
// Folder syncs so far.
long folderSyncs();
// The run's temporary file as a signal that stops the run would remove it
// (its path), or empty.
std::string temporaryForSignals();
// Every name there is, files and symbolic links, in order.
std::vector<std::string> fileNames();
// Number of handles currently open.
int openHandles();
// Number of opens of existing files (openRead, openReadNoWait, openReadWrite),
// of reads (readFile and readAt) and of the readAt calls among them made so
// far, on any path or handle.
long openCalls();
long readCalls();
long positionedReads();
// Console writes so far, on either stream, failed ones too.
long consoleWrites();
// Opens for writing (openReadWrite, the tests' createFile, createTemporaryAt,
// openForWritingAt, openDescriptor) that reached the file now at `path`,
// whatever its kind, so far.
long opensForWriting(const std::string& path);
// Reads of FIFOs and devices so far; and the waits for a FIFO's writer
// (openRead, openExistingAt with ReadMode::Waiting, awaitWriter on a FIFO).
long specialReads();
long waitingOpens();
// Whether guardStandardStreams was called before any file was opened.
bool streamsGuardedFirst();

// When files were last written, in seconds since 1970: a file added or
// created gets FileTime, and as many seconds more as the fake's waits have
// passed (see slowReader); a write sets it again.
inline constexpr std::int64_t FileTime = 1073631903;  // 2004-01-09 07:05:03 UTC
void setModified(const std::string& path, std::int64_t seconds);
// Whether the file's lock is held (lockFile): the run's own temporary file
// is locked from its creation until forgetTemporary.
bool isLocked(const std::string& path);
// A file's access ACL, as text the test chooses; empty for none. A file the
// run creates in `folder` (as held, "" for the current one) gets that
// folder's default ACL. A text that names its users and groups by number, in
// setfacl's long or short form ("user::rw-,u:1001:r--,g::r--,m::r--,o::---"),
// is also what listWriters and accessOf read, in place of the permission
// bits and of setListWriters's writers; a text that names them otherwise
// reads as EINVAL there.
void setAcl(const std::string& path, const std::string& acl);
std::string aclOf(const std::string& path);
void setDefaultAcl(const std::string& folder, const std::string& acl);

void setClock(const platform::DateTime& when);
// Whether standard output is a terminal (it is until this says otherwise;
// standard error always is).
void setOutputTerminal(bool terminal);

// Everything the console received on both streams, in order, as one terminal
// shows it.
const std::string& console();
// What each stream received.
const std::string& standardOutput();
const std::string& standardError();

}  // namespace quarlen::fake

#endif  // QUARLEN_PLATFORM_FAKE_H_
