// The platform contract: what every twin of platform.h does, one test per
// behaviour, compiled into three binaries: over posix.cc and real files
// (quarlen_platform_tests on Linux), over win32.cc and real files (the same
// binary of the Windows builds, run under wine) and over fake.cc, which the
// unit tests stand on (quarlen_tests). The fixture (platform_test.h) makes
// the files a test starts from. Where a twin rightly answers otherwise, the
// table below says so, and it is the only place that does.
//
// A new behaviour is one more TEST here; what only one system does belongs in
// posix_test.cc or win32_test.cc.

#include "platform/platform_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarlen {
namespace {

using contract::Scratch;
using contract::TwinName;
using platform::FileKind;

// What each twin does otherwise than the others.
struct Twin {
  // Paths pass through folders: a missing folder on the way, or a file taken
  // for one, is an error. The fake's names are flat: "a/b" is just a name.
  bool folders;
  bool fifos;
  bool symlinks;
  // What opening, creating or removing a folder as a file gives: POSIX says
  // it is a folder, Windows denies access.
  int folderAsFile;
  // A missing folder on the way: Windows says "path not found", DOS error 3.
  int missingFolder;
  // The separator resolvedPath writes.
  char separator;
};

const Twin& twin() {
  static const Twin posix{true, true, true, EISDIR, ENOENT, '/'};
  static const Twin windows{true, false, false, EACCES, ENOTDIR, '\\'};
  static const Twin fake{false, true, true, EISDIR, ENOENT, '/'};
  switch (contract::ThisTwin) {
    case TwinName::Posix:
      return posix;
    case TwinName::Windows:
      return windows;
    case TwinName::Fake:
      break;
  }
  return fake;
}

const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Everything the platform reads from an open handle, from where it stands.
std::string readAll(platform::Handle h) {
  std::string bytes;
  unsigned char buffer[300];
  long got;
  while ((got = platform::readFile(h, buffer, sizeof buffer)) > 0)
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0);
  return bytes;
}

TEST(Platform, OpensOfExistingFilesNeverCreate) {
  Scratch dir;
  for (auto open : {platform::openReadWrite, platform::openRead, platform::openReadNoWait}) {
    EXPECT_EQ(open(dir / "USERS"), -ENOENT);
    EXPECT_FALSE(dir.exists("USERS"));
    EXPECT_EQ(open(""), -ENOENT);
    EXPECT_EQ(open(dir / "no/USERS"), -twin().missingFolder);
  }
  EXPECT_EQ(platform::openReadWrite(dir.path()), -twin().folderAsFile);
  if (twin().folders) {
    dir.writeFile("file", "x");
    EXPECT_EQ(platform::openReadWrite(dir / "file/USERS"), -ENOTDIR);
  }
}

// readFile goes on from where it stands; readAt reads where it is told,
// whatever was read before. Both are short only at the end of the file. A
// closed handle reads nothing.
TEST(Platform, ReadsInOrderAndAtOffsets) {
  Scratch dir;
  const std::string bytes = std::string(400, 'a') + std::string(100, 'b');
  dir.writeFile("USERS", bytes);
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(h, 0);
  unsigned char buffer[400];
  EXPECT_EQ(platform::readFile(h, buffer, 400), 400);
  EXPECT_EQ(buffer[399], 'a');
  EXPECT_EQ(platform::readFile(h, buffer, 400), 100);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(platform::readFile(h, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, 400, buffer, 400), 100);
  EXPECT_EQ(buffer[99], 'b');
  EXPECT_EQ(platform::readAt(h, 0, buffer, 400), 400);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(platform::readAt(h, 250, buffer, 200), 200);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 200),
            std::string(150, 'a') + std::string(50, 'b'));
  EXPECT_EQ(platform::readAt(h, 500, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, 1u << 20, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, ~0ull, buffer, 400), -EINVAL);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), -EBADF);
  EXPECT_EQ(platform::readFile(h, buffer, 400), -EBADF);
  EXPECT_EQ(platform::readAt(h, 0, buffer, 400), -EBADF);
  EXPECT_EQ(dir.readFile("USERS"), bytes);
}

