// Whole runs with /W over the in-memory platform: the web page and the data
// beside the bulletins, checked with them before anything is written and
// written after them.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/fake.h"
#include "support/console_text.h"
#include "support/records.h"

namespace quarlen {
namespace {

using test::lastLine;
using test::lastLines;
using test::userRecord;

// Compared whole with the console's last line, and searched for in the `--check` report, so the
// run and the check must give the same wording.
const std::string NoFolderLine =
    "ERROR:  /W writes the web page and data beside the bulletin, and the bulletin is a device, "
    "a FIFO or a descriptor, with no folder for them.";

// Each test starts from a fresh in-memory platform holding a user base and a configuration, calls
// runQuarlen with switches, then looks at the exit code, the file list and the console.
class WebRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    // The clock is fixed because the data carries the time of the run: this one becomes
    // "2026-12-25T17:21:18".
    fake::setClock({2026, 12, 25, 17, 21, 18});
    std::string users;
    // Three cities with three records each give the 9 records, 9 counted and 3 cities the data
    // must state, and the 3 beside WORCESTER, MA on the page.
    for (const char* city : {"WORCESTER, MA", "NASHUA, NH", "SAN JOSE CA"}) {
      for (int i = 0; i < 3; ++i)
        users += userRecord(city, "", 10);
    }
    fake::addFile("USERS", users);
    addConfig("BLT");
  }
  void addConfig(const std::string& bulletin, const std::string& users = "USERS") {
    // Tests call this again after SetUp to put another configuration at the same name. The user
    // base comes first and the bulletin second; "Test Board" comes back as the board in the data.
    fake::addFile("q.cnf", users + "\r\n" + bulletin + "\r\nNUL\r\n0\r\n5\r\nTest Board\r\nNH\r\n");
  }
};

TEST(WebSwitch, SlashWInEitherCase) {
  for (const char* web : {"/W", "/w", "-w"}) {
    Switches s = readSwitches({"q.cnf", "/G", web});
    EXPECT_TRUE(s.webSwitch) << web;
    EXPECT_TRUE(s.graphicsSwitch);
  }
  EXPECT_FALSE(readSwitches({"q.cnf", "/G"}).webSwitch);
  // Only the second character counts.
  EXPECT_FALSE(readSwitches({"q.cnf", "/GW"}).webSwitch);
}

TEST_F(WebRun, WritesThePageAndTheDataBesideTheBulletins) {
  EXPECT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), 0);
  // The list is in byte order, so '.' puts BLT.html before BLTg. Comparing all of it also shows
  // that no temporary file stays behind.
  EXPECT_EQ(fake::fileNames(),
            (std::vector<std::string>{"BLT", "BLT.html", "BLT.json", "BLTg", "USERS", "q.cnf"}));
  const std::string data = fake::fileBytes("BLT.json");
  EXPECT_TRUE(
      data.starts_with("{\n  \"board\": \"Test Board\",\n"
                       "  \"generated\": \"2026-12-25T17:21:18\",\n"
                       "  \"records\": 9,\n  \"counted\": 9,\n  \"cities\": 3,\n"))
      << data;
  EXPECT_NE(fake::fileBytes("BLT.html").find("<td>WORCESTER, MA</td><td>3</td>"),
            std::string::npos);
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(WebRun, WithoutTheSwitchNothingElseIsWritten) {
  EXPECT_EQ(runQuarlen({"q.cnf", "/G"}), 0);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "BLTg", "USERS", "q.cnf"}));
}

// Plain, Ansi, page, data: a failure in the data leaves the other three
// written and yesterday's data as it was.
TEST_F(WebRun, TheDataIsWrittenLast) {
  // An older file at the name shows whether a failed write touches it.
  fake::addFile("BLT.json", "yesterday\n");
  // The fourth file's temporary name takes random bytes of 255.
  fake::setRandomBytes(std::string(15, '\0') + std::string(5, '\xff'));
  // Each temporary name uses five random bytes, so fifteen zeros serve the first three files. The
  // next five bytes are 40 set bits, which make eight 7s, and only that file runs out of room.
  fake::diskFullAfter(".quarlen-77777777", 100);
  EXPECT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), 101);
  EXPECT_EQ(fake::fileBytes("BLT.json"), "yesterday\n");
  EXPECT_EQ(fake::fileNames(),
            (std::vector<std::string>{"BLT", "BLT.html", "BLT.json", "BLTg", "USERS", "q.cnf"}));
}

