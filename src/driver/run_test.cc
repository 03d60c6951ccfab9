#include "driver/run.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fake.h"
#include "support/console_text.h"
#include "support/records.h"

namespace quarlen {
namespace {

using test::bannerText;
using test::lastLine;
using test::lastLines;
using test::userRecord;

class Run : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void addConfig(const std::string& line5 = "10") {
    fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n" + line5 + "\r\nTest Board\r\nNH\r\n");
  }
};

TEST(Switches, OnlyTheSecondCharacterCounts) {
  struct Case {
    std::vector<std::string> args;
    bool ascii, ibm, graphics;
  };
  const Case cases[] = {
      {{"q.cnf"}, false, false, false},
      {{"q.cnf", "/G", "/A"}, true, false, true},
      {{"q.cnf", "-a"}, true, false, false},
      {{"q.cnf", "xa"}, true, false, false},
      {{"q.cnf", "/i"}, false, true, false},
      {{"q.cnf", "a"}, false, false, false},  // one character sets nothing
      {{"q.cnf", ""}, false, false, false},
      {{"q.cnf", "/x", "/g", "/g"}, false, false, true},
      {{"/a"}, false, false, false},  // the first argument is the configuration
      {{"q.cnf", "/AG"}, true, false, false},
  };
  for (const Case& c : cases) {
    Switches s = readSwitches(c.args);
    EXPECT_EQ(s.asciiSwitch, c.ascii);
    EXPECT_EQ(s.ibmSwitch, c.ibm);
    EXPECT_EQ(s.graphicsSwitch, c.graphics);
  }
}

const std::string UsageText =
    "Usage:  quarlen quarlen.cnf /i /a /g\n"
    "\n"
    "  quarlen.cnf = configuration file\n"
    "  /a  output using only ASCII characters\n"
    "  /i  output using IBM line drawing character set\n"
    "  /g  output an IBM graphics file\n"
    "\n";

TEST_F(Run, NoArgumentsPrintsTheUsage) {
  EXPECT_EQ(runQuarlen({}), 0);
  EXPECT_EQ(fake::console(), bannerText() + UsageText);
}

const std::string HelpText =
    "Switches, after the configuration file, in upper or lower case:\n"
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
    "More in the manual, man quarlen.\n";

const std::string VersionText =
    "quarlen 1.0\n"
    "Copyright (c) 2026 The QUARLEN developers\n"
    "License: MIT, as the LICENSE file that comes with the program says.\n"
    "The software is provided \"as is\", without warranty of any kind.\n";

// Every option wherever it stands. --help, --version and --check are
// options before the configuration, after it and the switches, once or
// twice; -h, -? and /? only as the first argument, and a switch (ignored)
// anywhere else. --help wins, then --version, then --check. Any other
// argument that starts with -- is refused, with no banner, wherever it
// stands and whatever else does. The switches are the arguments after the
// configuration once the options are taken out. A file of each option's
// name stands in the folder, a configuration that would write PLANTED; it
// is never read.
TEST_F(Run, OptionsStandAnywhereOnTheLine) {
  enum class Outcome { Help, Version, Check, CheckWithoutConfiguration, Mistyped, Night };
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    // Mistyped: the option named. Check: the run checked, as the report
    // names it. Night: whether the ANSI bulletin is written too.
    std::string detail = {};
  };
  const Case cases[] = {
      {{"--help"}, Outcome::Help},
      {{"-h"}, Outcome::Help},
      {{"-?"}, Outcome::Help},
      {{"/?"}, Outcome::Help},
      {{"--help", "/G"}, Outcome::Help},
      {{"-h", "q.cnf"}, Outcome::Help},
      {{"--check", "--help"}, Outcome::Help},
      {{"q.cnf", "--help"}, Outcome::Help},
      {{"q.cnf", "/G", "--help"}, Outcome::Help},
      {{"--help", "--help"}, Outcome::Help},
      {{"--version", "--help"}, Outcome::Help},
      {{"--help", "--version"}, Outcome::Help},
      {{"-h", "--version"}, Outcome::Help},
      {{"--check", "q.cnf", "--version", "--help"}, Outcome::Help},

      {{"--version"}, Outcome::Version},
      {{"--version", "q.cnf"}, Outcome::Version},
      {{"--check", "--version"}, Outcome::Version},
      {{"q.cnf", "--version"}, Outcome::Version},
      {{"q.cnf", "/G", "--version"}, Outcome::Version},
      {{"--version", "--version"}, Outcome::Version},
      {{"--version", "--check", "q.cnf"}, Outcome::Version},
      {{"q.cnf", "-h", "--version"}, Outcome::Version},

      {{"--check", "q.cnf", "/G"}, Outcome::Check, "quarlen q.cnf /G"},
      {{"q.cnf", "--check", "/G"}, Outcome::Check, "quarlen q.cnf /G"},
      {{"q.cnf", "/G", "--check"}, Outcome::Check, "quarlen q.cnf /G"},
      {{"--check", "--check", "q.cnf"}, Outcome::Check, "quarlen q.cnf"},
      {{"--check", "q.cnf", "-h"}, Outcome::Check, "quarlen q.cnf -h"},
      {{"--check"}, Outcome::CheckWithoutConfiguration},
      {{"--check", "--check"}, Outcome::CheckWithoutConfiguration},

      {{"--chek"}, Outcome::Mistyped, "--chek"},
      {{"--chek", "q.cnf"}, Outcome::Mistyped, "--chek"},
      {{"--check", "--chek"}, Outcome::Mistyped, "--chek"},
      {{"q.cnf", "--chek", "/G"}, Outcome::Mistyped, "--chek"},
      {{"q.cnf", "/G", "--chek"}, Outcome::Mistyped, "--chek"},
      {{"--help", "--chek"}, Outcome::Mistyped, "--chek"},
      {{"--version", "--chek"}, Outcome::Mistyped, "--chek"},
      {{"-h", "--Help"}, Outcome::Mistyped, "--Help"},
      {{"--chek", "--bogus"}, Outcome::Mistyped, "--chek"},
      {{"--help=all"}, Outcome::Mistyped, "--help=all"},
      {{"--"}, Outcome::Mistyped, "--"},
      {{"--\x1b[2J"}, Outcome::Mistyped, "--^[[2J"},

      {{"q.cnf"}, Outcome::Night, "plain"},
      {{"q.cnf", "/G"}, Outcome::Night, "ANSI"},
      {{"q.cnf", "-h"}, Outcome::Night, "plain"},
      {{"q.cnf", "/?", "/G"}, Outcome::Night, "ANSI"},
      {{"q.cnf", "-?"}, Outcome::Night, "plain"},
      {{"q.cnf", "-g"}, Outcome::Night, "ANSI"},
  };
  const std::string planted = "USERS\r\nPLANTED\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n";
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args)
      shown += " " + arg;
    SCOPED_TRACE("quarlen" + shown);
    fake::reset();
    for (const char* name : {"--help", "-h", "-?", "/?", "--version", "--check", "--chek"})
      fake::addFile(name, planted);
    addConfig();
    fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
    const int status = runQuarlen(c.args);
    const std::string output = fake::standardOutput();
    switch (c.outcome) {
      case Outcome::Help:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, bannerText() + UsageText + HelpText);
        EXPECT_EQ(fake::standardError(), "");
        break;
      case Outcome::Version:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fake::console(), VersionText);
        break;
      case Outcome::Check:
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(output.starts_with(bannerText() + "Checking the run  " + c.detail +
                                       "  (nothing is scanned or written).\n"))
            << output;
        EXPECT_TRUE(output.ends_with("Tonight's run would succeed.\n")) << output;
        break;
      case Outcome::CheckWithoutConfiguration:
        EXPECT_EQ(status, 2);
        EXPECT_EQ(
            fake::console(),
            bannerText() +
                "ERROR:  Name the configuration file to check: quarlen --check quarlen.cnf\n");
        break;
      case Outcome::Mistyped:
        EXPECT_EQ(status, 2);
        EXPECT_EQ(output, "");
        EXPECT_EQ(fake::standardError(), "quarlen: unrecognized option '" + c.detail +
                                             "'\n"
                                             "Try 'quarlen --help' for more information.\n");
        break;
      case Outcome::Night:
        EXPECT_EQ(status, 0) << fake::console();
        EXPECT_TRUE(output.ends_with("\nComplete\n")) << output;
        EXPECT_TRUE(fake::fileExists("BLT"));
        EXPECT_EQ(fake::fileExists("BLTg"), c.detail == "ANSI");
        break;
    }
    if (c.outcome != Outcome::Night) {
      EXPECT_FALSE(fake::fileExists("BLT"));
      EXPECT_FALSE(fake::fileExists("BLTg"));
    }
    EXPECT_FALSE(fake::fileExists("PLANTED"));
  }
}

