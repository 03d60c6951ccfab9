// The real platform where a 32-bit system (armhf) would fail without a word
// if its build lacked 64-bit file offsets: a USERS file past 4 GiB. On 64-bit
// systems this passes as a matter of course; it is for the 32-bit build, run
// under its emulator. The scan of such a file to its end is
// tests/e2e/wide_board_e2e_test.cc; the clock after January 2038 is in the
// platform contract.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_test.h"

namespace quarlen {
namespace {

using Scratch = contract::Scratch;

constexpr std::uint64_t RecordSize = 400;
constexpr std::size_t Block = 64 * 1024;

// A USERS file of a little over 4 GiB that takes no room on the disk: a
// record at the start, a hole of zeros, and a record at the end, a MiB past
// the 4 GiB mark. Written with the system's own calls for 64-bit offsets,
// not the platform's, so that it is the same file whatever the build's
// settings.
struct SparseUsers {
  static constexpr std::uint64_t Records = ((std::uint64_t{4} << 30) + (1 << 20)) / RecordSize + 1;
  static constexpr std::uint64_t Size = Records * RecordSize;
  static constexpr std::uint64_t LastAt = Size - RecordSize;
  const std::string first = std::string(RecordSize, 'F');
  const std::string last = std::string(RecordSize, 'L');
  std::string path;

  explicit SparseUsers(const Scratch& dir) : path(dir / "USERS") {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite64(fd, first.data(), RecordSize, 0), static_cast<ssize_t>(RecordSize));
    EXPECT_EQ(::pwrite64(fd, last.data(), RecordSize, static_cast<off64_t>(LastAt)),
              static_cast<ssize_t>(RecordSize));
    EXPECT_EQ(::close(fd), 0);
  }
};

std::string bytesOf(const unsigned char* bytes, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

TEST(PosixWide, AUsersFilePastFourGiBIsReadAcrossBothMarksToItsEnd) {
  Scratch dir;
  SparseUsers users(dir);
  ASSERT_FALSE(testing::Test::HasFailure());
  static_assert(SparseUsers::LastAt > std::uint64_t{1} << 32);

  EXPECT_EQ(platform::kindOfPath(users.path), platform::FileKind::Regular);
  EXPECT_TRUE(platform::idOfPath(users.path).valid);
  platform::Handle h = platform::openReadWrite(users.path);
  ASSERT_GE(h, 0) << "open failed with error " << -h;
  EXPECT_EQ(platform::kindOfHandle(h), platform::FileKind::Regular);
  EXPECT_TRUE(platform::idOfHandle(h).valid);

  // The first record by a plain read, then reads at offsets as the scan
  // makes them: over the marks where 31 and 32 bits of offset end, through
  // the hole's zeros, and from the last zeros into the last record and the
  // end.
  std::vector<unsigned char> buffer(2 * Block);
  ASSERT_EQ(platform::readFile(h, buffer.data(), RecordSize), static_cast<long>(RecordSize));
  EXPECT_EQ(bytesOf(buffer.data(), RecordSize), users.first);
  const std::string zeros(2 * Block, '\0');
  for (std::uint64_t mark : {std::uint64_t{1} << 31, std::uint64_t{1} << 32}) {
    ASSERT_EQ(platform::readAt(h, mark - Block, buffer.data(), 2 * Block),
              static_cast<long>(2 * Block))
        << "at the mark " << mark;
    EXPECT_EQ(bytesOf(buffer.data(), 2 * Block), zeros) << "at the mark " << mark;
  }
  ASSERT_EQ(platform::readAt(h, SparseUsers::LastAt - Block, buffer.data(), 2 * Block),
            static_cast<long>(Block + RecordSize));
  EXPECT_EQ(bytesOf(buffer.data(), Block), zeros.substr(Block));
  EXPECT_EQ(bytesOf(buffer.data() + Block, RecordSize), users.last);
  ASSERT_EQ(platform::readAt(h, SparseUsers::LastAt, buffer.data(), RecordSize),
            static_cast<long>(RecordSize));
  EXPECT_EQ(bytesOf(buffer.data(), RecordSize), users.last);
  EXPECT_EQ(platform::readAt(h, SparseUsers::Size, buffer.data(), RecordSize), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
}

}  // namespace
}  // namespace quarlen