TEST_F(WebRun, ThePageIsWrittenAfterTheBulletins) {
  // Ten zero bytes cover the two bulletins, so the failing name falls to the third file, the page.
  // The data, due after it, must not appear either.
  fake::setRandomBytes(std::string(10, '\0') + std::string(5, '\xff'));
  fake::diskFullAfter(".quarlen-77777777", 100);
  EXPECT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), 101);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "BLTg", "USERS", "q.cnf"}));
}

// Both names are checked with the bulletins', before the first byte of any.
TEST_F(WebRun, ANameThatIsAFileTheRunReadsStopsTheRunFirst) {
  for (const char* users : {"BLT.html", "BLT.json"}) {
    SCOPED_TRACE(users);
    // Drops the USERS file from SetUp, so the user base exists only under the name the page or the
    // data would take.
    fake::reset();
    fake::addFile(users, userRecord("WORCESTER, MA", "", 10));
    addConfig("BLT", users);
    EXPECT_EQ(runQuarlen({"q.cnf", "/W"}), 5);
    EXPECT_EQ(
        lastLines(fake::console(), 2),
        "Runtime error 5 at bulletin create.\nquarlen: " +
            std::string(std::string_view(users).ends_with(".json") ? "web data " : "web page ") +
            users + ": it is the USERS file " + users);
    // The bulletin's own name is free, so its absence shows the clash was found before any
    // writing.
    EXPECT_FALSE(fake::fileExists("BLT"));
  }
}

TEST_F(WebRun, ABulletinWithNoFolderEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    void (*make)();
  };
  const Case cases[] = {
      {"DEV", [] { fake::addDevice("DEV"); }},
      {"PIPE", [] { fake::addFifo("PIPE"); }},
      {"/dev/stdout",
       [] {
         // Descriptor 1 leads to a regular file here, yet it still counts as having no folder.
         fake::addFile("console.log", "");
         fake::setDescriptor(1, "console.log");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run again for each case, so that files and devices of the case before don't carry over.
    SetUp();
    c.make();
    addConfig(c.name);
    // Taken after the case's own files are in place, so any difference later comes from the run.
    const std::vector<std::string> before = fake::fileNames();
    EXPECT_EQ(runQuarlen({"q.cnf", "/G", "/W"}), 2);
    EXPECT_EQ(lastLine(fake::console()), NoFolderLine);
    EXPECT_EQ(fake::fileNames(), before);
    // The list of names can't show bytes added to a file that was already there, so the log's
    // content is checked too.
    if (std::string(c.name) == "/dev/stdout") {
      EXPECT_EQ(fake::fileBytes("console.log"), "");
    }
    // Without /W the bulletin is written there as before.
    EXPECT_EQ(runQuarlen({"q.cnf"}), 0);
  }
}

TEST_F(WebRun, CheckCoversBothNames) {
  EXPECT_EQ(runQuarlen({"--check", "q.cnf", "/W"}), 0);
  const std::string report = fake::standardOutput();
  EXPECT_NE(report.find("Web page \"BLT.html\" (/W):\n  Can be written"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Web data \"BLT.json\" (/W):\n  Can be written"), std::string::npos);

  fake::reset();
  fake::addFile("BLT.json", userRecord("WORCESTER, MA", "", 10));
  addConfig("BLT", "BLT.json");
  // Only a status other than 0 is required; the report's text tells which problem was found.
  EXPECT_NE(runQuarlen({"--check", "q.cnf", "/W"}), 0);
  EXPECT_NE(fake::standardOutput().find(
                "Web data \"BLT.json\" (/W):\n  Problem: It would replace a file the run reads"),
            std::string::npos)
      << fake::standardOutput();

  fake::reset();
  fake::addFile("USERS", userRecord("WORCESTER, MA", "", 10));
  fake::addDevice("DEV");
  addConfig("DEV");
  EXPECT_NE(runQuarlen({"--check", "q.cnf", "/W"}), 0);
  EXPECT_NE(fake::standardOutput().find(NoFolderLine), std::string::npos) << fake::standardOutput();
}

}  // namespace
}  // namespace quarlen