// --version needs none of the run's memory.
TEST_F(Run, VersionNeedsNoneOfTheRunsMemory) {
  fake::failMemory();
  EXPECT_EQ(runQuarlen({"--version"}), 0);
  EXPECT_EQ(fake::console(), VersionText);
}

// As the first argument an option is that option, whatever files exist: a
// file of its name planted in the board's folder is never the configuration,
// and nothing is written. A configuration of such a name is given as
// ./--check.
TEST_F(Run, AFileNamedLikeAnOptionIsNeverTheConfiguration) {
  const std::string planted = "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;  // standard output, from its start
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, bannerText() + UsageText + HelpText},
      {{"-h"}, 0, bannerText() + UsageText + HelpText},
      {{"-?"}, 0, bannerText() + UsageText + HelpText},
      {{"/?"}, 0, bannerText() + UsageText + HelpText},
      {{"--help", "/G"}, 0, bannerText() + UsageText + HelpText},
      {{"--version"}, 0, VersionText},
      // The check reads the planted files, but writes nothing.
      {{"--check", "q.cnf", "/G"}, 2, bannerText() + "Checking the run  quarlen q.cnf /G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fake::reset();
    for (const char* name : {"--help", "-h", "-?", "/?", "--version", "--check"})
      fake::addFile(name, planted);
    fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
    EXPECT_EQ(runQuarlen(c.args), c.status);
    EXPECT_TRUE(fake::standardOutput().starts_with(c.output)) << fake::standardOutput();
    EXPECT_FALSE(fake::fileExists("BLT"));
    EXPECT_FALSE(fake::fileExists("BLTg"));
    EXPECT_EQ(fake::console().find("Complete"), std::string::npos);
  }

  // Given with its folder, the same file is the configuration.
  fake::reset();
  fake::addFile("--check", planted);
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  EXPECT_EQ(runQuarlen({"./--check"}), 0);
  EXPECT_TRUE(fake::fileExists("BLT"));
  EXPECT_TRUE(fake::console().ends_with("\nComplete\n"));
}

TEST_F(Run, AConfigurationOthersCouldChangeIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::uint32_t runUser;
    std::uint32_t owner;
    unsigned mode;
    std::string reason;
  };
  const Case cases[] = {
      {"the board's, run as root", 0, 1000, 0644,
       "owned by user 1000, who may change it, and a run as root obeys only a configuration "
       "of root's own: chown root the file, or run as the board's account"},
      {"a member's, run as the board", 1000, 1001, 0644,
       "owned by user 1001, who may change it, and a run as user 1000 obeys only a "
       "configuration of its own or of root: chown root the file, or run as the board's "
       "account"},
      {"writable by the group", 0, 0, 0664,
       "its group may write it (mode 0664), and so choose what the run writes: chmod go-w the "
       "file"},
      {"writable by everyone", 0, 0, 0666,
       "everyone may write it (mode 0666), and so choose what the run writes: chmod go-w the "
       "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::setRunUser(c.runUser, {c.runUser});
    addConfig();
    fake::setOwner("q.cnf", c.owner, c.owner);
    fake::setMode("q.cnf", c.mode);
    fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
    EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 2);
    EXPECT_EQ(fake::standardError(),
              "ERROR:  Configuration file not found.\n"
              "quarlen: configuration q.cnf: " +
                  c.reason + "\n");
    EXPECT_EQ(fake::standardOutput(), bannerText());
    EXPECT_FALSE(fake::fileExists("BLT"));
  }

  // An access control list, and a path with control bytes in it, shown
  // escaped.
  fake::reset();
  fake::addFile("q\x1b.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n");
  fake::setListWriters("q\x1b.cnf", platform::ListWriters{{1001}, false});
  EXPECT_EQ(runQuarlen({"q\x1b.cnf"}), 2);
  EXPECT_EQ(fake::standardError(),
            "ERROR:  Configuration file not found.\n"
            "quarlen: configuration q^[.cnf: an entry of its access control list lets another "
            "user or a group write it, and so choose what the run writes: remove the entry "
            "(setfacl -x) or the whole list (setfacl -b)\n");

  // Missing is missing: the line after says only that.
  fake::reset();
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_EQ(fake::standardError(),
            "ERROR:  Configuration file not found.\n"
            "quarlen: configuration q.cnf: not found\n");
}

