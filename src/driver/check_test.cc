#include "driver/check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "platform/fake.h"
#include "support/base_records.h"
#include "support/console_text.h"
#include "support/records.h"
#include "users/enigma_database.h"

#if QUARLEN_HAVE_SQLITE
#include "support/databases.h"
#endif

namespace quarlen {
namespace {

using test::bannerText;
using test::configLines;
using test::userRecord;

const std::vector<std::string> GoodLines = {"USERS", "BLT", "FOOT", "30", "10", "Test Board", "NH"};

class Check : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    std::string users;
    for (int i = 0; i < 5; ++i)
      users += userRecord("WORCESTER, MA", "", 10);
    fake::addFile("USERS", users);
    fake::addFile("FOOT", "Thanks for calling!\r\n");
    fake::addFile("FOOTg", "\x1b[1;33mThanks for calling!\r\n");
  }

  // The report with its broken lines joined again and every run of blanks
  // made one, for the tests that look for one statement in it.
  static std::string joined(const std::string& report) {
    return squeezed(std::regex_replace(report, std::regex("\n +"), " "));
  }
  static std::string squeezed(const std::string& text) {
    return std::regex_replace(text, std::regex(" +"), " ");
  }
  static void expectStatement(const std::string& report, const std::string& statement) {
    EXPECT_NE(joined(report).find(squeezed(statement)), std::string::npos) << report;
  }

  int check(const std::vector<std::string>& lines, const std::vector<std::string>& switches = {}) {
    fake::addFile("q.cnf", configLines(lines));
    std::vector<std::string> args{"--check", "q.cnf"};
    args.insert(args.end(), switches.begin(), switches.end());
    return runQuarlen(args);
  }
};

TEST_F(Check, AGoodConfigurationIsReportedInFull) {
  fake::addFile("q.cnf", configLines(GoodLines));
  const std::vector<std::string> before = fake::fileNames();
  EXPECT_EQ(check(GoodLines, {"/G"}), 0);
  EXPECT_EQ(fake::standardOutput(),
            bannerText() +
                "Checking the run  quarlen q.cnf /G  (nothing is scanned or written).\n"
                "\n"
                "Configuration \"q.cnf\":\n"
                "  7 lines; line ends: 7 CR LF.\n"
                "  Line 1, USERS file:        \"USERS\"\n"
                "  Line 2, bulletin:          \"BLT\"\n"
                "  Line 3, footer:            \"FOOT\"\n"
                "  Line 4, list size:         \"30\": the top 30 cities\n"
                "  Line 5, minimum security:  \"10\": callers below 10 are not counted\n"
                "  Line 6, board title:       \"Test Board\": 10 characters; 51 fit the box\n"
                "  Line 7, default state:     \"NH\"\n"
                "\n"
                "USERS file \"USERS\":\n"
                "  Opens for reading and writing; 5 records.\n"
                "Plain bulletin \"BLT\", IBM style:\n"
                "  Can be written, under a temporary name of its own beside it (.quarlen- and 8\n"
                "  letters and digits), renamed over it when complete.\n"
                "  Footer: \"FOOT\", 1 line; line ends: 1 CR LF.\n"
                "ANSI bulletin \"BLTg\" (/G):\n"
                "  Can be written, under a temporary name of its own beside it (.quarlen- and 8\n"
                "  letters and digits), renamed over it when complete.\n"
                "  Footer: \"FOOTg\", 1 line; line ends: 1 CR LF.\n"
                "\n"
                "Tonight's run would succeed.\n");
  EXPECT_EQ(fake::standardError(), "");
  EXPECT_EQ(fake::fileNames(), before);
  EXPECT_EQ(fake::openHandles(), 0);
}

