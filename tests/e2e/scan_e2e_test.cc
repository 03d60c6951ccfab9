// The real binary over real USERS files: the scan's console output, the
// security filter and files of any size.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

class ScanEndToEnd : public ::testing::Test {
 protected:
  void writeConfig(const std::string& minSecurity = "10") {
    writeFile(dir / "quarlen.cnf",
              configLines({"USERS", "BLT", "NUL", "0", minSecurity, "Test Board", "NH"}));
  }
  RunOutcome run() { return runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path()); }

  // The console after the banner, up to the count line.
  static std::string scanPart(const RunOutcome& outcome) {
    std::string text = outcome.console.substr(bannerText().size());
    return text.substr(0, text.find("Sorting..."));
  }

  TempDir dir;
};

TEST_F(ScanEndToEnd, NoUsersFileExits2AndWritesNoBulletin) {
  writeConfig();
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.console,
            bannerText() + "ERROR:  Users file not found.\nquarlen: USERS file USERS: not found\n");
  EXPECT_FALSE(fileExists(dir / "BLT"));
}

TEST_F(ScanEndToEnd, ProgressAndCounts) {
  std::string three = userRecord("WORCESTER, MA", "", 10) + userRecord("SAN JOSE CA", "", 10) +
                      userRecord("WORCESTER MASS", "", 10);
  std::string fifty;
  for (int i = 0; i < 50; ++i)
    fifty += userRecord("TOWN " + std::to_string(i % 7) + "X MA", "", 10);
  struct Case {
    const char* name;
    std::string users;
    std::string scan;
  };
  const Case cases[] = {
      {"empty", "", "Checking user\n\r# 0\r# 0\n0 cities found.\n"},
      {"three", three, "Checking user\n\r# 0\r# 3\n2 cities found.\n"},
      {"three and a piece", three + std::string(100, 'x'),
       "Checking user\n\r# 0\r# 3\n2 cities found.\n"},
      {"fifty", fifty, "Checking user\n\r# 0\r# 25\r# 50\r# 50\n7 cities found.\n"},
  };
  writeConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "USERS", c.users);
    RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(scanPart(outcome), c.scan);
    EXPECT_TRUE(outcome.console.ends_with("Sorting...\n\nComplete\n"));
    EXPECT_TRUE(fileExists(dir / "BLT"));
    EXPECT_EQ(readFile(dir / "USERS"), c.users);  // never written
  }
}

TEST_F(ScanEndToEnd, SecurityFilter) {
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 20) + userRecord("BOSTON, MA", "", 19) +
                               userRecord("NASHUA, NH", "", 255));
  struct Case {
    std::string minSecurity;
    std::string count;
  };
  const Case cases[] = {{"20", "2 cities found."},
                        {"21", "1 cities found."},
                        {"0", "3 cities found."},
                        {"-5", "3 cities found."},
                        {"256", "0 cities found."}};
  for (const Case& c : cases) {
    writeConfig(c.minSecurity);
    RunOutcome outcome = run();
    EXPECT_NE(outcome.console.find("\r# 3\n" + c.count + "\n"), std::string::npos)
        << "minSecurity " << c.minSecurity << "\n"
        << outcome.console;
  }
}

TEST_F(ScanEndToEnd, FilesPast65535RecordsAreReadToTheirEnd) {
  const int n = 70001;
  std::string users;
  users.reserve(static_cast<std::size_t>(n) * 400);
  std::string common = userRecord("WORCESTER, MA", "", 10);
  for (int i = 0; i < n - 1; ++i)
    users += common;
  users += userRecord("LAST TOWN, NH", "", 10);
  writeFile(dir / "USERS", users);
  writeConfig();
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.console.find("\r# 69975\r# 70000\r# 70001\n2 cities found.\n"),
            std::string::npos);
  std::string bulletin = readFile(dir / "BLT");
  EXPECT_NE(bulletin.find("70000  WORCESTER, MA"), std::string::npos);
  EXPECT_NE(bulletin.find("    1  LAST TOWN, NH"), std::string::npos);
}

TEST_F(ScanEndToEnd, AFileTheBoardHoldsOpenIsScannedNormally) {
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
  writeConfig();
  int board = ::open((dir / "USERS").c_str(), O_RDWR);
  ASSERT_GE(board, 0);
  RunOutcome outcome = run();
  ::close(board);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.console.find("\r# 0\r# 1\n1 cities found.\n"), std::string::npos);
}

// The board writes to USERS while the scan reads it: it rewrites the last
// record and appends five more. The test stops reading the run's progress at
// record 100, so the run's writes to the full pipe soon wait, far from the end
// of the file: into a pipe the progress text goes in writes of up to 4 KiB,
// so the run waits at the latest when the text of four such writes is out,
// and each progress text takes at least 6 bytes for 25 records. The file is
// read a block at a time as the scan comes to it, so the scan counts what the
// board wrote beyond the block it waits in.
TEST_F(ScanEndToEnd, WhatTheBoardWritesDuringTheScanIsCounted) {
  constexpr int PipeSize = 4096;
  const long records = 100 + (4 * PipeSize / 6 + 2) * 25 + 1000;
  std::string users;
  users.reserve(static_cast<std::size_t>(records) * 400);
  for (long i = 0; i < records; ++i)
    users += userRecord("WORCESTER, MA", "", 10);
  writeFile(dir / "USERS", users);
  writeConfig();

  Child child({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_LE(child.pipeSize(), PipeSize);
  ASSERT_TRUE(child.readUntil("\r# 100")) << "the scan never reached record 100";
  int board = ::open((dir / "USERS").c_str(), O_WRONLY);
  ASSERT_GE(board, 0);
  const std::string dover = userRecord("DOVER, NH", "", 10);
  ASSERT_EQ(::pwrite(board, dover.data(), dover.size(), (records - 1) * 400), 400);
  std::string keene;
  for (int i = 0; i < 5; ++i)
    keene += userRecord("KEENE, NH", "", 10);
  ASSERT_EQ(::pwrite(board, keene.data(), keene.size(), records * 400),
            static_cast<ssize_t>(keene.size()));
  ::close(board);
  RunOutcome outcome = child.finish();

  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.console.find("\r# " + std::to_string(records + 5) + "\n3 cities found.\n"),
            std::string::npos)
      << scanPart(outcome);
  std::string bulletin = readFile(dir / "BLT");
  EXPECT_NE(bulletin.find(std::to_string(records - 1) + "  WORCESTER, MA"), std::string::npos);
  EXPECT_NE(bulletin.find("    5  KEENE, NH"), std::string::npos);
  EXPECT_NE(bulletin.find("    1  DOVER, NH"), std::string::npos);
}

}  // namespace
}  // namespace quarlen::test