// The files a run reads, behind a link a member of the board's group planted
// in the board's shared folder: the USERS file and the configuration are not
// found, a footer is missing; behind a link to the member's own file, they
// are read.
TEST_F(Run, LinksToTheFilesTheRunReadsInASharedFolder) {
  constexpr std::uint32_t Member = 1001;
  const std::string RefusedWords =
      " stands in a folder that others may write and leads to a file of another owner, so it is "
      "not followed: replace it with the file itself, or make the link as the run's user\n";
  const std::string secret = "root's secret line";
  struct Case {
    const char* name;
    std::string link;
    std::uint32_t targetOwner;
    int status;
    std::string error;  // standard error
  };
  const Case cases[] = {
      {"USERS to root's file", "board/USERS", 0, 2,
       "ERROR:  Users file not found.\nquarlen: USERS file board/USERS: the link board/USERS (to "
       "../secret/file) of user 1001" +
           RefusedWords},
      {"USERS to her own file", "board/USERS", Member, 0, ""},
      {"the footer to root's file", "board/FOOT", 0, 0,
       "\n\nWARNING:  Footer file not found.\nquarlen: footer board/FOOT: the link board/FOOT (to "
       "../secret/file) of user 1001" +
           RefusedWords},
      {"the footer to her own file", "board/FOOT", Member, 0, ""},
      {"the ANSI footer to root's file", "board/FOOTg", 0, 0, ""},
      {"the ANSI footer to her own file", "board/FOOTg", Member, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFolder("board");
    fake::setMode("board", 02775);
    fake::setOwner("board", 1000, 1000);
    fake::addFile("q.cnf", "board/USERS\r\nboard/BLT\r\nboard/FOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
    fake::addFile("board/USERS", userRecord("WORCESTER, MA", "", 10));
    fake::addFile("board/FOOT", "the board's footer");
    fake::addFile("board/FOOTg", "the board's ANSI footer");
    fake::removeFile(c.link);
    fake::addFile("secret/file",
                  c.link == "board/USERS" ? userRecord("KEENE, NH", "", 10) : secret);
    fake::setOwner("secret/file", c.targetOwner, c.targetOwner);
    fake::addSymlink(c.link, "../secret/file");
    fake::setOwner(c.link, Member, Member);
    EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), c.status);
    EXPECT_EQ(fake::standardError(), c.error);
    const bool followed = c.targetOwner == Member;
    if (c.link == "board/USERS") {
      EXPECT_EQ(fake::fileExists("board/BLT"), followed);
      if (followed) {
        EXPECT_NE(fake::fileBytes("board/BLT").find("KEENE"), std::string::npos);
      }
      continue;
    }
    EXPECT_EQ(fake::fileBytes("board/BLT").find(secret) != std::string::npos,
              followed && c.link == "board/FOOT");
    EXPECT_EQ(fake::fileBytes("board/BLTg").find(secret) != std::string::npos,
              followed && c.link == "board/FOOTg");
    if (c.link == "board/FOOTg" && !followed) {
      // The ANSI bulletin copies the plain footer in its place.
      EXPECT_NE(fake::fileBytes("board/BLTg").find("the board's footer"), std::string::npos);
    }
  }
}

TEST_F(Run, MissingConfigurationEndsWithStatus2) {
  EXPECT_EQ(runQuarlen({"/a"}), 2);
  EXPECT_EQ(fake::console(), bannerText() +
                                 "ERROR:  Configuration file not found.\n"
                                 "quarlen: configuration /a: not found\n");
}

TEST_F(Run, BadSecurityTokenIsRuntimeError106) {
  addConfig("20x");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 106);
  EXPECT_EQ(fake::console(),
            bannerText() +
                "Runtime error 106 at configuration read.\n"
                "quarlen: configuration q.cnf: the minimum security level is not a number\n");
}

TEST_F(Run, MissingUsersFileEndsWithStatus2) {
  addConfig();
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_EQ(fake::console(),
            bannerText() + "ERROR:  Users file not found.\nquarlen: USERS file USERS: not found\n");
  EXPECT_FALSE(fake::fileExists("BLT"));
}

// The USERS file's open is tried three times before the file counts as not
// found.
TEST_F(Run, UsersFileThatOpensAtTheThirdAttemptIsScanned) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::failOpen("USERS", EACCES, 2);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
  EXPECT_NE(fake::console().find("\r# 0\r# 1\n1 cities found.\n"), std::string::npos)
      << fake::console();
}

TEST_F(Run, UsersFileThatFailsThreeOpensIsNotFound) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::failOpen("USERS", EACCES, 3);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_EQ(fake::console(), bannerText() +
                                 "ERROR:  Users file not found.\n"
                                 "quarlen: USERS file USERS: permission denied\n");
  EXPECT_FALSE(fake::fileExists("BLT"));
}

// The lines that report a failure or a warning go to standard error and the
// rest to standard output; both streams together are the console as one
// terminal shows it, in the same order as ever.
// The cause after a bulletin's name where its folder lets the run make no
// new file: the folder, as the walk reached it, is named.
std::string folderRefused(const std::string& folder) {
  return "permission denied: its folder " + folder +
         " refuses the run a new file, and each new file is written beside the old one before "
         "it replaces it: let the run's user write in the folder, not only the file\n";
}

