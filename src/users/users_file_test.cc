#include "users/users_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/fake.h"

namespace quarlen {
namespace {

class UsersFile : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_F(UsersFile, OpenFailureIsMinusOneAndSilent) {
  EXPECT_EQ(openShared("missing"), -1);
  fake::addFile("USERS", "x");
  fake::failOpen("USERS", EACCES);
  EXPECT_EQ(openShared("USERS"), -1);
  EXPECT_EQ(openShared(""), -1);
  EXPECT_EQ(fake::console(), "");
}

// Another process may hold the file for a moment: three opens in all, at
// once, before the file counts as not found.
TEST_F(UsersFile, OpenMakesThreeAttempts) {
  struct Case {
    int failures;  // opens that fail before one would succeed
    bool opens;
    long attempts;
  };
  const Case cases[] = {
      {0, true, 1}, {1, true, 2}, {2, true, 3}, {3, false, 3}, {fake::EveryTime, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failures: " + std::to_string(c.failures));
    fake::reset();
    fake::addFile("USERS", std::string(400, 'u'));
    fake::failOpen("USERS", EACCES, c.failures);
    platform::Handle h = openShared("USERS");
    EXPECT_EQ(h >= 0, c.opens);
    EXPECT_EQ(fake::openCalls(), c.attempts);
    EXPECT_EQ(fake::console(), "");
    if (h >= 0)
      closeHandle(h);
  }
  // A name with nothing at it is looked at three times, and never opened.
  fake::reset();
  EXPECT_EQ(openShared("missing"), -1);
  EXPECT_EQ(fake::openCalls(), 0);
}

// A FIFO or a device (a modem line) is never opened for writing, nor a
// folder: the look before the open turns them away.
TEST_F(UsersFile, WhatIsNoRegularFileIsNeverOpened) {
  for (auto make : {fake::addFifo, fake::addDevice, fake::addFolder}) {
    fake::reset();
    make("USERS");
    EXPECT_EQ(openShared("USERS"), -1);
    EXPECT_EQ(fake::opensForWriting("USERS"), 0);
    EXPECT_EQ(fake::openCalls(), 0);
    EXPECT_EQ(fake::console(), "");
  }
}

// The board swaps the name between the look and the open: what was opened
// is no regular file after all, and its handle is closed again.
TEST_F(UsersFile, AFileSwappedForAFifoAfterTheLookIsClosedAgain) {
  for (auto make : {fake::addFifo, fake::addDevice}) {
    fake::reset();
    fake::addFile("USERS", std::string(400, 'u'));
    make("swap");
    fake::replaceAfterLook("USERS", "swap");
    EXPECT_EQ(openShared("USERS"), -1);
    EXPECT_EQ(fake::openCalls(), 1);
    EXPECT_EQ(fake::openHandles(), 0);
    EXPECT_EQ(fake::console(), "");
  }
}

TEST_F(UsersFile, PathsOfAnyLengthArePassedWhole) {
  std::string longPath = std::string(200, 'd') + "/USERS";
  fake::addFile(longPath, std::string(400, ' '));
  platform::Handle h = openShared(longPath);
  ASSERT_GE(h, 0);
  closeHandle(h);
}

// Each record comes from its own offset, whatever was read before it.
TEST_F(UsersFile, RecordsAreReadAtTheirOffsets) {
  std::string bytes(1000, 'a');
  bytes[400] = 'b';
  bytes[800] = 'c';
  fake::addFile("USERS", bytes);
  platform::Handle h = openShared("USERS");
  unsigned char buffer[400];
  EXPECT_EQ(readRecord(h, 2, buffer, 400, "USERS"), 200);  // the short last block
  EXPECT_EQ(buffer[0], 'c');
  EXPECT_EQ(readRecord(h, 3, buffer, 400, "USERS"), 0);  // past the end
  EXPECT_EQ(readRecord(h, 1, buffer, 400, "USERS"), 400);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(readRecord(h, 1, buffer, 400, "USERS"), 400);  // again, not the record after it
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(readRecord(h, 0, buffer, 400, "USERS"), 400);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(fake::console(), "");
  EXPECT_EQ(fake::readCalls(), 5);
  EXPECT_EQ(fake::positionedReads(), 5);
  closeHandle(h);
  EXPECT_EQ(fake::openHandles(), 0);
}

// The DOS error line, and after it the line that names the file as
// configured and the cause in the program's own words.
TEST_F(UsersFile, FailuresPrintDosErrors) {
  struct Case {
    int error;
    const char* line;
  };
  const Case cases[] = {
      {ENOENT, "DOS error [file not found]\nquarlen: USERS file C:\\PCB\\USERS: not found\n"},
      {ENOTDIR,
       "DOS error [dir not found]\nquarlen: USERS file C:\\PCB\\USERS: path not found (a folder "
       "on the way is missing, or is a file)\n"},
      {EMFILE,
       "DOS error [too many open files]\nquarlen: USERS file C:\\PCB\\USERS: too many open "
       "files\n"},
      {EACCES,
       "DOS error [access denied]\nquarlen: USERS file C:\\PCB\\USERS: permission denied\n"},
      // errno 5, but not access denied
      {EIO, "DOS error [30]\nquarlen: USERS file C:\\PCB\\USERS: an input or output error\n"},
      // a range another process holds locked
      {EAGAIN, "DOS error [33]\nquarlen: USERS file C:\\PCB\\USERS: locked by another program\n"},
  };
  for (const Case& c : cases) {
    fake::reset();
    fake::addFile("USERS", std::string(800, 'x'));
    fake::failReadAt("USERS", 400, c.error);
    platform::Handle h = openShared("USERS");
    unsigned char buffer[400];
    EXPECT_EQ(readRecord(h, 1, buffer, 400, "C:\\PCB\\USERS"), -1);
    EXPECT_EQ(fake::console(), c.line);
  }
  // A path's control bytes are shown, never sent to the terminal.
  fake::reset();
  fake::addFile("USERS", std::string(800, 'x'));
  fake::failReadAt("USERS", 400, EIO);
  platform::Handle h = openShared("USERS");
  unsigned char buffer[400];
  EXPECT_EQ(readRecord(h, 1, buffer, 400, "US\x1b[2JERS\x82"), -1);
  EXPECT_EQ(fake::console(),
            "DOS error [30]\nquarlen: USERS file US^[[2JERS<82>: an input or output error\n");
}

// A record far beyond the end is the end of the file like any other, not a
// fault: with no seek, no offset has a failure of its own to report.
TEST_F(UsersFile, FarBeyondTheEndIsTheEndAndSilent) {
  fake::addFile("USERS", std::string(800, 'x'));
  platform::Handle h = openShared("USERS");
  unsigned char buffer[400];
  for (std::uint64_t record : {std::uint64_t{2}, std::uint64_t{1} << 32, std::uint64_t{1} << 50}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(readRecord(h, record, buffer, 400, "USERS"), 0);
  }
  EXPECT_EQ(fake::console(), "");
  closeHandle(h);
}

TEST_F(UsersFile, OffsetsBeyond16Bits) {
  // Record 70000 lies past what a 16-bit record number reaches.
  std::string bytes(70001u * 400u, ' ');
  bytes[70000u * 400u] = 'Z';
  fake::addFile("USERS", bytes);
  platform::Handle h = openShared("USERS");
  unsigned char buffer[400];
  EXPECT_EQ(readRecord(h, 70000, buffer, 400, "USERS"), 400);
  EXPECT_EQ(buffer[0], 'Z');
}

TEST_F(UsersFile, CloseFailureIsSilent) {
  fake::addFile("USERS", "");
  platform::Handle h = openShared("USERS");
  fake::failClose("USERS", EIO);
  closeHandle(h);
  EXPECT_EQ(fake::console(), "");
}

}  // namespace
}  // namespace quarlen
