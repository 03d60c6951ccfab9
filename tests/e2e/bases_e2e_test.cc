// The real binary over generated bases of other BBS packages: the bulletin's
// counts are those of the generator's own list of who counts, and --check
// names the base and its records.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// The generator's list (make_bases' COUNTS): per record, whether the caller
// counts, the level and the label; the cities a run at `minimum` must list.
std::map<std::string, long long> expectedCities(const std::string& list, int minimum) {
  std::map<std::string, long long> cities;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ', 2);
    const int level = std::stoi(line.substr(2, blank - 2));
    const std::string label = line.substr(blank + 1);
    if (line[0] == '1' && level >= minimum && !label.empty())
      ++cities[label];
  }
  return cities;
}

TEST(BasesEndToEnd, TheBulletinCountsWhoTheGeneratorSaysCounts) {
  struct Case {
    std::vector<std::string> args;
    std::string base;
    std::string checkFact;
  };
  const Case cases[] = {
      {{"tab"}, "data/user/user.tab", "A Synchronet user.tab: 250 callers' records"},
      {{"tab", "--fields", "65"},
       "data/user/user.tab",
       "A Synchronet user.tab: 250 callers' records"},
      {{"dat"}, "data/user/user.dat", "A Synchronet user.dat: 250 callers' records"},
      {{"wwiv"}, "data/user.lst", "A WWIV user.lst: 250 callers' records after the dummy"},
      {{"mystic"}, "data/users.dat", "A Mystic 1.10 users.dat, data version 1.10 A11: 250"},
      {{"icy"}, "main/users.toml", "An Icy Board users.toml: 250 callers' [[users]] tables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " " + std::to_string(c.args.size()));
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, dir.path());
    args.insert(args.end(), {"--callers", "250", "--partial-last"});
    ASSERT_EQ(runProgram(QUARLEN_MAKE_BASES, args, dir.path()).status, 0);
    for (const int minimum : {0, 30}) {
      SCOPED_TRACE(minimum);
      writeFile(dir / "quarlen.cnf", configLines({c.base, "BLT", "NUL", "0",
                                                  std::to_string(minimum), "Test Board", "NH"}));
      const std::string before = readFile(dir / c.base);
      RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
      ASSERT_EQ(outcome.status, 0) << outcome.console;
      EXPECT_NE(outcome.console.find("\r# 225\r# 250\r# 250\n"), std::string::npos)
          << outcome.console;
      std::map<std::string, long long> listed;
      for (const ListedCity& city : listedCities(readFile(dir / "BLT")))
        listed[city.label] += city.count;
      EXPECT_EQ(listed, expectedCities(readFile(dir / "COUNTS"), minimum));
      EXPECT_EQ(readFile(dir / c.base), before);
    }
    RunOutcome check = runQuarlenBinary({"--check", "quarlen.cnf"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.console;
    EXPECT_NE(check.console.find(c.checkFact), std::string::npos) << check.console;
  }
}

// The real binary keeps the file WWIV's record length came from, which holds
// the sysop's password, out of the bulletins: neither replaced by one nor
// copied into one as a footer.
TEST(BasesEndToEnd, TheConfigurationTheRecordLengthCameFromIsNoBulletinAndNoFooter) {
  TempDir dir;
  ASSERT_EQ(
      runProgram(QUARLEN_MAKE_BASES, {"wwiv", dir.path(), "--callers", "30"}, dir.path()).status,
      0);
  const std::string config = readFile(dir / "config.dat");
  const std::string words =
      "it is the WWIV configuration config.dat the user base's record length came from";

  writeFile(dir / "quarlen.cnf",
            configLines({"data/user.lst", "config.dat", "NUL", "0", "0", "Test Board", "NH"}));
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_EQ(lastLines(outcome.console, 2),
            "Runtime error 5 at bulletin create.\nquarlen: bulletin config.dat: " + words);
  EXPECT_EQ(readFile(dir / "config.dat"), config);

  writeFile(dir / "quarlen.cnf",
            configLines({"data/user.lst", "BLT", "config.dat", "0", "0", "Test Board", "NH"}));
  outcome = runQuarlenBinary({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find(
                "WARNING:  Footer file not found.\nquarlen: footer config.dat: " + words + "\n"),
            std::string::npos)
      << outcome.console;
  EXPECT_EQ(readFile(dir / "BLT").find(config.substr(0, 16)), std::string::npos);
  EXPECT_EQ(readFile(dir / "config.dat"), config);
}

}  // namespace
}  // namespace quarlen::test