TEST_F(Run, FailuresAndWarningsGoToStandardError) {
  struct Case {
    const char* name;
    void (*make)();
    std::vector<std::string> args;
    int status;
    std::string output;  // after the banner
    std::string error;
    std::string console;  // after the banner
  };
  const std::string scan = "Checking user\n\r# 0\r# 1\n1 cities found.\nSorting...\n";
  const Case cases[] = {
      {"no configuration",
       [] {},
       {"q.cnf"},
       2,
       "",
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: not found\n",
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: not found\n"},
      {"no USERS file",
       [] { fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n"); },
       {"q.cnf"},
       2,
       "",
       "ERROR:  Users file not found.\nquarlen: USERS file USERS: not found\n",
       "ERROR:  Users file not found.\nquarlen: USERS file USERS: not found\n"},
      {"a bad minimum security",
       [] { fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10x\r\nT\r\nNH\r\n"); },
       {"q.cnf"},
       106,
       "",
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration q.cnf: the minimum security level is not a number\n",
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration q.cnf: the minimum security level is not a number\n"},
      {"a missing footer",
       [] {
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
       },
       {"q.cnf", "/G"},
       0,
       scan + "\nComplete\n",
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOT: not found\n",
       scan +
           "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOT: not found\n\nComplete\n"},
      {"a read that fails in USERS",
       [] {
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFile("USERS",
                       userRecord("WORCESTER, MA", "", 10) + userRecord("BOSTON, MA", "", 10));
         fake::failReadAt("USERS", 400, EIO);
       },
       {"q.cnf"},
       0,
       scan + "\nComplete\n",
       "DOS error [30]\nquarlen: USERS file USERS: an input or output error\n",
       "Checking user\n\r# 0DOS error [30]\nquarlen: USERS file USERS: an input or output error\n"
       "\r# 1\n1 cities found.\nSorting...\n\nComplete\n"},
      {"a bulletin that may not be written",
       [] {
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
         fake::failCreate(".quarlen-*", EACCES);
       },
       {"q.cnf"},
       5,
       scan,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin BLT: " + folderRefused("./"),
       scan + "Runtime error 5 at bulletin create.\nquarlen: bulletin BLT: " + folderRefused("./")},
      {"a clean run",
       [] {
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
       },
       {"q.cnf", "/G"},
       0,
       scan + "\nComplete\n",
       "",
       scan + "\nComplete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    c.make();
    EXPECT_EQ(runQuarlen(c.args), c.status);
    EXPECT_EQ(fake::standardOutput(), bannerText() + c.output);
    EXPECT_EQ(fake::standardError(), c.error);
    EXPECT_EQ(fake::console(), bannerText() + c.console);
  }
}

// After each failure or warning line comes one line that names the file, as
// the configuration names it, and the cause, in the program's own words. A
// run with neither prints nothing more.
// A night that read nothing, because the USERS file's first read failed, is
// a failed night: status 100, and yesterday's bulletins and web files stay
// as they were. A read that fails after a record, and an empty USERS file,
// write the night's bulletins as ever.
TEST_F(Run, ANightThatReadNothingKeepsYesterdaysBulletins) {
  const std::vector<std::pair<std::string, std::string>> yesterday = {
      {"BLT", "yesterday's plain bulletin\r\n"},
      {"BLTg", "yesterday's ANSI bulletin\r\n"},
      {"BLT.html", "<p>yesterday</p>\n"},
      {"BLT.json", "{\"yesterday\": true}\n"}};
  const std::string record = userRecord("WORCESTER, MA", "", 10);
  struct Case {
    const char* what;
    std::string users;
    void (*fail)();
    int status;
    std::string errorEnd;  // the end of standard error
  };
  const Case cases[] = {
      {"the first read fails", record + record, [] { fake::failReadAt("USERS", 0, EIO); }, 100,
       "DOS error [30]\nquarlen: USERS file USERS: an input or output error\nRuntime error 100 at "
       "users read.\n"},
      {"the first record is locked", record + record,
       [] { fake::failReadsOf("USERS", 0, 400, EAGAIN); }, 100,
       "DOS error [33]\nquarlen: USERS file USERS: locked by another program\nRuntime error 100 "
       "at users read.\n"},
      {"an empty file whose first read fails", "", [] { fake::failReadAt("USERS", 0, EIO); }, 100,
       "quarlen: USERS file USERS: an input or output error\nRuntime error 100 at users read.\n"},
      {"the second read fails", record + record, [] { fake::failReadsOf("USERS", 400, 400, EIO); },
       0, "DOS error [30]\nquarlen: USERS file USERS: an input or output error\n"},
      {"an empty file", "", [] {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    addConfig();
    fake::addFile("USERS", c.users);
    for (const auto& [name, bytes] : yesterday)
      fake::addFile(name, bytes);
    c.fail();
    EXPECT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), c.status);
    const std::string error = fake::standardError();
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), c.errorEnd.size())), c.errorEnd);
    for (const auto& [name, bytes] : yesterday) {
      if (c.status == 100)
        EXPECT_EQ(fake::fileBytes(name), bytes) << name;
      else
        EXPECT_NE(fake::fileBytes(name), bytes) << name;
    }
    EXPECT_EQ(fake::fileBytes("USERS"), c.users);
  }
}

TEST_F(Run, EachFailureAndWarningIsFollowedByItsFileAndCause) {
  struct Case {
    const char* name;
    void (*make)();
    std::vector<std::string> args;
    int status;
    std::string error;  // all of standard error
  };
  const std::string plain = "USERS\r\nBLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n";
  static const std::string config = plain;
  static const std::string users = userRecord("WORCESTER, MA", "", 10);
  auto board = [] {
    fake::addFile("q.cnf", config);
    fake::addFile("USERS", users);
    fake::addFile("FOOT", "the footer\r\n");
  };
  static void (*const boardNow)() = +board;
  const Case cases[] = {
      {"a clean run", [] { boardNow(); }, {"q.cnf", "/G"}, 0, ""},
      {"no configuration",
       [] {},
       {"q.cnf"},
       2,
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: not found\n"},
      {"a configuration the run may not open",
       [] {
         boardNow();
         fake::failOpen("q.cnf", EACCES);
       },
       {"q.cnf"},
       2,
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: permission denied\n"},
      {"a configuration that is a folder",
       [] { fake::addFolder("q.cnf"); },
       {"q.cnf"},
       2,
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: a folder\n"},
      {"a configuration that is a device",
       [] { fake::addDevice("q.cnf"); },
       {"q.cnf"},
       2,
       "ERROR:  Configuration file not found.\nquarlen: configuration q.cnf: a device\n"},
      {"a configuration named with control bytes",
       [] {},
       {"q\x1b[2J\r.cnf"},
       2,
       "ERROR:  Configuration file not found.\nquarlen: configuration q^[[2J^M.cnf: not found\n"},
      {"a configuration whose read fails",
       [] {
         boardNow();
         fake::failReadAt("q.cnf", 0, EIO);
       },
       {"q.cnf"},
       100,
       "Runtime error 100 at configuration read.\n"
       "quarlen: configuration q.cnf: an input or output error\n"},
      {"a minimum security that is no number",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nFOOT\r\n0\r\n1O\r\nT\r\nNH\r\n");
       },
       {"q.cnf"},
       106,
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration q.cnf: the minimum security level is not a number\n"},
      {"no USERS file",
       [] {
         boardNow();
         fake::removeFile("USERS");
       },
       {"q.cnf"},
       2,
       "ERROR:  Users file not found.\nquarlen: USERS file USERS: not found\n"},
      {"a USERS file the run may not open",
       [] {
         boardNow();
         fake::failOpen("USERS", EACCES);
       },
       {"q.cnf"},
       2,
       "ERROR:  Users file not found.\nquarlen: USERS file USERS: permission denied\n"},
      {"a USERS path as a DOS board spells it",
       [] {
         boardNow();
         fake::addFile("q.cnf", "C:\\PCB\\USERS\r\nBLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
       },
       {"q.cnf"},
       2,
       "ERROR:  Users file not found.\nquarlen: USERS file C:\\PCB\\USERS: not found\n"},
      {"a USERS file that is a folder",
       [] {
         boardNow();
         fake::removeFile("USERS");
         fake::addFolder("USERS");
       },
       {"q.cnf"},
       2,
       "ERROR:  Users file not found.\nquarlen: USERS file USERS: a folder\n"},
      {"a read of the USERS file that fails",
       [] {
         boardNow();
         fake::failReadAt("USERS", 0, EACCES);
       },
       {"q.cnf"},
       100,
       "DOS error [access denied]\nquarlen: USERS file USERS: permission denied\nRuntime error "
       "100 at users read.\n"},
      {"no footer",
       [] {
         boardNow();
         fake::removeFile("FOOT");
       },
       {"q.cnf"},
       0,
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOT: not found\n"},
      {"no footer for the Ansi bulletin alone",
       [] {
         boardNow();
         fake::removeFile("FOOT");
       },
       {"q.cnf", "/G"},
       0,
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOT: not found\n"},
      {"footers the run may not open",
       [] {
         boardNow();
         fake::addFile("FOOTg", "the Ansi footer\r\n");
         fake::failOpen("FOOTg", EACCES);
         fake::failOpen("FOOT", EMFILE);
       },
       {"q.cnf", "/G"},
       0,
       "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOT: too many open files\n"},
      {"a footer whose read fails",
       [] {
         boardNow();
         fake::failReadAt("FOOT", 0, EIO);
       },
       {"q.cnf"},
       100,
       "Runtime error 100 at footer read.\nquarlen: footer FOOT: an input or output error\n"},
      {"an Ansi footer whose read fails",
       [] {
         boardNow();
         fake::addFile("FOOTg", "the Ansi footer\r\n");
         fake::failReadAt("FOOTg", 0, EIO);
       },
       {"q.cnf", "/G"},
       100,
       "Runtime error 100 at footer read.\nquarlen: footer FOOTg: an input or output error\n"},
      {"a bulletin the run may not create",
       [] {
         boardNow();
         fake::failCreate(".quarlen-*", EACCES);
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin BLT: " + folderRefused("./")},
      {"a bulletin in a folder the run may not write",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nNEWS/BLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFolder("NEWS");
         fake::failCreate("NEWS/.quarlen-*", EACCES);
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin NEWS/BLT: " +
           folderRefused("NEWS/")},
      {"a bulletin whose link leads to a folder the run may not write",
       [] {
         boardNow();
         fake::addFolder("www");
         fake::addFolder("www/news");
         fake::addSymlink("BLT", "www/news/BLT");
         fake::failCreate("www/news/.quarlen-*", EPERM);
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin BLT: " + folderRefused("www/news/")},
      {"a configuration with doubled line ends",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\r\nBLT\r\r\nFOOT\r\r\n0\r\r\n10\r\r\nT\r\r\nNH\r\r\n");
       },
       {"q.cnf"},
       106,
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration q.cnf: the minimum security level is not a number: its lines "
       "end with CR CR LF (a file converted twice?), so each line holds a carriage return too "
       "many, which ends an empty line after it, and the values are read from the wrong "
       "lines: convert it with sed -i 's/\\r*$/\\r/' q.cnf\n"},
      {"a number that is no number, its line ends doubled only after it",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nBLT\r\nFOOT\r\n0\r\n1O\r\r\nT\r\r\nNH\r\n");
       },
       {"q.cnf"},
       106,
       "Runtime error 106 at configuration read.\n"
       "quarlen: configuration q.cnf: the minimum security level is not a number\n"},
      {"a bulletin behind another user's link in a folder others may write",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\ndrop/BLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::addFolder("drop");
         fake::setMode("drop", 01777);
         fake::addSymlink("drop/BLT", "../victim");
         fake::setOwner("drop/BLT", 3000, 3000);
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin drop/BLT: the link drop/BLT (to "
       "../victim) of user 3000 stands in a folder that others may write and is not the run's "
       "user's own, so no bulletin is written through it: replace it with the file itself, or "
       "make the link as the run's user\n"},
      {"a bulletin in a missing folder",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nNEWS/BLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
       },
       {"q.cnf"},
       2,
       "Runtime error 2 at bulletin create.\nquarlen: bulletin NEWS/BLT: not found\n"},
      {"a bulletin that is a folder",
       [] {
         boardNow();
         fake::addFolder("BLT");
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin BLT: a folder\n"},
      {"a bulletin that is the configuration",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nq.cnf\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin create.\n"
       "quarlen: bulletin q.cnf: it is the configuration file q.cnf\n"},
      {"an Ansi bulletin that is the USERS file",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nUSER\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
         fake::linkFile("USERg", "USERS");
       },
       {"q.cnf", "/G"},
       5,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin USERg: it is the USERS file "
       "USERS\n"},
      {"a bulletin that is the Ansi footer file",
       [] {
         boardNow();
         fake::addFile("q.cnf", "USERS\r\nFOOTg\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
       },
       {"q.cnf", "/G"},
       5,
       "Runtime error 5 at bulletin create.\n"
       "quarlen: bulletin FOOTg: it is the footer file FOOTg\n"},
      {"a plain bulletin on a full disk",
       [] {
         boardNow();
         fake::diskFullAfter(".quarlen-*", 100);
       },
       {"q.cnf", "/G"},
       101,
       "Runtime error 101 at bulletin write.\nquarlen: bulletin BLT: the disk is full\n"},
      {"a close that fails",
       [] {
         boardNow();
         fake::failClose(".quarlen-*", EIO);
       },
       {"q.cnf"},
       101,
       "Runtime error 101 at bulletin close.\nquarlen: bulletin BLT: an input or output error\n"},
      {"a replacement the folder refuses",
       [] {
         boardNow();
         fake::failReplace("BLT", EACCES);
       },
       {"q.cnf"},
       5,
       "Runtime error 5 at bulletin close.\nquarlen: bulletin BLT: permission denied\n"},
      {"standard output on a full disk",
       [] {
         boardNow();
         fake::failStreamAfter(platform::Stream::Output, 4, ENOSPC);
       },
       {"q.cnf"},
       101,
       "Runtime error 101 at console.\nquarlen: standard output: the disk is full\n"},
      {"no memory for the tally",
       [] {
         boardNow();
         fake::failMemory();
       },
       {"q.cnf"},
       203,
       "Runtime error 203 at memory.\nquarlen: not enough memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    c.make();
    EXPECT_EQ(runQuarlen(c.args), c.status);
    EXPECT_EQ(fake::standardError(), c.error);
  }
}

// With standard output gone (a full disk under a log file) the run still says
// why it stopped, where the errors go.
TEST_F(Run, ABrokenStandardOutputIsReportedOnStandardError) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::failStreamAfter(platform::Stream::Output, 2, ENOSPC);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 101);
  EXPECT_EQ(fake::standardOutput(), "\nQUARLEN v1.0 -- PCBoard Quarlen Bulletin Generator\n");
  EXPECT_EQ(fake::standardError(),
            "Runtime error 101 at console.\nquarlen: standard output: the disk is full\n");
  EXPECT_FALSE(fake::fileExists("BLT"));
}

TEST_F(Run, NoMemoryIsRuntimeError203BeforeTheBanner) {
  fake::failMemory();
  EXPECT_EQ(runQuarlen({}), 203);
  EXPECT_EQ(fake::console().rfind("Runtime error 203 at ", 0), 0u) << fake::console();
}

TEST_F(Run, BrokenConsoleEndsTheRun) {
  fake::failConsoleAfter(1, EIO);
  EXPECT_EQ(runQuarlen({}), 101);
}

// A pipe into `head` that has read its lines: the rest of that stream is
// dropped, the bulletins are still written, the other stream and the status
// are what they are with a console.
TEST_F(Run, AConsoleWhoseReaderHasGoneIsNoLongerWrittenTo) {
  struct Outcome {
    int status;
    std::string output, error, plain, ansi;
    std::vector<std::string> names;
  };
  auto runWith = [](void (*fault)()) {
    fake::reset();
    fake::addFile("q.cnf", "USERS\r\nBLT\r\nFOOTER\r\n0\r\n10\r\nTest Board\r\nNH\r\n");
    fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
    fake::addFile("BLT", "yesterday");
    fault();
    Outcome o;
    o.status = runQuarlen({"q.cnf", "/G"});
    o.output = fake::standardOutput();
    o.error = fake::standardError();
    o.plain = fake::fileBytes("BLT");
    o.ansi = fake::fileBytes("BLTg");
    o.names = fake::fileNames();
    return o;
  };
  const Outcome console = runWith([] {});
  ASSERT_EQ(console.status, 0);
  ASSERT_EQ(console.error,
            "\n\nWARNING:  Footer file not found.\nquarlen: footer FOOTER: not found\n");
  const std::string banner = "\nQUARLEN v1.0 -- PCBoard Quarlen Bulletin Generator\n";
  ASSERT_TRUE(console.output.starts_with(banner));
  ASSERT_GT(console.output.size(), banner.size());
  struct Case {
    const char* what;
    void (*fault)();
    bool outputGone, errorGone;
  };
  const Case cases[] = {
      {"standard output", [] { fake::failStreamAfter(platform::Stream::Output, 2, EPIPE); }, true,
       false},
      {"standard error", [] { fake::failStreamAfter(platform::Stream::Error, 0, EPIPE); }, false,
       true},
      {"both", [] { fake::failConsoleAfter(0, EPIPE); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runWith(c.fault);
    EXPECT_EQ(o.status, console.status);
    EXPECT_EQ(o.output, c.outputGone ? (c.errorGone ? "" : banner) : console.output);
    EXPECT_EQ(o.error, c.errorGone ? "" : console.error);
    EXPECT_EQ(o.plain, console.plain);
    EXPECT_EQ(o.ansi, console.ansi);
    EXPECT_EQ(o.names, console.names) << "no temporary file is left";
  }
}

TEST_F(Run, WholeRun) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10) + userRecord("BOSTON, MA", "", 10) +
                             userRecord("WORCESTER, MA", "", 10) + userRecord("NASHUA NH", "", 5));
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 0);
  EXPECT_EQ(fake::console(), bannerText() +
                                 "Checking user\n"
                                 "\r# 0\r# 4\n"
                                 "2 cities found.\n"
                                 "Sorting...\n"
                                 "\n"
                                 "Complete\n");
  EXPECT_TRUE(fake::fileExists("BLT"));
  EXPECT_TRUE(fake::fileExists("BLTg"));
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(Run, EmptyUsersFileStillWritesTheBulletin) {
  addConfig();
  fake::addFile("USERS", "");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
  EXPECT_NE(fake::console().find("0 cities found.\n"), std::string::npos);
  EXPECT_TRUE(fake::fileExists("BLT"));
  EXPECT_FALSE(fake::fileExists("BLTg"));
}

// Faults in the middle of a whole run, through the in-memory platform.
class RunFaults : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    addConfig();
    std::string users;
    for (const char* city : {"WORCESTER, MA", "NASHUA, NH", "SAN JOSE CA", "TORONTO ONTARIO",
                             "SPRINGFIELD, MASS 01101", "ST. LOUIS, MISSOURI"}) {
      for (int i = 0; i < 30; ++i)
        users += userRecord(city, "", 10);
    }
    fake::addFile("USERS", users);
  }
};

TEST_F(RunFaults, DiskFullInThePlainBulletin) {
  fake::addFile("BLT", "yesterday's plain bulletin\r\n");
  fake::diskFullAfter(".quarlen-*", 700);
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 101);
  EXPECT_EQ(lastLines(fake::console(), 2),
            "Runtime error 101 at bulletin write.\nquarlen: bulletin BLT: the disk is full");
  EXPECT_EQ(fake::fileBytes("BLT"), "yesterday's plain bulletin\r\n");
  // The ANSI bulletin is not begun.
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "USERS", "q.cnf"}));
}

// The plain bulletin is in its place before the ANSI one is begun.
TEST_F(RunFaults, DiskFullInTheAnsiBulletinLeavesThePlainOneWritten) {
  ASSERT_EQ(runQuarlen({"q.cnf", "/G"}), 0);
  const std::string yesterdaysAnsi = fake::fileBytes("BLTg");
  fake::setClock({2004, 1, 10, 7, 5, 3});
  // The plain bulletin's temporary name takes random bytes of 0, the Ansi
  // one's bytes of 255: "aaaaaaaa" and "77777777" in RFC 4648's base 32
  // alphabet, lower case.
  fake::setRandomBytes(std::string(5, '\0') + std::string(5, '\xff'));
  fake::diskFullAfter(".quarlen-77777777", 900);
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 101);
  EXPECT_EQ(lastLines(fake::console(), 2),
            "Runtime error 101 at bulletin write.\nquarlen: bulletin BLTg: the disk is full");
  EXPECT_NE(fake::fileBytes("BLT").find("01/10/104"), std::string::npos);
  EXPECT_EQ(fake::fileBytes("BLTg"), yesterdaysAnsi);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "BLTg", "USERS", "q.cnf"}));
}

