// What the platform contract test (platform_test.cc) needs of the twin under
// test. One test body per behaviour runs against posix.cc and win32.cc over
// real files and against fake.cc in memory; each twin's fixture file
// (posix_fixture.cc, win32_fixture.cc, fake_fixture.cc) makes the files a
// test starts from, the same way for every body. What a twin does otherwise
// than the others is written down once, in the table of platform_test.cc.

#ifndef QUARLEN_PLATFORM_PLATFORM_TEST_H_
#define QUARLEN_PLATFORM_PLATFORM_TEST_H_

#include <string>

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
  void makeSymlink(const std::string& link, const std::string& target) const;
  void makeHardLink(const std::string& alias, const std::string& target) const;
  // A device that opens for reading and for writing, as a platform path.
  std::string device() const;
  // A path every write to which fails because the disk is full; empty where
  // the twin has none.
  std::string fullDisk() const;

 private:
  std::string path_;
};

// The handles the process holds open now, counted past the platform: the
// fake's own count, the descriptors in /proc/self/fd, the handles Windows
// counts for the process. Only differences between two counts mean anything.
int openHandles();

// Everything the platform reads from an open handle, from where it stands to
// the end (defined with the contract's tests, in platform_test.cc).
std::string readAll(platform::Handle h);

}  // namespace quarlen::contract

#endif  // QUARLEN_PLATFORM_PLATFORM_TEST_H_
