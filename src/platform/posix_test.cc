// The real platform against real files in a temporary folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "support/processes.h"

namespace quarlen {
namespace {

using test::TempDir;

TEST(Posix, OpenSharedNeverCreates) {
  TempDir dir;
  EXPECT_EQ(platform::openReadWrite(dir / "USERS"), -ENOENT);
  EXPECT_FALSE(test::fileExists(dir / "USERS"));
  EXPECT_EQ(platform::openReadWrite(dir / "no/USERS"), -ENOENT);
  EXPECT_EQ(platform::openReadWrite(""), -ENOENT);
  EXPECT_EQ(platform::openReadWrite(dir.path()), -EISDIR);
  test::writeFile(dir / "file", "x");
  EXPECT_EQ(platform::openReadWrite(dir / "file/USERS"), -ENOTDIR);
}

// readFile goes on from where it stands; readAt reads where it is told,
// whatever was read before. Both are short only at the end of the file.
TEST(Posix, ReadsInOrderAndAtOffsets) {
  TempDir dir;
  test::writeFile(dir / "USERS", std::string(400, 'a') + std::string(100, 'b'));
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
  EXPECT_EQ(test::readFile(dir / "USERS"), std::string(400, 'a') + std::string(100, 'b'));
}

// A pipe in packet mode hands each write to the reader as a read of its own,
// the way a pipe, a terminal or a slow device may deliver a block in pieces.
// The block still comes back whole; only the end of the data makes it short.
TEST(Posix, ReadGathersABlockThatArrivesInPieces) {
  int fds[2];
  if (::pipe2(fds, O_DIRECT) != 0)
    GTEST_SKIP() << "no packet-mode pipes on this system";
  const std::string pieces[] = {std::string(150, 'a'), std::string(150, 'b'), std::string(100, 'c'),
                                std::string(50, 'd')};
  std::string sent;
  for (const std::string& piece : pieces) {
    ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    sent += piece;
  }
  ::close(fds[1]);

  unsigned char buffer[400];
  ASSERT_EQ(platform::readFile(fds[0], buffer, 400), 400);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 400), sent.substr(0, 400));
  ASSERT_EQ(platform::readFile(fds[0], buffer, 400), 50);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 50), sent.substr(400));
  EXPECT_EQ(platform::readFile(fds[0], buffer, 400), 0);
  ::close(fds[0]);
}

TEST(Posix, OpensAFileAnotherProcessHoldsForWriting) {
  TempDir dir;
  test::writeFile(dir / "USERS", std::string(400, 'u'));
  int other = ::open((dir / "USERS").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  EXPECT_GE(h, 0);
  platform::closeFile(h);
  ::close(other);
}

TEST(Posix, CreateFailures) {
  TempDir dir;
  EXPECT_EQ(platform::createFile(dir / "missing/BLT"), -ENOENT);
  test::writeFile(dir / "file", "x");
  EXPECT_EQ(platform::createFile(dir / "file/BLT"), -ENOTDIR);
  EXPECT_EQ(platform::createFile(dir.path()), -EISDIR);
}

TEST(Posix, FullDiskIsENOSPC) {
  platform::Handle h = platform::createFile("/dev/full");
  ASSERT_GE(h, 0);
  const unsigned char bytes[] = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytes, sizeof bytes - 1), -ENOSPC);
  platform::closeFile(h);
}

TEST(Posix, FileIdsSeeThroughSpellingsAndLinks) {
  TempDir dir;
  test::writeFile(dir / "USERS", "x");
  test::writeFile(dir / "OTHER", "x");
  ASSERT_EQ(::link((dir / "USERS").c_str(), (dir / "ALIAS").c_str()), 0);
  platform::FileId users = platform::idOfPath(dir / "USERS");
  EXPECT_TRUE(users.valid);
  EXPECT_EQ(platform::idOfPath(dir.path() + "/./USERS"), users);
  EXPECT_EQ(platform::idOfPath(dir / "ALIAS"), users);
  EXPECT_NE(platform::idOfPath(dir / "OTHER"), users);
  EXPECT_FALSE(platform::idOfPath(dir / "none").valid);
  platform::Handle h = platform::openRead(dir / "ALIAS");
  EXPECT_EQ(platform::idOfHandle(h), users);
  platform::closeFile(h);
}