// No text mode anywhere: CR LF stays CR LF, a lone LF stays alone and Ctrl-Z
// (26) is a byte like any other, both ways.
TEST(Platform, BytesPassUntranslated) {
  Scratch dir;
  const std::string bytes("line\r\nlone\nmark\x1a after\r\x00\xff end\n", 31);
  platform::Handle out = platform::createFile(dir / "BLT");
  ASSERT_GE(out, 0);
  ASSERT_EQ(platform::writeFile(out, bytesOf(bytes), bytes.size()), 0);
  ASSERT_EQ(platform::closeFile(out), 0);
  EXPECT_EQ(dir.readFile("BLT"), bytes);

  platform::Handle in = platform::openRead(dir / "BLT");
  ASSERT_GE(in, 0);
  EXPECT_EQ(readAll(in), bytes);
  platform::closeFile(in);
}

TEST(Platform, CreateTruncatesAndFails) {
  Scratch dir;
  dir.writeFile("BLT", std::string(1000, 'o'));
  platform::Handle h = platform::createFile(dir / "BLT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_TRUE(dir.exists("BLT"));
  EXPECT_EQ(dir.readFile("BLT"), "");

  EXPECT_EQ(platform::createFile(""), -ENOENT);
  EXPECT_EQ(platform::createFile(dir.path()), -twin().folderAsFile);
  if (twin().folders) {
    EXPECT_EQ(platform::createFile(dir / "missing/BLT"), -twin().missingFolder);
    dir.writeFile("file", "x");
    EXPECT_EQ(platform::createFile(dir / "file/BLT"), -ENOTDIR);
  }
}

// Whether a file could be written, found without writing: a new name in a
// folder that lets this process add one, a file there it may write to.
TEST(Platform, MayCreateAndMayWriteTouchNothing) {
  Scratch dir;
  const int handles = contract::openHandles();
  EXPECT_EQ(platform::mayCreate(dir / "BLT"), 0);
  EXPECT_FALSE(dir.exists("BLT"));
  dir.writeFile("BLT", "yesterday");
  EXPECT_EQ(platform::mayCreate(dir / "BLT"), 0);
  EXPECT_EQ(platform::mayWrite(dir / "BLT"), 0);
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");
  EXPECT_EQ(platform::mayWrite(dir / "none"), -ENOENT);
  EXPECT_EQ(platform::mayCreate(""), -ENOENT);
  EXPECT_EQ(platform::mayWrite(""), -ENOENT);
  EXPECT_EQ(platform::mayWrite(dir.device()), 0);
  if (twin().folders) {
    EXPECT_EQ(platform::mayCreate(dir / "missing/BLT"), -twin().missingFolder);
    EXPECT_EQ(platform::mayCreate(dir / "missing/deeper/BLT"), -twin().missingFolder);
    dir.writeFile("file", "x");
    EXPECT_EQ(platform::mayCreate(dir / "file/BLT"), -ENOTDIR);
  }
  EXPECT_EQ(contract::openHandles(), handles);
}

TEST(Platform, FullDiskIsENOSPC) {
  Scratch dir;
  const std::string full = dir.fullDisk();
  if (full.empty())
    GTEST_SKIP() << "no full device here";
  platform::Handle h = platform::createFile(full);
  ASSERT_GE(h, 0);
  const std::string line = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(line), line.size()), -ENOSPC);
  platform::closeFile(h);
}

TEST(Platform, FileIdsSeeThroughNamesAndLinks) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  dir.writeFile("OTHER", "x");
  dir.makeHardLink("ALIAS", "USERS");
  platform::FileId users = platform::idOfPath(dir / "USERS");
  EXPECT_TRUE(users.valid);
  EXPECT_EQ(platform::idOfPath(dir / "ALIAS"), users);
  EXPECT_NE(platform::idOfPath(dir / "OTHER"), users);
  EXPECT_FALSE(platform::idOfPath(dir / "none").valid);
  EXPECT_FALSE(platform::idOfPath("").valid);
  if (twin().folders) {
    EXPECT_EQ(platform::idOfPath(dir.path() + "/./USERS"), users);
  }
  if (twin().symlinks) {
    dir.makeSymlink("LINK", "USERS");
    EXPECT_EQ(platform::idOfPath(dir / "LINK"), users);
  }
  platform::Handle h = platform::openRead(dir / "ALIAS");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::idOfHandle(h), users);
  platform::closeFile(h);
  EXPECT_FALSE(platform::idOfHandle(h).valid);
}

