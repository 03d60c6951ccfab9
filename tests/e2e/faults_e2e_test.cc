// Faults the OS can really produce, end to end: a disk that is full (through
// a full device node the test makes, also behind the "g" name of the ANSI
// bulletin; a Windows exe under wine reaches it through drive Z:), a bulletin in a folder that is a
// regular file or missing, a footer that opens but cannot be read.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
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
  RunOutcome run(const std::string& switches) {
    return runQuarlenBinary({"quarlen.cnf", switches}, dir.path());
  }
  TempDir dir;
};

void nothingMore(const TempDir&) {}
// The node "full", or the test skips.
void aFullDisk(const TempDir& dir) {
  std::string whyNot;
  if (makeDevice(dir, "full", Device::Full, whyNot).empty())
    GTEST_SKIP() << whyNot;
}
void ansiBulletinOnAFullDisk(const TempDir& dir) {
  aFullDisk(dir);
  if (!::testing::Test::IsSkipped()) {
    ASSERT_EQ(::symlink("full", (dir / "BLTg").c_str()), 0);
  }
}

struct FaultCase {
  const char* name;
  void (*prepare)(const TempDir&);
  std::string bulletin;
  std::string footer;
  std::string switches;
  int status;
  std::string lastLine;
  // The line after it: which file, and why.
  std::string cause;
  // Where Windows rightly answers otherwise: its status (0: the same), or
  // that the case has no Windows form at all.
  int windowsStatus = 0;
  bool posixOnly = false;
  // Where Windows words the cause otherwise (empty: the same).
  std::string windowsCause = "";
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultEndsTheRun : public FaultsEndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultEndsTheRun, WithItsRuntimeError) {
  const FaultCase& c = GetParam();
  if (testingWindows() && c.posixOnly)
    GTEST_SKIP() << "no such file on Windows";
  c.prepare(dir);
  if (IsSkipped() || HasFatalFailure())
    return;
  writeConfig(c.bulletin, c.footer);
  RunOutcome outcome = run(c.switches);
  int status = testingWindows() && c.windowsStatus != 0 ? c.windowsStatus : c.status;
  std::string last =
      "Runtime error " + std::to_string(status) + c.lastLine.substr(c.lastLine.find(" at "));
  EXPECT_EQ(outcome.status, status) << outcome.console;
  const std::string cause = testingWindows() && !c.windowsCause.empty() ? c.windowsCause : c.cause;
  EXPECT_EQ(lastLines(outcome.console, 2), last + "\n" + cause);
  EXPECT_EQ(outcome.console.find("Complete"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultEndsTheRun,
    ::testing::Values(FaultCase{"FullDiskUnderThePlainBulletin", aFullDisk, "full", "NUL", "/A",
                                101, "Runtime error 101 at bulletin write.",
                                "quarlen: bulletin full: the disk is full"},
                      FaultCase{"FullDiskUnderTheAnsiBulletin", ansiBulletinOnAFullDisk, "BLT",
                                "NUL", "/G", 101, "Runtime error 101 at bulletin write.",
                                "quarlen: bulletin BLTg: the disk is full"},
                      FaultCase{"BulletinFolderThatIsAFile", nothingMore, "USERS/BLT", "NUL", "/G",
                                3, "Runtime error 3 at bulletin create.",
                                "quarlen: bulletin USERS/BLT: path not found (a folder on the way "
                                "is missing, or is a file)"},
                      // Windows names the missing folder: path not found.
                      FaultCase{"BulletinInAMissingFolder", nothingMore, "no/such/folder/BLT",
                                "NUL", "/G", 2, "Runtime error 2 at bulletin create.",
                                "quarlen: bulletin no/such/folder/BLT: not found", 3, false,
                                "quarlen: bulletin no/such/folder/BLT: path not found (a folder "
                                "on the way is missing, or is a file)"},
                      // The kernel's view of the run's own memory is a regular
                      // file whose first page cannot be read.
                      FaultCase{"FooterThatOpensButCannotBeRead", nothingMore, "BLT",
                                "/proc/self/mem", "/A", 100, "Runtime error 100 at footer read.",
                                "quarlen: footer /proc/self/mem: an input or output error", 0,
                                true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(FaultsEndToEnd, FullDiskUnderTheAnsiBulletinLeavesThePlainOneWhole) {
  ansiBulletinOnAFullDisk(dir);
  if (IsSkipped() || HasFatalFailure())
    return;
  writeConfig("BLT");
  ASSERT_EQ(run("/G").status, 101);
  const std::string plain = readFile(dir / "BLT");
  EXPECT_TRUE(plain.ends_with(IbmClosingLine + "\r\n"));

  // The same run without the ANSI bulletin writes the same plain bulletin,
  // apart from the date and time in its header.
  ASSERT_EQ(run("/I").status, 0);
  EXPECT_TRUE(sameBytes(withGoldenStamp(readFile(dir / "BLT")), withGoldenStamp(plain)));
}

}  // namespace
}  // namespace quarlen::test
