// The map bulletins the real program writes from a real USERS file and the
// gazetteer the package ships.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/bulletin_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// The cities behind the golden bulletins, with their users, and callers
// below the security level that count nowhere.
std::string goldenUsers() {
  const std::vector<std::pair<std::string, int>> cities = {
      {"WORCESTER, MA", 120}, {"NORTH WILLIAMSBOROUGH,NH", 45},
      {"AYER, MA", 9},        {"BANGOR, ME", 9},
      {"SAN JOSE, CA", 3},    {"NASHUA, NH", 1},
      {"PORTSMOUTH, NH", 1},
  };
  std::string users;
  for (const auto& [city, count] : cities)
    for (int i = 0; i < count; ++i)
      users += userRecord(city, "", 20);
  users += userRecord("BOSTON, MA", "", 5);
  return users;
}

class MapEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "USERS", goldenUsers());
    writeFile(dir / "quarlen.cnf",
              configLines({"USERS", "BLT", "NUL", "0", "10", "Harbor Town", "NH"}));
  }
  RunOutcome run(std::vector<std::string> switches) {
    switches.insert(switches.begin(), "quarlen.cnf");
    return runQuarlenBinary(switches, dir.path());
  }
  TempDir dir;
};

TEST_F(MapEndToEnd, WritesTheGoldenMapsWithTheShippedGazetteer) {
  writeFile(dir / "places.txt", readFile(sourcePath("data/places.txt")));
  RunOutcome outcome = run({"/G", "/M"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(sameBytes(readFile(dir / "BLTM"), goldenBytes("map_ibm.txt")));
  EXPECT_TRUE(sameBytes(readFile(dir / "BLTMg"), goldenBytes("map_ansi.txt")));
  outcome = run({"/A", "/M"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(sameBytes(readFile(dir / "BLTM"), goldenBytes("map_ascii.txt")));
  EXPECT_EQ(outcome.console.find("WARNING"), std::string::npos) << outcome.console;
}

// Without a gazetteer the run says so and writes the bulletins as a run
// without /M does.
TEST_F(MapEndToEnd, WithoutTheGazetteerTheBulletinsAreWrittenAlone) {
  // The run looks where this build installs it too: a machine that has it
  // there cannot show a run without it.
  const std::string installed = std::string(QUARLEN_DATA_DIR) + "/places.txt";
  if (!testingWindows() && fileExists(installed))
    GTEST_SKIP() << "a gazetteer is installed at " << installed;
  RunOutcome plain = run({"/G"});
  EXPECT_EQ(plain.status, 0) << plain.console;
  const std::string bulletin = readFile(dir / "BLT");
  RunOutcome outcome = run({"/G", "/M"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("WARNING:  Gazetteer not found: /M writes no map.\n"
                                 "quarlen: gazetteer places.txt: not found"),
            std::string::npos)
      << outcome.console;
  EXPECT_FALSE(fileExists(dir / "BLTM"));
  EXPECT_FALSE(fileExists(dir / "BLTMg"));
  EXPECT_EQ(withGoldenStamp(readFile(dir / "BLT")), withGoldenStamp(bulletin));
}

}  // namespace
}  // namespace quarlen::test
