// Where a file that others share is written, found once.
//
// A path is followed one name at a time, from a folder held open to the next,
// and what it leads to (a folder held open and a name in it) is the place
// every later check and the write itself use: a link swapped into the path
// afterwards, or a folder renamed, cannot send the file anywhere else.
//
// Symbolic links are followed the way the kernel follows them under
// fs.protected_symlinks, and stricter, whatever the machine's own setting: in
// a folder that users other than its owner may write (group- or
// world-writable, sticky or not), only a link that belongs to the run's user
// or to the folder's owner is followed. Links the sysop made in the board's
// own folders are followed as the system would. The system's names for the
// run's own descriptors (/dev/stdout, /dev/fd/N, ...) lead to those
// descriptors, whether named directly or through a link.
//
// The files a run reads are found the same way, under a rule of their own
// (LinkRule::GuardReads below), and opened at the place found: what is
// judged is the file opened. In a folder that others than the run's user and
// root may write, a file the run reads must also be readable by each of
// them: whoever may write a folder may rename into it a file of another
// owner that she could not read herself, and the run must not publish it
// for her. A second name of a file (a hard link) is the kernel's business:
// fs.protected_hardlinks keeps anyone from making one to a file they may not
// read and write, though that still lets a member of a group link a file
// its group may read and write.

