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

std::string helpText(const std::string& manual) {
  return "Switches, after the configuration file, in upper or lower case:\n"
         "  /A  writes the bulletin with ASCII characters only (+ - |)\n"
         "  /I  writes the bulletin with the IBM double-line box (the default)\n"
         "  /G  adds the ANSI colour bulletin <bulletin>g\n"
         "  /W  adds the web page <bulletin>.html and its data <bulletin>.json\n"
         "  /M  adds the map <bulletin>M (and <bulletin>Mg with /G); /M5 shows a place\n"
         "      only from 5 callers (3 without a number)\n"
         "\n"
         "Options, anywhere on the line:\n"
         "  --check CONFIG [/G]  tells whether tonight's run would succeed, and why not;\n"
         "                       nothing is scanned or written\n"
         "  --help               shows this text, as do -h, -? and /? first on the line\n"
         "  --version            shows the version and the licence\n"
         "--help wins over --version, and both over --check. Any other argument that\n"
         "starts with -- is refused: a configuration file so named is given as ./--check.\n"
         "\n"
         "Example:\n"
         "  quarlen quarlen.cnf /G\n"
         "\n"
         "More in the manual, " +
         manual + ".\n";
}

const std::string VersionText =
    "quarlen 1.0\n"
    "Copyright (c) 2026 The QUARLEN developers\n"
    "License: MIT, as the LICENSE file that comes with the program says.\n"
    "The software is provided \"as is\", without warranty of any kind.\n";

TEST(DriverEndToEnd, HelpShowsUsageWhatEachSwitchDoesAndTheManual) {
  TempDir dir;
  const std::string manual = testingWindows() ? "quarlen.txt" : "man quarlen";
  for (const char* option : {"--help", "-h", "-?", "/?"}) {
    SCOPED_TRACE(option);
    RunOutcome run = runQuarlenStreams({option}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, bannerText() + UsageText + helpText(manual));
    EXPECT_EQ(run.standardError, "");
  }
}

TEST(DriverEndToEnd, VersionIsTheProjectsVersionAndLicence) {
  TempDir dir;
  RunOutcome run = runQuarlenStreams({"--version"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput, VersionText);
  EXPECT_EQ(run.standardError, "");
}

// Each option's name planted as a file in the board's folder: the option is
// taken, and no file of the folder is written or changed.
TEST(DriverEndToEnd, AFileNamedLikeAnOptionIsNeverTheConfiguration) {
  TempDir dir;
  const std::string planted = configLines({"USERS", "BLT", "NUL", "0", "0", "T", "MA"});
  const std::vector<std::string> names = {"--help", "-h", "-?", "--version", "--check"};
  for (const std::string& name : names)
    writeFile(dir / name, planted);
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
  writeFile(dir / "q.cnf", planted);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, 0},
      {{"-h"}, 0},
      {{"-?"}, 0},
      {{"--help", "/G"}, 0},
      {{"--version"}, 0},
      {{"--chek"}, 2},
      {{"--check", "--chek"}, 2},
      {{"--check", "q.cnf", "/G"}, 0},
      {{"q.cnf", "/G", "--check"}, 0},
      {{"q.cnf", "--help"}, 0},
      {{"q.cnf", "--version"}, 0},
      {{"q.cnf", "--chek", "/G"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RunOutcome run = runQuarlenStreams(c.args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.standardOutput << run.standardError;
    EXPECT_FALSE(fileExists(dir / "BLT"));
    EXPECT_FALSE(fileExists(dir / "BLTg"));
    EXPECT_EQ(run.standardOutput.find("Complete"), std::string::npos);
    for (const std::string& name : names)
      EXPECT_EQ(readFile(dir / name), planted) << name;
  }
  RunOutcome mistyped = runQuarlenStreams({"--chek"}, dir.path());
  EXPECT_EQ(mistyped.standardOutput, "");
  EXPECT_EQ(mistyped.standardError,
            "quarlen: unrecognized option '--chek'\nTry 'quarlen --help' for more information.\n");

  // Given with its folder, the file is the configuration.
  RunOutcome run = runQuarlenBinary({"./--help"}, dir.path());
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
