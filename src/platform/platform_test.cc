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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

#if QUARLEN_HAVE_SQLITE
#endif

namespace quarlen {

std::string contract::readAll(platform::Handle h) {
  std::string bytes;
  unsigned char buffer[300];
  long got;
  while ((got = platform::readFile(h, buffer, sizeof buffer)) > 0)
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0);
  return bytes;
}

namespace {

using contract::readAll;
using contract::Scratch;
using contract::TwinName;
using platform::FileKind;

// What each twin does otherwise than the others.
struct Twin {
  // Paths pass through folders: a missing folder on the way, or a file taken
  // for one, is an error. The fake's names are flat: "a/b" is just a name,
  // though spelt as the systems spell it ("a//b" and "a/./b" are "a/b").
  bool folders;
  bool fifos;
  bool symlinks;
  // What opening, creating or removing a folder as a file gives: POSIX says
  // it is a folder, Windows denies access.
  int folderAsFile;
  // A missing folder on the way: Windows says "path not found", DOS error 3.
  int missingFolder;
  // Permission bits and owners: Windows has neither (NameStatus shows 0).
  bool permissions;
  // Names for the run's own descriptors (/dev/stdout, /dev/fd/N).
  bool descriptorNames;
  // Temporary files locked until forgetTemporary (locksTemporaries), and
  // the handles that lock holds of its own meanwhile: POSIX keeps a second
  // descriptor on the file, so that closing the first keeps the lock.
  bool locks;
  int lockHandles;
};

const Twin& twin() {
  static const Twin posix{true, true, true, EISDIR, ENOENT, true, true, true, 1};
  static const Twin windows{true, false, false, EACCES, ENOTDIR, false, false, false, 0};
  static const Twin fake{false, true, true, EISDIR, ENOENT, true, true, true, 0};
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

// A positioned read of a block of records that runs past the end of the file
// delivers what there is, up to the end, in one call; from the end on, nothing.
TEST(Platform, ABlockReadPastTheEndDeliversWhatThereIs) {
  Scratch dir;
  std::string bytes;
  for (int i = 0; i < 170; ++i)
    bytes += std::string(400, static_cast<char>('A' + i % 26));
  bytes += std::string(100, 'z');  // 170 records and a piece: 68,100 bytes
  dir.writeFile("USERS", bytes);
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(h, 0);
  std::vector<unsigned char> block(65200);
  auto got = [&](std::size_t n) {
    return std::string(reinterpret_cast<const char*>(block.data()), n);
  };
  EXPECT_EQ(platform::readAt(h, 0, block.data(), block.size()), 65200);
  EXPECT_EQ(got(65200), bytes.substr(0, 65200));
  EXPECT_EQ(platform::readAt(h, 163 * 400, block.data(), block.size()), 7 * 400 + 100);
  EXPECT_EQ(got(2900), bytes.substr(65200));
  EXPECT_EQ(platform::readAt(h, 170 * 400, block.data(), block.size()), 100);
  EXPECT_EQ(got(100), std::string(100, 'z'));
  EXPECT_EQ(platform::readAt(h, bytes.size(), block.data(), block.size()), 0);
  EXPECT_EQ(platform::readAt(h, 1u << 30, block.data(), block.size()), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
}

// No text mode anywhere: CR LF stays CR LF, a lone LF stays alone and Ctrl-Z
// (26) is a byte like any other, both ways.
TEST(Platform, BytesPassUntranslated) {
  Scratch dir;
  const std::string bytes("line\r\nlone\nmark\x1a after\r\x00\xff end\n", 31);
  platform::Handle out = contract::createFile(dir / "BLT");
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
  platform::Handle h = contract::createFile(dir / "BLT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_TRUE(dir.exists("BLT"));
  EXPECT_EQ(dir.readFile("BLT"), "");

  EXPECT_EQ(contract::createFile(""), -ENOENT);
  EXPECT_EQ(contract::createFile(dir.path()), -twin().folderAsFile);
  if (twin().folders) {
    EXPECT_EQ(contract::createFile(dir / "missing/BLT"), -twin().missingFolder);
    dir.writeFile("file", "x");
    EXPECT_EQ(contract::createFile(dir / "file/BLT"), -ENOTDIR);
  }
}

// Whether a file could be written, found without writing: a new name in a
// folder that lets this process add one, a file there it may write to.
TEST(Platform, MayCreateAndMayWriteTouchNothing) {
  Scratch dir;
  const int handles = contract::openHandles();
  EXPECT_EQ(contract::mayCreate(dir / "BLT"), 0);
  EXPECT_FALSE(dir.exists("BLT"));
  dir.writeFile("BLT", "yesterday");
  EXPECT_EQ(contract::mayCreate(dir / "BLT"), 0);
  EXPECT_EQ(platform::mayWrite(dir / "BLT"), 0);
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");
  EXPECT_EQ(platform::mayWrite(dir / "none"), -ENOENT);
  EXPECT_EQ(contract::mayCreate(""), -ENOENT);
  EXPECT_EQ(platform::mayWrite(""), -ENOENT);
  if (const std::string device = dir.device(); !device.empty()) {
    EXPECT_EQ(platform::mayWrite(device), 0);
  }
  if (twin().folders) {
    EXPECT_EQ(contract::mayCreate(dir / "missing/BLT"), -twin().missingFolder);
    EXPECT_EQ(contract::mayCreate(dir / "missing/deeper/BLT"), -twin().missingFolder);
    dir.writeFile("file", "x");
    EXPECT_EQ(contract::mayCreate(dir / "file/BLT"), -ENOTDIR);
  }
  EXPECT_EQ(contract::openHandles(), handles);
}

TEST(Platform, FullDiskIsENOSPC) {
  Scratch dir;
  const std::string full = dir.fullDisk();
  if (full.empty())
    GTEST_SKIP() << "no full device here";
  platform::Handle h = contract::createFile(full);
  ASSERT_GE(h, 0);
  const std::string line = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(line), line.size()), -ENOSPC);
  platform::closeFile(h);
}

// A regular file takes bytes up to the limit and no more; a device is not
// bound by it.
TEST(Platform, TheFileSizeLimitBindsRegularFiles) {
  Scratch dir;
  const std::uint64_t before = platform::fileSizeLimit();
  {
    contract::FileSizeLimit lowered(1000);
    if (!lowered.held()) {
      EXPECT_EQ(before, platform::NoFileSizeLimit);
      return;
    }
    EXPECT_EQ(platform::fileSizeLimit(), 1000u);
    platform::Handle folder = platform::openFolder(dir.path());
    ASSERT_GE(folder, 0);
    platform::Handle h = platform::createTemporaryAt(folder, "big");
    ASSERT_GE(h, 0);
    const std::string block(600, 'x');
    EXPECT_EQ(platform::writeFile(h, bytesOf(block), block.size()), 0);
    EXPECT_EQ(platform::writeFile(h, bytesOf(block), 400), 0);
    EXPECT_EQ(platform::writeFile(h, bytesOf(block), 1), -EFBIG);
    platform::closeFile(h);
    platform::forgetTemporary();
    EXPECT_EQ(dir.readFile("big").size(), 1000u);
    platform::Handle device = contract::createFile(dir.device());
    ASSERT_GE(device, 0);
    EXPECT_EQ(platform::writeFile(device, bytesOf(block), block.size()), 0);
    EXPECT_EQ(platform::writeFile(device, bytesOf(block), block.size()), 0);
    platform::closeFile(device);
    platform::closeFile(folder);
  }
  EXPECT_EQ(platform::fileSizeLimit(), before);
}

// A folder on a file system with room says so; one on a full file system
// has no byte free, and a file made there takes none.
TEST(Platform, FreeSpaceIsThatOfTheFoldersFileSystem) {
  Scratch dir;
  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  std::uint64_t bytes = 0;
  EXPECT_EQ(platform::freeSpaceAt(folder, bytes), 0);
  EXPECT_GT(bytes, 0u);
  platform::closeFile(folder);
  std::string why;
  const std::string full = dir.fullFolder(why);
  if (full.empty())
    GTEST_SKIP() << why;
  folder = platform::openFolder(full);
  ASSERT_GE(folder, 0);
  bytes = 1;
  EXPECT_EQ(platform::freeSpaceAt(folder, bytes), 0);
  EXPECT_EQ(bytes, 0u);
  platform::Handle h = platform::createTemporaryAt(folder, "BLT");
  ASSERT_GE(h, 0);
  const std::string line = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(line), line.size()), -ENOSPC);
  platform::closeFile(h);
  platform::forgetTemporary();
  platform::closeFile(folder);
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
      {dir / "file", FileKind::Regular},      {dir / "folder", FileKind::Directory},
      {dir.path(), FileKind::Directory},      {dir / "none", FileKind::Missing},
      {dir / "file/none", FileKind::Missing}, {"", FileKind::Missing},
  };
  const std::string device = dir.device();
  if (!device.empty())
    cases.push_back({device, FileKind::Device});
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
  if (device.empty())
    return;
  h = platform::openReadWrite(device);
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

