#include "users/pcboard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/fake.h"
#include "support/failing_reads.h"
#include "support/records.h"

namespace quarlen {
namespace {

using test::userRecord;
using test::UsersRecordSize;

using test::addFailingUsers;
using test::FailingCase;
using test::failingDosLine;
using test::townName;

using test::townRecords;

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
        ProgressCase{"Three", townRecords(3), "Checking user\n\r# 0\r# 3\n"},
        ProgressCase{"ThreeAndAPiece", townRecords(3) + std::string(100, 'x'),
                     "Checking user\n\r# 0\r# 3\n"},
        ProgressCase{"Fifty", townRecords(50), "Checking user\n\r# 0\r# 25\r# 50\r# 50\n"},
        ProgressCase{"FiftyOne", townRecords(51), "Checking user\n\r# 0\r# 25\r# 50\r# 51\n"}),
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
  fake::addFile("USERS", townRecords(60));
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

// The board writes while the scan runs. The file is read a block of 163
// records at a time, so a record rewritten beyond the block being handled is
// read as rewritten, one rewritten in the block already read is counted as it
// was read, and records appended before the scan ends are counted.
TEST_F(UserScan, ARecordTheBoardRewritesAheadOfTheBlockIsReadAsWritten) {
  fake::addFile("USERS", townRecords(400));
  fake::writeDuringRead("USERS", 10 * UsersRecordSize, 200 * UsersRecordSize,
                        userRecord("DOVER, NH", "", 10));
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(countOf("DOVER, NH"), 1);
  EXPECT_EQ(countOf(townName(200) + ", MA"), 0);
  EXPECT_EQ(countOf(townName(199) + ", MA"), 1);
  EXPECT_EQ(result.records, 400u);
}

TEST_F(UserScan, ARecordTheBoardRewritesInTheBlockAlreadyReadCountsAsRead) {
  fake::addFile("USERS", townRecords(400));
  fake::writeDuringRead("USERS", 10 * UsersRecordSize, 20 * UsersRecordSize,
                        userRecord("DOVER, NH", "", 10));
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(countOf("DOVER, NH"), 0);
  EXPECT_EQ(countOf(townName(20) + ", MA"), 1);
  EXPECT_EQ(result.records, 400u);
}

TEST_F(UserScan, RecordsTheBoardAppendsDuringTheScanAreCounted) {
  fake::addFile("USERS", townRecords(30));
  fake::writeDuringRead("USERS", 29 * UsersRecordSize, 30 * UsersRecordSize,
                        userRecord("KEENE, NH", "", 10) + userRecord("KEENE, NH", "", 10));
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(countOf("KEENE, NH"), 2);
  EXPECT_EQ(result.records, 32u);
  EXPECT_EQ(fake::console(), "Checking user\n\r# 0\r# 25\r# 32\n");
}

// One positioned read per block of 163 records, again after a short one, and
// the one at the end that holds no whole record: no seek.
TEST_F(UserScan, OnePositionedReadPerBlock) {
  struct Case {
    int records;
    long reads;
  };
  for (Case c : {Case{0, 1}, Case{30, 2}, Case{163, 2}, Case{164, 3}, Case{400, 4}}) {
    SCOPED_TRACE(c.records);
    fake::reset();
    clearTally(tally);
    fake::addFile("USERS", townRecords(c.records));
    EXPECT_EQ(scanUsers(config, tally).value().records, static_cast<std::uint64_t>(c.records));
    EXPECT_EQ(fake::readCalls(), c.reads);
    EXPECT_EQ(fake::positionedReads(), c.reads);
  }
}

// A block read that fails for a moment (its records read one at a time) is
// read again record by record from its first, and block reads go on after it:
// nothing is printed and every record counts.
TEST_F(UserScan, AFailedBlockReadIsReadAgainRecordByRecordThenBlocksResume) {
  fake::addFile("USERS", townRecords(300));
  fake::failReadsOf("USERS", 100 * UsersRecordSize, UsersRecordSize, EAGAIN, 1);
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(result.records, 300u);
  EXPECT_EQ(tally.cityCount, 300u);
  EXPECT_EQ(fake::console(),
            "Checking user\n\r# 0\r# 25\r# 50\r# 75\r# 100\r# 125\r# 150\r# 175\r# 200\r# 225"
            "\r# 250\r# 275\r# 300\r# 300\n");
  // The failed block, its 163 records alone, the next block (137 records)
  // and the read at the end.
  EXPECT_EQ(fake::positionedReads(), 1 + 163 + 1 + 1);
}

// Where nobody watches standard output the counter's text is gathered into
// fewer writes; the bytes are the same and a DOS error line still comes after
// the counter values before it.
TEST_F(UserScan, ProgressIsGatheredWhenStandardOutputIsNoTerminal) {
  fake::addFile("USERS", townRecords(1000));
  scanUsers(config, tally);
  const std::string onTerminal = fake::console();
  EXPECT_EQ(fake::consoleWrites(), 1 + 41 + 1);

  fake::reset();
  clearTally(tally);
  fake::setOutputTerminal(false);
  fake::addFile("USERS", townRecords(1000));
  fake::failReadsOf("USERS", 900 * UsersRecordSize, UsersRecordSize, EAGAIN);
  EXPECT_EQ(scanUsers(config, tally).value().records, 900u);
  std::string expected = onTerminal.substr(0, onTerminal.find("\r# 925"));
  expected += "DOS error [33]\nquarlen: USERS file USERS: locked by another program\n\r# 900\n";
  EXPECT_EQ(fake::console(), expected);
  EXPECT_EQ(fake::standardError(),
            "DOS error [33]\nquarlen: USERS file USERS: locked by another program\n");
  // "Checking user", the gathered counter, the error and the line after it,
  // the last line.
  EXPECT_EQ(fake::consoleWrites(), 5);
}

// Gathered text goes out in pieces of up to 4 KiB: 801 counter values of 4
// to 8 bytes, 6 KiB in all, are one piece when the next would not fit and one
// before the last line.
TEST_F(UserScan, GatheredProgressIsWrittenInPiecesOfUpToFourKilobytes) {
  fake::setOutputTerminal(false);
  fake::addFile("USERS", townRecords(20000));
  EXPECT_EQ(scanUsers(config, tally).value().records, 20000u);
  std::string expected = "Checking user\n";
  for (int i = 0; i <= 20000; i += 25)
    expected += "\r# " + std::to_string(i);
  expected += "\r# 20000\n";
  EXPECT_EQ(fake::console(), expected);
  EXPECT_EQ(fake::consoleWrites(), 4);
}

// Reads that fail, whatever their length, wherever they cover a failing
// record: the scan stops where a plain loop of one read per record stops,
// having printed the same and counted the same users (the whole run's test
// holds the bulletins).
class UserScanFailingRead : public UserScan, public ::testing::WithParamInterface<FailingCase> {
 protected:
  void addUsers() { addFailingUsers(GetParam()); }
  int modelRecords() const { return test::modelRecords(GetParam()); }
  bool modelFails() const { return test::modelFails(GetParam()); }
  std::string modelConsole() const {
    std::string out = "Checking user\n";
    const int n = modelRecords();
    for (int i = 0; i <= n; i += 25)
      out += "\r# " + std::to_string(i);
    if (modelFails())
      out += failingDosLine(GetParam());
    return out + "\r# " + std::to_string(n) + "\n";
  }
};

TEST_P(UserScanFailingRead, StopsWhereOneReadPerRecordStops) {
  addUsers();
  const int n = modelRecords();
  ScanResult result = scanUsers(config, tally).value();
  EXPECT_EQ(fake::console(), modelConsole());
  EXPECT_EQ(result.records, static_cast<std::uint64_t>(n));
  EXPECT_EQ(result.readFailed, modelFails());
  EXPECT_EQ(tally.cityCount, static_cast<std::uint32_t>(n));
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(countOf(townName(i) + ", MA"), 1) << i;
  EXPECT_EQ(fake::openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserScanFailingRead,
                         ::testing::Combine(::testing::ValuesIn(test::FailingReads),
                                            ::testing::Values(test::FailureKind::LockedRecord,
                                                              test::FailureKind::FromTheRecordOn)),
                         test::failingCaseName);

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
