// What only POSIX does, against real files: the behaviours every twin shares
// are in platform_test.cc.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_test.h"

namespace quarlen {
namespace {

using Scratch = contract::Scratch;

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
  Scratch dir;
  dir.writeFile("USERS", std::string(400, 'u'));
  int other = ::open((dir / "USERS").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  EXPECT_GE(h, 0);
  platform::closeFile(h);
  ::close(other);
}

// The opens that never wait (platform_test.cc) drop the no-wait flag once the
// file is open: reads wait again, as on any descriptor.
TEST(Posix, OpensThatNeverWaitLetReadsWait) {
  Scratch dir;
  dir.makeFifo("fifo");
  dir.writeFile("file", "x");
  std::vector<platform::Handle> opened = {platform::openReadWrite(dir / "fifo"),
                                          platform::openReadNoWait(dir / "fifo"),
                                          platform::openReadNoWait(dir / "file")};
  if (const std::string device = dir.device(); !device.empty())
    opened.push_back(platform::openReadNoWait(device));
  for (platform::Handle h : opened) {
    ASSERT_GE(h, 0);
    EXPECT_EQ(::fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    platform::closeFile(h);
  }
  platform::Handle h = platform::openReadNoWait(dir / "file");
  unsigned char byte = 0;
  EXPECT_EQ(platform::readFile(h, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  platform::closeFile(h);
}

// A FIFO opened without waiting is waited on for its writer: one that wrote
// has its bytes read, one that came and went without writing ends it empty.
TEST(Posix, AFifosWriterIsAwaitedAfterAnOpenThatDidNotWait) {
  Scratch dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string bytes : {"USERS\r\nBLT\r\n", ""}) {
    SCOPED_TRACE(bytes);
    platform::Handle h = platform::openReadNoWait(fifo);
    ASSERT_GE(h, 0);
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
    EXPECT_EQ(platform::awaitWriter(h), 0);
    EXPECT_EQ(contract::readAll(h), bytes);
    platform::closeFile(h);
  }
}

// Root's groups, as the user and group databases list them, hold its own.
TEST(Posix, TheGroupsOfAUserHoldItsOwnGroup) {
  std::vector<std::uint32_t> groups;
  ASSERT_EQ(platform::groupsOf(0, groups), 0);
  EXPECT_NE(std::find(groups.begin(), groups.end(), 0u), groups.end());
}

// The temporary file is the run's alone whatever the umask, and a file made
// for others to read gets 0644 less the umask.
TEST(Posix, TemporaryFilesAreTheRunsAloneWhateverTheUmask) {
  Scratch dir;
  int folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  mode_t mask = ::umask(0);
  platform::Handle h = platform::createTemporaryAt(folder, ".tmp");
  unsigned open = platform::newFilePermissions();
  ::umask(027);
  unsigned guarded = platform::newFilePermissions();
  ::umask(mask);
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  platform::forgetTemporary();
  struct stat st;
  ASSERT_EQ(::lstat((dir / ".tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(open, 0644u);
  EXPECT_EQ(guarded, 0640u);
  platform::closeFile(folder);
}

// A folder held only to look names up in is synced through a handle of its
// own; its names show their permission bits and owners.
TEST(Posix, HeldFoldersAreSyncedAndShowModesAndOwners) {
  Scratch dir;
  dir.makeFolder("sub");
  dir.writeFile("sub/file", "x");
  ASSERT_EQ(::chmod((dir / "sub/file").c_str(), 0604), 0);
  int folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  int sub = platform::openFolderAt(folder, "sub");
  ASSERT_GE(sub, 0);
  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(sub, "file", status), 0);
  EXPECT_EQ(status.mode, 0604u);
  EXPECT_EQ(status.owner, ::geteuid());
  EXPECT_EQ(status.group, ::getegid());
  EXPECT_EQ(platform::runUser(), ::geteuid());
  EXPECT_EQ(platform::syncFolder(sub), 0);
  EXPECT_EQ(platform::syncFolder(folder), 0);
  platform::closeFile(sub);
  platform::closeFile(folder);
}

// A descriptor's name leads to a handle of its own on the same file: what is
// written through it goes where the descriptor goes, and closing it leaves
// the descriptor open.
TEST(Posix, ADescriptorIsWrittenWhereItGoes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  int descriptor = platform::descriptorNamed("/dev/fd/" + std::to_string(ends[1]));
  ASSERT_EQ(descriptor, ends[1]);
  platform::Handle h = platform::openDescriptor(descriptor);
  ASSERT_GE(h, 0);
  EXPECT_NE(h, ends[1]);
  const unsigned char line[] = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, line, 6), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(::write(ends[1], "!", 1), 1);
  ::close(ends[1]);
  char got[16] = {};
  EXPECT_EQ(::read(ends[0], got, sizeof got), 7);
  EXPECT_EQ(std::string(got, 7), "line\r\n!");
  ::close(ends[0]);
  int closed = ends[1];
  EXPECT_EQ(platform::openDescriptor(closed), -EBADF);
}

// In the test's own process, its input and error put aside and given back
// afterwards: a child made by fork would do, but qemu's user-mode emulator,
// which runs the ARM builds' tests, can crash in a forked child.
TEST(Posix, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  const int savedIn = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
  const int savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(savedIn, 0);
  ASSERT_GE(savedErr, 0);
  ::close(STDIN_FILENO);
  ::close(STDERR_FILENO);
  const int guarded = platform::guardStandardStreams();
  struct stat null {};
  struct stat in {};
  struct stat err {};
  const bool looked = ::stat("/dev/null", &null) == 0 && ::fstat(STDIN_FILENO, &in) == 0 &&
                      ::fstat(STDERR_FILENO, &err) == 0;
  const int inMode = ::fcntl(STDIN_FILENO, F_GETFL);
  const int errMode = ::fcntl(STDERR_FILENO, F_GETFL);
  // The next file opened takes a number above the three.
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedIn);
  ::close(savedErr);
  if (next >= 0)
    ::close(next);

  EXPECT_EQ(guarded, 0);
  ASSERT_TRUE(looked);
  EXPECT_TRUE(S_ISCHR(in.st_mode));
  EXPECT_EQ(in.st_rdev, null.st_rdev);
  EXPECT_EQ(err.st_rdev, null.st_rdev);
  EXPECT_EQ(inMode & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(errMode & O_ACCMODE, O_WRONLY);
  EXPECT_GT(next, STDERR_FILENO);
}

// The clock gives local time, field by field as localtime_r gives it for the
// second of the call. Whatever the machine's clock says, the test compares
// the call with readings taken around it.
// Judged as the open that creates the file would be; the superuser may write
// anywhere, so only another user sees the refusal.
TEST(Posix, MayCreateIsRefusedInAFolderWithoutWritePermission) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser may write in any folder";
  Scratch dir;
  dir.makeFolder("closed");
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0555), 0);
  EXPECT_EQ(contract::mayCreate(dir / "closed/BLT"), -EACCES);
  platform::Handle closed = platform::openFolder(dir / "closed");
  ASSERT_GE(closed, 0);
  EXPECT_EQ(platform::mayCreateAt(closed), -EACCES);
  platform::closeFile(closed);
  dir.writeFile("BLT", "x");
  ASSERT_EQ(::chmod((dir / "BLT").c_str(), 0444), 0);
  EXPECT_EQ(platform::mayWrite(dir / "BLT"), -EACCES);
  ::chmod((dir / "closed").c_str(), 0755);
}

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
