// Faults the OS can really produce, end to end: a disk that is full (through
// /dev/full, also behind the "g" name of the ANSI bulletin), a bulletin in a
// folder that is a regular file, a footer that opens but cannot be read.

#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace quarlen::e2e {
namespace {

class FaultsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10) +
                                 userRecord("NASHUA, NH", "", 10) +
                                 userRecord("WORCESTER MASS", "", 10));
  }
  void writeConfig(const std::string& bulletin, const std::string& footer = "NUL") {
    writeFile(dir / "quarlen.cnf", configLines({"USERS", bulletin, footer, "0", "0", "T", "MA"}));
  }
  RunOutcome run(const std::string& switches = "/G") {
    return runQuarlenBinary({"quarlen.cnf", switches}, dir.path());
  }
  static std::string lastLine(const std::string& console) {
    std::string text = console.substr(0, console.size() - 1);
    return text.substr(text.rfind('\n') + 1);
  }
  TempDir dir;
};

TEST_F(FaultsEndToEnd, FullDiskUnderThePlainBulletinIs101) {
  writeConfig("/dev/full");
  RunOutcome outcome = run("/A");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 101 at bulletin write.");
  EXPECT_EQ(outcome.console.find("Complete"), std::string::npos);
}

TEST_F(FaultsEndToEnd, FullDiskUnderTheAnsiBulletinLeavesThePlainOneWhole) {
  writeConfig("BLT");
  ASSERT_EQ(::symlink("/dev/full", (dir / "BLTg").c_str()), 0);
  RunOutcome outcome = run("/G");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 101 at bulletin write.");

  // The same run without the ANSI bulletin writes the same plain bulletin.
  std::string plain = readFile(dir / "BLT");
  ASSERT_EQ(run("/I").status, 0);
  EXPECT_EQ(readFile(dir / "BLT"), plain);
  EXPECT_TRUE(plain.ends_with("╝\r\n") || plain.ends_with("\xBC\r\n"));
}

TEST_F(FaultsEndToEnd, BulletinFolderThatIsAFile) {
  writeConfig("USERS/BLT");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 3 at bulletin create.");
}

TEST_F(FaultsEndToEnd, BulletinInAMissingFolder) {
  writeConfig("no/such/folder/BLT");
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 2 at bulletin create.");
}

TEST_F(FaultsEndToEnd, FooterThatOpensButCannotBeRead) {
  // A folder opens for reading; reading it fails.
  ASSERT_EQ(::mkdir((dir / "FOOTER").c_str(), 0755), 0);
  writeConfig("BLT", "FOOTER");
  RunOutcome outcome = run("/A");
  EXPECT_EQ(outcome.status, 5);
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 5 at footer read.");
}

}  // namespace
}  // namespace quarlen::e2e
