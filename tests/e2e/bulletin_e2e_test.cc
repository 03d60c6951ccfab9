// The bulletins the real program writes from a real USERS file.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace quarlen::e2e {
namespace {

// The cities behind the golden bulletins, in rank order, with their users.
const std::vector<std::pair<std::string, int>> GoldenCities = {
    {"WORCESTER, MA", 120}, {"NORTH WILLIAMSBOROUGH,NH", 45},
    {"AYER, MA", 9},        {"BANGOR, ME", 9},
    {"SAN JOSE, CA", 3},    {"NASHUA, NH", 1},
    {"PORTSMOUTH, NH", 1},
};
const std::string GoldenFooter =
    "Thanks for calling Harbor Town!\r\nSysop: \xb0\xb1\xb2 the keeper \xb2\xb1\xb0\r\n"
    "Last line without an end";
const std::string GoldenAnsiFooter = "\x1b[0;1;33mThanks for calling!\x1b[0m\r\n";
// The Ibm and Ansi closing line with its line end.
const std::string ClosingLine =
    "\xc8" + std::string(38, '\xcd') + "\xca" + std::string(38, '\xcd') + "\xbc\r\n";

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

std::string goldenBytes(const std::string& name) {
  return readFile(std::string(QUARLEN_SOURCE_DIR) + "/tests/golden/" + name);
}

// The run's date and time made those of the golden files, which were written
// on 9 January 2004 at 07:05:03. Any run from 2000 on has a date of the same
// length.
std::string withGoldenStamp(const std::string& bulletin) {
  std::string fixed = std::regex_replace(bulletin, std::regex("[0-9]{2}/[0-9]{2}/1[0-9]{2}"),
                                         "01/09/104", std::regex_constants::format_first_only);
  return std::regex_replace(fixed, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "07:05:03",
                            std::regex_constants::format_first_only);
}

// The first line where two bulletins differ, for a readable failure.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i)
    line += actual[i] == '\n';
  return "first difference in line " + std::to_string(line) + " (byte " + std::to_string(at) + ")";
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
    std::string actual = withGoldenStamp(readFile(dir / file));
    std::string expected = goldenBytes(golden);
    EXPECT_TRUE(actual == expected)
        << file << " against " << golden << ": " << firstDifference(actual, expected);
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

// Copying the bulletin into itself would never end; on the real file system
// the footer is known by its device and inode.
TEST_F(BulletinEndToEnd, AFooterThatIsTheBulletinCountsAsMissing) {
  writeConfig("BLT", "./BLT");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("WARNING:  Footer file not found."), std::string::npos);
  std::string bytes = readFile(dir / "BLT");
  ASSERT_GE(bytes.size(), ClosingLine.size());
  EXPECT_EQ(bytes.substr(bytes.size() - ClosingLine.size()), ClosingLine);
}

TEST_F(BulletinEndToEnd, ABulletinInAMissingFolderEndsTheRun) {
  writeConfig("no such folder/BLT", "NUL");
  RunOutcome outcome = run();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(outcome.console, match, std::regex("Runtime error ([0-9]+) at ")))
      << outcome.console;
  EXPECT_EQ(outcome.status, std::stoi(match[1])) << outcome.console;
  EXPECT_TRUE(outcome.status == 2 || outcome.status == 3) << outcome.console;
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

  // The Ansi bulletin's name is the USERS file: the plain one is written.
  writeFile(dir / "BLTg", users);
  writeConfig("BLT", "NUL", "BLTg");
  outcome = run({"/g"});
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_EQ(readFile(dir / "BLTg"), users);
  EXPECT_TRUE(fileExists(dir / "BLT"));
}

}  // namespace
}  // namespace quarlen::e2e
