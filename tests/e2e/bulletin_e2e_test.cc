// The bulletins the real program writes from a real USERS file.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/bulletin_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// The cities behind the golden bulletins, in rank order, with their users.
const std::vector<std::pair<std::string, int>> GoldenCities = {
    {"WORCESTER, MA", 120}, {"NORTH WILLIAMSBOROUGH,NH", 45},
    {"AYER, MA", 9},        {"BANGOR, ME", 9},
    {"SAN JOSE, CA", 3},    {"NASHUA, NH", 1},
    {"PORTSMOUTH, NH", 1},
};
// The Ibm and Ansi closing line with its line end.
const std::string ClosingLine = IbmClosingLine + "\r\n";

// The users of every golden city, dealt out in turns so that no city's users
// come together, and a few below the security level that count nowhere.
std::string goldenUsers() {
  std::vector<std::pair<std::string, int>> left = GoldenCities;
  std::string users;
  for (bool more = true; more;) {
    more = false;
    for (auto& [city, count] : left) {
      if (count == 0)
        continue;
      users += userRecord(city, "", 20);
      --count;
      more = true;
    }
    users += userRecord("BOSTON, MA", "", 5);
  }
  return users;
}

class BulletinEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "USERS", goldenUsers());
    writeConfig("BLT", "FOOTER");
  }

  void writeConfig(const std::string& bulletin, const std::string& footer,
                   const std::string& users = "USERS") {
    writeFile(dir / "quarlen.cnf",
              configLines({users, bulletin, footer, "0", "10", "Harbor Town", "NH"}));
  }

  RunOutcome run(std::vector<std::string> switches = {}) {
    switches.insert(switches.begin(), "quarlen.cnf");
    return runQuarlenBinary(switches, dir.path());
  }

  void expectGolden(const std::string& file, const std::string& golden) {
    EXPECT_TRUE(sameBytes(withGoldenStamp(readFile(dir / file)), goldenBytes(golden)))
        << file << " against " << golden;
  }

  TempDir dir;
};

TEST_F(BulletinEndToEnd, WritesTheIbmBulletinByDefault) {
  writeFile(dir / "FOOTER", GoldenFooter);
  writeFile(dir / "FOOTERg", GoldenAnsiFooter);
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  expectGolden("BLT", "ibm.txt");
  EXPECT_FALSE(fileExists(dir / "BLTg"));
  EXPECT_NE(outcome.console.find("7 cities found.\nSorting...\n"), std::string::npos)
      << outcome.console;
  EXPECT_EQ(outcome.console.find("WARNING"), std::string::npos);
}

TEST_F(BulletinEndToEnd, WritesAsciiAndAnsiWithTheirOwnFooters) {
  writeFile(dir / "FOOTER", GoldenFooter);
  writeFile(dir / "FOOTERg", GoldenAnsiFooter);
  RunOutcome outcome = run({"/G", "/A"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  expectGolden("BLT", "ascii.txt");
  expectGolden("BLTg", "ansi.txt");
}

TEST_F(BulletinEndToEnd, MissingFooterWarnsOnceForBothBulletins) {
  RunOutcome outcome = run({"/g"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  const std::string warning = "\n\nWARNING:  Footer file not found.\n";
  std::size_t first = outcome.console.find(warning);
  ASSERT_NE(first, std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.console.find("WARNING", first + warning.size()), std::string::npos);
  EXPECT_EQ(outcome.console.substr(outcome.console.size() - 10), "\nComplete\n");
  for (const char* file : {"BLT", "BLTg"}) {
    std::string bytes = readFile(dir / file);
    ASSERT_GE(bytes.size(), ClosingLine.size());
    EXPECT_EQ(bytes.substr(bytes.size() - ClosingLine.size()), ClosingLine) << file;
  }
}

// The bulletin would replace the footer the next run reads.
TEST_F(BulletinEndToEnd, AFooterThatIsTheBulletinIsRefused) {
  writeFile(dir / "BLT", "yesterday's bulletin\r\n");
  writeConfig("BLT", "./BLT");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 5 at bulletin create."), std::string::npos);
  EXPECT_EQ(readFile(dir / "BLT"), "yesterday's bulletin\r\n");
}

TEST_F(BulletinEndToEnd, ABulletinInAMissingFolderEndsTheRun) {
  writeConfig("no such folder/BLT", "NUL");
  RunOutcome outcome = run();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(outcome.console, match, std::regex("Runtime error ([0-9]+) at ")))
      << outcome.console;
  EXPECT_EQ(outcome.status, std::stoi(match[1])) << outcome.console;
  // POSIX says the file is not there, Windows that its folder is not.
  EXPECT_EQ(outcome.status, testingWindows() ? 3 : 2) << outcome.console;
  EXPECT_EQ(outcome.console.find("Complete"), std::string::npos);
}

TEST_F(BulletinEndToEnd, AFullDiskEndsTheRunWithError101) {
  writeConfig("/dev/full", "NUL");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 101) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 101 at "), std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.console.find("Complete"), std::string::npos);
}

// Lines 1 and 2 of the configuration swapped, or the USERS file reached under
// another name: the board's user database is never truncated.
TEST_F(BulletinEndToEnd, NeverWritesOverTheUsersFile) {
  const std::string users = readFile(dir / "USERS");
  writeConfig("./USERS", "NUL");
  RunOutcome outcome = run({"/a"});
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 5 at "), std::string::npos) << outcome.console;
  EXPECT_EQ(readFile(dir / "USERS"), users);

  // The Ansi bulletin's name is the USERS file: every name is checked before
  // the first byte is written, so not even the plain one is.
  writeFile(dir / "BLTg", users);
  writeConfig("BLT", "NUL", "BLTg");
  outcome = run({"/g"});
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_EQ(readFile(dir / "BLTg"), users);
  EXPECT_FALSE(fileExists(dir / "BLT"));
}

}  // namespace
}  // namespace quarlen::test