TEST(Platform, ReplaceAndRemove) {
  Scratch dir;
  dir.writeFile("new", "new");
  dir.writeFile("old", "old");
  EXPECT_EQ(contract::replaceFile(dir / "new", dir / "old"), 0);
  EXPECT_EQ(dir.readFile("old"), "new");
  EXPECT_FALSE(dir.exists("new"));
  EXPECT_EQ(contract::replaceFile(dir / "new", dir / "old"), -ENOENT);
  EXPECT_EQ(dir.readFile("old"), "new");

  EXPECT_EQ(contract::removeFile(dir / "old"), 0);
  EXPECT_FALSE(dir.exists("old"));
  EXPECT_EQ(contract::removeFile(dir / "old"), -ENOENT);
  dir.makeFolder("folder");
  EXPECT_EQ(contract::removeFile(dir / "folder"), -twin().folderAsFile);
  EXPECT_TRUE(dir.exists("folder"));
  if (twin().symlinks) {
    dir.writeFile("file", "x");
    dir.makeSymlink("link", "file");
    EXPECT_EQ(contract::removeFile(dir / "link"), 0);
    EXPECT_FALSE(dir.exists("link"));
    EXPECT_EQ(dir.readFile("file"), "x");
  }
}

// Where a walk along a path starts and the names it meets, in order, and
// whether it ends at a folder; the separators between the names are the
// twin's own business. Windows' roots are its volumes (win32_test.cc).
TEST(Platform, PathsSplitIntoARootAndTheirNames) {
  if (contract::ThisTwin == TwinName::Windows)
    GTEST_SKIP() << "the roots of Windows paths are its volumes";
  struct Case {
    std::string path;
    std::string root;
    std::vector<std::string> names;
    bool folder;
  };
  const Case cases[] = {
      {"/", "/", {}, false},
      {"///", "/", {}, false},
      {"/GEN/BLT7", "/", {"GEN", "BLT7"}, false},
      {"//GEN//BLT7", "/", {"GEN", "BLT7"}, false},
      {"/GEN/", "/", {"GEN"}, true},
      {"BLT7", ".", {"BLT7"}, false},
      {"./GEN/../BLT7", ".", {".", "GEN", "..", "BLT7"}, false},
      {"GEN//", ".", {"GEN"}, true},
      {"a b/c", ".", {"a b", "c"}, false},
  };
  for (const Case& c : cases) {
    std::string root;
    std::string rest;
    ASSERT_EQ(platform::splitPath(c.path, root, rest), 0) << c.path;
    EXPECT_EQ(root, c.root) << c.path;
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t slash; (slash = rest.find('/', start)) != std::string::npos;
         start = slash + 1) {
      if (slash > start)
        names.push_back(rest.substr(start, slash - start));
    }
    const bool folder = !rest.empty() && rest.back() == '/';
    if (start < rest.size())
      names.push_back(rest.substr(start));
    EXPECT_EQ(names, c.names) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
  }
  std::string root;
  std::string rest;
  EXPECT_EQ(platform::splitPath("", root, rest), -ENOENT);
}

