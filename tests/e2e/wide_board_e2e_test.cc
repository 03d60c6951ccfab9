// The real binary over a USERS file past 4 GiB: a sparse file, which takes no
// room on the disk, of callers at the start, zeros, and one caller past the
// 4 GiB mark. It is there for the 32-bit builds (armhf), which would not even
// find such a file without 64-bit file offsets; a 64-bit build passes as a
// matter of course. The scan reads ten million records, so the test carries
// the label "slow" on this machine's build.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// The end of a console of half a million progress steps.
std::string tailOf(const std::string& console) {
  return console.substr(console.size() - std::min<std::size_t>(console.size(), 200));
}

TEST(WideBoard, AUsersFilePastFourGiBIsReadToItsEnd) {
  // 10,737,420 records: the last one starts past 4 GiB.
  constexpr std::uint64_t Records = (std::uint64_t{4} << 30) / UsersRecordSize + 2;
  constexpr std::uint64_t LastAt = (Records - 1) * UsersRecordSize;
  static_assert(LastAt > std::uint64_t{1} << 32);

  TempDir dir;
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", "BLT", "NUL", "0", "10", "Test Board", "NH"}));
  const std::string first = userRecord("WORCESTER, MA", "", 10) +
                            userRecord("WORCESTER MASS", "", 10) +
                            userRecord("WORCESTER, MA", "", 10);
  const std::string last = userRecord("LAST TOWN, NH", "", 10);
  int fd = ::open((dir / "USERS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(LastAt)),
            static_cast<ssize_t>(last.size()));
  ASSERT_EQ(::close(fd), 0);

  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 0) << tailOf(outcome.console);
  // The progress counter's last step, then the count of every record.
  EXPECT_NE(outcome.console.find("\r# 10737400\r# 10737420\n2 cities found.\n"), std::string::npos)
      << tailOf(outcome.console);
  const std::string bulletin = readFile(dir / "BLT");
  EXPECT_NE(bulletin.find("    3  WORCESTER, MA"), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("    1  LAST TOWN, NH"), std::string::npos) << bulletin;
}

}  // namespace
}  // namespace quarlen::test
