// The console of the real binary: which lines go to standard error, and that
// both streams on one terminal show the same text in the same order as ever.

#include <gtest/gtest.h>

#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

struct StreamCase {
  const char* name;
  std::vector<std::string> config;
  std::vector<std::string> args;
  int status;
  std::string output;   // standard output after the banner
  std::string error;    // standard error
  std::string console;  // both on one terminal, after the banner
};

const std::string Scan = "Checking user\n\r# 0\r# 3\n2 cities found.\nSorting...\n";

TEST(ConsoleEndToEnd, FailuresAndWarningsGoToStandardErrorAndTheOrderStays) {
  const StreamCase cases[] = {
      {"a missing USERS file",
       {"NO-USERS", "BLT", "NUL", "0", "0", "T", "MA"},
       {"quarlen.cnf"},
       2,
       "",
       "ERROR:  Users file not found.\nquarlen: USERS file NO-USERS: not found\n",
       "ERROR:  Users file not found.\nquarlen: USERS file NO-USERS: not found\n"},
      {"a missing footer",
       {"USERS", "BLT", "FOOTER", "0", "0", "T", "MA"},
       {"quarlen.cnf", "/G"},
       0,
       Scan + "\nComplete\n",
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOTER: not found\n",
       Scan +
           "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOTER: not found\n\nComplete\n"},
      {"a run-time error before the scan",
       {"USERS", "BLT", "NUL", "0", "20x", "T", "MA"},
       {"quarlen.cnf"},
       106,
       "",
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration quarlen.cnf: the minimum security level is not a number\n",
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration quarlen.cnf: the minimum security level is not a number\n"},
      {"a run-time error after the scan",
       {"USERS", "USERS/BLT", "NUL", "0", "0", "T", "MA"},
       {"quarlen.cnf"},
       3,
       Scan,
       "Runtime error 3 at bulletin create.\n"
       "quarlen: bulletin USERS/BLT: path not found (a folder on the way is missing, or is a "
       "file)\n",
       Scan +
           "Runtime error 3 at bulletin create.\n"
           "quarlen: bulletin USERS/BLT: path not found (a folder on the way is missing, or is a "
           "file)\n"},
      {"a clean run",
       {"USERS", "BLT", "NUL", "0", "0", "T", "MA"},
       {"quarlen.cnf", "/G"},
       0,
       Scan + "\nComplete\n",
       "",
       Scan + "\nComplete\n"},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10) +
                                 userRecord("NASHUA, NH", "", 10) +
                                 userRecord("WORCESTER MASS", "", 10));
    writeFile(dir / "quarlen.cnf", configLines(c.config));

    RunOutcome apart = runQuarlenStreams(c.args, dir.path());
    EXPECT_EQ(apart.status, c.status);
    EXPECT_EQ(apart.standardOutput, bannerText() + c.output);
    EXPECT_EQ(apart.standardError, c.error);

    RunOutcome together = runQuarlenBinary(c.args, dir.path());
    EXPECT_EQ(together.status, c.status);
    EXPECT_EQ(together.console, bannerText() + c.console);
  }
}

}  // namespace
}  // namespace quarlen::test