TEST(Platform, FileKinds) {
  Scratch dir;
  dir.writeFile("file", "x");
  dir.makeFolder("folder");
  struct Case {
    std::string path;
    FileKind kind;
  };
  std::vector<Case> cases = {
      {dir / "file", FileKind::Regular}, {dir / "folder", FileKind::Directory},
      {dir.path(), FileKind::Directory}, {dir.device(), FileKind::Device},
      {dir / "none", FileKind::Missing}, {dir / "file/none", FileKind::Missing},
      {"", FileKind::Missing},
  };
  if (twin().fifos) {
    dir.makeFifo("fifo");
    cases.push_back({dir / "fifo", FileKind::Other});
  }
  if (twin().symlinks) {
    dir.makeSymlink("link", "file");
    dir.makeSymlink("dangling", "none");
    cases.push_back({dir / "link", FileKind::Regular});
    cases.push_back({dir / "dangling", FileKind::Missing});
  }
  for (const Case& c : cases)
    EXPECT_EQ(platform::kindOfPath(c.path), c.kind) << c.path;

  platform::Handle h = platform::openRead(dir / "file");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::kindOfHandle(h), FileKind::Regular);
  platform::closeFile(h);
  EXPECT_EQ(platform::kindOfHandle(h), FileKind::Missing);
  h = platform::openReadWrite(dir.device());
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::kindOfHandle(h), FileKind::Device);
  platform::closeFile(h);
}

// Neither open waits for a writer that never comes; what they opened shows.
TEST(Platform, OpensThatNeverWaitOpenAFifoAtOnce) {
  if (!twin().fifos)
    GTEST_SKIP() << "no FIFOs here";
  Scratch dir;
  dir.makeFifo("fifo");
  for (platform::Handle h :
       {platform::openReadWrite(dir / "fifo"), platform::openReadNoWait(dir / "fifo")}) {
    ASSERT_GE(h, 0);
    EXPECT_EQ(platform::kindOfHandle(h), FileKind::Other);
    platform::closeFile(h);
  }
}