TEST(Posix, FileKinds) {
  using platform::FileKind;
  TempDir dir;
  test::writeFile(dir / "file", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
  EXPECT_EQ(platform::kindOfPath(dir / "file"), FileKind::Regular);
  EXPECT_EQ(platform::kindOfPath(dir / "link"), FileKind::Regular);
  EXPECT_EQ(platform::kindOfPath(dir.path()), FileKind::Directory);
  EXPECT_EQ(platform::kindOfPath(dir / "fifo"), FileKind::Other);
  EXPECT_EQ(platform::kindOfPath("/dev/zero"), FileKind::Other);
  EXPECT_EQ(platform::kindOfPath(dir / "none"), FileKind::Missing);
  EXPECT_EQ(platform::kindOfPath(dir / "file/none"), FileKind::Missing);
}

// Neither open waits for a writer that never comes; what they opened shows.
TEST(Posix, OpensThatNeverWaitOpenAFifoAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (platform::Handle h :
       {platform::openReadWrite(dir / "fifo"), platform::openReadNoWait(dir / "fifo"),
        platform::openReadNoWait("/dev/zero")}) {
    ASSERT_GE(h, 0);
    EXPECT_EQ(platform::kindOfHandle(h), platform::FileKind::Other);
    // Reads wait again: the no-wait flag is gone once the file is open.
    EXPECT_EQ(::fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    platform::closeFile(h);
  }
  test::writeFile(dir / "file", "x");
  platform::Handle h = platform::openReadNoWait(dir / "file");
  EXPECT_EQ(platform::kindOfHandle(h), platform::FileKind::Regular);
  unsigned char byte = 0;
  EXPECT_EQ(platform::readFile(h, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  platform::closeFile(h);
  EXPECT_EQ(platform::openReadNoWait(dir / "none"), -ENOENT);
}

TEST(Posix, CreateTemporaryStartsAfreshWithTheModelsPermissions) {
  TempDir dir;
  test::writeFile(dir / "BLT", "yesterday");
  ASSERT_EQ(::chmod((dir / "BLT").c_str(), 0640), 0);
  test::writeFile(dir / "other", "not to be followed");
  ASSERT_EQ(::symlink("other", (dir / "BLT.tmp").c_str()), 0);

  platform::Handle h = platform::createTemporary(dir / "BLT.tmp", dir / "BLT");
  ASSERT_GE(h, 0);
  const unsigned char bytes[] = "today";
  EXPECT_EQ(platform::writeFile(h, bytes, 5), 0);
  EXPECT_EQ(platform::syncFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  struct stat st;
  ASSERT_EQ(::lstat((dir / "BLT.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::readFile(dir / "BLT.tmp"), "today");
  EXPECT_EQ(test::readFile(dir / "other"), "not to be followed");

  // A leftover is replaced; without a model the mode is that of a new file.
  mode_t mask = ::umask(022);
  h = platform::createTemporary(dir / "BLT.tmp", dir / "none");
  ::umask(mask);
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  ASSERT_EQ(::stat((dir / "BLT.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  EXPECT_EQ(platform::createTemporary(dir / "missing/BLT.tmp", dir / "BLT"), -ENOENT);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  EXPECT_EQ(platform::createTemporary(dir / "folder", dir / "BLT"), -EISDIR);
}

TEST(Posix, ReplaceAndRemove) {
  TempDir dir;
  test::writeFile(dir / "new", "new");
  test::writeFile(dir / "old", "old");
  EXPECT_EQ(platform::replaceFile(dir / "new", dir / "old"), 0);
  EXPECT_EQ(test::readFile(dir / "old"), "new");
  EXPECT_FALSE(test::fileExists(dir / "new"));
  EXPECT_EQ(platform::replaceFile(dir / "new", dir / "old"), -ENOENT);

  EXPECT_EQ(platform::removeFile(dir / "old"), 0);
  EXPECT_FALSE(test::fileExists(dir / "old"));
  EXPECT_EQ(platform::removeFile(dir / "old"), -ENOENT);
  EXPECT_LT(platform::removeFile(dir.path()), 0);
  EXPECT_TRUE(test::fileExists(dir.path()));
}

TEST(Posix, ResolvedPathsFollowEveryLink) {
  TempDir dir;
  std::string real = platform::resolvedPath(dir.path());
  ASSERT_FALSE(real.empty());
  ASSERT_EQ(real.front(), '/');
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  test::writeFile(dir / "sub/file", "x");
  ASSERT_EQ(::symlink("sub/file", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("link", (dir / "link2").c_str()), 0);
  ASSERT_EQ(::symlink("sub/later", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir / "folderlink").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);

  struct Case {
    std::string path;
    std::string resolved;
  };
  const Case cases[] = {
      {dir / "sub/file", real + "/sub/file"},
      {dir / "link2", real + "/sub/file"},
      {dir.path() + "/./sub//../link", real + "/sub/file"},
      {dir / "dangling", real + "/sub/later"},
      {dir / "folderlink/new", real + "/sub/new"},
      {dir / "sub/", real + "/sub"},
      {dir / "loop", ""},
      {dir / "missing/file", ""},
      {dir / "sub/file/under", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::resolvedPath(c.path), c.resolved) << c.path;
}

TEST(Posix, DevicePathsAreThoseThatLeadThroughDevOrProc) {
  TempDir dir;
  test::writeFile(dir / "file", "x");
  ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
  ASSERT_EQ(::symlink("/proc/self/fd/1", (dir / "out").c_str()), 0);
  for (const std::string& path :
       {std::string("/dev/full"), std::string("/dev/stdout"), std::string("/proc/self/fd/1"),
        dir / "null", dir / "out", std::string("/tmp/../dev/null")}) {
    EXPECT_TRUE(platform::isDevicePath(path)) << path;
  }
  EXPECT_FALSE(platform::isDevicePath(dir / "file"));
  EXPECT_FALSE(platform::isDevicePath(dir / "new"));
}

// In a child of its own, so the test binary keeps its streams.
TEST(Posix, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    if (platform::guardStandardStreams() != 0)
      ::_exit(1);
    struct stat null, in, err;
    if (::stat("/dev/null", &null) != 0 || ::fstat(STDIN_FILENO, &in) != 0 ||
        ::fstat(STDERR_FILENO, &err) != 0)
      ::_exit(2);
    if (in.st_rdev != null.st_rdev || err.st_rdev != null.st_rdev)
      ::_exit(3);
    // The next file opened takes a number above the three.
    int next = ::open("/dev/null", O_RDONLY);
    ::_exit(next > STDERR_FILENO ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The clock gives local time, field by field as localtime_r gives it for the
// second of the call. Whatever the machine's clock says, the test compares
// the call with readings taken around it.
TEST(Posix, ClockIsTheLocalTimeOfTheCall) {
  const time_t before = ::time(nullptr);
  const platform::DateTime now = platform::now();
  const time_t after = ::time(nullptr);
  bool matched = false;
  for (time_t t = before; t <= after && !matched; ++t) {
    struct tm local;
    ASSERT_NE(::localtime_r(&t, &local), nullptr);
    matched = now.year == local.tm_year + 1900 && now.month == local.tm_mon + 1 &&
              now.day == local.tm_mday && now.hour == local.tm_hour && now.minute == local.tm_min &&
              now.second == local.tm_sec;
  }
  EXPECT_TRUE(matched) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                       << now.minute << ":" << now.second;
}

}  // namespace
}  // namespace quarlen