TEST_F(RunFaults, ReadFailureInTheUsersFileStillWritesTheBulletins) {
  fake::failReadAt("USERS", 40 * 400 + 17, EIO);
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 0);
  EXPECT_NE(
      fake::console().find("\r# 25DOS error [30]\nquarlen: USERS file USERS: an input or output "
                           "error\n\r# 40\n2 cities found.\n"),
      std::string::npos)
      << fake::console();
  EXPECT_NE(fake::fileBytes("BLT").find("   30  WORCESTER, MA"), std::string::npos);
  EXPECT_NE(fake::fileBytes("BLT").find("   10  NASHUA, NH"), std::string::npos);
  EXPECT_TRUE(fake::fileExists("BLTg"));
}

// Callers who sign up while the scan runs are counted and listed: the board
// appends 20 records of a new city as the scan reads record 100.
TEST_F(RunFaults, RecordsTheBoardAppendsDuringTheScanAreCounted) {
  std::string keene;
  for (int i = 0; i < 20; ++i)
    keene += userRecord("KEENE, NH", "", 10);
  fake::writeDuringRead("USERS", 100 * 400, 180 * 400, keene);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
  EXPECT_NE(fake::console().find("\r# 175\r# 200\r# 200\n7 cities found.\n"), std::string::npos)
      << fake::console();
  EXPECT_EQ(fake::console().find("DOS error"), std::string::npos);
  EXPECT_NE(fake::fileBytes("BLT").find("   20  KEENE, NH"), std::string::npos);
}