TEST(Platform, CreateTemporaryStartsAfresh) {
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  dir.writeFile("BLT.tmp", "left by a killed run");
  platform::Handle h = platform::createTemporary(dir / "BLT.tmp", dir / "BLT");
  ASSERT_GE(h, 0);
  const std::string today = "today\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(today), today.size()), 0);
  EXPECT_EQ(platform::syncFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(dir.readFile("BLT.tmp"), today);
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");

  // A link at the name is replaced, never followed.
  if (twin().symlinks) {
    dir.writeFile("other", "not to be followed");
    dir.makeSymlink("link.tmp", "other");
    h = platform::createTemporary(dir / "link.tmp", dir / "BLT");
    ASSERT_GE(h, 0);
    EXPECT_EQ(platform::writeFile(h, bytesOf(today), today.size()), 0);
    platform::closeFile(h);
    EXPECT_EQ(dir.readFile("other"), "not to be followed");
    EXPECT_EQ(dir.readFile("link.tmp"), today);
    EXPECT_EQ(platform::kindOfPath(dir / "link.tmp"), FileKind::Regular);
  }

  EXPECT_EQ(platform::createTemporary(dir.path(), dir / "BLT"), -EISDIR);
  if (twin().folders) {
    EXPECT_EQ(platform::createTemporary(dir / "missing/BLT.tmp", dir / "BLT"),
              -twin().missingFolder);
  }
}

TEST(Platform, ReplaceAndRemove) {
  Scratch dir;
  dir.writeFile("new", "new");
  dir.writeFile("old", "old");
  EXPECT_EQ(platform::replaceFile(dir / "new", dir / "old"), 0);
  EXPECT_EQ(dir.readFile("old"), "new");
  EXPECT_FALSE(dir.exists("new"));
  EXPECT_EQ(platform::replaceFile(dir / "new", dir / "old"), -ENOENT);
  EXPECT_EQ(dir.readFile("old"), "new");

  EXPECT_EQ(platform::removeFile(dir / "old"), 0);
  EXPECT_FALSE(dir.exists("old"));
  EXPECT_EQ(platform::removeFile(dir / "old"), -ENOENT);
  dir.makeFolder("folder");
  EXPECT_EQ(platform::removeFile(dir / "folder"), -twin().folderAsFile);
  EXPECT_TRUE(dir.exists("folder"));
  if (twin().symlinks) {
    dir.writeFile("file", "x");
    dir.makeSymlink("link", "file");
    EXPECT_EQ(platform::removeFile(dir / "link"), 0);
    EXPECT_FALSE(dir.exists("link"));
    EXPECT_EQ(dir.readFile("file"), "x");
  }
}

// Two paths to one file resolve to one text: the folder's own resolution,
// then the names below it. A name not there yet keeps its own.
TEST(Platform, ResolvedPathsFollowEveryLink) {
  Scratch dir;
  const std::string real = platform::resolvedPath(dir.path());
  ASSERT_FALSE(real.empty());
  dir.makeFolder("sub");
  dir.writeFile("sub/file", "x");
  auto inside = [&](const std::string& first, const std::string& second) {
    return real + twin().separator + first + twin().separator + second;
  };
  struct Case {
    std::string path;
    std::string resolved;
  };
  std::vector<Case> cases = {
      {dir / "sub/file", inside("sub", "file")},
      {dir / "sub/later", inside("sub", "later")},
      {"", ""},
  };
  if (twin().folders) {
    cases.push_back({dir.path() + "/./sub//file", inside("sub", "file")});
    cases.push_back({dir / "sub/", real + twin().separator + "sub"});
    cases.push_back({dir / "missing/file", ""});
    cases.push_back({dir / "sub/file/under", ""});
  }
  if (twin().symlinks) {
    dir.makeSymlink("link", "sub/file");
    dir.makeSymlink("link2", "link");
    dir.makeSymlink("dangling", "sub/later");
    dir.makeSymlink("loop", "loop");
    cases.push_back({dir / "link2", inside("sub", "file")});
    cases.push_back({dir / "dangling", inside("sub", "later")});
    cases.push_back({dir / "loop", ""});
  }
  if (twin().folders && twin().symlinks) {
    dir.makeSymlink("folderlink", "sub");
    cases.push_back({dir / "folderlink/new", inside("sub", "new")});
    cases.push_back({dir.path() + "/./sub//../link", inside("sub", "file")});
  }
  for (const Case& c : cases)
    EXPECT_EQ(platform::resolvedPath(c.path), c.resolved) << c.path;
}

TEST(Platform, DevicePathsAreWrittenInPlace) {
  Scratch dir;
  dir.writeFile("file", "x");
  EXPECT_TRUE(platform::isDevicePath(dir.device()));
  EXPECT_FALSE(platform::isDevicePath(dir / "file"));
  EXPECT_FALSE(platform::isDevicePath(dir / "new"));
  EXPECT_FALSE(platform::isDevicePath(""));
  if (twin().symlinks) {
    dir.makeSymlink("null", dir.device());
    EXPECT_TRUE(platform::isDevicePath(dir / "null"));
  }
}

// Each open holds one handle until it is closed, and a failed one holds
// none: the count the tests of the program's own files rely on.
TEST(Platform, EveryOpenHoldsOneHandleUntilItIsClosed) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  dir.writeFile("BLT", "x");
  const int before = contract::openHandles();
  ASSERT_GE(before, 0);
  std::vector<platform::Handle> open = {platform::openReadWrite(dir / "USERS"),
                                        platform::openRead(dir / "USERS"),
                                        platform::openReadNoWait(dir / "USERS"),
                                        platform::createFile(dir / "new"),
                                        platform::createTemporary(dir / "BLT.tmp", dir / "BLT"),
                                        platform::openReadWrite(dir.device())};
  for (platform::Handle h : open)
    ASSERT_GE(h, 0);
  EXPECT_EQ(contract::openHandles(), before + static_cast<int>(open.size()));
  for (platform::Handle h : open)
    EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(contract::openHandles(), before);

  EXPECT_LT(platform::openReadWrite(dir / "none"), 0);
  EXPECT_LT(platform::openReadWrite(dir.path()), 0);
  EXPECT_LT(platform::createFile(dir.path()), 0);
  EXPECT_LT(platform::createTemporary(dir.path(), dir / "BLT"), 0);
  EXPECT_EQ(contract::openHandles(), before);
}

}  // namespace
}  // namespace quarlen
