// The real binary over generated bases of other BBS packages: the bulletin's
// counts are those of the generator's own list of who counts, and --check
// names the base and its records.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// The confusion matrix: every package's generated base, and PCBoard's
// USERS file with the binary fields that hold NULs as a board's real file
// has, under every package's name, with its own files beside it (Mystic's
// mystic.dat and WWIV's config.dat one folder up, ENiGMA's log beside it).
// A base is read only under a name whose format it is; a PCBoard file
// under PCBoard's own user.dat and users.dat too. Every other cell is
// refused with status 2 and nothing written, the line naming the name to
// give a base of another package. --check says the same in every cell.
TEST(BasesEndToEnd, EachBaseIsReadOnlyUnderANameOfItsOwnFormat) {
  struct Source {
    std::string what;
    std::string main;                 // within its folder
    std::vector<std::string> beside;  // files kept where the generator put them
    std::string ownName;              // the name of its format
  };
  const std::vector<Source> sources = {
      {"pcboard", "USERS", {}, "USERS"},
      {"pcboard-text", "USERS", {}, "USERS"},
      {"tab", "data/user/user.tab", {}, "user.tab"},
      {"dat", "data/user/user.dat", {}, "user.dat"},
      {"wwiv", "data/user.lst", {"config.dat"}, "user.lst"},
      {"mystic", "data/users.dat", {"mystic.dat"}, "users.dat"},
      {"enigma", "db/user.sqlite3", {}, "user.sqlite3"},
      {"icy", "main/users.toml", {}, "users.toml"},
  };
  const std::vector<std::string> names = {"USERS",     "user.tab",     "user.dat",  "user.lst",
                                          "users.dat", "user.sqlite3", "users.toml"};
  TempDir made;
  for (const Source& source : sources) {
    const std::string folder = made / source.what;
    std::filesystem::create_directories(folder);
    if (source.what == "pcboard") {
      ASSERT_EQ(
          runProgram(QUARLEN_MAKE_USERS, {"--records", "40", "--output", folder + "/USERS"}, folder)
              .status,
          0);
    } else if (source.what == "pcboard-text") {
      // The same callers with text fields only: blanks where the binary
      // fields hold NULs.
      std::string users = readFile(made / "pcboard/USERS");
      std::replace(users.begin(), users.end(), '\0', ' ');
      writeFile(folder + "/USERS", users);
    } else {
      ASSERT_EQ(
          runProgram(QUARLEN_MAKE_BASES, {source.what, folder, "--callers", "40"}, folder).status,
          0);
    }
  }
  // PCBoard's file under its own name gives the bulletin every PCBoard name
  // must give.
  std::string pcboardBulletin;
  for (const Source& source : sources) {
    const std::string from = made / source.what;
    for (const std::string& name : names) {
      SCOPED_TRACE(source.what + " as " + name);
      TempDir cell;
      std::filesystem::create_directories(cell / "data");
      const std::string base = readFile(from + "/" + source.main);
      writeFile(cell / ("data/" + name), base);
      for (const std::string& file : source.beside)
        writeFile(cell / file, readFile(from + "/" + file));
      // A running board's log, read through the index it keeps beside it.
      if (source.what == "enigma" && name == source.ownName) {
        for (const char* beside : {"-wal", "-shm"})
          writeFile(cell / ("data/" + name + beside), readFile(from + "/" + source.main + beside));
      }
      writeFile(cell / "quarlen.cnf",
                configLines({"data/" + name, "BLT", "NUL", "0", "0", "Test Board", "NH"}));
      const bool pcboard = source.ownName == "USERS";
      const bool pcboardName = name == "USERS" || name == "user.dat" || name == "users.dat";
      // The Windows builds read no ENiGMA base.
      const bool read = (name == source.ownName || (pcboard && pcboardName)) &&
                        !(testingWindows() && name == "user.sqlite3");
      RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, cell.path());
      RunOutcome check = runQuarlenBinary({"--check", "quarlen.cnf"}, cell.path());
      EXPECT_EQ(readFile(cell / ("data/" + name)), base);
      if (read) {
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        EXPECT_EQ(check.status, 0) << check.console;
        std::map<std::string, long long> listed;
        for (const ListedCity& city : listedCities(readFile(cell / "BLT")))
          listed[city.label] += city.count;
        if (!pcboard) {
          EXPECT_EQ(listed, expectedCities(readFile(from + "/COUNTS"), 0));
        } else if (source.what == "pcboard" && name == "USERS") {
          EXPECT_FALSE(listed.empty());
          pcboardBulletin = readFile(cell / "BLT");
        } else {
          // The cities of the same callers under every PCBoard name.
          std::map<std::string, long long> first;
          for (const ListedCity& city : listedCities(pcboardBulletin))
            first[city.label] += city.count;
          EXPECT_EQ(listed, first);
        }
        continue;
      }
      EXPECT_EQ(outcome.status, 2) << outcome.console;
      EXPECT_FALSE(fileExists(cell / "BLT"));
      const std::size_t error = outcome.console.find("ERROR:  " + name + " ");
      ASSERT_NE(error, std::string::npos) << outcome.console;
      const std::string line =
          outcome.console.substr(error, outcome.console.find('\n', error) - error);
      // The Windows builds refuse any user.sqlite3 before they look at it.
      if (!pcboard && !(testingWindows() && name == "user.sqlite3")) {
        EXPECT_NE(line.find("give it the name " + source.ownName), std::string::npos) << line;
      }
      EXPECT_EQ(check.status, 2) << check.console;
      EXPECT_NE(check.console.find("Tonight's run would fail"), std::string::npos) << check.console;
    }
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

// The run under a limit on its address space (ulimit -v, in KiB), its
// console as a terminal shows it.
RunOutcome runUnderLimit(long long kib, const std::vector<std::string>& args,
                         const std::string& cwd) {
  std::string command =
      "ulimit -v " + std::to_string(kib) + " && exec '" + programsUnderTest().quarlen + "'";
  for (const std::string& arg : args)
    command += " '" + arg + "'";
  return runProgram("/bin/sh", {"-c", command + " 2>&1"}, cwd);
}

// A users.toml of one table holding a list of 24 MiB of 0s would take the
// parser some 900 MB: it is refused unparsed, with its line, under a limit of
// 768 MiB that the parse would have run into.
TEST(BasesEndToEnd, AUsersTomlTooLargeToParseIsRefusedWithItsLine) {
  std::string whyNot;
  if (!addressSpaceLimitApplies(whyNot))
    GTEST_SKIP() << whyNot;
  TempDir dir;
  std::string toml = "[[users]]\nsecurity_level = 20\nx = [";
  for (std::size_t i = 0; i < (std::size_t{12} << 20); ++i)
    toml += "0,";
  toml += "]\n";
  ASSERT_EQ(runProgram("/bin/mkdir", {"main"}, dir.path()).status, 0);
  writeFile(dir / "main/users.toml", toml);
  writeFile(dir / "quarlen.cnf",
            configLines({"main/users.toml", "BLT", "NUL", "0", "0", "Test Board", "NH"}));
  const RunOutcome outcome = runUnderLimit(768 << 10, {"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 2) << outcome.console;
  EXPECT_NE(outcome.console.find("ERROR:  users.toml would take more memory to parse than "
                                 "QUARLEN allows ("),
            std::string::npos)
      << outcome.console;
  EXPECT_NE(outcome.console.find("the part that begins at line 1 alone"), std::string::npos)
      << outcome.console;
  EXPECT_FALSE(fileExists(dir / "BLT"));
}

// 200,000 callers of Icy Board: the bulletin counts whom the generator says,
// and the run fits in an address space of 128 MiB, the file's 47 MiB
// included.
TEST(BasesEndToEnd, IcyBoardOf200000CallersInLittleMemory) {
  TempDir dir;
  ASSERT_EQ(
      runProgram(QUARLEN_MAKE_BASES, {"icy", dir.path(), "--callers", "200000"}, dir.path()).status,
      0);
  writeFile(dir / "quarlen.cnf",
            configLines({"main/users.toml", "BLT", "NUL", "0", "0", "Test Board", "NH"}));
  const RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("# 200000\n"), std::string::npos);
  std::map<std::string, long long> listed;
  for (const ListedCity& city : listedCities(readFile(dir / "BLT")))
    listed[city.label] += city.count;
  EXPECT_EQ(listed, expectedCities(readFile(dir / "COUNTS"), 0));
  std::string whyNot;
  if (!addressSpaceLimitApplies(whyNot))
    GTEST_SKIP() << whyNot;
  const std::string bulletin = readFile(dir / "BLT");
  const RunOutcome limited = runUnderLimit(128 << 10, {"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(limited.status, 0) << limited.console;
  EXPECT_EQ(listedCities(readFile(dir / "BLT")).size(), listedCities(bulletin).size());
}

}  // namespace
}  // namespace quarlen::test