TEST_F(RunFaults, FooterThatCannotBeReadAfterItOpened) {
  fake::reset();
  fake::addFile("q.cnf", "USERS\r\nBLT\r\nFOOT\r\n0\r\n10\r\nT\r\nNH\r\n");
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addFile("FOOT", std::string(5000, 'f'));
  fake::failReadAt("FOOT", 4200, EIO);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 100);
  EXPECT_EQ(lastLines(fake::console(), 2),
            "Runtime error 100 at footer read.\nquarlen: footer FOOT: an input or output error");
}

// The board renames a new USERS file into place while the scan reads the old
// one. The scan goes on with the file it opened; the bulletin may replace
// neither file.
TEST_F(RunFaults, UsersFileReplacedDuringTheScan) {
  std::string old = fake::fileBytes("USERS");
  const std::string replacement = userRecord("KEENE, NH", "", 10);
  struct Case {
    const char* name;
    const char* bulletin;  // what the configuration names
    bool refused;
  };
  const Case cases[] = {
      {"a bulletin elsewhere", "BLT", false},
      {"the new USERS file under another name", "USERS2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFile("q.cnf", std::string("USERS\r\n") + c.bulletin +
                               "\r\nNUL\r\n0\r\n10\r\nTest Board\r\nNH\r\n");
    fake::addFile("USERS", old);
    fake::addFile("USERS.NEW", replacement);
    fake::linkFile("USERS2", "USERS.NEW");
    fake::replaceDuringRead("USERS", 30 * 400, "USERS.NEW");
    int status = runQuarlen({"q.cnf"});
    EXPECT_NE(fake::console().find("\r# 175\r# 180\n6 cities found.\n"), std::string::npos)
        << fake::console();
    EXPECT_EQ(fake::fileBytes("USERS"), replacement);
    EXPECT_FALSE(fake::fileExists("USERS.NEW"));
    if (c.refused) {
      EXPECT_EQ(status, 5);
      EXPECT_EQ(lastLines(fake::console(), 2),
                "Runtime error 5 at bulletin create.\n"
                "quarlen: bulletin USERS2: it is the USERS file USERS");
      EXPECT_FALSE(fake::fileExists("BLT"));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_NE(fake::fileBytes("BLT").find("   30  WORCESTER, MA"), std::string::npos);
    }
  }
}

