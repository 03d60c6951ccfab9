#include "users/user_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/fake.h"
#include "support/records.h"

namespace quarlen {
namespace {

using test::userRecord;
using test::UsersRecordSize;

// A town name for each number, in letters: digits at the end of a city are
// stripped from its label.
std::string townName(int i) {
  std::string name = "TOWN";
  do {
    name += static_cast<char>('A' + i % 26);
    i /= 26;
  } while (i > 0);
  return name;
}

// n records of distinct cities, each at security level 10.
std::string records(int n) {
  std::string all;
  for (int i = 0; i < n; ++i)
    all += userRecord(townName(i) + ", MA", "", 10);
  return all;
}

class UserScan : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    config.usersPath = Text255(std::string_view("USERS"));
    config.minSecurity = 10;
    config.defaultState = Text255(std::string_view("NH"));
    createTally(tally, tables.get());
    clearTally(tally);
  }
  void TearDown() override { releaseTally(tally); }

  std::int64_t countOf(std::string_view label) const {
    for (std::size_t i = 0; i < BucketCount; ++i) {
      if (tally.counts[i] && tally.labels[tally.slots[i]] == label)
        return tally.counts[i];
    }
    return 0;
  }

  Config config;
  std::unique_ptr<TallyTables> tables = std::make_unique<TallyTables>();
  CityTally tally;
};

TEST_F(UserScan, MissingFileIsNotFoundAndPrintsNothing) {
  EXPECT_FALSE(scanUsers(config, tally));
  EXPECT_EQ(fake::console(), "");
  EXPECT_EQ(tally.cityCount, 0u);
}

struct ProgressCase {
  const char* name;
  std::string bytes;
  std::string console;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class UserScanProgress : public UserScan, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(UserScanProgress, CountsEvery25RecordsAndEndsAtTheLastWholeOne) {
  const ProgressCase& c = GetParam();
  fake::addFile("USERS", c.bytes);
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(fake::console(), c.console);
  EXPECT_EQ(fake::openHandles(), 0);
  EXPECT_EQ(result.records, c.bytes.size() / UsersRecordSize);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UserScanProgress,
    ::testing::Values(
        ProgressCase{"Empty", "", "Checking user\n\r# 0\r# 0\n"},
        ProgressCase{"Three", records(3), "Checking user\n\r# 0\r# 3\n"},
        ProgressCase{"ThreeAndAPiece", records(3) + std::string(100, 'x'),
                     "Checking user\n\r# 0\r# 3\n"},
        ProgressCase{"Fifty", records(50), "Checking user\n\r# 0\r# 25\r# 50\r# 50\n"},
        ProgressCase{"FiftyOne", records(51), "Checking user\n\r# 0\r# 25\r# 50\r# 51\n"}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(UserScan, SecurityFilterAndLabelLength) {
  config.minSecurity = 20;
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 20) + userRecord("BOSTON, MA", "", 19) +
                             userRecord("AYER MA", "", 255) + userRecord("RYE NY", "", 255) +
                             userRecord("WORCESTER MASS", "", 30));
  scanUsers(config, tally);
  EXPECT_EQ(countOf("WORCESTER, MA"), 2);
  EXPECT_EQ(countOf("BOSTON, MA"), 0);  // below minSecurity
  EXPECT_EQ(countOf("AYER, MA"), 1);    // 8 characters
  EXPECT_EQ(countOf("RYE, NY"), 0);     // 7 characters
  EXPECT_EQ(tally.cityCount, 2u);
}

// minSecurity is a signed 16-bit value and levels run from 0 to 255: 256 is
// reached by nobody, -1 by everybody.
class UserScanSecurityBound : public UserScan,
                              public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(UserScanSecurityBound, ComparesAsSigned) {
  auto [minSecurity, counted] = GetParam();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 0) + userRecord("WORCESTER, MA", "", 255));
  config.minSecurity = static_cast<std::int16_t>(minSecurity);
  scanUsers(config, tally);
  EXPECT_EQ(countOf("WORCESTER, MA"), counted);
}

INSTANTIATE_TEST_SUITE_P(Bounds, UserScanSecurityBound,
                         ::testing::Values(std::pair{256, 0}, std::pair{255, 1}, std::pair{0, 2},
                                           std::pair{-1, 2}));

// The read of record 40 fails (say another node holds it locked). Nothing is
// read ahead, so every record before it is counted.
TEST_F(UserScan, ReadFailureEndsTheScanAndTheRunGoesOn) {
  fake::addFile("USERS", records(60));
  fake::failReadAt("USERS", 40 * UsersRecordSize, EIO);
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(fake::console(),
            "Checking user\n\r# 0\r# 25DOS error [30]\n"
            "quarlen: USERS file USERS: an input or output error\n\r# 40\n");
  EXPECT_EQ(result.records, 40u);
  EXPECT_EQ(tally.cityCount, 40u);
  EXPECT_EQ(countOf(townName(39) + ", MA"), 1);
  EXPECT_EQ(countOf(townName(40) + ", MA"), 0);
  EXPECT_EQ(fake::openHandles(), 0);
}

// The board writes while the scan runs. Each record is read when its turn
// comes, so a record rewritten ahead of the scan is read as rewritten, and
// records appended before the scan ends are counted.
TEST_F(UserScan, ARecordTheBoardRewritesAheadOfTheScanIsReadAsWritten) {
  fake::addFile("USERS", records(30));
  fake::writeDuringRead("USERS", 10 * UsersRecordSize, 20 * UsersRecordSize,
                        userRecord("DOVER, NH", "", 10));
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(countOf("DOVER, NH"), 1);
  EXPECT_EQ(countOf(townName(20) + ", MA"), 0);
  EXPECT_EQ(countOf(townName(19) + ", MA"), 1);
  EXPECT_EQ(result.records, 30u);
}

TEST_F(UserScan, RecordsTheBoardAppendsDuringTheScanAreCounted) {
  fake::addFile("USERS", records(30));
  fake::writeDuringRead("USERS", 29 * UsersRecordSize, 30 * UsersRecordSize,
                        userRecord("KEENE, NH", "", 10) + userRecord("KEENE, NH", "", 10));
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(countOf("KEENE, NH"), 2);
  EXPECT_EQ(result.records, 32u);
  EXPECT_EQ(fake::console(), "Checking user\n\r# 0\r# 25\r# 32\n");
}

// One read call per record and one at the end, each at its own offset: no
// seek, and nothing read ahead.
TEST_F(UserScan, OnePositionedReadPerRecord) {
  fake::addFile("USERS", records(30));
  scanUsers(config, tally);
  EXPECT_EQ(fake::readCalls(), 31);
  EXPECT_EQ(fake::positionedReads(), 31);
}

TEST_F(UserScan, RecordsPast65535AreRead) {
  const int n = 70000;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * UsersRecordSize);
  std::string plain = userRecord("WORCESTER, MA", "", 10);
  for (int i = 0; i < n - 1; ++i)
    bytes += plain;
  bytes += userRecord("LAST TOWN, NH", "", 10);
  fake::addFile("USERS", bytes);
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(result.records, static_cast<std::uint64_t>(n));
  EXPECT_EQ(countOf("WORCESTER, MA"), n - 1);
  EXPECT_EQ(countOf("LAST TOWN, NH"), 1);
  EXPECT_NE(fake::console().find("\r# 69975\r# 70000\r# 70000\n"), std::string::npos);
}

}  // namespace
}  // namespace quarlen
