#include "io/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace quarlen {
namespace {

// Every row of the table, and two numbers without one, as a sysop sees them:
// the DOS code a failed USERS read shows, and the run-time code a run ends
// with after each kind of call. The numbers are the DOS ones a sysop looks up.
TEST(Errors, EveryErrorNumberAsTheSysopSeesIt) {
  struct Case {
    int error;
    int dos;
    // Run-time codes after an open, a read, a write, a close and a console write.
    int open, read, write, close, console;
  };
  const Case cases[] = {
      {ENOENT, 2, 2, 2, 2, 2, 2},
      {ENOTDIR, 3, 3, 3, 3, 3, 3},
      {ENAMETOOLONG, 3, 3, 3, 3, 3, 3},
      // A bulletin named by a link that leads round in a loop.
      {ELOOP, 3, 3, 3, 3, 3, 3},
      {EMFILE, 4, 4, 4, 4, 4, 4},
      {ENFILE, 4, 4, 4, 4, 4, 4},
      {EACCES, 5, 5, 5, 5, 5, 5},
      {EPERM, 5, 5, 5, 5, 5, 5},
      {EROFS, 5, 5, 5, 5, 5, 5},
      {EISDIR, 5, 5, 5, 5, 5, 5},
      {ETXTBSY, 5, 5, 5, 5, 5, 5},
      // A file another program holds open (Windows), as a sharing violation.
      {EBUSY, 5, 5, 5, 5, 5, 5},
      // A FIFO at the bulletin's name that nobody reads: refused at once.
      {ENXIO, 5, 5, 5, 5, 5, 5},
      {EBADF, 6, 6, 6, 6, 6, 6},
      {ENOMEM, 8, 203, 203, 203, 203, 203},
      // A record another node holds locked: the lock violation, DOS 33.
      {EAGAIN, 33, 5, 100, 101, 101, 101},
      {ESPIPE, 25, 5, 100, 101, 101, 101},
      {EINVAL, 25, 5, 100, 101, 101, 101},
      {ENOSPC, 39, 101, 101, 101, 101, 101},
#ifdef EDQUOT
      {EDQUOT, 39, 101, 101, 101, 101, 101},
#endif
      {EFBIG, 39, 101, 101, 101, 101, 101},
      // EIO is errno 5 on Linux; it must not read as DOS 5, access denied.
      {EIO, 30, 5, 100, 101, 101, 101},
      {EPIPE, 30, 5, 100, 101, 101, 101},
      {12345, 30, 5, 100, 101, 101, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.error));
    EXPECT_EQ(dosCodeOf(c.error), c.dos);
    EXPECT_EQ(runtimeCodeOf(c.error, IoKind::Open), c.open);
    EXPECT_EQ(runtimeCodeOf(c.error, IoKind::Read), c.read);
    EXPECT_EQ(runtimeCodeOf(c.error, IoKind::Write), c.write);
    EXPECT_EQ(runtimeCodeOf(c.error, IoKind::Close), c.close);
    EXPECT_EQ(runtimeCodeOf(c.error, IoKind::Console), c.console);
  }
}

// The words the line after a run-time error gives: a few of the table's,
// a number it lacks, and the owner of a refused file.
TEST(Errors, TheWordsOfAnErrorAndOfAnOwner) {
  struct Case {
    int error;
    const char* words;
  };
  const Case cases[] = {
      {ENOENT, "not found"},
      {EEXIST, "every temporary name tried is taken"},
      {ENOSPC, "the disk is full"},
      {12345, "error 12345"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorWords(c.error), c.words) << c.error;
  EXPECT_EQ(ownerWords(0), "root");
  EXPECT_EQ(ownerWords(1), "user 1");
  EXPECT_EQ(ownerWords(4242), "user 4242");
}

TEST(Errors, AFailedCallThrowsItsRuntimeCodeAndStage) {
  try {
    failIo(-ENOSPC, IoKind::Write, "bulletin write");
    FAIL() << "no error thrown";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, 101);
    EXPECT_EQ(error.stage, "bulletin write");
  }
}

}  // namespace
}  // namespace quarlen
