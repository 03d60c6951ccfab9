#include "io/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io/file_place.h"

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

// Why a file that one who may write its folder may not read is not read,
// and what to do: let that one read it, with the command that does, or keep
// it in a folder nobody else may write; never, for a base, let more users
// read it.
TEST(Errors, AFileThoseWhoMayWriteItsFolderMayNotRead) {
  using Kind = FolderWriter::Kind;
  const std::string said =
      " (owner root, mode 0600), so it may be a file renamed there by one who could not read it, "
      "and is not read: ";
  const std::string folder =
      ", or keep it in a folder that nobody but its owner and root may write";
  struct Case {
    Kind kind;
    std::uint32_t id;
    Cause what;
    std::string words;
  };
  const Case cases[] = {
      {Kind::Group, 500, Cause::Footer,
       "group 500 may write the folder it stands in but may not read it" + said +
           "let group 500 read it (chmod g+r the file)" + folder},
      {Kind::Group, 600, Cause::Configuration,
       "group 600 may write the folder it stands in but may not read it" + said +
           "let group 600 read it (setfacl -m g:600:r the file)" + folder},
      {Kind::User, 2000, Cause::Footer,
       "user 2000 may write the folder it stands in but may not read it" + said +
           "let user 2000 read it (setfacl -m u:2000:r the file)" + folder},
      {Kind::Everyone, 0, Cause::Footer,
       "everyone may write the folder it stands in, but others may not read it" + said +
           "let others read it (chmod o+r the file)" + folder},
      {Kind::Group, 500, Cause::UsersFile,
       "group 500 may write the folder it stands in but may not read it" + said +
           "keep the base in a folder that nobody but its owner and root may write (a base holds "
           "the callers' passwords: let no more users read it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    RefusedLink refused;
    refused.path = "board/FILE";
    refused.unreadable = true;
    refused.writer = FolderWriter{c.kind, c.id};
    refused.owner = 0;
    refused.group = 500;
    refused.mode = 0600;
    EXPECT_EQ(refusedCause(refused, c.what), c.words);
  }
  // A link refused is the link's words, whatever the file.
  RefusedLink link;
  link.path = "board/FOOTER";
  link.target = "../secret";
  link.owner = 1001;
  EXPECT_EQ(refusedCause(link, Cause::UsersFile),
            refusedLinkCause("board/FOOTER", "../secret", 1001));
}

}  // namespace
}  // namespace quarlen
