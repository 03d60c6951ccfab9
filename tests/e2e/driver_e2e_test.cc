// The real binary: command line, configuration and exit statuses.

#include <gtest/gtest.h>

#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

const std::string UsageText =
    "Usage:  quarlen quarlen.cnf /i /a /g\n\n"
    "  quarlen.cnf = configuration file\n"
    "  /a  output using only ASCII characters\n"
    "  /i  output using IBM line drawing character set\n"
    "  /g  output an IBM graphics file\n\n";

TEST(DriverEndToEnd, NoArgumentsShowsUsageAndExits0) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, bannerText() + UsageText);
}

TEST(DriverEndToEnd, HelpShowsUsageAndTheManual) {
  TempDir dir;
  const std::string manual = testingWindows() ? "quarlen.txt" : "man quarlen";
  for (const char* option : {"--help", "-h", "-?", "/?"}) {
    SCOPED_TRACE(option);
    RunOutcome run = runQuarlenStreams({option}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, bannerText() + UsageText + "More in the manual, " + manual +
                                      ": --check, --version, the configuration file.\n");
    EXPECT_EQ(run.standardError, "");
  }
}

TEST(DriverEndToEnd, VersionIsTheProjectsVersion) {
  TempDir dir;
  RunOutcome run = runQuarlenStreams({"--version"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput, "quarlen 1.0\n");
  EXPECT_EQ(run.standardError, "");
}

// A configuration file of an option's name is read as the configuration.
TEST(DriverEndToEnd, AConfigurationNamedHelpIsRun) {
  TempDir dir;
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
  writeFile(dir / "--help", configLines({"USERS", "BLT", "NUL", "0", "0", "T", "MA"}));
  RunOutcome run = runQuarlenBinary({"--help"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console, bannerText() +
                             "Checking user\n\r# 0\r# 1\n1 cities found.\nSorting...\n\n"
                             "Complete\n");
  EXPECT_TRUE(fileExists(dir / "BLT"));
}

TEST(DriverEndToEnd, MissingConfigurationExits2) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({"quarlen.cnf", "/g"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, bannerText() +
                             "ERROR:  Configuration file not found.\n"
                             "quarlen: configuration quarlen.cnf: not found\n");
}

TEST(DriverEndToEnd, BadSecurityLineExits106) {
  TempDir dir;
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "20x", "T", "MA"}));
  RunOutcome run = runQuarlenBinary({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 106);
  EXPECT_EQ(run.console,
            bannerText() +
                "Runtime error 106 at configuration read.\n"
                "quarlen: configuration quarlen.cnf: the minimum security level is not a number\n");
}

// Notepad saves "UTF-8" with a byte-order mark; the configuration after it is
// read as ever.
TEST(DriverEndToEnd, AByteOrderMarkBeforeTheConfigurationIsSkipped) {
  TempDir dir;
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
  writeFile(dir / "quarlen.cnf",
            "\xEF\xBB\xBF" + configLines({"USERS", "BLT", "NUL", "0", "0", "T", "MA"}));
  RunOutcome run = runQuarlenBinary({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(readFile(dir / "BLT").find("    1  WORCESTER, MA"), std::string::npos);
}

// As on a system where a folder cannot be opened as a file.
TEST(DriverEndToEnd, ConfigurationThatIsADirectoryIsNotFound) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({dir.path()}, dir.path());
  EXPECT_EQ(run.status, 2) << run.console;
  EXPECT_EQ(run.console, bannerText() +
                             "ERROR:  Configuration file not found.\nquarlen: configuration " +
                             dir.path() + ": a folder\n");
}

}  // namespace
}  // namespace quarlen::test
