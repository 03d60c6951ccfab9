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
  std::string whyNot;
  if (makeDevice(dir, "full", Device::Full, whyNot).empty())
    GTEST_SKIP() << whyNot;
  writeConfig("full", "NUL");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 101) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 101 at "), std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.console.find("Complete"), std::string::npos);
}

// Callers type their city, and every caller reads the bulletin: escape
// sequences (clearing the screen, moving the cursor, a window title, a DOS
// ANSI key redefinition), control bytes and the board's @ codes reach every
// style as '?', each in its own place, the count and width unchanged. The
// sysop's title and footer keep theirs.
TEST_F(BulletinEndToEnd, CallersControlBytesAndAtSignsAreShownAsQuestionMarks) {
  struct City {
    std::string typed;
    std::string shown;
    int callers;
  };
  const std::vector<City> cities = {
      {"\x1b[2JBOSTON, MA", "?[2JBOSTON, MA", 9},
      {"A\x1b[9;1HB\x1b[5A, MA", "A?[9;1HB?[5A, MA", 8},
      {"\x1b]0;OWNED\x07X, MA", "?]0;OWNED?X, MA", 7},
      {"\x1b[0;68;\"DIR\";13p, MA", "?[0;68;\"DIR\";13p, MA", 6},
      {"AYER\x07\x08\x0c\r\nX, MA", "AYER?????X, MA", 5},
      {std::string("NUL\0BYTE\x7f, MA", 13), "NUL?BYTE?, MA", 4},
      {"@X1FWORCESTER, MA", "?X1FWORCESTER, MA", 3},
      {"A@HANGUP@Z, MA", "A?HANGUP?Z, MA", 2},
  };
  std::string users;
  for (const City& city : cities) {
    for (int i = 0; i < city.callers; ++i)
      users += userRecord(city.typed, "", 20);
  }
  writeFile(dir / "USERS", users);
  const std::string title = "Harbor @X1F Town";
  const std::string footer = "@CLS@\x1b[1;31mThanks for calling!\x1b[0m\r\n";
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "FOOTER", "0", "10", title, "NH"}));
  writeFile(dir / "FOOTER", footer);

  RunOutcome outcome = run({"/A", "/G"});
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  std::vector<ListedCity> listed = listedCities(readFile(dir / "BLT"));
  ASSERT_EQ(listed.size(), cities.size());
  for (std::size_t i = 0; i < cities.size(); ++i) {
    EXPECT_EQ(listed[i].label, cities[i].shown) << i;
    EXPECT_EQ(listed[i].count, cities[i].callers) << i;
  }
  std::string ascii = readFile(dir / "BLT");
  std::string ansi = readFile(dir / "BLTg");
  outcome = run({"/I"});
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  std::string ibm = readFile(dir / "BLT");

  for (const auto& [style, bulletin] : {std::pair{"ascii", ascii}, {"ibm", ibm}, {"ansi", ansi}}) {
    SCOPED_TRACE(style);
    for (const City& city : cities) {
      // The shown label and the blanks that fill its cell to the same width.
      std::string cell = city.shown + std::string(31 - city.shown.size(), ' ');
      EXPECT_NE(bulletin.find(cell), std::string::npos) << visible(city.shown);
    }
    for (const char* obeyed : {"\x1b[2J", "\x1b[9;1H", "\x1b]0;", "\x1b[0;68", "\x07", "\x08",
                               "\x0c", "\x7f", "@X1FW", "@H", "@Z"}) {
      EXPECT_EQ(bulletin.find(obeyed), std::string::npos) << visible(obeyed);
    }
    EXPECT_EQ(bulletin.find(std::string(1, '\0')), std::string::npos);
    EXPECT_NE(bulletin.find(title), std::string::npos);
    EXPECT_TRUE(bulletin.ends_with(footer));
  }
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