// The folder that holds the last name of `path`, held open, reached the way
// the program walks a path: from splitPath's root, one folder at a time.
// `last` receives the last name. Result: the handle, or minus an error.
platform::Handle folderOf(const std::string& path, std::string& last) {
  std::string root;
  std::string rest;
  if (int error = platform::splitPath(path, root, rest); error < 0)
    return error;
  platform::Handle folder = platform::openFolder(root);
  std::size_t start = 0;
  for (std::size_t slash; folder >= 0 && (slash = rest.find('/', start)) != std::string::npos;
       start = slash + 1) {
    if (slash == start)
      continue;
    platform::Handle next = platform::openFolderAt(folder, rest.substr(start, slash - start));
    platform::closeFile(folder);
    folder = next;
  }
  last = rest.substr(start);
  return folder;
}

TEST(Platform, FoldersHeldOpenAndTheNamesInThem) {
  Scratch dir;
  dir.makeFolder("sub");
  dir.writeFile("sub/file", "x");
  const int before = contract::openHandles();
  std::string name;
  platform::Handle folder = folderOf(dir / "sub/file", name);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(name, "file");

  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(folder, "file", status), 0);
  EXPECT_EQ(status.kind, FileKind::Regular);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "sub/file"));
  ASSERT_EQ(platform::statusOf(folder, status), 0);
  EXPECT_EQ(status.kind, FileKind::Directory);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "sub"));
  ASSERT_EQ(platform::statusAt(folder, ".", status), 0);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "sub"));
  EXPECT_EQ(platform::statusAt(folder, "none", status), -ENOENT);
  EXPECT_EQ(platform::openFolderAt(folder, "file"), -ENOTDIR);
  EXPECT_EQ(platform::openFolderAt(folder, "none"), -twin().missingFolder);
  EXPECT_EQ(platform::readLinkAt(folder, "file", name, status), -EINVAL);
  EXPECT_EQ(platform::readLinkAt(folder, ".", name, status), -EINVAL);

  // The folder's parent, and the folder again below it.
  platform::Handle up = platform::openFolderAt(folder, "..");
  ASSERT_GE(up, 0);
  ASSERT_EQ(platform::statusOf(up, status), 0);
  EXPECT_EQ(status.id, platform::idOfPath(dir.path()));
  platform::Handle again = platform::openFolderAt(up, "sub");
  ASSERT_GE(again, 0);
  ASSERT_EQ(platform::statusAt(again, "file", status), 0);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "sub/file"));
  for (platform::Handle h : {folder, up, again})
    EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(contract::openHandles(), before);
}