// Each thing that would stop tonight's run is named, with the line the run
// would end with; the check then ends with status 2.
TEST_F(Check, EachFailureOfTonightsRunIsNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    void (*make)();
    std::string statement;
  };
  const Case cases[] = {
      {"no USERS file",
       {"NOUSERS", "BLT", "FOOT", "30", "10", "T", "NH"},
       [] {},
       "USERS file \"NOUSERS\": Problem: It does not open: not found. The run ends with "
       "\"ERROR:  Users file not found.\""},
      // A file on the way is "path not found" on Windows, and not found here.
      {"a file on the way to USERS",
       {"USERS/INSIDE", "BLT", "FOOT", "30", "10", "T", "NH"},
       [] {},
       "Problem: It does not open: not found. The run ends with"},
      {"a user.tab that is a FIFO",
       {"user.tab", "BLT", "FOOT", "30", "10", "T", "NH"},
       [] { fake::addFifo("user.tab"); },
       "USERS file \"user.tab\": Problem: It does not open for reading as a regular file. The "
       "run ends with \"ERROR:  Users file not found.\""},
      {"a user.tab that is none",
       {"user.tab", "BLT", "FOOT", "30", "10", "T", "NH"},
       [] { fake::addFile("user.tab", std::string(1000, ' ')); },
       "USERS file \"user.tab\": Problem: user.tab is not a Synchronet user.tab: its record 1 has "
       "0x20 at byte 999, where a line feed ends it. The run would end there, with exit status 2, "
       "and write nothing."},
      {"USERS is a folder", GoodLines,
       [] {
         fake::removeFile("USERS");
         fake::addFolder("USERS");
       },
       "Problem: It does not open: a folder."},
      {"USERS is a FIFO", GoodLines,
       [] {
         fake::removeFile("USERS");
         fake::addFifo("USERS");
       },
       "Problem: It does not open: not a regular file (a FIFO or a device, whose reading would "
       "never end)."},
      {"USERS is a device", GoodLines,
       [] {
         fake::removeFile("USERS");
         fake::addDevice("USERS");
       },
       "Problem: It does not open: not a regular file (a FIFO or a device, whose reading would "
       "never end)."},
      {"USERS may not be opened for writing", GoodLines, [] { fake::failOpen("USERS", EACCES); },
       "Problem: It does not open: permission denied: the run opens it for reading and "
       "writing, with no lock, though it never writes to it."},
      {"a read of USERS fails", GoodLines, [] { fake::failReadAt("USERS", 3 * 400, EIO); },
       "Problem: It opens, but a read failed (the DOS error above): the run's scan would stop "
       "there."},
      {"the first read of USERS fails", GoodLines, [] { fake::failReadAt("USERS", 0, EIO); },
       "Problem: It opens, but the read of its first record fails (the DOS error above): the run "
       "reads no record and ends with \"Runtime error 100 at users read.\", writing nothing."},
      {"USERS is a WWIV user.lst", GoodLines,
       [] {
         std::string lst(1024, '\0');
         for (int i = 0; i < 3; ++i)
           lst += test::wwivRecord("Cary", "NC", "", 0, 30);
         fake::addFile("USERS", lst);
       },
       "Problem: USERS is not a PCBoard USERS file: its bytes prove a WWIV user.lst; give it the "
       "name user.lst. The run would end there, with exit status 2, and write nothing."},
      {"the bulletin is the USERS file by another name", GoodLines,
       [] { fake::linkFile("BLT", "USERS"); },
       "Plain bulletin \"BLT\", IBM style: Problem: It would replace a file the run reads (the "
       "USERS file, the configuration or a footer), by this name or another: the run ends "
       "with \"Runtime error 5 at bulletin create.\" before it writes anything."},
      {"the bulletin is the footer",
       {"USERS", "FOOT", "FOOT", "30", "10", "T", "NH"},
       [] {},
       "the run ends with \"Runtime error 5 at bulletin create.\""},
      {"the bulletin's folder refuses it", GoodLines,
       [] { fake::failCreate(".quarlen-*", EACCES); },
       "Problem: It cannot be written: permission denied. The run ends with \"Runtime error 5 "
       "at bulletin create.\""},
      {"the bulletin's folder is missing",
       {"USERS", "gone/BLT", "FOOT", "30", "10", "T", "NH"},
       [] {},
       "Problem: It cannot be written: a folder on its path is not found. The run ends with "
       "\"Runtime error 2 at bulletin create.\""},
      {"the ANSI bulletin's folder refuses it", GoodLines,
       [] { fake::failCreate(".quarlen-*", EROFS); },
       "ANSI bulletin \"BLTg\" (/G): Problem: It cannot be written: a read-only file system."},
      {"another user's link in a folder others may write",
       {"USERS", "drop/BLT", "FOOT", "30", "10", "T", "NH"},
       [] {
         fake::addFolder("drop");
         fake::setMode("drop", 01777);
         fake::addSymlink("drop/BLT", "../victim");
         fake::setOwner("drop/BLT", 3000, 3000);
       },
       "Problem: On its path, the link \"drop/BLT\" (to \"../victim\") of user 3000 stands in a "
       "folder that others may write and is not the run's user's own, so no bulletin is "
       "written through it: replace it with the file itself, or make the link as the run's "
       "user. The run ends with \"Runtime error 5 at bulletin create.\" before it writes "
       "anything."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make();
    EXPECT_EQ(check(c.lines, {"/G"}), 2);
    expectStatement(fake::standardOutput(), c.statement);
    EXPECT_TRUE(fake::standardOutput().ends_with(
        "\n\nTonight's run would fail: see the problems above.\n"));
    for (const std::string& name : fake::fileNames())
      EXPECT_FALSE(name.find(".quarlen-") != std::string::npos) << name;
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// In a sticky folder only the old bulletin's owner, the folder's owner or
// root may rename a new one over it: the check's verdict is the run's, which
// writes its new bulletin beside the old one and then has the rename refused.
TEST_F(Check, WhoMayReplaceTheBulletinInAStickyFolder) {
  constexpr std::uint32_t Nobody = 65534;
  struct Case {
    const char* name;
    unsigned folderMode;
    std::uint32_t folderOwner;
    std::uint32_t bulletinOwner;  // Missing: no bulletin yet
    std::uint32_t runUser;
    bool replaced;
  };
  constexpr std::uint32_t Missing = 0xffffffff;
  const Case cases[] = {
      {"another user's bulletin, open to all", 01777, 0, Nobody, 1, false},
      {"the run's own bulletin", 01777, 0, 1, 1, true},
      {"the run's own folder", 01777, 1, Nobody, 1, true},
      {"a run as root", 01777, 0, Nobody, 0, true},
      {"no bulletin yet", 01777, 0, Missing, 1, true},
      {"another user's bulletin, no sticky bit", 0777, 0, Nobody, 1, true},
  };
  const std::string yesterday = "yesterday's bulletin\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::setRunUser(c.runUser, {c.runUser});
    fake::addFolder("drop");
    fake::setMode("drop", c.folderMode);
    fake::setOwner("drop", c.folderOwner, c.folderOwner);
    if (c.bulletinOwner != Missing) {
      fake::addFile("drop/BLT", yesterday);
      fake::setMode("drop/BLT", 0666);
      fake::setOwner("drop/BLT", c.bulletinOwner, c.bulletinOwner);
    }
    const std::vector<std::string> lines = {"USERS", "drop/BLT", "FOOT", "30", "10", "T", "NH"};
    EXPECT_EQ(check(lines), c.replaced ? 0 : 2);
    if (!c.replaced) {
      expectStatement(fake::standardOutput(),
                      "Problem: It belongs to a user other than the run's and the folder's "
                      "owner, in a sticky folder, where the run may write beside it but not "
                      "rename over it: the run ends with \"Runtime error 5 at bulletin close.\" "
                      "once it has written the new bulletin, leaving the old one as it was.");
    }
    const std::size_t reported = fake::console().size();
    runQuarlen({"q.cnf"});
    const std::string run = fake::console().substr(reported);
    if (c.replaced) {
      EXPECT_TRUE(run.ends_with("Complete\n")) << run;
      EXPECT_NE(fake::fileBytes("drop/BLT"), yesterday);
    } else {
      EXPECT_TRUE(
          run.ends_with("Runtime error 5 at bulletin close.\n"
                        "quarlen: bulletin drop/BLT: permission denied\n"))
          << run;
      EXPECT_EQ(fake::fileBytes("drop/BLT"), yesterday);
    }
    for (const std::string& name : fake::fileNames())
      EXPECT_FALSE(name.find(".quarlen-") != std::string::npos) << name;
  }
}

// The USERS file that does not open is opened once more to say why, with the
// run's own guards: a name swapped for a device after the check's look at it
// is not opened for writing.
TEST_F(Check, AUsersFileSwappedForADeviceIsNotOpenedToSayWhy) {
  fake::failOpen("USERS", EACCES, 3);
  fake::addDevice("tape");
  // The first open's look, then the check's own: the swap comes after that.
  fake::replaceAfterLook("USERS", "tape", 1);
  EXPECT_EQ(check(GoodLines), 2);
  expectStatement(fake::standardOutput(),
                  "USERS file \"USERS\": Problem: It does not open: not a regular file (a FIFO "
                  "or a device, whose reading would never end).");
  EXPECT_EQ(fake::opensForWriting("USERS"), 0);
  EXPECT_EQ(fake::openHandles(), 0);
}

// A bulletin written in place. What the check can know without opening it
// (or anything else) is judged as the run's own open and writes judge it, a
// failure with status 2; what only the run can tell is a condition the last
// line names, with status 3. The check opens none of them; the run then runs
// on the same machine and ends as the check said it could.
TEST_F(Check, ABulletinWrittenInPlace) {
  struct Case {
    const char* name;
    std::string bulletin;
    void (*make)();
    int status;
    std::string statement;
    std::string runEnds;
    std::string verdict = "Tonight's run would fail: see the problems above.";
  };
  const std::string created = "\"Runtime error 5 at bulletin create.\"";
  const Case cases[] = {
      {"a socket", "sock", [] { fake::addSocket("sock"); }, 2,
       "Problem: It is a socket, which no open for writing reaches: the run ends with " + created +
           " before it writes anything.",
       "Runtime error 5 at bulletin create.\nquarlen: bulletin sock: nothing there takes writes (a "
       "FIFO nobody reads, a socket, or no device)\n"},
      {"the terminal device, with no controlling terminal", "tty", [] { fake::addTerminal("tty"); },
       2,
       "Problem: It is the terminal device (/dev/tty), and the run has no controlling terminal "
       "here: the run ends with " +
           created,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin tty: nothing there takes writes (a "
       "FIFO nobody reads, a socket, or no device)\n"},
      {"the terminal device, with a controlling terminal", "tty",
       [] {
         fake::addTerminal("tty");
         fake::setControllingTerminal(true);
       },
       3,
       "Note: It is the terminal device (/dev/tty): the run writes to its controlling terminal, "
       "and a run that has none (one started by cron, or by a systemd timer) ends with " +
           created,
       "Complete\n",
       "Tonight's run would succeed only if the run has a controlling terminal, for \"tty\"."},
      {"a descriptor open for reading only", "/dev/fd/0",
       [] {
         fake::addFile("input", "");
         fake::setDescriptor(0, "input", true);
       },
       2,
       "Problem: It names a descriptor of the run's own that is open for reading only, so that "
       "no write to it is taken: the run ends with \"Runtime error 6 at bulletin write.\"",
       "Runtime error 6 at bulletin write.\nquarlen: bulletin /dev/fd/0: an invalid handle\n"},
      {"a device the run may not write", "ro",
       [] {
         fake::addDevice("ro");
         fake::failCreate("ro", EACCES);
       },
       2, "Problem: It cannot be written: permission denied. The run ends with " + created,
       "Runtime error 5 at bulletin create.\nquarlen: bulletin ro: permission denied\n"},
      {"a FIFO", "fifo", [] { fake::addFifo("fifo"); }, 3,
       "Note: It is a FIFO, which the check does not open, since that would end its reader's "
       "input: the run writes to it only if a program reads it then; if none does, the run ends "
       "with " +
           created,
       "Complete\n",
       "Tonight's run would succeed only if a program reads the FIFO \"fifo\" when the run "
       "writes it."},
      {"a device", "dev", [] { fake::addDevice("dev"); }, 3,
       "Note: It is a device: whether it takes the bytes only the writes tell. A full device "
       "refuses them, and then the run ends with \"Runtime error 101 at bulletin write.\"",
       "Complete\n", "Tonight's run would succeed only if the device \"dev\" takes the bytes."},
      {"a full device", "full",
       [] {
         fake::addDevice("full");
         fake::diskFullAfter("full", 0);
       },
       3, "Note: It is a device",
       "Runtime error 101 at bulletin write.\nquarlen: bulletin full: the disk is full\n",
       "Tonight's run would succeed only if the device \"full\" takes the bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make();
    const std::vector<std::string> lines = {"USERS", c.bulletin, "NUL", "30", "10", "T", "NH"};
    EXPECT_EQ(check(lines), c.status);
    expectStatement(fake::standardOutput(), c.statement);
    expectStatement(fake::standardOutput(), "\n\n" + c.verdict + "\n");
    EXPECT_EQ(fake::opensForWriting(c.bulletin), 0);
    EXPECT_EQ(fake::openHandles(), 0);
    const std::size_t reported = fake::console().size();
    runQuarlen({"q.cnf"});
    const std::string run = fake::console().substr(reported);
    EXPECT_TRUE(run.ends_with(c.runEnds)) << run;
  }
}

// The footer's line ends as the run's reader meets them: an LF after a CR
// belongs to it, any other LF is a character of its line, and a CR alone
// before a line's text is no doubled CR.
TEST_F(Check, TheFootersLineEndsAsTheReaderMeetsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string statement;
    std::string absent;
  };
  const Case cases[] = {
      {"CR LF with stray LFs", "one\ntwo\r\nthree\r\n",
       "Footer: \"FOOT\", 2 lines; line ends: 2 CR LF, 1 LF alone. Note: 1 LF stands alone: "
       "each is a character of its line, not a line end.",
       "Its lines end with LF alone"},
      {"CR text CR LF", "one\rtwo\r\n",
       "Footer: \"FOOT\", 2 lines; line ends: 1 CR LF, 1 CR alone.", "CR CR LF"},
      {"CR CR LF", "one\r\r\n",
       "Footer: \"FOOT\", 2 lines; line ends: 1 CR LF, 1 CR alone. Note: 1 line ends with CR CR "
       "LF",
       "LF stands alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFile("FOOT", c.bytes);
    EXPECT_EQ(check(GoodLines), 0);
    expectStatement(fake::standardOutput(), c.statement);
    EXPECT_EQ(fake::standardOutput().find(c.absent), std::string::npos) << fake::standardOutput();
  }
}

// A configuration path the system refuses as too long: the cause, and the
// run's own line.
TEST_F(Check, AConfigurationPathTooLongIsNamedSo) {
  // Something stands at the name, so that the open is made and fails.
  fake::addFile("q.cnf", configLines(GoodLines));
  fake::failOpen("q.cnf", ENAMETOOLONG);
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  expectStatement(fake::standardOutput(),
                  "Configuration \"q.cnf\": Problem: It does not open: the path is too long. The "
                  "run ends with \"ERROR:  Configuration file not found.\"");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_TRUE(
      fake::standardError().ends_with("ERROR:  Configuration file not found.\nquarlen: "
                                      "configuration q.cnf: the path is too long\n"));
}

// What the run gets past, but perhaps not as the sysop meant: a note, and
// status 0.
TEST_F(Check, WhatTheRunGetsPastIsANote) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    void (*make)();
    std::string statement;
  };
  const std::string longTitle(52, 'T');
  const Case cases[] = {
      {"a missing footer",
       {"USERS", "BLT", "NOFOOT", "30", "10", "T", "NH"},
       [] {},
       "Note: No footer: \"NOFOOT\" is not found. The run shows \"WARNING:  Footer file not "
       "found.\" and writes the bulletin without one."},
      {"a footer that is the USERS file",
       {"USERS", "BLT", "USERS2", "30", "10", "T", "NH"},
       [] { fake::linkFile("USERS2", "USERS"); },
       "Note: No footer: \"USERS2\" is the USERS file, which never reaches a bulletin."},
      {"a footer that is the configuration",
       {"USERS", "BLT", "q.cnf", "30", "10", "T", "NH"},
       [] {},
       "Note: No footer: \"q.cnf\" is the configuration, which never reaches a bulletin."},
      {"a footer with LF line ends", GoodLines, [] { fake::addFile("FOOT", "one\ntwo\n"); },
       "Footer: \"FOOT\", 1 line; line ends: 2 LF alone. Note: Its lines end with LF alone, but "
       "a line ends at CR (DOS text): the whole footer is one line, of which the run copies the "
       "first 255 characters, and on a caller's terminal each line starts below the end of the "
       "one before, a staircase. Convert it with  sed -i 's/\\r*$/\\r/' FOOT  or  unix2dos -f "
       "FOOT  (package dos2unix)."},
      {"a footer line of 300 characters", GoodLines,
       [] { fake::addFile("FOOT", std::string(300, 'x') + "\r\n"); },
       "Note: It has a line of 300 characters: the run copies the first 255 of each line."},
      {"a title of 52 characters",
       {"USERS", "BLT", "NUL", "30", "10", std::string(52, 'T'), "NH"},
       [] {},
       "Note: The title is longer than the 51 characters that keep the bulletin's box 79 "
       "columns wide"},
      {"a blank after the list size",
       {"USERS", "BLT", "NUL", "30 ", "10", "T", "NH"},
       [] {},
       "Line 4, list size: \"30 \": every city Note: Line 4 reads as 0, every city: it is read "
       "only as a number, with blanks before it and nothing after it, not even a blank."},
      {"an empty line 5",
       {"USERS", "BLT", "NUL", "30", "", "10", "T", "NH"},
       [] {},
       "Line 6, minimum security: \"10\": callers below 10 are not counted Note: Line 5 is "
       "empty, so the minimum security comes from line 6, and the title and the state move 1 "
       "line down. Line 7, board title: \"T\""},
      {"a bulletin path cut at 255 characters",
       {"USERS", std::string(300, 'B'), "NUL", "30", "10", "T", "NH"},
       [] {},
       "Note: Line 2 is longer than 255 characters: the run keeps its first 255."},
      {"threshold mode",
       {"USERS", "BLT", "NUL", ">5", "10", "T", "NH"},
       [] {},
       "Line 4, list size: \">5\": threshold mode: every city with 5 callers or more, in rows "
       "of two; the first row is written in any case, and the last row's second city may have "
       "fewer"},
      {"an odd list size",
       {"USERS", "BLT", "NUL", "25", "10", "T", "NH"},
       [] {},
       "\"25\": the top 25 cities (rows of two: 26 when there are more)"},
      {"a footer of NUL",
       {"USERS", "BLT", "NUL", "30", "10", "T", "NH"},
       [] {},
       "Footer: none (NUL)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make();
    EXPECT_EQ(check(c.lines, {"/G"}), 0);
    expectStatement(fake::standardOutput(), c.statement);
    EXPECT_TRUE(fake::standardOutput().ends_with("\n\nTonight's run would succeed.\n"));
  }
}

// The first-night failures that end in "Users file not found.": the report
// shows the path as the run reads it, and why.
TEST_F(Check, TheConfigurationsOwnFaultsAreShown) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string statement;
  };
  const Case cases[] = {
      {"LF line ends", "USERS\nBLT\nNUL\n30\n10\nT\nNH\n",
       "1 line; line ends: 7 LF alone. Problem: Its lines end with LF alone, but a line ends at "
       "CR (DOS text): the whole file reads as line 1, the USERS file's path, and lines 2 to 7 "
       "as empty, so the run ends with \"ERROR:  Users file not found.\" Convert it with  "
       "sed -i 's/\\r*$/\\r/' q.cnf  or  unix2dos q.cnf  (package dos2unix). Line 1, USERS "
       "file: \"USERS^JBLT^JNUL^J30^J10^JT^JNH^J\" Line 2, bulletin: \"\""},
      {"doubled CRs", "USERS\r\r\nBLT\r\r\nNUL\r\r\n30\r\r\n10\r\r\nT\r\r\nNH\r\r\n",
       "14 lines; line ends: 7 CR LF, 7 CR alone. Problem: 7 lines end with CR CR LF, each a "
       "line and an empty line after it (a file converted twice?), so the values are read "
       "from the wrong lines. Convert it with  sed -i 's/\\r*$/\\r/' q.cnf  (unix2dos would add "
       "a third CR). Problem: Line 5, the minimum security, reads \"NUL\", which is not a "
       "number. The run ends with \"Runtime error 106 at configuration read.\""},
      {"a path in UTF-8", configLines({"CAF\xC3\x89/USERS", "BLT", "NUL", "30", "10", "T", "NH"}),
       "USERS file \"CAF<C3><89>/USERS\": Problem: It does not open: not found. The run ends "
       "with \"ERROR:  Users file not found.\" (The path holds letters written in UTF-8, but "
       "the configuration is read as code page 437"},
      {"a blank after the path", configLines({"USERS ", "BLT", "NUL", "30", "10", "T", "NH"}),
       "(The path starts or ends with a blank, which is part of the name.)"},
      {"a control character in the path",
       configLines({"US\tERS", "BLT", "NUL", "30", "10", "T", "NH"}),
       "USERS file \"US^IERS\": Problem: It does not open: not found."},
      {"a path cut at 255 characters",
       configLines({std::string(300, 'U'), "BLT", "NUL", "30", "10", "T", "NH"}),
       "(Line 1 is longer than 255 characters: the run keeps its first 255.)"},
      {"an empty line 1", configLines({"", "BLT", "NUL", "30", "10", "T", "NH"}),
       "USERS file \"\": Problem: It does not open: not found. The run ends with \"ERROR:  Users "
       "file not found.\" (Line 1 is empty.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFile("q.cnf", c.bytes);
    EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
    expectStatement(fake::standardOutput(), c.statement);
  }
}

// The note on UTF-8 is given for a path that holds a well-formed sequence of
// two bytes or more, and for no other: the user bases' decoder says which.
TEST_F(Check, OnlyWellFormedUtf8InAPathIsCalledUtf8) {
  struct Case {
    const char* name;
    std::string path;
    bool noted;
  };
  const Case cases[] = {
      {"two bytes", "CAF\xC3\x89", true},
      {"three bytes ending the path", "X\xE2\x96\x91", true},
      {"four bytes", "\xF0\x9F\x98\x80X", true},
      {"code page 437 letters", "M\x81NCHEN", false},
      {"a lead byte cut short at the end", "CAF\xC3", false},
      {"a sequence broken by ASCII",
       "AB\xE2\x82"
       "CD",
       false},
      {"an overlong form of /",
       "A\xC0\xAF"
       "B",
       false},
      {"an overlong three-byte form",
       "A\xE0\x80\xAF"
       "B",
       false},
      {"a surrogate",
       "A\xED\xA0\x80"
       "B",
       false},
      {"past U+10FFFF",
       "A\xF4\x90\x80\x80"
       "B",
       false},
      {"lead bytes that lead nothing", "\xF5\x80\x80\x80\xC1\xBF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFile("q.cnf", configLines({c.path + "/USERS", "BLT", "NUL", "30", "10", "T", "NH"}));
    EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
    EXPECT_EQ(joined(fake::standardOutput()).find("written in UTF-8") != std::string::npos, c.noted)
        << fake::standardOutput();
  }
}

TEST_F(Check, AConfigurationThatDoesNotOpen) {
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  expectStatement(fake::standardOutput(),
                  "Configuration \"q.cnf\": Problem: It does not open: not found. The run "
                  "ends with \"ERROR:  Configuration file not found.\"");
  fake::addFolder("q.cnf");
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  EXPECT_NE(fake::standardOutput().find("It does not open: a folder."), std::string::npos);
  fake::addDevice("tty.cnf");
  EXPECT_EQ(runQuarlen({"--check", "tty.cnf"}), 2);
  expectStatement(fake::standardOutput(),
                  "It does not open: a device, which is never read as the configuration.");

  // Without a file to check: a line on standard error.
  fake::reset();
  EXPECT_EQ(runQuarlen({"--check"}), 2);
  EXPECT_EQ(fake::standardError(),
            "ERROR:  Name the configuration file to check: quarlen --check quarlen.cnf\n");
}

TEST_F(Check, AByteOrderMarkIsNotedAndSkipped) {
  fake::addFile("q.cnf", "\xEF\xBB\xBF" + configLines(GoodLines));
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 0);
  expectStatement(fake::standardOutput(),
                  "It opens with a UTF-8 byte-order mark, which is skipped. Line 1, USERS "
                  "file: \"USERS\"");
}

// The records are counted with a few reads at chosen places, not by reading
// the file through; a part record at the end is told apart.
TEST_F(Check, RecordsAreCountedWithoutAScan) {
  const std::string record = userRecord("WORCESTER, MA", "", 10);
  // Records, and the bytes of the part record after them.
  const std::pair<std::size_t, std::size_t> sizes[] = {{0, 17},  {1, 1},     {2, 17},
                                                       {3, 399}, {1000, 17}, {12345, 17}};
  for (const auto& [records, part] : sizes) {
    SCOPED_TRACE(records);
    SetUp();
    std::string users;
    users.reserve(records * record.size() + part);
    for (std::size_t i = 0; i < records; ++i)
      users += record;
    fake::addFile("USERS", users + std::string(part, 'p'));
    long readsBefore = fake::readCalls();
    EXPECT_EQ(check(GoodLines), 0);
    std::string expected = "Opens for reading and writing; " + std::to_string(records) +
                           (records == 1 ? " record" : " records") + ", and " +
                           std::to_string(part) +
                           " bytes of a part record at the end, which the run ignores.";
    expectStatement(fake::standardOutput(), expected);
    // Twice the bits of the count, the reads of the configuration and the
    // footer aside.
    EXPECT_LE(fake::readCalls() - readsBefore, 2 * 14 + 2 + 8);
  }
}

// Another package's base is counted as PCBoard's is: its whole records, a
// part record at the end, and a read that fails on the way or at the first.
TEST_F(Check, ABaseIsCountedWithoutAScan) {
  const std::string record = test::tabRecord(68, "Worcester, Ma", "", "0", "20");
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t failingAt;  // the offset of a read that fails, or past the file
    int status;
    std::string statement;
  };
  constexpr std::uint64_t None = 1 << 20;
  const Case cases[] = {
      {"a part record of one byte", record + record + "x", None, 0,
       "A Synchronet user.tab: 2 callers' records, 1000 bytes each, and 1 bytes of a part "
       "record at the end, which the run ignores. Opens for reading only."},
      {"a read after the first record fails", record + record + record, 1000, 2,
       "Problem: It opens, but a read failed: the run's scan would stop there."},
      {"the part record's read fails", record + record + "xyz", 2000, 2,
       "Problem: It opens, but a read failed: the run's scan would stop there."},
      {"the first record's read fails", record + record, 0, 2,
       "Problem: It opens, but the read of its first caller's record fails: the run reads no "
       "caller and ends with \"Runtime error 100 at users read.\", writing nothing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fake::addFile("user.tab", c.bytes);
    if (c.failingAt != None)
      fake::failReadsOf("user.tab", c.failingAt, 1, EIO);
    EXPECT_EQ(check({"user.tab", "BLT", "FOOT", "30", "10", "Test Board", "NH"}), c.status);
    expectStatement(fake::standardOutput(), c.statement);
  }
}

// What the check tells of each base beside its count: WWIV's dummy record
// and where its record length came from, Mystic's data version, and a
// user.tab that stands beside a user.dat.
TEST_F(Check, EachBaseIsDescribedAsItsReaderReadsIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // the base last
    std::string statement;
  };
  const Case cases[] = {
      {"WWIV",
       {{"wwiv/config.dat", test::wwivConfigDat(1024)},
        {"wwiv/data/user.lst",
         std::string(1024, '\0') + test::wwivRecord("Cary", "NC", "", 0, 30)}},
       "A WWIV user.lst: 1 caller's record after the dummy record 0, 1024 bytes each (config.dat). "
       "Opens for reading only."},
      {"Mystic",
       {{"mystic/mystic.dat", test::mysticDat("1.10 A11")},
        {"mystic/data/users.dat", test::mysticRecord("Reno, NV", "", 0, 20, 0) +
                                      test::mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "A Mystic 1.10 users.dat, data version 1.10 A11: 2 callers' records, 1536 bytes each. Opens "
       "for reading only."},
      {"user.dat with a user.tab beside",
       {{"sbbs/user.tab", test::tabRecord(68, "Salem, Or", "", "0", "20")},
        {"sbbs/user.dat", test::datRecord("Boise, Id", "", "20", "0")}},
       "Note: user.tab stands beside user.dat: a Synchronet board of version 3.20 or later keeps "
       "its "
       "callers there, and user.dat is left from before."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const auto& [path, bytes] : c.files)
      fake::addFile(path, bytes);
    EXPECT_EQ(check({c.files.back().first, "BLT", "FOOT", "30", "10", "Test Board", "NH"}), 0);
    expectStatement(fake::standardOutput(), c.statement);
  }
}

// A base that chooseBase refused under a name PCBoard's too is told as
// refused, and never counted as a PCBoard USERS file.
TEST_F(Check, APCBoardNamedBaseThatIsAnothersIsRefusedUncounted) {
  fake::addFile("users.dat", test::mysticRecord("Reno, NV", "", 0, 20, 0));
  EXPECT_EQ(check({"users.dat", "BLT", "FOOT", "30", "10", "Test Board", "NH"}), 2);
  expectStatement(fake::standardOutput(),
                  "Problem: users.dat is not a PCBoard USERS file: its bytes prove a Mystic 1.10 "
                  "users.dat");
  EXPECT_EQ(fake::standardOutput().find("Opens for reading and writing"), std::string::npos)
      << fake::standardOutput();
}

// A file named --check is never the configuration: the check is made, and
// nothing is written.
TEST_F(Check, AFileNamedCheckIsNeverTheConfiguration) {
  fake::addFile("--check", configLines(GoodLines));
  fake::addFile("q.cnf", configLines(GoodLines));
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 0);
  EXPECT_FALSE(fake::fileExists("BLT"));
  EXPECT_NE(fake::standardOutput().find("Tonight's run would succeed."), std::string::npos);
  EXPECT_EQ(fake::console().find("Complete"), std::string::npos);
}

// The ANSI bulletin is checked only when the run would write it; the plain
// one takes its style from the switches.
TEST_F(Check, TheSwitchesDecideWhatIsChecked) {
  EXPECT_EQ(check(GoodLines, {"/A"}), 0);
  const std::string report = fake::standardOutput();
  EXPECT_NE(report.find("Plain bulletin \"BLT\", ASCII style (/A):"), std::string::npos);
  EXPECT_NE(report.find("No ANSI bulletin: the run writes one only with /G.\n"), std::string::npos);
  EXPECT_EQ(report.find("BLTg"), std::string::npos);
}

// A configuration that the run would not obey fails the check with the
// run's own reason, and so does a link the run would not follow: by name,
// with its text and its owner, their bytes made visible.
TEST_F(Check, WhatTheRunWouldNotObeyOrFollowIsNamed) {
  fake::addFile("q.cnf", configLines(GoodLines));
  fake::setMode("q.cnf", 0664);
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  expectStatement(fake::standardOutput(),
                  "Problem: It is not obeyed: its group may write it (mode 0664), and so choose "
                  "what the run writes: chmod go-w the file. The run ends with \"ERROR: "
                  "Configuration file not found.\"");

  // The USERS file behind a member's link in the board's shared folder.
  const std::vector<std::string> lines = {"board/USERS", "BLT",        "board/FOOT", "30",
                                          "10",          "Test Board", "NH"};
  fake::reset();
  fake::addFolder("board");
  fake::setMode("board", 0775);
  fake::setOwner("board", 1000, 1000);
  fake::addFile("secret/USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addSymlink("board/USERS", "../secret/USERS");
  fake::setOwner("board/USERS", 1001, 1001);
  fake::addFile("board/FOOT", "Thanks for calling!\r\n");
  EXPECT_EQ(check(lines), 2);
  expectStatement(fake::standardOutput(),
                  "Problem: It does not open: the link \"board/USERS\" (to \"../secret/USERS\") "
                  "of user 1001 stands in a folder that others may write and leads to a file of "
                  "another owner");

  // A footer behind such a link is a note: the run writes without it.
  fake::reset();
  fake::addFolder("board");
  fake::setMode("board", 0775);
  fake::setOwner("board", 1000, 1000);
  fake::addFile("board/USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addFile("secret/shadow", "root:x:0:0\r\n");
  fake::addSymlink("board/FOOT",
                   "../secret/sh\x1b"
                   "adow");
  fake::addSymlink(
      "secret/sh\x1b"
      "adow",
      "shadow");
  fake::setOwner("board/FOOT", 1001, 1001);
  EXPECT_EQ(check(lines), 0);
  expectStatement(fake::standardOutput(),
                  "the link \"board/FOOT\" (to \"../secret/sh^[adow\") of user 1001 stands in a "
                  "folder that others may write and leads to a file of another owner");
  expectStatement(fake::standardOutput(), "Tonight's run would succeed.");

  // The ANSI footer behind such a link, the plain footer beside it: the ANSI
  // bulletin gets the plain one, and the check says why.
  fake::reset();
  fake::addFolder("board");
  fake::setMode("board", 0775);
  fake::setOwner("board", 1000, 1000);
  fake::addFile("board/USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addFile("board/FOOT", "Thanks for calling!\r\n");
  fake::addFile("secret/shadow", "root:x:0:0\r\n");
  fake::addSymlink("board/FOOTg", "../secret/shadow");
  fake::setOwner("board/FOOTg", 1001, 1001);
  EXPECT_EQ(check(lines, {"/G"}), 0);
  expectStatement(fake::standardOutput(),
                  "\"board/FOOTg\" is passed over: the link \"board/FOOTg\" (to "
                  "\"../secret/shadow\") of user 1001 stands in a folder that others may write "
                  "and leads to a file of another owner");
  expectStatement(fake::standardOutput(), "Footer: \"board/FOOT\", 1 line");
}

// The bytes the run's files take at least, in the order the report names
// them: found in the report of a check that each of them fails.
std::vector<std::uint64_t> leastBytesReported(const std::string& report) {
  const std::string text = std::regex_replace(report, std::regex("\n +"), " ");
  std::vector<std::uint64_t> sizes;
  const std::regex least("It takes at least ([0-9]+) bytes");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), least);
       it != std::sregex_iterator(); ++it)
    sizes.push_back(std::stoull((*it)[1]));
  return sizes;
}

// The smallest files the check weighs are those a run with no city writes:
// a file-size limit or a full disk below them fails tonight's run, and one
// only below what the list size allows is a condition. Each verdict is the
// run's.
TEST_F(Check, TheRoomTheFilesNeed) {
  // A night on which no caller counts writes the smallest files there are.
  const std::vector<std::string> nobody = {"USERS", "BLT", "FOOT", "30", "99", "Test Board", "NH"};
  fake::addFile("q.cnf", configLines(nobody));
  ASSERT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), 0) << fake::console();
  const std::vector<std::uint64_t> smallest = {
      fake::fileBytes("BLT").size(), fake::fileBytes("BLTg").size(),
      fake::fileBytes("BLT.html").size(), fake::fileBytes("BLT.json").size()};
  fake::limitFileSize(1);
  EXPECT_EQ(check(nobody, {"/G", "/W"}), 2);
  EXPECT_EQ(leastBytesReported(fake::standardOutput()), smallest) << fake::standardOutput();

  struct Case {
    const char* name;
    std::string listSize;
    void (*make)(std::uint64_t plain);
    int status;
    std::string statement;
    std::string verdict;
    std::string runEnds;
  };
  const std::string writeFails = "the run ends with \"Runtime error 101 at bulletin write.\"";
  const Case cases[] = {
      {"a file-size limit below the smallest bulletin", "30",
       [](std::uint64_t plain) { fake::limitFileSize(plain - 1); }, 2,
       "Plain bulletin \"BLT\", IBM style: Can be written, under a temporary name of its own "
       "beside it (.quarlen- and 8 letters and digits), renamed over it when complete. "
       "Problem: It takes at least " +
           std::to_string(smallest[0]) +
           " bytes (as written with no city at all), "
           "and the file-size limit the run is started with lets it write no file longer than " +
           std::to_string(smallest[0] - 1) + " bytes: " + writeFails +
           " and leaves the old file as it was. Raise the limit where the run is started: "
           "ulimit -f unlimited or LimitFSIZE=infinity in its systemd unit.",
       "Tonight's run would fail: see the problems above.",
       "Runtime error 101 at bulletin write.\nquarlen: bulletin BLT: the file is too large\n"},
      {"a file-size limit below the largest bulletin", "0",
       [](std::uint64_t plain) { fake::limitFileSize(plain + 4000); }, 3,
       "Note: With the list size it may take up to",
       "Tonight's run would succeed only if \"BLT\" fits in the file-size limit of " +
           std::to_string(smallest[0] + 4000) + " bytes.",
       "Complete\n"},
      {"no room left on the disk", "30",
       [](std::uint64_t) { fake::diskFullAfter(".quarlen-*", 0); }, 2,
       "Problem: It takes at least " + std::to_string(smallest[0]) +
           " bytes (as written with no city at all), "
           "and the file system of its folder has 0 bytes free: " +
           writeFails + " and leaves the old file as it was. Make room there first.",
       "Tonight's run would fail: see the problems above.",
       "Runtime error 101 at bulletin write.\nquarlen: bulletin BLT: the disk is full\n"},
      {"less room than the largest bulletin", "0",
       [](std::uint64_t plain) { fake::diskFullAfter(".quarlen-*", plain + 4000); }, 3,
       "Note: With the list size it may take up to",
       "Tonight's run would succeed only if \"BLT\" fits in the " +
           std::to_string(smallest[0] + 4000) + " bytes free on its file system.",
       "Complete\n"},
      {"room for the largest bulletin of the list", "4",
       [](std::uint64_t plain) { fake::diskFullAfter(".quarlen-*", plain + 4000); }, 0, "",
       "Tonight's run would succeed.", "Complete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(smallest[0]);
    const std::vector<std::string> lines = {"USERS", "BLT",        "FOOT", c.listSize,
                                            "10",    "Test Board", "NH"};
    EXPECT_EQ(check(lines), c.status);
    expectStatement(fake::standardOutput(), c.statement);
    expectStatement(fake::standardOutput(), "\n\n" + c.verdict + "\n");
    EXPECT_FALSE(fake::fileExists("BLT"));
    const std::size_t reported = fake::console().size();
    runQuarlen({"q.cnf"});
    const std::string run = fake::console().substr(reported);
    EXPECT_TRUE(run.ends_with(c.runEnds)) << run;
  }
}

