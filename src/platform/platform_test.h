// What the platform contract test (platform_test.cc) needs of the twin under
// test. One test body per behaviour runs against posix.cc and win32.cc over
// real files and against fake.cc in memory; each twin's fixture file
// (posix_fixture.cc, win32_fixture.cc, fake_fixture.cc) makes the files a
// test starts from, the same way for every body. What a twin does otherwise
// than the others is written down once, in the table of platform_test.cc.

#ifndef QUARLEN_PLATFORM_PLATFORM_TEST_H_
#define QUARLEN_PLATFORM_PLATFORM_TEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarlen::contract {

enum class TwinName { Posix, Windows, Fake };

// Which twin the test binary is linked with; set by its fixture file.
extern const TwinName ThisTwin;

// A fresh, empty folder of the test's own, removed with everything in it at
// the end. On the fake, which has no folders to pass through, it is a folder
// entry whose name is the prefix of the flat names inside it. Names given to
// the calls below are relative to it; "/" separates folders below it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The folder itself, as a platform path.
  const std::string& path() const { return path_; }
  // The platform path of `name` inside it, in the system's own spelling.
  std::string operator/(const std::string& name) const;

  void writeFile(const std::string& name, const std::string& bytes) const;
  // The file's bytes, read past the platform; empty when there is none.
  std::string readFile(const std::string& name) const;
  bool exists(const std::string& name) const;
  void makeFolder(const std::string& name) const;
  // Where the twin has them (see the table): a FIFO, a symbolic link holding
  // `target` (a name in the folder, or an absolute path as it stands) and a
  // second name for a file.
  void makeFifo(const std::string& name) const;
  // A socket bound to the name, where the twin has FIFOs.
  void makeSocket(const std::string& name) const;
  // A reader of the FIFO `name` that holds it open and never reads, until
  // the folder goes; what the pipe holds meanwhile is what a system's pipe
  // holds (the fake's: 64 KiB).
  void readFifoNever(const std::string& name) const;
  void makeSymlink(const std::string& link, const std::string& target) const;
  void makeHardLink(const std::string& alias, const std::string& target) const;
  // Where the twin has owners and permission bits (see the table): gives
  // `name` to `user` and `group`, and sets its permission bits.
  void setOwner(const std::string& name, std::uint32_t user, std::uint32_t group) const;
  void setMode(const std::string& name, unsigned mode) const;
  // Gives the file an access control list entry that lets user `user`
  // write it. Result: false where the twin or its file system keeps no
  // such lists.
  bool grantWrite(const std::string& name, std::uint32_t user) const;
  // Gives the file or folder the access control list `text` (setfacl's
  // short form, users and groups by number). Result: false where the twin
  // or its file system keeps no such lists.
  bool setAcl(const std::string& name, const std::string& text) const;
  // A device that opens for reading and for writing, as a platform path: on
  // POSIX the folder's own null device (a node it makes), and its own full
  // one below. Empty where the twin may not make one; a test that needs it
  // then skips (DeviceOrSkip), never using the machine's own.
  std::string device() const;
  // A path every write to which fails because the disk is full; empty where
  // the twin has none.
  std::string fullDisk() const;
  // A folder inside it on a file system with no room left, as a platform
  // path: on POSIX a small tmpfs mounted there, filled, in a mount namespace
  // of the test's own (root only); on the fake one whose files the disk
  // refuses. Empty, with `why` saying why, where the twin cannot make one.
  std::string fullFolder(std::string& why) const;

 private:
  std::string path_;
  mutable std::vector<int> readers_;         // POSIX: the FIFO readers' descriptors
  mutable std::vector<std::string> mounts_;  // POSIX: the file systems fullFolder mounted
};

// While one stands, the run acts as `user`, with `user` as its group too:
// its effective ids on POSIX, the fake's run user. Only where
// mayActAsOthers() says so.
class ActingAs {
 public:
  explicit ActingAs(std::uint32_t user);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

 private:
  std::uint32_t user_ = 0;
  std::uint32_t group_ = 0;
};
// While one stands, the process's file-size limit is `bytes`, and a write
// past it fails with EFBIG (POSIX: the soft RLIMIT_FSIZE, SIGXFSZ ignored;
// the fake's limitFileSize); afterwards the limit is what it was. held() is
// false where the twin has no such limit to set (Windows).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
  // The limit before, and SIGXFSZ's handler (POSIX), where the twin has them.
  [[maybe_unused]] std::uint64_t before_ = 0;
  [[maybe_unused]] void (*previousSignal_)(int) = nullptr;
};

// Whether a test may give files to other users and act as them: on POSIX
// when it runs as root, on the fake always, on Windows never.
bool mayActAsOthers();

// Files made, renamed and removed by their paths, as a test sets its files
// up: the program itself writes only through held folders (platform.h), so
// these live here, each twin's with its fixture, done with that system's own
// calls (the fake's in its own model). Each result is as its system gives it:
// a handle or 0, or minus an error number.
//
// Creates a file for writing, or truncates an existing one, at `path` itself:
// a symbolic link there is followed, a device is opened as it is.
platform::Handle createFile(const std::string& path);
// Whether a file could be created at `path` now, found without creating,
// opening or changing anything: the folder that would hold it is there and
// lets this process add a name to it (ENOENT or, on Windows, ENOTDIR when the
// folder or one on the way is missing; ENOTDIR when a part of the path is a
// file; EACCES, EROFS).
int mayCreate(const std::string& path);
// Gives the file at `from` the name `to` in one step, replacing the file that
// had that name; `from` and `to` are in the same folder, and a symbolic link
// at `to` is itself replaced.
int replaceFile(const std::string& from, const std::string& to);
// Removes the name `path` (a file, or a symbolic link itself; never a folder):
// -ENOENT when there is no such name.
int removeFile(const std::string& path);

// The handles the process holds open now, counted past the platform: the
// fake's own count, the descriptors in /proc/self/fd, the handles Windows
// counts for the process. Only differences between two counts mean anything.
int openHandles();

// Why a test that needs Scratch::device() skipped where it got none.
inline constexpr const char* NoDevice =
    "no device node may be made in the test's own folder here (it takes root, on a file system "
    "that allows devices), and the machine's own is never used";

// Everything the platform reads from an open handle, from where it stands to
// the end (defined with the contract's tests, in platform_test.cc).
std::string readAll(platform::Handle h);

}  // namespace quarlen::contract

#endif  // QUARLEN_PLATFORM_PLATFORM_TEST_H_
