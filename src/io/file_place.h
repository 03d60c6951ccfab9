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

#ifndef QUARLEN_IO_FILE_PLACE_H_
#define QUARLEN_IO_FILE_PLACE_H_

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
// path (for comparing with the files a run reads), or only those the rule
// above allows (for the files a run writes).
enum class LinkRule { AsTheSystem, GuardSharedFolders };

// Where a path leads.
struct FilePlace {
  // The folder that holds the last name, and that name as it stands there
  // ("." when the path ends at a folder).
  HeldHandle folder;
  std::string name;
  // What stands at the name now, its link not followed (the walk follows
  // every link there): Missing, Regular, Directory, Device or Other. For a
  // descriptor, what the descriptor is open on.
  platform::NameStatus status;
  // The run's own descriptor the path names, opened anew; then there is no
  // folder.
  HeldHandle descriptor;
};

// Follows `path` to its place. Result: 0, or minus an error number: -EACCES
// for a link the rule does not follow, -ELOOP past 40 links, -ENOENT or
// -ENOTDIR for a folder on the way that is missing or no folder.
int findPlace(const std::string& path, LinkRule rule, FilePlace& place);

// Whether `a` and `b` name the same place: the same folder and name, or the
// same descriptor's file.
bool samePlace(const FilePlace& a, const FilePlace& b);

// A path as the configuration gives it, in code page 437 (the board's own),
// as the platform takes it.
std::string systemPathOf(const Text255& configured);

// Opens a file the run reads only when it is of a kind the reader takes:
// what stands at `path` is looked at first, so that nothing of another kind
// is opened (the open of a device may do something, that of a FIFO may
// wait), and what was opened is looked at again, since the name may have
// been swapped meanwhile. A name with nothing at it is left to the open,
// which says so. Result: the handle; or -1 with `error` set to the open's
// error number, or to 0 when what stood there, or what was opened (closed
// again at once), was of another kind.
platform::Handle openOfKind(const std::string& path, platform::Handle (*open)(const std::string&),
                            bool (*takes)(platform::FileKind), int& error);

// Whether the run may put another file at the name of `target` in `folder`
// (the folder's status): a sticky folder lets only the file's owner, the
// folder's owner or root rename over a file or remove it (the system says
// EPERM to anyone else, however writable the folder); any other folder lets
// whoever may write to it.
bool mayReplaceIn(const platform::NameStatus& folder, const platform::NameStatus& target);

}  // namespace quarlen

#endif  // QUARLEN_IO_FILE_PLACE_H_