#if QUARLEN_HAVE_SQLITE

// An ENiGMA base's -wal, -shm and -journal are SQLite's: no bulletin takes
// one of those names, whether or not a file stands there, and the check
// says so as the run refuses it, before anything is written.
TEST_F(Check, NoBulletinTakesTheNameOfAFileSQLiteKeepsBesideTheBase) {
  if (!EnigmaDatabase::available())
    GTEST_SKIP() << "this build has no SQLite";
  const std::string base =
      test::databaseBytes(test::enigmaSchema() +
                          "INSERT INTO user VALUES (1, 'one');"
                          "INSERT INTO user_property VALUES (1, 'location', 'Worcester, MA'),"
                          " (1, 'account_status', '2');");
  ASSERT_FALSE(base.empty());
  struct Case {
    const char* suffix;
    const char* what;
  };
  const Case cases[] = {
      {"-wal", "the write-ahead log SQLite reads beside the ENiGMA user base"},
      {"-shm", "the index SQLite keeps beside the ENiGMA user base"},
      {"-journal", "the rollback journal SQLite reads beside the ENiGMA user base"},
  };
  for (const Case& c : cases) {
    for (bool stands : {false, true}) {
      const std::string name = std::string("user.sqlite3") + c.suffix;
      SCOPED_TRACE(name + (stands ? ", standing" : ", standing nowhere yet"));
      SetUp();
      fake::addFile("user.sqlite3", base);
      if (stands)
        fake::addFile(name, "");
      // A log is read only through the index a running board keeps beside it.
      if (stands && std::string_view(c.suffix) == "-wal")
        fake::addFile("user.sqlite3-shm", "");
      const std::vector<std::string> lines = {"user.sqlite3", name, "NUL", "30", "10", "T", "NH"};
      EXPECT_EQ(check(lines), 2);
      expectStatement(fake::standardOutput(),
                      "Plain bulletin \"" + name +
                          "\", IBM style: Problem: It would replace a file the run reads (" +
                          c.what +
                          "), by this name or another: the run ends with \"Runtime error 5 at "
                          "bulletin create.\" before it writes anything.");
      const std::size_t reported = fake::console().size();
      EXPECT_EQ(runQuarlen({"q.cnf"}), 5);
      const std::string run = fake::console().substr(reported);
      EXPECT_TRUE(run.ends_with("Runtime error 5 at bulletin create.\nquarlen: bulletin " + name +
                                ": it is " + c.what + "\n"))
          << run;
      EXPECT_EQ(fake::fileExists(name), stands);
      if (stands) {
        EXPECT_EQ(fake::fileBytes(name), "");
      }
      EXPECT_EQ(fake::opensForWriting(name), 0);
    }
  }
}

#endif

}  // namespace
}  // namespace quarlen
