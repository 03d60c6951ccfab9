// The real binary: command line, configuration and exit statuses.

#include <gtest/gtest.h>

#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

TEST(DriverEndToEnd, NoArgumentsShowsUsageAndExits0) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, bannerText() +
                             "Usage:  quarlen quarlen.cnf /i /a /g\n\n"
                             "  quarlen.cnf = configuration file\n"
                             "  /a  output using only ASCII characters\n"
                             "  /i  output using IBM line drawing character set\n"
                             "  /g  output an IBM graphics file\n\n");
}

TEST(DriverEndToEnd, MissingConfigurationExits2) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({"quarlen.cnf", "/g"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, bannerText() + "ERROR:  Configuration file not found.\n");
}

TEST(DriverEndToEnd, BadSecurityLineExits106) {
  TempDir dir;
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "20x", "T", "MA"}));
  RunOutcome run = runQuarlenBinary({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 106);
  EXPECT_EQ(run.console, bannerText() + "Runtime error 106 at configuration read.\n");
}

// As on a system where a folder cannot be opened as a file.
TEST(DriverEndToEnd, ConfigurationThatIsADirectoryIsNotFound) {
  TempDir dir;
  RunOutcome run = runQuarlenBinary({dir.path()}, dir.path());
  EXPECT_EQ(run.status, 2) << run.console;
  EXPECT_EQ(run.console, bannerText() + "ERROR:  Configuration file not found.\n");
}

}  // namespace
}  // namespace quarlen::test
