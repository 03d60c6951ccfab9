// The names a bulletin may not take: the files the run reads, however they
// are reached.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_test_support.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// The files a run reads, and the names that would replace them.
class BulletinNames : public BulletinTest {
 protected:
  // The tests that loop over cases call this again for each case. They count on starting from
  // these three files with their first contents and from an empty console, so anything a case
  // links, renames or prints must not reach the next one.
  void SetUp() override {
    BulletinTest::SetUp();
    fake::addFile("USERS", UsersBytes);
    fake::addFile("q.cnf", "the configuration\r\n");
    fake::addFile("FOOTER", "the footer\r\n");
    config.usersPath = Text255(std::string_view("USERS"));
  }
  // Kept as a constant so that a test can compare the file with it afterwards and see that nothing
  // wrote over it.
  static constexpr const char* UsersBytes = "the USERS file";
};

// Each case builds a set of files, names a bulletin and a footer, and asks checkBulletinName for a
// verdict. Where the name is refused, writeBulletin must refuse it as well, and the guarded files
// must keep their bytes.
TEST_F(BulletinNames, ANameThatLeadsToAFileTheRunReadsIsRefused) {
  struct Case {
    const char* name;
    BulletinStyle style;
    // The configured name. In the Ansi style the file written has a g added, so BLT stands for
    // BLTg there.
    const char* bulletin;
    const char* footer;
    // This decides whether the Ansi footer counts as a file the run reads. The bulletin name
    // FOOTERg with the footer FOOTER is refused when it is set and allowed when it is not.
    bool writesAnsi;
    // The lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*setup)();
    bool refused;
  };
  constexpr BulletinStyle Ibm = BulletinStyle::Ibm;
  constexpr BulletinStyle Ansi = BulletinStyle::Ansi;
  // A file is recognised under another name, through a hard link or a symbolic link. A footer that
  // does not exist yet has no file to compare, so there the equal name alone must be enough: the
  // bulletin would otherwise create the file that the run then looks for as its footer.
  const Case cases[] = {
      {"the USERS file", Ibm, "USERS", "NUL", false, [] {}, true},
      {"the USERS file under another name", Ibm, "C:USERS", "NUL", false,
       [] { fake::linkFile("C:USERS", "USERS"); }, true},
      {"a symbolic link to the USERS file", Ibm, "BLT", "NUL", false,
       [] { fake::addSymlink("BLT", "USERS"); }, true},
      {"the Ansi name as the USERS file", Ansi, "BLT", "NUL", true,
       [] { fake::linkFile("BLTg", "USERS"); }, true},
      {"a link to the USERS file at an earlier version's temporary name", Ibm, "BLT", "NUL", false,
       [] { fake::addSymlink("BLT.quarlen-tmp", "USERS"); }, false},
      {"the configuration", Ibm, "q.cnf", "NUL", false, [] {}, true},
      {"the configuration under another name", Ibm, "C:Q.CNF", "NUL", false,
       [] { fake::linkFile("C:Q.CNF", "q.cnf"); }, true},
      {"the footer", Ibm, "FOOTER", "FOOTER", false, [] {}, true},
      {"the footer under another name", Ibm, "BLT", "FOOTER", false,
       [] { fake::linkFile("BLT", "FOOTER"); }, true},
      {"a footer that does not exist yet", Ibm, "BLT", "BLT", false, [] {}, true},
      {"the Ansi name as the footer", Ansi, "BLT", "BLTg", true, [] {}, true},
      {"the plain name as the Ansi footer", Ibm, "FOOTERg", "FOOTER", true, [] {}, true},
      {"the plain name as the Ansi footer, with no Ansi bulletin", Ibm, "FOOTERg", "FOOTER", false,
       [] {}, false},
      {"an earlier version's temporary name as the footer", Ibm, "BLT", "BLT.quarlen-tmp", false,
       [] {}, false},
      {"another user's link in a shared folder", Ibm, "drop/BLT", "NUL", false,
       [] {
         fake::addFolder("drop");
         // Mode 1777 makes the folder writable for everyone with the sticky bit set, as temporary
         // folders usually are.
         fake::setMode("drop", 01777);
         fake::addFile("victim", "only the run may write this");
         fake::addSymlink("drop/BLT", "../victim");
         // The owner is the only difference from the next case, where the run's own link with the
         // same target is accepted.
         fake::setOwner("drop/BLT", 3000, 3000);
       },
       true},
      {"the run's own link in a shared folder", Ibm, "drop/BLT", "NUL", false,
       [] {
         fake::addFolder("drop");
         fake::setMode("drop", 01777);
         fake::addFile("victim", "only the run may write this");
         fake::addSymlink("drop/BLT", "../victim");
       },
       false},
      {"NUL, which is no footer", Ibm, "NUL", "NUL", false, [] {}, false},
      {"other files", Ansi, "BLT", "FOOTER", true, [] {}, false},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The setup links to files that SetUp creates, so it must come second, and before the file ids
    // are taken below.
    c.setup();
    config.bulletinPath = Text255(std::string_view(c.bulletin));
    config.footerPath = Text255(std::string_view(c.footer));
    BulletinRun run = runOf(cities);
    // The run keeps the identity of the USERS file and not just its name, which is how a link to
    // it is recognised.
    run.usersFile = platform::idOfPath("USERS");
    run.configPath = "q.cnf";
    run.configFile = platform::idOfPath("q.cnf");
    run.writesAnsi = c.writesAnsi;
    std::optional<RuntimeError> error = runtimeErrorOf([&] { checkBulletinName(c.style, run); });
    EXPECT_EQ(error.has_value(), c.refused);
    if (error) {
      EXPECT_EQ(error->code, runtime_code::AccessDenied);
      EXPECT_EQ(error->stage, "bulletin create");
      // writeBulletin checks again before it creates anything.
      EXPECT_TRUE(runtimeErrorOf([&] { writeBulletin(c.style, run); }));
    }
    // These hold for refused and accepted names alike: the check itself must not create, empty or
    // change a file, nor leave one open.
    EXPECT_EQ(fake::fileBytes("USERS"), UsersBytes);
    EXPECT_EQ(fake::fileBytes("q.cnf"), "the configuration\r\n");
    EXPECT_EQ(fake::fileBytes("FOOTER"), "the footer\r\n");
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// The board renamed a new USERS file into place after the scan opened the old
// one: the path as it stands now is guarded too.
TEST_F(BulletinNames, TheUsersFileAsItsPathStandsNowIsRefused) {
  HandTally cities(GoldenCities);
  // The id is taken before the rename and so stands for the old file, the one that was scanned.
  platform::FileId scanned = platform::idOfPath("USERS");
  fake::addFile("USERS.NEW", "the new USERS file");
  // BLT is linked to the new file while that still has its first name. After the rename BLT and
  // USERS are one file, whose id differs from the scanned one, so only a fresh look at the path
  // can catch it.
  fake::linkFile("BLT", "USERS.NEW");
  fake::renameFile("USERS.NEW", "USERS");
  config.footerPath = Text255(std::string_view("NUL"));
  BulletinRun run = runOf(cities);
  run.usersFile = scanned;
  expectRuntimeError(BulletinStyle::Ibm, run, runtime_code::AccessDenied);
  EXPECT_EQ(fake::fileBytes("USERS"), "the new USERS file");
}

// The sysop saved a new configuration, by a rename, while the run went on:
// neither the file the run read nor the one at its path now may become a
// bulletin.
TEST_F(BulletinNames, TheConfigurationAsReadAndAsItsPathStandsNowAreRefused) {
  HandTally cities(GoldenCities);
  // Linked to q.cnf, BLT is the configuration the run read; linked to q.new, it is the one that
  // replaces it.
  for (const char* linked : {"q.cnf", "q.new"}) {
    SCOPED_TRACE(std::string("a link to ") + linked);
    SetUp();
    platform::FileId read = platform::idOfPath("q.cnf");
    fake::addFile("q.new", "the new configuration\r\n");
    // The link must be made before the rename. It stays with the file and not with the name, so
    // the link to q.cnf keeps the old configuration reachable after its path has moved on.
    fake::linkFile("BLT", linked);
    fake::renameFile("q.new", "q.cnf");
    config.footerPath = Text255(std::string_view("NUL"));
    BulletinRun run = runOf(cities);
    run.usersFile = platform::idOfPath("USERS");
    run.configPath = "q.cnf";
    run.configFile = read;
    expectRuntimeError(BulletinStyle::Ibm, run, runtime_code::AccessDenied);
    EXPECT_EQ(fake::fileBytes("q.cnf"), "the new configuration\r\n");
    // BLT still shows the contents of whichever file it was linked to, which proves that the
    // refused bulletin wrote nothing through the link.
    EXPECT_EQ(fake::fileBytes("BLT"), std::string(linked) == "q.cnf" ? "the configuration\r\n"
                                                                     : "the new configuration\r\n");
  }
}

// A footer candidate that is no regular file, or that is the USERS file or the
// configuration under any name, is missing: the next candidate is tried, then
// the warning is printed. Nothing is read from it, and nothing waits on it.
TEST_F(BulletinNames, AFooterThatIsNoRegularFileTheUsersFileOrTheConfigurationIsMissing) {
  struct Case {
    const char* name;
    // The path is a parameter because each case is set up twice, at BAD as the plain footer and at
    // BADg as the Ansi one.
    void (*makeAt)(const std::string& path);
    // The line after the warning.
    const char* cause;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& path) { fake::addFolder(path); },
       "quarlen: footer BAD: a folder\n"},
      {"a FIFO", [](const std::string& path) { fake::addFifo(path); },
       "quarlen: footer BAD: not a regular file (a FIFO or a device)\n"},
      {"a device", [](const std::string& path) { fake::addDevice(path); },
       "quarlen: footer BAD: not a regular file (a FIFO or a device)\n"},
      {"the USERS file", [](const std::string& path) { fake::linkFile(path, "USERS"); },
       "quarlen: footer BAD: it is the USERS file\n"},
      {"a link to the USERS file", [](const std::string& path) { fake::addSymlink(path, "USERS"); },
       "quarlen: footer BAD: it is the USERS file\n"},
      {"the USERS file as its path stands now",
       [](const std::string& path) {
         fake::addFile("USERS.NEW", "the new USERS file");
         // The footer is linked to the new file before it takes the place of USERS, so it matches
         // the path as it stands now and not the id of the scan.
         fake::linkFile(path, "USERS.NEW");
         fake::renameFile("USERS.NEW", "USERS");
       },
       "quarlen: footer BAD: it is the USERS file\n"},
      {"the configuration", [](const std::string& path) { fake::linkFile(path, "q.cnf"); },
       "quarlen: footer BAD: it is the configuration file\n"},
      {"a link to the configuration",
       [](const std::string& path) { fake::addSymlink(path, "q.cnf"); },
       "quarlen: footer BAD: it is the configuration file\n"},
      {"the configuration as read, renamed away since",
       [](const std::string& path) {
         // Here the link goes to the old file before the new one replaces it, so only the id
         // recorded when the configuration was read can match. The next case links to the new file
         // and needs the path instead.
         fake::linkFile(path, "q.cnf");
         fake::addFile("q.cnf.new", "the new configuration\r\n");
         fake::renameFile("q.cnf.new", "q.cnf");
       },
       "quarlen: footer BAD: it is the configuration file\n"},
      {"the configuration as its path stands now",
       [](const std::string& path) {
         fake::addFile("q.cnf.new", "the new configuration\r\n");
         fake::linkFile(path, "q.cnf.new");
         fake::renameFile("q.cnf.new", "q.cnf");
       },
       "quarlen: footer BAD: it is the configuration file\n"},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Both ids must be taken before makeAt, since some cases rename a new file into place there
    // and the run has to remember the old one.
    platform::FileId scanned = platform::idOfPath("USERS");
    platform::FileId configRead = platform::idOfPath("q.cnf");
    c.makeAt("BAD");
    config.footerPath = Text255(std::string_view("BAD"));
    BulletinRun run = runOf(cities);
    run.usersFile = scanned;
    run.configPath = "q.cnf";
    run.configFile = configRead;
    writeBulletin(BulletinStyle::Ascii, run);
    // An unusable footer costs the bulletin nothing but the footer.
    EXPECT_EQ(linesOf(fake::fileBytes("BLT")).back(), AsciiClosing);
    EXPECT_EQ(fake::console(), WarningText + c.cause);

    // The Ansi bulletin goes on from its own footer to the plain one.
    SetUp();
    // SetUp has made the files anew, so the ids from the first half no longer apply and are taken
    // again.
    scanned = platform::idOfPath("USERS");
    configRead = platform::idOfPath("q.cnf");
    c.makeAt("BADg");
    fake::addFile("BAD", "plain footer\r\n");
    config.footerPath = Text255(std::string_view("BAD"));
    run.usersFile = scanned;
    run.configFile = configRead;
    // The first half has used up this run's warning. If the flag stayed set, the empty console
    // below would prove nothing.
    run.footerWarned = false;
    writeBulletin(BulletinStyle::Ansi, run);
    EXPECT_EQ(linesOf(fake::fileBytes("BLTg")).back(), "plain footer");
    EXPECT_EQ(fake::console(), "");

    // A FIFO is where this matters most: opening one for reading can block until a writer comes,
    // and the run would hang.
    EXPECT_EQ(fake::specialReads(), 0);
    EXPECT_EQ(fake::waitingOpens(), 0);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

}  // namespace
}  // namespace quarlen
