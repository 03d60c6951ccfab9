// The real platform against real files in a temporary folder.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "e2e/e2e_support.h"
#include "platform/platform.h"

namespace quarlen {
namespace {

using e2e::TempDir;

TEST(Posix, OpenSharedNeverCreates) {
  TempDir dir;
  EXPECT_EQ(platform::openReadWrite(dir / "USERS"), -ENOENT);
  EXPECT_FALSE(e2e::fileExists(dir / "USERS"));
  EXPECT_EQ(platform::openReadWrite(dir / "no/USERS"), -ENOENT);
  EXPECT_EQ(platform::openReadWrite(""), -ENOENT);
  EXPECT_EQ(platform::openReadWrite(dir.path()), -EISDIR);
  e2e::writeFile(dir / "file", "x");
  EXPECT_EQ(platform::openReadWrite(dir / "file/USERS"), -ENOTDIR);
}

TEST(Posix, SeekReadAndShortBlocks) {
  TempDir dir;
  e2e::writeFile(dir / "USERS", std::string(500, 'u'));
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(h, 0);
  unsigned char buffer[400];
  ASSERT_EQ(platform::seekFile(h, 400), 0);
  EXPECT_EQ(platform::readFile(h, buffer, 400), 100);
  EXPECT_EQ(platform::readFile(h, buffer, 400), 0);
  ASSERT_EQ(platform::seekFile(h, 1u << 20), 0);
  EXPECT_EQ(platform::readFile(h, buffer, 400), 0);
  EXPECT_EQ(platform::seekFile(h, ~0ull), -EINVAL);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(e2e::readFile(dir / "USERS"), std::string(500, 'u'));
}

TEST(Posix, OpensAFileAnotherProcessHoldsForWriting) {
  TempDir dir;
  e2e::writeFile(dir / "USERS", std::string(400, 'u'));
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
  e2e::writeFile(dir / "file", "x");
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
  e2e::writeFile(dir / "USERS", "x");
  e2e::writeFile(dir / "OTHER", "x");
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

TEST(Posix, ClockIsPlausible) {
  platform::DateTime t = platform::now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.second, 60);
}

}  // namespace
}  // namespace quarlen
