#include "io/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quarlen {
namespace {

TEST(Errors, RuntimeCodes) {
  struct Case {
    int error;
    IoKind kind;
    int code;
  };
  const Case cases[] = {
      {ENOENT, IoKind::Open, 2},    {ENOTDIR, IoKind::Open, 3},  {EMFILE, IoKind::Open, 4},
      {EACCES, IoKind::Open, 5},    {EISDIR, IoKind::Open, 5},   {EROFS, IoKind::Open, 5},
      {ENOSPC, IoKind::Write, 101}, {EIO, IoKind::Write, 101},   {EIO, IoKind::Read, 100},
      {EIO, IoKind::Close, 101},    {ENOMEM, IoKind::Open, 203}, {EPIPE, IoKind::Console, 101},
      {EBADF, IoKind::Console, 6},
#ifdef EDQUOT
      {EDQUOT, IoKind::Write, 101},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtimeCodeOf(c.error, c.kind), c.code) << "errno " << c.error;
  }
}

TEST(Errors, DosCodes) {
  // EIO is errno 5 on Linux; it must not read as DOS 5, access denied.
  EXPECT_EQ(dosCodeOf(EIO, IoKind::Read), 30);
  EXPECT_EQ(dosCodeOf(ENOENT, IoKind::Read), 2);
  EXPECT_EQ(dosCodeOf(ENOTDIR, IoKind::Read), 3);
  EXPECT_EQ(dosCodeOf(EMFILE, IoKind::Read), 4);
  EXPECT_EQ(dosCodeOf(EACCES, IoKind::Read), 5);
  EXPECT_EQ(dosCodeOf(EINVAL, IoKind::Read), 25);
  EXPECT_EQ(dosCodeOf(EBADF, IoKind::Read), 6);
  EXPECT_EQ(dosCodeOf(12345, IoKind::Read), 30);  // unknown numbers fall back by kind
}

}  // namespace
}  // namespace quarlen