#ifndef QUARLEN_IO_FILE_PLACE_H_
#define QUARLEN_IO_FILE_PLACE_H_

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace quarlen {

// A platform handle closed when its holder goes.
class HeldHandle {
 public:
  HeldHandle() = default;
  explicit HeldHandle(platform::Handle h) : handle_(h) {}
  ~HeldHandle() { reset(); }
  HeldHandle(HeldHandle&& other) noexcept : handle_(other.release()) {}
  HeldHandle& operator=(HeldHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;

  platform::Handle get() const { return handle_; }
  bool held() const { return handle_ >= 0; }
  platform::Handle release() {
    platform::Handle h = handle_;
    handle_ = -1;
    return h;
  }
  void reset() {
    if (handle_ >= 0)
      platform::closeFile(handle_);
    handle_ = -1;
  }

 private:
  platform::Handle handle_ = -1;
};

// Which links a walk follows: every one, as the system does when it opens a
// path (for comparing with the files a run reads); only those the rule
// above allows (for the files a run writes); or, for the files a run reads
// (the configuration, the USERS file, the footers), in a folder that users
// other than its owner may write, only a link that belongs to the run's user
// or one that leads to a file of the link's own owner. Nobody can point the
// run at a file they could not read themselves.
enum class LinkRule { AsTheSystem, GuardSharedFolders, GuardReads };

// One who may write a folder, besides the run's user and root: a user, a
// group, or everyone.
struct FolderWriter {
  enum class Kind { User, Group, Everyone };
  Kind kind = Kind::Everyone;
  std::uint32_t id = 0;  // the user's or the group's
  friend bool operator==(const FolderWriter&, const FolderWriter&) = default;
};

// A link the walk did not follow, for the sysop to find: where it stands
// (the path as walked to it), its text and its owner. Or, with `unreadable`,
// a file the run does not read although no link was refused: the file at
// `path` (`owner`, `group` and `mode` its own) stands in a folder that
// `writer` may write, and `writer` may not read it.
struct RefusedLink {
  std::string path;
  std::string target;
  std::uint32_t owner = 0;
  bool unreadable = false;
  FolderWriter writer;
  std::uint32_t group = 0;
  unsigned mode = 0;
};

// Where a path leads.
struct FilePlace {
  // The folder that holds the last name, and that name as it stands there
  // ("." when the path ends at a folder); and the path as walked to it.
  HeldHandle folder;
  std::string name;
  // That folder's path as the walk reached it, its links followed (the
  // system's spelling of the root, "." for the current folder), to name it.
  std::string folderPath;
  std::string path;
  // What stands at the name now, its link not followed (the walk follows
  // every link there): Missing, Regular, Directory, Device or Other. For a
  // descriptor, what the descriptor is open on.
  platform::NameStatus status;
  // The run's own descriptor the path names, opened anew; then there is no
  // folder.
  HeldHandle descriptor;
  // Under LinkRule::GuardReads, the owner the file must have because a link
  // of that owner in a shared folder led to it, and that link.
  bool ownerBound = false;
  std::uint32_t boundOwner = 0;
  RefusedLink boundBy;
};

// Follows `path` to its place. Result: 0, or minus an error number: -EACCES
// for a link the rule does not follow (described in `refused`, when given),
// -ELOOP past 40 links, -ENOENT or -ENOTDIR for a folder on the way that is
// missing or no folder.
int findPlace(const std::string& path, LinkRule rule, FilePlace& place,
              RefusedLink* refused = nullptr);

// Opens the file at `place` (found with LinkRule::GuardReads) for reading as
// `mode` says, and judges what was opened, whatever was renamed over the
// name since the walk looked: a file that a bound owner does not own is
// refused (-EACCES), as the walk refuses it, and so is one that somebody who
// may write its folder may not read (readableByWriters). A descriptor's
// place is its descriptor, handed over. Result: 0 with the handle in `file`,
// or minus an error number (-EACCES for a file refused, with the link that
// bound it, or the file and the writer who may not read it, in `refused`,
// when given).
int openPlace(FilePlace& place, platform::ReadMode mode, HeldHandle& file,
              RefusedLink* refused = nullptr);

// Whether each who may write the folder held at `folder`, besides the run's
// user and root, may read the file open at `file`, so that it cannot be a
// file renamed there by one who could not read it:
// - the writers of a folder are its owner, when that is another user; its
//   group, when the group may write it; each user and group its access
//   control list lets write (the mask applied); and everyone, when others
//   may write it;
// - a user reads through the owner's bits, a named entry, any of the user's
//   groups (those the user and group databases list), or else the others'
//   bits; a group through the file's group bits or a named entry, or else
//   the others' bits; everyone through the others' bits;
// - a sticky folder is judged as any other: its bit keeps others from
//   renaming a name of root's there, but not from moving root's file in
//   from any folder they may write.
// `path` names the file in `refused`. Result: 0; -EACCES for a file refused
// (the writer who may not read it in `refused`, when given), or minus the
// error number of a look that failed.
int readableByWriters(platform::Handle folder, platform::Handle file, const std::string& path,
                      RefusedLink* refused = nullptr);

// The file at `path` opened for reading as the run reads its own files, the
// one way every file the run reads is opened: the walk under
// LinkRule::GuardReads, then openPlace. Only a file of a kind the reader
// takes is opened: `accept` is asked of what stands at the name before
// anything is opened, so that nothing of another kind is (the open of a
// device may do something, that of a FIFO may wait), and again of what was
// opened, since the name may have been swapped meanwhile (closed again at
// once). A FIFO or a socket of anyone but the run's user and root is never
// opened either: what its owner writes into it is no file anyone chose for
// the run, and its open could wait for good. A FIFO the run does open is
// opened without waiting, judged, and only then waited on for its writer
// (ReadMode::Waiting). A name with nothing at it is never opened. Result: 0,
// -EACCES for a link or a file refused (described in `refused`, when given),
// -ENOENT or another error number of the walk or the open, RefusedKind for a
// kind `accept` refused, or RefusedOwner for a FIFO or socket of another
// owner (its path, owner and mode in `refused`, when given).
inline constexpr int RefusedKind = -EINVAL;
inline constexpr int RefusedOwner = -4096;
int openToRead(const std::string& path, platform::ReadMode mode, bool (*accept)(platform::FileKind),
               HeldHandle& file, RefusedLink* refused = nullptr);

// The `accept` of the files read as records or text: a regular file only,
// since a FIFO or a device would hold the run up or never end it.
bool isRegularKind(platform::FileKind kind);

// The permission bits that let a folder's or file's group, or anyone, write.
inline constexpr unsigned GroupWritable = 020;
inline constexpr unsigned OthersWritable = 002;

// Whether `a` and `b` name the same place: the same folder and name, or the
// same descriptor's file.
bool samePlace(const FilePlace& a, const FilePlace& b);

// A path as the configuration gives it, in code page 437 (the board's own),
// as the platform takes it.
std::string systemPathOf(const Text255& configured);

// Whether the run may put another file at the name of `target` in `folder`
// (the folder's status): a sticky folder lets only the file's owner, the
// folder's owner or root rename over a file or remove it (the system says
// EPERM to anyone else, however writable the folder); any other folder lets
// whoever may write to it.
bool mayReplaceIn(const platform::NameStatus& folder, const platform::NameStatus& target);

}  // namespace quarlen

#endif  // QUARLEN_IO_FILE_PLACE_H_