// The temporary file is made only where nothing at all stands, is the run's
// alone to read and write, and can be renamed over the old file or removed.
TEST(Platform, TemporaryFilesInAHeldFolder) {
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  dir.makeFolder("folder");
  std::string name;
  platform::Handle folder = folderOf(dir / "BLT", name);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(platform::createTemporaryAt(folder, "BLT"), -EEXIST);
  EXPECT_EQ(platform::createTemporaryAt(folder, "folder"), -EEXIST);
  if (twin().symlinks) {
    dir.makeSymlink("dangling", "made");
    EXPECT_EQ(platform::createTemporaryAt(folder, "dangling"), -EEXIST);
    EXPECT_FALSE(dir.exists("made"));
  }
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");

  platform::Handle h = platform::createTemporaryAt(folder, ".tmp1");
  ASSERT_GE(h, 0);
  const std::string today = "today\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(today), today.size()), 0);
  platform::NameStatus status;
  ASSERT_EQ(platform::statusOf(h, status), 0);
  EXPECT_EQ(status.kind, FileKind::Regular);
  if (twin().permissions) {
    EXPECT_EQ(status.mode, 0600u);
    EXPECT_EQ(platform::setPermissions(h, 0640), 0);
    EXPECT_EQ(platform::setOwner(h, platform::KeepId, platform::KeepId), 0);
    EXPECT_EQ(platform::setOwner(h, status.owner, status.group), 0);
    ASSERT_EQ(platform::statusOf(h, status), 0);
    EXPECT_EQ(status.mode, 0640u);
    EXPECT_EQ(platform::newFilePermissions() & ~0644u, 0u);
  }
  platform::FileId made = status.id;
  EXPECT_EQ(platform::syncFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  platform::forgetTemporary();
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");

  EXPECT_EQ(platform::renameAt(folder, ".tmp1", "BLT"), 0);
  EXPECT_EQ(dir.readFile("BLT"), today);
  EXPECT_FALSE(dir.exists(".tmp1"));
  EXPECT_EQ(platform::idOfPath(dir / "BLT"), made);
  EXPECT_EQ(platform::renameAt(folder, ".tmp1", "BLT"), -ENOENT);
  EXPECT_EQ(platform::syncFolder(folder), 0);
  EXPECT_EQ(platform::mayCreateAt(folder), 0);

  h = platform::createTemporaryAt(folder, ".tmp2");
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  EXPECT_EQ(platform::removeAt(folder, ".tmp2"), 0);
  EXPECT_FALSE(dir.exists(".tmp2"));
  EXPECT_EQ(platform::removeAt(folder, ".tmp2"), -ENOENT);
  EXPECT_EQ(platform::removeAt(folder, "folder"), -twin().folderAsFile);
  EXPECT_TRUE(dir.exists("folder"));
  platform::closeFile(folder);
}

// In a sticky folder a name is renamed, or renamed over, only by the user it
// belongs to, by the folder's owner or by root; anyone else is refused and
// both names stay as they were.
TEST(Platform, AStickyFolderKeepsEachUsersNames) {
  if (!contract::mayActAsOthers())
    GTEST_SKIP() << "the test cannot act as other users here (no owners, or not root)";
  constexpr std::uint32_t FolderOwner = 7001;
  constexpr std::uint32_t Them = 7002;
  constexpr std::uint32_t Me = 7003;
  struct Case {
    const char* what;
    std::uint32_t runAs;
    const char* from;
    const char* to;
    int result;
  };
  const Case cases[] = {
      {"mine over theirs", Me, "mine", "theirs", -EPERM},
      {"theirs to a new name", Me, "theirs", "new", -EPERM},
      {"mine over my other one", Me, "mine", "mine2", 0},
      {"mine to a new name", Me, "mine", "new", 0},
      {"the folder's owner: theirs over mine", FolderOwner, "theirs", "mine", 0},
      {"root: theirs over mine", 0, "theirs", "mine", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    dir.makeFolder("shared");
    dir.setOwner("shared", FolderOwner, FolderOwner);
    dir.setMode("shared", 01777);
    for (const char* name : {"theirs", "mine", "mine2"}) {
      const std::uint32_t owner = std::string(name) == "theirs" ? Them : Me;
      dir.writeFile(std::string("shared/") + name, name);
      dir.setOwner(std::string("shared/") + name, owner, owner);
    }
    std::string last;
    platform::Handle folder = folderOf(dir / "shared/mine", last);
    ASSERT_GE(folder, 0);
    {
      contract::ActingAs acting(c.runAs);
      EXPECT_EQ(platform::renameAt(folder, c.from, c.to), c.result);
    }
    platform::closeFile(folder);
    const std::string from = std::string("shared/") + c.from;
    const std::string to = std::string("shared/") + c.to;
    if (c.result == 0) {
      EXPECT_FALSE(dir.exists(from));
      EXPECT_EQ(dir.readFile(to), c.from);
    } else {
      EXPECT_EQ(dir.readFile(from), c.from);
      EXPECT_EQ(dir.readFile(to), std::string(c.to) == "new" ? "" : c.to);
    }
  }
}

// One file, whichever way its path is spelt: a run of separators is one,
// "." is the folder itself and ".." the one above. A file's name with a
// separator after it names no file.
TEST(Platform, SpellingsOfOnePath) {
  Scratch dir;
  dir.makeFolder("sub");
  dir.writeFile("sub/file", "x");
  const platform::FileId file = platform::idOfPath(dir / "sub/file");
  ASSERT_TRUE(file.valid);
  for (const char* spelling : {"sub//file", "sub/./file", "./sub/file", "sub/../sub/file"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(platform::kindOfPath(dir / spelling), FileKind::Regular);
    EXPECT_EQ(platform::idOfPath(dir / spelling), file);
  }
  EXPECT_LT(platform::openRead(dir / "sub/file/"), 0);
  EXPECT_EQ(platform::kindOfPath(dir / "sub/file/"), FileKind::Missing);
  EXPECT_EQ(platform::kindOfPath(dir / "sub/"), FileKind::Directory);

  const std::string doubled = dir / "sub//file";
  platform::Handle h = platform::openRead(doubled);
  ASSERT_GE(h, 0);
  EXPECT_EQ(readAll(h), "x");
  EXPECT_EQ(platform::closeFile(h), 0);
  h = contract::createFile(dir / "sub//new");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_TRUE(dir.exists("sub/new"));
  EXPECT_EQ(contract::replaceFile(dir / "sub//new", dir / "sub///file"), 0);
  EXPECT_EQ(dir.readFile("sub/file"), "");
  EXPECT_FALSE(dir.exists("sub/new"));
}

// A path or a name with a NUL byte in it names nothing, not the file named by
// the part before the NUL (which is all a C string would show the OS), and
// nothing is made for it.
TEST(Platform, ANulByteNamesNothing) {
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  const std::string cut = dir / std::string("BLT\0x", 5);
  const std::string made = dir / std::string("NEW\0x", 5);
  const int handles = contract::openHandles();
  EXPECT_EQ(platform::openRead(cut), -ENOENT);
  EXPECT_EQ(platform::openReadNoWait(cut), -ENOENT);
  EXPECT_EQ(platform::openReadWrite(cut), -ENOENT);
  EXPECT_EQ(contract::createFile(cut), -ENOENT);
  EXPECT_EQ(contract::createFile(made), -ENOENT);
  EXPECT_EQ(platform::mayWrite(cut), -ENOENT);
  EXPECT_EQ(contract::mayCreate(made), -ENOENT);
  EXPECT_EQ(platform::kindOfPath(cut), FileKind::Missing);
  EXPECT_FALSE(platform::idOfPath(cut).valid);
  EXPECT_EQ(contract::removeFile(cut), -ENOENT);
  EXPECT_EQ(contract::replaceFile(dir / "BLT", made), -ENOENT);
  EXPECT_EQ(platform::openFolder(dir.path() + std::string("\0", 1)), -ENOENT);
  std::string root;
  std::string rest;
  EXPECT_EQ(platform::splitPath(cut, root, rest), -ENOENT);

  std::string name;
  platform::Handle folder = folderOf(dir / "BLT", name);
  ASSERT_GE(folder, 0);
  const std::string cutName("BLT\0x", 5);
  platform::NameStatus status;
  EXPECT_LT(platform::statusAt(folder, cutName, status), 0);
  EXPECT_LT(platform::openFolderAt(folder, std::string("\0", 1)), 0);
  EXPECT_LT(platform::openForWritingAt(folder, cutName), 0);
  EXPECT_LT(platform::createTemporaryAt(folder, std::string("NEW\0x", 5)), 0);
  EXPECT_LT(platform::renameAt(folder, "BLT", std::string("NEW\0x", 5)), 0);
  EXPECT_LT(platform::removeAt(folder, cutName), 0);
  platform::closeFile(folder);

  EXPECT_EQ(dir.readFile("BLT"), "yesterday");
  EXPECT_FALSE(dir.exists("NEW"));
  EXPECT_EQ(contract::openHandles(), handles);
}

// A link is reported as itself and never followed by the calls on names.
TEST(Platform, LinksInAHeldFolderAreNeverFollowed) {
  if (!twin().symlinks)
    GTEST_SKIP() << "no symbolic links here";
  Scratch dir;
  dir.makeFolder("sub");
  dir.writeFile("file", "x");
  dir.makeSymlink("tofile", "file");
  dir.makeSymlink("tosub", "sub");
  std::string name;
  platform::Handle folder = folderOf(dir / "file", name);
  ASSERT_GE(folder, 0);
  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(folder, "tofile", status), 0);
  EXPECT_EQ(status.kind, FileKind::Link);
  EXPECT_NE(status.id, platform::idOfPath(dir / "file"));
  std::string target;
  // The text and the status of the one link itself.
  platform::NameStatus link;
  ASSERT_EQ(platform::readLinkAt(folder, "tofile", target, link), 0);
  EXPECT_TRUE(target == "file" || target == dir / "file") << target;
  EXPECT_EQ(link, status);
  ASSERT_EQ(platform::readLinkAt(folder, "tosub", target, link), 0);
  EXPECT_TRUE(target == "sub" || target == dir / "sub") << target;
  ASSERT_EQ(platform::statusAt(folder, "tosub", status), 0);
  EXPECT_EQ(link, status);
  EXPECT_EQ(platform::readLinkAt(folder, "sub", target, link), -EINVAL);
  EXPECT_EQ(platform::readLinkAt(folder, "none", target, link), -ENOENT);
  EXPECT_EQ(platform::openFolderAt(folder, "tosub"), -ELOOP);
  EXPECT_EQ(platform::openForWritingAt(folder, "tofile"), -ELOOP);
  EXPECT_EQ(platform::renameAt(folder, "tofile", "moved"), 0);
  EXPECT_EQ(dir.readFile("file"), "x");
  EXPECT_EQ(platform::removeAt(folder, "moved"), 0);
  EXPECT_EQ(dir.readFile("file"), "x");
  platform::closeFile(folder);
}

// The files a run reads are opened at a name in a held folder, a link
// there never followed, as each mode asks.
TEST(Platform, ExistingFilesOpenInAHeldFolderForReading) {
  Scratch dir;
  dir.writeFile("file", "bytes");
  std::string name;
  platform::Handle folder = folderOf(dir / "file", name);
  ASSERT_GE(folder, 0);
  for (platform::ReadMode mode :
       {platform::ReadMode::Waiting, platform::ReadMode::NoWait, platform::ReadMode::ReadWrite}) {
    platform::Handle h = platform::openExistingAt(folder, "file", mode);
    ASSERT_GE(h, 0);
    EXPECT_EQ(readAll(h), "bytes");
    EXPECT_EQ(platform::idOfHandle(h), platform::idOfPath(dir / "file"));
    platform::closeFile(h);
    EXPECT_LT(platform::openExistingAt(folder, "none", mode), 0);
    EXPECT_FALSE(dir.exists("none"));
  }
  if (twin().symlinks) {
    dir.makeSymlink("tofile", "file");
    EXPECT_EQ(platform::openExistingAt(folder, "tofile", platform::ReadMode::NoWait), -ELOOP);
    EXPECT_EQ(platform::openExistingAt(folder, "tofile", platform::ReadMode::ReadWrite), -ELOOP);
  }
  if (twin().fifos) {
    dir.makeFifo("fifo");
    for (platform::ReadMode mode : {platform::ReadMode::NoWait, platform::ReadMode::ReadWrite}) {
      platform::Handle h = platform::openExistingAt(folder, "fifo", mode);
      ASSERT_GE(h, 0);
      EXPECT_EQ(platform::kindOfHandle(h), FileKind::Other);
      platform::closeFile(h);
    }
  }
  platform::closeFile(folder);
}

// Who an access control list lets write a file, besides its owner: none
// for a file with its permission bits alone.
TEST(Platform, WritersAnAccessControlListNames) {
  Scratch dir;
  dir.writeFile("plain", "x");
  dir.writeFile("shared", "x");
  platform::Handle plain = platform::openRead(dir / "plain");
  ASSERT_GE(plain, 0);
  platform::ListWriters writers{{7}, true};
  EXPECT_EQ(platform::listWriters(plain, writers), 0);
  EXPECT_EQ(writers, platform::ListWriters{});
  platform::closeFile(plain);
  if (!dir.grantWrite("shared", 4242))
    GTEST_SKIP() << "no access control lists here";
  platform::Handle shared = platform::openRead(dir / "shared");
  ASSERT_GE(shared, 0);
  ASSERT_EQ(platform::listWriters(shared, writers), 0);
  EXPECT_EQ(writers.users, std::vector<std::uint32_t>{4242});
  platform::closeFile(shared);
}

// What an access control list lets each class do, and whom it lets write: a
// user writer, a group writer (named, or the owning group through the
// list), a writer the mask holds back, named entries that only read, and the
// mask bounding every class but the owner's and the others'.
TEST(Platform, WhatAccessControlListsLetEachClassDo) {
  using platform::AccessEntry;
  struct Case {
    const char* name;
    const char* text;
    platform::ListWriters writers;
    platform::AccessClasses classes;
  };
  const Case cases[] = {
      {"a user writer",
       "u::rw-,u:4242:rw-,g::r--,m::rw-,o::r--",
       {{4242}, false},
       {6, 4, 4, {{4242, 6}}, {}}},
      {"a named group writer",
       "u::rw-,g::r--,g:4243:rw-,m::rw-,o::---",
       {{}, true},
       {6, 4, 0, {}, {{4243, 6}}}},
      {"the owning group writes through the list",
       "u::rw-,u:4242:r--,g::rw-,m::rw-,o::r--",
       {{}, true},
       {6, 6, 4, {{4242, 4}}, {}}},
      {"a writer the mask holds back",
       "u::rw-,u:4242:rw-,g::rw-,m::r--,o::r--",
       {{}, false},
       {6, 4, 4, {{4242, 4}}, {}}},
      {"entries that only read",
       "u::rw-,u:4242:r--,g::r--,g:4243:r--,m::r--,o::---",
       {{}, false},
       {6, 4, 0, {{4242, 4}}, {{4243, 4}}}},
      {"the mask bounds all but the owner and the others",
       "u::rwx,u:4242:rwx,g::rwx,g:4243:r-x,m::--x,o::rwx",
       {{}, false},
       {7, 1, 7, {{4242, 1}}, {{4243, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.writeFile("file", "x");
    if (!dir.setAcl("file", c.text))
      GTEST_SKIP() << "no access control lists here";
    platform::Handle h = platform::openRead(dir / "file");
    ASSERT_GE(h, 0);
    platform::ListWriters writers;
    EXPECT_EQ(platform::listWriters(h, writers), 0);
    EXPECT_EQ(writers, c.writers);
    platform::AccessClasses classes;
    EXPECT_EQ(platform::accessOf(h, classes), 0);
    EXPECT_EQ(classes, c.classes);
    platform::closeFile(h);
  }
}

// Without a list, the classes are the permission bits, of a file and of a
// folder held open for a walk alike; a folder's list is read too.
TEST(Platform, WhatPermissionBitsLetEachClassDo) {
  Scratch dir;
  dir.writeFile("file", "x");
  dir.makeFolder("folder");
  platform::Handle file = platform::openRead(dir / "file");
  ASSERT_GE(file, 0);
  platform::Handle folder = platform::openFolder(dir / "folder");
  ASSERT_GE(folder, 0);
  const platform::AccessClasses none{};
  platform::AccessClasses classes{7, 7, 7, {{1, 7}}, {}};
  if (!twin().permissions) {
    EXPECT_EQ(platform::accessOf(file, classes), 0);
    EXPECT_EQ(classes, none);
    EXPECT_EQ(platform::accessOf(folder, classes), 0);
    EXPECT_EQ(classes, none);
  } else {
    dir.setMode("file", 0640);
    dir.setMode("folder", 02775);
    EXPECT_EQ(platform::accessOf(file, classes), 0);
    EXPECT_EQ(classes, (platform::AccessClasses{6, 4, 0, {}, {}}));
    EXPECT_EQ(platform::accessOf(folder, classes), 0);
    EXPECT_EQ(classes, (platform::AccessClasses{7, 7, 5, {}, {}}));
    if (dir.setAcl("folder", "u::rwx,u:4242:rwx,g::r-x,m::rwx,o::r-x")) {
      EXPECT_EQ(platform::accessOf(folder, classes), 0);
      EXPECT_EQ(classes, (platform::AccessClasses{7, 5, 5, {{4242, 7}}, {}}));
    }
  }
  platform::closeFile(folder);
  platform::closeFile(file);
}

// A replaced file gets the access ACL of the file judged at the name, and of
// no other: a file swapped in since is -ENOENT, and the new file keeps what
// its bits say. A run that may not read the old file still copies its list.
TEST(Platform, AnAccessAclIsCopiedOnlyFromTheFileJudged) {
  constexpr std::uint32_t Board = 7011;
  const platform::AccessClasses bits{6, 4, 0, {}, {}};
  struct Case {
    const char* what;
    std::string acl;
    std::uint32_t runAs;  // 0: the test's own user
    bool swapped;
    int result;
    platform::AccessClasses classes;
  };
  const Case cases[] = {
      {"the file judged",
       "u::rw-,u:4242:r--,g::---,m::r--,o::---",
       0,
       false,
       0,
       {6, 0, 0, {{4242, 4}}, {}}},
      {"another file swapped in", "u::rw-,u:4242:r--,g::---,m::r--,o::---", 0, true, -ENOENT, bits},
      {"a file the run may not read",
       "u::-w-,u:4242:r--,g::---,m::r--,o::---",
       Board,
       false,
       0,
       {2, 0, 0, {{4242, 4}}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runAs != 0 && !contract::mayActAsOthers())
      continue;
    Scratch dir;
    dir.makeFolder("gen");
    dir.writeFile("gen/BLT", "yesterday");
    dir.writeFile("gen/NEW", "today");
    if (c.runAs != 0) {
      dir.setMode("gen", 0777);
      dir.setOwner("gen/BLT", c.runAs, c.runAs);
      dir.setOwner("gen/NEW", c.runAs, c.runAs);
    }
    if (!dir.setAcl("gen/BLT", c.acl))
      GTEST_SKIP() << "no access control lists here";
    dir.setMode("gen/NEW", 0640);
    std::string name;
    platform::Handle folder = folderOf(dir / "gen/BLT", name);
    ASSERT_GE(folder, 0);
    platform::Handle to = platform::openReadWrite(dir / "gen/NEW");
    ASSERT_GE(to, 0);
    const platform::FileId from = platform::idOfPath(dir / (c.swapped ? "gen/NEW" : "gen/BLT"));
    {
      std::optional<contract::ActingAs> acting;
      if (c.runAs != 0)
        acting.emplace(c.runAs);
      EXPECT_EQ(platform::copyAccessAcl(folder, name, from, to), c.result);
    }
    platform::AccessClasses classes;
    EXPECT_EQ(platform::accessOf(to, classes), 0);
    EXPECT_EQ(classes, c.classes);
    platform::closeFile(to);
    platform::closeFile(folder);
  }
}

// A file opened for a library that reads it by its own calls: judged on its
// handle, whose status tells its names, its size and when it was written;
// no link at the name is followed, and nothing waits.
TEST(Platform, AFileOpenedForALibraryIsJudgedOnItsHandle) {
  Scratch dir;
  dir.writeFile("base", "12345");
  platform::NameStatus status;
  if (contract::ThisTwin == TwinName::Windows) {
    EXPECT_EQ(platform::openJudged(dir / "base", status), -ENOSYS);
    EXPECT_EQ(platform::statusOfPath(dir / "base", status), -ENOSYS);
    return;
  }
  platform::Handle h = platform::openJudged(dir / "base", status);
  ASSERT_GE(h, 0);
  EXPECT_EQ(status.kind, FileKind::Regular);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "base"));
  EXPECT_EQ(status.links, 1u);
  EXPECT_EQ(status.size, 5u);
  std::int64_t seconds = 0;
  ASSERT_EQ(platform::modificationTime(h, seconds), 0);
  EXPECT_EQ(status.modifiedNanoseconds / 1000000000, seconds);
  EXPECT_EQ(readAll(h), "12345");
  EXPECT_EQ(platform::writeFile(h, bytesOf("6"), 1), -EBADF);
  platform::closeFile(h);

  platform::NameStatus there;
  ASSERT_EQ(platform::statusOfPath(dir / "base", there), 0);
  EXPECT_EQ(there, status);
  dir.makeHardLink("alias", "base");
  ASSERT_EQ(platform::statusOfPath(dir / "alias", there), 0);
  EXPECT_EQ(there.id, status.id);
  EXPECT_EQ(there.links, 2u);
  dir.writeFile("base", "1234567");
  ASSERT_EQ(platform::statusOfPath(dir / "base", there), 0);
  EXPECT_EQ(there.size, 7u);

  EXPECT_EQ(platform::openJudged(dir / "missing", status), -ENOENT);
  EXPECT_EQ(platform::statusOfPath(dir / "missing", status), -ENOENT);
  if (twin().symlinks) {
    dir.makeSymlink("link", "base");
    EXPECT_EQ(platform::openJudged(dir / "link", status), -ELOOP);
    ASSERT_EQ(platform::statusOfPath(dir / "link", there), 0);
    EXPECT_EQ(there.kind, FileKind::Link);
  }
  if (twin().fifos) {
    dir.makeFifo("fifo");
    h = platform::openJudged(dir / "fifo", status);
    ASSERT_GE(h, 0);
    EXPECT_EQ(status.kind, FileKind::Other);
    platform::closeFile(h);
  }
}

// A user that the user and group databases do not know is in no group.
TEST(Platform, AnUnknownUserIsInNoGroup) {
  std::vector<std::uint32_t> groups{7};
  EXPECT_EQ(platform::groupsOf(3999999999u, groups), 0);
  EXPECT_TRUE(groups.empty());
}

// Waiting for a writer: a regular file has nothing to wait for.
TEST(Platform, AFileHasNoWriterToAwait) {
  Scratch dir;
  dir.writeFile("file", "bytes");
  platform::Handle h = platform::openReadNoWait(dir / "file");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::awaitWriter(h), 0);
  EXPECT_EQ(readAll(h), "bytes");
  platform::closeFile(h);
}

// A device is written where it stands, never replaced.
TEST(Platform, DevicesAreWrittenInPlaceInAHeldFolder) {
  Scratch dir;
  const std::string device = dir.device();
  if (device.empty())
    GTEST_SKIP() << contract::NoDevice;
  std::string name;
  platform::Handle folder = folderOf(device, name);
  ASSERT_GE(folder, 0) << device;
  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(folder, name, status), 0);
  EXPECT_EQ(status.kind, FileKind::Device);
  platform::Handle h = platform::openForWritingAt(folder, name);
  ASSERT_GE(h, 0);
  const std::string line = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytesOf(line), line.size()), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  platform::closeFile(folder);
}

// What an open for writing in place would meet, told without opening:
// the same answer as the open itself gives, for a file, a FIFO (which is
// never opened to find out) and a socket.
TEST(Platform, WhatAnOpenInPlaceWouldMeetIsToldWithoutIt) {
  Scratch dir;
  dir.writeFile("BLT", "x");
  std::string name;
  platform::Handle folder = folderOf(dir / "BLT", name);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(platform::mayOpenForWritingAt(folder, "BLT"), 0);
  if (twin().fifos) {
    EXPECT_EQ(platform::mayOpenForWritingAt(folder, "none"), -ENOENT);
    dir.makeFifo("fifo");
    EXPECT_EQ(platform::mayOpenForWritingAt(folder, "fifo"), 0);
    dir.makeSocket("socket");
    EXPECT_EQ(platform::mayOpenForWritingAt(folder, "socket"), -ENXIO);
    EXPECT_EQ(platform::openForWritingAt(folder, "socket"), -ENXIO);
  }
  EXPECT_EQ(dir.readFile("BLT"), "x");
  platform::closeFile(folder);
}

// A handle open for reading only takes no writes, and says so before one.
TEST(Platform, AHandleOpenForReadingOnlyTakesNoWrites) {
  Scratch dir;
  dir.writeFile("file", "x");
  platform::Handle reading = platform::openReadNoWait(dir / "file");
  ASSERT_GE(reading, 0);
  platform::Handle both = platform::openReadWrite(dir / "file");
  ASSERT_GE(both, 0);
  EXPECT_EQ(platform::mayWriteThrough(both), 0);
  if (twin().descriptorNames) {
    EXPECT_EQ(platform::mayWriteThrough(reading), -EBADF);
    const std::string line = "y";
    EXPECT_EQ(platform::writeFile(reading, bytesOf(line), line.size()), -EBADF);
  }
  platform::closeFile(reading);
  platform::closeFile(both);
  EXPECT_EQ(dir.readFile("file"), "x");
}

TEST(Platform, RandomBytesAreNeverTheSameTwice) {
  unsigned char first[16] = {};
  unsigned char second[16] = {};
  ASSERT_EQ(platform::randomBytes(first, sizeof first), 0);
  ASSERT_EQ(platform::randomBytes(second, sizeof second), 0);
  EXPECT_NE(std::string(reinterpret_cast<char*>(first), 16),
            std::string(reinterpret_cast<char*>(second), 16));
}

TEST(Platform, NamesOfTheRunsOwnDescriptors) {
  struct Case {
    const char* path;
    int descriptor;
  };
  const Case cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/0", 0},
      {"/dev/fd/12", 12},
      {"/proc/self/fd/1", 1},
      {"/dev/fd/", -1},
      {"/dev/fd/1x", -1},
      {"/dev/stdoutx", -1},
      {"/dev/fd/1/x", -1},
      {"dev/stdout", -1},
      {"/proc/1/fd/1", -1},
      {"/dev/null", -1},
      {"", -1},
      // The system's own folders of descriptors know no leading zero.
      {"/dev/fd/01", -1},
      {"/proc/self/fd/007", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::descriptorNamed(c.path), twin().descriptorNames ? c.descriptor : -1)
        << c.path;
  }
}

// Each open holds one handle until it is closed, and a failed one holds
// none: the count the tests of the program's own files rely on.
TEST(Platform, EveryOpenHoldsOneHandleUntilItIsClosed) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  dir.writeFile("BLT", "x");
  const std::string device = dir.device();
  const int before = contract::openHandles();
  ASSERT_GE(before, 0);
  std::vector<platform::Handle> open = {
      platform::openReadWrite(dir / "USERS"), platform::openRead(dir / "USERS"),
      platform::openReadNoWait(dir / "USERS"), contract::createFile(dir / "new")};
  if (!device.empty())
    open.push_back(platform::openReadWrite(device));
  std::string name;
  open.push_back(folderOf(dir / "BLT", name));
  open.push_back(platform::openFolderAt(open.back(), "."));
  open.push_back(platform::createTemporaryAt(open.back(), "BLT.tmp"));
  for (platform::Handle h : open)
    ASSERT_GE(h, 0);
  EXPECT_EQ(contract::openHandles(), before + static_cast<int>(open.size()) + twin().lockHandles);
  for (platform::Handle h : open)
    EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(contract::openHandles(), before + twin().lockHandles);
  platform::forgetTemporary();
  EXPECT_EQ(contract::openHandles(), before);

  EXPECT_LT(platform::openReadWrite(dir / "none"), 0);
  EXPECT_LT(platform::openReadWrite(dir.path()), 0);
  EXPECT_LT(contract::createFile(dir.path()), 0);
  EXPECT_LT(platform::openFolder(dir / "BLT"), 0);
  EXPECT_LT(platform::openFolder(dir / "none"), 0);
  EXPECT_EQ(contract::openHandles(), before);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar: a plain
// model of the calendar, a day at a time from the year's first.
std::int64_t daysSince1970(int year, int month, int day) {
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y)
    days += leap(y) ? 366 : 365;
  const int monthDays[] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m < month; ++m)
    days += monthDays[m - 1];
  return days + day - 1;
}