// Every name the run will write is checked before the first byte is written.
TEST_F(RunFaults, AnAnsiNameThatIsTheUsersFileStopsTheRunBeforeThePlainBulletin) {
  fake::linkFile("BLTg", "USERS");
  const std::string users = fake::fileBytes("USERS");
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 5);
  EXPECT_EQ(lastLines(fake::console(), 2),
            "Runtime error 5 at bulletin create.\n"
            "quarlen: bulletin BLTg: it is the USERS file USERS");
  EXPECT_EQ(fake::fileBytes("USERS"), users);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLTg", "USERS", "q.cnf"}));
}

// A doubled separator spells the same file: the bulletin may not replace the
// USERS file under either spelling.
TEST_F(RunFaults, TheUsersFileSpelledWithADoubledSeparatorIsNoBulletin) {
  struct Case {
    const char* name;
    const char* users;
    const char* bulletin;
  };
  const Case cases[] = {
      {"USERS doubled", "data//USERS", "data/USERS"},
      {"bulletin doubled", "data/USERS", "data//USERS"},
      {"from the root", "/data/USERS", "//data//USERS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    const std::string users = userRecord("WORCESTER, MA", "", 10);
    fake::addFile(c.users, users);
    fake::addFile("q.cnf", std::string(c.users) + "\r\n" + c.bulletin +
                               "\r\nNUL\r\n0\r\n10\r\nTest Board\r\nNH\r\n");
    EXPECT_EQ(runQuarlen({"q.cnf"}), 5);
    EXPECT_EQ(lastLines(fake::console(), 2),
              "Runtime error 5 at bulletin create.\nquarlen: bulletin " + std::string(c.bulletin) +
                  ": it is the USERS file " + c.users);
    EXPECT_EQ(fake::fileBytes(c.users), users);
    EXPECT_EQ(fake::fileBytes(c.bulletin), users);
  }
}

// A FIFO or a device would never end the scan: it counts as not found, and
// so does a folder. Nothing of it is read.
TEST_F(Run, UsersThatIsNoRegularFileIsNotFound) {
  struct Case {
    const char* name;
    void (*make)();
    const char* cause;
  };
  const Case cases[] = {
      {"a FIFO", [] { fake::addFifo("USERS"); },
       "quarlen: USERS file USERS: not a regular file (a FIFO or a device)\n"},
      {"a device", [] { fake::addDevice("USERS"); },
       "quarlen: USERS file USERS: not a regular file (a FIFO or a device)\n"},
      {"a folder", [] { fake::addFolder("USERS"); }, "quarlen: USERS file USERS: a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    addConfig();
    c.make();
    EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 2);
    EXPECT_EQ(fake::console(), bannerText() + "ERROR:  Users file not found.\n" + c.cause);
    EXPECT_EQ(fake::specialReads(), 0);
    EXPECT_EQ(fake::openHandles(), 0);
    EXPECT_FALSE(fake::fileExists("BLT"));
  }
}

// A bulletin named by a symbolic link that leads round in a loop has no file
// to replace or write: the path is not found, run-time error 3.
TEST_F(Run, ABulletinNamedByALinkLoopIsRuntimeError3) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addSymlink("BLT", "BLT.link");
  fake::addSymlink("BLT.link", "BLT");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 3);
  EXPECT_EQ(lastLines(fake::console(), 2),
            "Runtime error 3 at bulletin create.\nquarlen: bulletin BLT: a loop of symbolic links");
  EXPECT_TRUE(fake::isSymlink("BLT"));
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(Run, ConfigurationThatIsAFolderIsNotFound) {
  fake::addFolder("q.cnf");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_EQ(fake::console(), bannerText() +
                                 "ERROR:  Configuration file not found.\n"
                                 "quarlen: configuration q.cnf: a folder\n");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(Run, StandardStreamsAreGuardedBeforeAnythingIsOpened) {
  addConfig();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
  EXPECT_TRUE(fake::streamsGuardedFirst());

  // Without them the run cannot be safe: it ends before it opens anything.
  fake::reset();
  addConfig();
  fake::failStandardStreams(EMFILE);
  EXPECT_EQ(runQuarlen({"q.cnf"}), 4);
  EXPECT_EQ(fake::console(),
            "Runtime error 4 at console.\nquarlen: standard streams: too many open files\n");
}

// Boards with more distinct cities than the tally holds. City k has
// 1 + (k + 1) % 3 callers, who come in three rounds, so the first BucketCount
// cities are the ones kept and the callers of every later city are the ones
// reported: with one city too many, exactly one caller.
TEST_F(Run, CallersOfCitiesBeyondTheTallyAreReportedOnce) {
  auto cityName = [](int k) {
    // Letters only: digits at the end of a city are stripped from its label.
    std::string city = "PLACE";
    for (int n = k; n > 0 || city.size() == 5; n /= 26)
      city += static_cast<char>('A' + n % 26);
    return city + ", VT";
  };
  struct Case {
    int cities;
    long long notCounted;
  };
  for (const Case& c : {Case{32768, 0}, Case{32769, 1}, Case{34000, 2463}}) {
    const int cities = c.cities;
    SCOPED_TRACE(std::to_string(cities) + " cities");
    fake::reset();
    addConfig();
    std::string users;
    long long notCounted = 0;
    for (int round = 0; round < 3; ++round) {
      for (int k = 0; k < cities; ++k) {
        if ((k + 1) % 3 < round)
          continue;
        users += userRecord(cityName(k), "", 10);
        if (k >= 32768)
          ++notCounted;
      }
    }
    fake::addFile("USERS", users);
    ASSERT_EQ(notCounted, c.notCounted);
    EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
    const std::string warning =
        notCounted == 0 ? ""
                        : "WARNING:  " + std::to_string(notCounted) +
                              " callers of further cities were not counted.\n"
                              "quarlen: USERS file USERS: the tally has no room for more cities "
                              "(at most 32768)\n";
    const std::string expected = "\n32768 cities found.\n" + warning + "Sorting...\n";
    EXPECT_NE(fake::console().find(expected), std::string::npos) << expected;
    EXPECT_EQ(fake::console().find("WARNING"), fake::console().rfind("WARNING"));
    EXPECT_EQ(fake::standardError(), warning);
    EXPECT_EQ(fake::fileBytes("USERS"), users);
  }
}

}  // namespace
}  // namespace quarlen
