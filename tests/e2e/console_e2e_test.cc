// The console of the real binary: which lines go to standard error, and that
// both streams on one terminal show the same text in the same order as ever.

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/child_process.h"
#endif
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

// The causes a real system gives, in the line after the failure line: what
// is not there, a folder where a file should be, and a file the run's user
// may not open or a folder it may not write (run as another user, since root
// may open anything).
TEST(ConsoleEndToEnd, TheLineAfterAFailureNamesTheSystemsCause) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    const char* folder;  // made in the test's folder, or nullptr
    std::string error;   // all of standard error
  };
  const Case cases[] = {
      {"a USERS file that is not there",
       {"NO-USERS", "BLT", "NUL", "0", "0", "T", "MA"},
       nullptr,
       "ERROR:  Users file not found.\nquarlen: USERS file NO-USERS: not found\n"},
      {"a USERS file that is a folder",
       {"FOLDER", "BLT", "NUL", "0", "0", "T", "MA"},
       "FOLDER",
       "ERROR:  Users file not found.\nquarlen: USERS file FOLDER: a folder\n"},
      {"a footer that is a folder",
       {"USERS", "BLT", "FOLDER", "0", "0", "T", "MA"},
       "FOLDER",
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOLDER: a folder\n"},
      {"a bulletin that is a folder",
       {"USERS", "FOLDER", "NUL", "0", "0", "T", "MA"},
       "FOLDER",
       "Runtime error 5 at bulletin create.\nquarlen: bulletin FOLDER: a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
    writeFile(dir / "quarlen.cnf", configLines(c.config));
    if (c.folder != nullptr)
      std::filesystem::create_directory(dir / c.folder);
    RunOutcome run = runQuarlenStreams({"quarlen.cnf"}, dir.path());
    EXPECT_EQ(run.standardError, c.error);
  }
}

#ifndef _WIN32
TEST(ConsoleEndToEnd, TheLineAfterAFailureSaysPermissionDenied) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a run as another user takes root to start";
  constexpr uid_t RunUser = 1;
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::string console;  // the console's end
  };
  const Case cases[] = {
      {"a USERS file of mode 000",
       {"LOCKED", "BLT", "NUL", "0", "0", "T", "MA"},
       "\nERROR:  Users file not found.\nquarlen: USERS file LOCKED: permission denied\n"},
      {"a bulletin in a folder the run may not write",
       {"USERS", "READONLY/BLT", "NUL", "0", "0", "T", "MA"},
       "\nRuntime error 5 at bulletin create.\nquarlen: bulletin READONLY/BLT: permission "
       "denied: its folder READONLY/ refuses the run a new file, and each new file is written "
       "beside the old one before it replaces it: let the run's user write in the folder, not "
       "only the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
    ASSERT_EQ(::chmod((dir / "USERS").c_str(), 0666), 0);
    writeFile(dir / "LOCKED", userRecord("WORCESTER, MA", "", 10));
    ASSERT_EQ(::chmod((dir / "LOCKED").c_str(), 0), 0);
    ASSERT_EQ(::mkdir((dir / "READONLY").c_str(), 0755), 0);
    writeFile(dir / "quarlen.cnf", configLines(c.config));
    ASSERT_EQ(::chmod((dir / "quarlen.cnf").c_str(), 0644), 0);
    ChildSetup asRunUser;
    asRunUser.user = RunUser;
    asRunUser.groups = {RunUser};
    Child running({"quarlen.cnf"}, dir.path(), asRunUser);
    RunOutcome run = running.finish();
    EXPECT_TRUE(run.console.ends_with(c.console)) << run.console;
  }
}
#endif

}  // namespace
}  // namespace quarlen::test