// The header's date and time after the last second a 32-bit count of seconds
// holds (2038-01-19 03:14:07 UTC). Whatever the machine's time zone, the
// local time a moment is given as lies less than a day from it in whole
// quarter hours; a clock that wrapped at 32 bits would be a century off.
TEST(Platform, TheClockGivesMomentsPast2038TheirDates) {
  for (std::int64_t seconds : {std::int64_t{2'147'483'648},     // one second past 32 bits
                               std::int64_t{2'208'988'800},     // 2040-01-01 00:00:00 UTC
                               std::int64_t{4'107'542'400}}) {  // 2100-03-01, no leap day
    SCOPED_TRACE(seconds);
    const platform::DateTime t = platform::dateTimeAt(seconds);
    ASSERT_GE(t.month, 1);
    ASSERT_LE(t.month, 12);
    ASSERT_GE(t.day, 1);
    ASSERT_LE(t.day, 31);
    ASSERT_LE(t.hour, 23);
    ASSERT_LE(t.minute, 59);
    ASSERT_LE(t.second, 59);
    ASSERT_GE(t.year, 1970);
    const std::int64_t local =
        daysSince1970(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    const std::int64_t offset = local - seconds;
    EXPECT_LT(offset < 0 ? -offset : offset, 86400);
    EXPECT_EQ(offset % 900, 0);
  }
}

// A FIFO whose reader holds it open and never reads: writeSome takes what
// the pipe holds, then nothing, and says so when the wait is over instead
// of waiting on. A regular file takes everything at once.
TEST(Platform, AWriteNeverWaitsLongerThanItIsTold) {
  Scratch dir;
  dir.writeFile("BLT", "");
  std::string name;
  platform::Handle folder = folderOf(dir / "BLT", name);
  ASSERT_GE(folder, 0);
  const std::string block(200000, 'x');
  platform::Handle file = platform::createTemporaryAt(folder, "BLT.tmp");
  ASSERT_GE(file, 0);
  EXPECT_EQ(platform::writeSome(file, bytesOf(block), block.size(), 0),
            static_cast<long>(block.size()));
  EXPECT_EQ(platform::closeFile(file), 0);
  platform::forgetTemporary();
  EXPECT_EQ(dir.readFile("BLT.tmp"), block);
  if (twin().fifos) {
    dir.makeFifo("fifo");
    dir.readFifoNever("fifo");
    platform::Handle fifo = platform::openForWritingAt(folder, "fifo");
    ASSERT_GE(fifo, 0);
    long taken = 0;
    long last = 0;
    for (int tries = 0; tries < 1000 && taken < static_cast<long>(block.size()); ++tries) {
      last = platform::writeSome(fifo, bytesOf(block) + taken, block.size() - taken, 0);
      ASSERT_GE(last, 0);
      if (last == 0)
        break;
      taken += last;
    }
    EXPECT_EQ(last, 0);
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, static_cast<long>(block.size()));
    const std::int64_t before = platform::steadyMilliseconds();
    EXPECT_EQ(platform::writeSome(fifo, bytesOf(block), block.size(), 20), 0);
    EXPECT_GE(platform::steadyMilliseconds() - before, 20);
    EXPECT_EQ(platform::closeFile(fifo), 0);
  }
  EXPECT_EQ(platform::closeFile(folder), 0);
}

// A run's temporary file stays locked from its creation until
// forgetTemporary, its handle closed or not; another look takes the lock of
// a file nobody holds, and never follows a link.
TEST(Platform, ATemporaryFileIsLockedUntilItIsForgotten) {
  Scratch dir;
  dir.writeFile("left", "left by a killed run");
  std::string name;
  platform::Handle folder = folderOf(dir / "left", name);
  ASSERT_GE(folder, 0);
  if (!twin().locks) {
    EXPECT_FALSE(platform::locksTemporaries());
    EXPECT_EQ(platform::openUnlockedAt(folder, "left"), -ENOSYS);
    EXPECT_EQ(platform::closeFile(folder), 0);
    return;
  }
  EXPECT_TRUE(platform::locksTemporaries());
  platform::Handle mine = platform::createTemporaryAt(folder, "mine");
  ASSERT_GE(mine, 0);
  EXPECT_EQ(platform::openUnlockedAt(folder, "mine"), -EAGAIN);
  EXPECT_EQ(platform::closeFile(mine), 0);
  EXPECT_EQ(platform::openUnlockedAt(folder, "mine"), -EAGAIN);
  platform::forgetTemporary();
  platform::Handle again = platform::openUnlockedAt(folder, "mine");
  EXPECT_GE(again, 0);
  EXPECT_EQ(platform::closeFile(again), 0);

  platform::Handle left = platform::openUnlockedAt(folder, "left");
  ASSERT_GE(left, 0);
  EXPECT_EQ(platform::openUnlockedAt(folder, "left"), -EAGAIN);
  std::int64_t written = 0;
  EXPECT_EQ(platform::modificationTime(left, written), 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(platform::closeFile(left), 0);
  EXPECT_EQ(platform::openUnlockedAt(folder, "none"), -ENOENT);
  if (twin().symlinks) {
    dir.makeSymlink("link", "left");
    EXPECT_EQ(platform::openUnlockedAt(folder, "link"), -ELOOP);
  }
  std::vector<std::string> names;
  EXPECT_EQ(platform::listFolder(folder, names), 0);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"left", "mine"};
  if (twin().symlinks)
    expected = {"left", "link", "mine"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(platform::closeFile(folder), 0);
}

}  // namespace
}  // namespace quarlen
