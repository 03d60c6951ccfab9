// The real binary among the mistakes real configurations hold: a bulletin
// path that names a file the run reads, a USERS file or footer that is no
// regular file, a footer that is the USERS file, closed standard streams, a
// board that replaces USERS by a rename while the scan runs. After every run
// the USERS file, the configuration and the footer are as they were, byte for
// byte.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/bulletin_text.h"
#include "support/child_process.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

const std::string Warning = "\n\nWARNING:  Footer file not found.\n";

class GuardsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    users = userRecord("WORCESTER, MA", "", 10) + userRecord("NASHUA, NH", "", 10) +
            userRecord("WORCESTER MASS", "", 10);
    writeFile(dir / "USERS", users);
    writeFile(dir / "FOOTER", "Thanks for calling!\r\n");
    writeConfig("BLT", "FOOTER");
  }

  void writeConfig(const std::string& bulletin, const std::string& footer,
                   const std::string& usersPath = "USERS") {
    config = configLines({usersPath, bulletin, footer, "0", "0", "Test Board", "MA"});
    writeFile(dir / "quarlen.cnf", config);
  }

  RunOutcome run(const std::string& switches = "/A") {
    return runQuarlenBinary({"quarlen.cnf", switches}, dir.path());
  }

  // The names in the folder, links and all.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      all.insert(entry.path().filename().string());
    return all;
  }

  // What a run must never change.
  void expectInputsUnchanged() {
    EXPECT_EQ(readFile(dir / "USERS"), users);
    EXPECT_EQ(readFile(dir / "quarlen.cnf"), config);
    EXPECT_EQ(readFile(dir / "FOOTER"), "Thanks for calling!\r\n");
  }

  TempDir dir;
  std::string users;
  std::string config;
};

TEST_F(GuardsEndToEnd, ABulletinThatWouldReplaceAFileTheRunReadsIsRefused) {
  struct Case {
    const char* name;
    const char* cause;  // the line after the run-time error
    const char* bulletin;
    const char* footer;
    const char* switches;
    const char* usersPath = "USERS";
    const char* symlink = nullptr;   // BLT is a symbolic link to this
    const char* hardLink = nullptr;  // a second name of ...
    const char* of = nullptr;        // ... this file
  };
  const Case cases[] = {
      {"the configuration",
       "quarlen: bulletin quarlen.cnf: it is the configuration file quarlen.cnf", "quarlen.cnf",
       "FOOTER", "/A"},
      {"the configuration by another spelling",
       "quarlen: bulletin ./quarlen.cnf: it is the configuration file quarlen.cnf", "./quarlen.cnf",
       "NUL", "/A"},
      {"the configuration through a hard link",
       "quarlen: bulletin BLT: it is the configuration file quarlen.cnf", "BLT", "NUL", "/A",
       "USERS", nullptr, "BLT", "quarlen.cnf"},
      {"the footer", "quarlen: bulletin FOOTER: it is the footer file FOOTER", "FOOTER", "FOOTER",
       "/A"},
      {"the footer through a link", "quarlen: bulletin BLT: it is the footer file FOOTER", "BLT",
       "FOOTER", "/A", "USERS", "FOOTER"},
      {"the Ansi bulletin as the footer", "quarlen: bulletin BLTg: it is the footer file BLTg",
       "BLT", "BLTg", "/G", "USERS", nullptr, "BLTg", "FOOTER"},
      {"the plain bulletin as the Ansi footer",
       "quarlen: bulletin FOOTERg: it is the footer file FOOTERg", "FOOTERg", "FOOTER", "/G"},
      {"the USERS file by another spelling",
       "quarlen: bulletin ./USERS: it is the USERS file USERS", "./USERS", "NUL", "/A"},
      {"the USERS file through a link", "quarlen: bulletin BLT: it is the USERS file USERS", "BLT",
       "NUL", "/A", "USERS", "USERS"},
      {"the USERS file as the Ansi bulletin", "quarlen: bulletin BLTg: it is the USERS file BLTg",
       "BLT", "NUL", "/G", "BLTg", nullptr, "BLTg", "USERS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "BLT");
    std::filesystem::remove(dir / "BLTg");
    if (c.symlink) {
      ASSERT_EQ(::symlink(c.symlink, (dir / "BLT").c_str()), 0);
    }
    if (c.hardLink) {
      ASSERT_EQ(::link((dir / c.of).c_str(), (dir / c.hardLink).c_str()), 0);
    }
    writeConfig(c.bulletin, c.footer, c.usersPath);
    std::set<std::string> before = names();
    RunOutcome outcome = run(c.switches);
    EXPECT_EQ(outcome.status, 5) << outcome.console;
    EXPECT_EQ(lastLines(outcome.console, 2),
              std::string("Runtime error 5 at bulletin create.\n") + c.cause);
    expectInputsUnchanged();
    // Nothing was written, not even the plain bulletin of a refused Ansi one.
    EXPECT_EQ(names(), before);
  }
}

// A FIFO or a device as the USERS file would never end the scan; as a footer
// it would never end the copy. Each test has its timeout, should one hang.
TEST_F(GuardsEndToEnd, FilesThatAreNotRegularAreNotRead) {
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "FOLDER").c_str(), 0755), 0);
  std::string noDevice;
  const bool device = !makeDevice(dir, "ZERO", Device::Zero, noDevice).empty();
  struct Case {
    const char* name;
    const char* usersPath;
    const char* footer;
    int status;
    std::string console;  // the console's end
  };
  const Case cases[] = {
      {"USERS a FIFO", "FIFO", "FOOTER", 2,
       "\nERROR:  Users file not found.\nquarlen: USERS file FIFO: not a regular file (a FIFO or a "
       "device)\n"},
      {"USERS a device", "ZERO", "FOOTER", 2,
       "\nERROR:  Users file not found.\nquarlen: USERS file ZERO: not a regular file (a FIFO "
       "or a device)\n"},
      {"USERS a folder", "FOLDER", "FOOTER", 2,
       "\nERROR:  Users file not found.\nquarlen: USERS file FOLDER: a folder\n"},
      {"footer a FIFO", "USERS", "FIFO", 0,
       Warning + "quarlen: footer FIFO: not a regular file (a FIFO or a device)\n\nComplete\n"},
      {"footer a device", "USERS", "ZERO", 0,
       Warning + "quarlen: footer ZERO: not a regular file (a FIFO or a device)\n\nComplete\n"},
      {"footer a folder", "USERS", "FOLDER", 0,
       Warning + "quarlen: footer FOLDER: a folder\n\nComplete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!device && (std::string(c.usersPath) == "ZERO" || std::string(c.footer) == "ZERO"))
      continue;
    std::filesystem::remove(dir / "BLT");
    writeConfig("BLT", c.footer, c.usersPath);
    RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, c.status) << outcome.console;
    EXPECT_TRUE(outcome.console.ends_with(c.console)) << outcome.console;
    if (c.status == 0) {
      std::string bulletin = readFile(dir / "BLT");
      EXPECT_TRUE(bulletin.ends_with(AsciiClosingLine + "\r\n"));
    } else {
      EXPECT_FALSE(fileExists(dir / "BLT"));
    }
    expectInputsUnchanged();
  }
  if (!device)
    GTEST_SKIP() << "the device cases: " << noDevice;
}

// A footer that is a file the run reads for another purpose is missing, under
// any name it is given: the USERS file would publish the first caller's name,
// password and telephone number, and the configuration the board's layout
// (where USERS lies).
TEST_F(GuardsEndToEnd, AFooterThatIsAFileTheRunReadsIsMissing) {
  struct Case {
    std::string file;
    std::vector<std::string> secrets;
  };
  const std::vector<Case> cases = {
      {"USERS", {"SECRET", "TEST USER"}},
      {"quarlen.cnf", {"USERS", "Test Board\r\nMA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ::unlink((dir / "LINK").c_str());
    ::unlink((dir / "SECOND").c_str());
    ASSERT_EQ(::symlink(c.file.c_str(), (dir / "LINK").c_str()), 0);
    ASSERT_EQ(::link((dir / c.file).c_str(), (dir / "SECOND").c_str()), 0);
    for (const std::string& footer :
         {c.file, "./" + c.file, std::string("LINK"), std::string("SECOND")}) {
      SCOPED_TRACE(footer);
      writeConfig("BLT", footer);
      RunOutcome outcome = run("/G");
      EXPECT_EQ(outcome.status, 0) << outcome.console;
      EXPECT_NE(outcome.console.find(Warning), std::string::npos) << outcome.console;
      for (const char* bulletin : {"BLT", "BLTg"}) {
        const std::string bytes = readFile(dir / bulletin);
        for (const std::string& secret : c.secrets)
          EXPECT_EQ(bytes.find(secret), std::string::npos) << bulletin << ": " << secret;
      }
      expectInputsUnchanged();
    }
  }
}

// A device as the configuration would never end (/dev/zero) or would wait for
// the sysop to type (a terminal); it is not found, and nothing is written.
TEST_F(GuardsEndToEnd, AConfigurationThatIsADeviceIsNotFound) {
  std::vector<std::string> devices;
  int terminal = -1;
  if (testingWindows()) {
    devices = {"NUL", "CON", "AUX", "COM1", "LPT1", "prn.cnf"};
  } else {
    // Nodes of the test's own: zero, null, the controlling terminal, and a
    // terminal of its own that would wait for typing, so that the test needs
    // none.
    std::string whyNot;
    for (auto [name, device] : {std::pair{"zero", Device::Zero}, std::pair{"null", Device::Null},
                                std::pair{"tty", Device::Terminal}}) {
      if (makeDevice(dir, name, device, whyNot).empty())
        GTEST_SKIP() << whyNot;
      devices.push_back(name);
    }
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0 &&
        !makeDeviceLike(dir, "pts", ::ptsname(terminal), whyNot).empty())
      devices.push_back("pts");
  }
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    RunOutcome outcome = runQuarlenBinary({device, "/A"}, dir.path());
    EXPECT_EQ(outcome.status, 2) << outcome.console;
    EXPECT_TRUE(
        outcome.console.ends_with("\nERROR:  Configuration file not found.\nquarlen: "
                                  "configuration " +
                                  device + ": a device\n"))
        << outcome.console;
    EXPECT_FALSE(fileExists(dir / "BLT"));
    expectInputsUnchanged();
  }
  if (terminal >= 0)
    ::close(terminal);
}

// The configuration may come from a pipe, as in quarlen <(make-config).
TEST_F(GuardsEndToEnd, TheConfigurationMayComeFromAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], config.data(), config.size()), static_cast<ssize_t>(config.size()));
  ::close(ends[1]);
  RunOutcome outcome = runQuarlenBinary({"/dev/fd/" + std::to_string(ends[0]), "/A"}, dir.path());
  ::close(ends[0]);
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(readFile(dir / "BLT").ends_with("Thanks for calling!\r\n"));
  expectInputsUnchanged();
}

// Without a guard the configuration and then the USERS file would take the
// number of a closed stream, and the console's lines would land in USERS.
TEST_F(GuardsEndToEnd, ClosedStandardStreams) {
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
    std::filesystem::remove(dir / "BLT");
    ChildSetup setup;
    setup.closedStreams = closed;
    Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
    RunOutcome outcome = child.finish();
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(readFile(dir / "BLT").ends_with("Thanks for calling!\r\n"));
    expectInputsUnchanged();
  }
}

// The board replaces USERS by a rename while the scan reads it. The test stops
// reading the run's progress at record 100; the run's writes to a full pipe
// then wait, so the rename happens while the scan is under way, with more
// records left than the pipe can take.
TEST_F(GuardsEndToEnd, UsersReplacedByARenameDuringTheScan) {
  struct Case {
    const char* name;
    const char* bulletin;
    bool linkToNewUsers;  // BLT is a second name of the new USERS file
    int status;
  };
  const Case cases[] = {
      {"a bulletin elsewhere", "BLT", false, 0},
      {"the USERS path by another spelling", "./USERS", false, 5},
      {"the new USERS file under another name", "BLT", true, 5},
  };
  const std::string newUsers = userRecord("KEENE, NH", "", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "BLT");
    writeConfig(c.bulletin, "NUL");
    writeFile(dir / "USERS.NEW", newUsers);
    if (c.linkToNewUsers) {
      ASSERT_EQ(::link((dir / "USERS.NEW").c_str(), (dir / "BLT").c_str()), 0);
    }

    // Each progress text takes at least 6 bytes for 25 records, and into a
    // pipe it goes in writes of up to 4 KiB: after record 100 the run has
    // more to print than the pipe and the writes around it hold.
    constexpr int PipeSize = 4096;
    const long records = 100 + (4 * PipeSize / 6 + 2) * 25 + 1000;
    std::string oldUsers;
    oldUsers.reserve(static_cast<std::size_t>(records) * 400);
    for (long i = 0; i < records; ++i)
      oldUsers += userRecord("WORCESTER, MA", "", 10);
    writeFile(dir / "USERS", oldUsers);

    Child child({"quarlen.cnf", "/A"}, dir.path());
    ASSERT_LE(child.pipeSize(), PipeSize);
    ASSERT_TRUE(child.readUntil("\r# 100")) << "the scan never reached record 100";
    ASSERT_EQ(std::rename((dir / "USERS.NEW").c_str(), (dir / "USERS").c_str()), 0);
    RunOutcome outcome = child.finish();

    EXPECT_EQ(outcome.status, c.status) << lastLine(outcome.console);
    EXPECT_NE(outcome.console.find("\r# " + std::to_string(records) + "\n1 cities found.\n"),
              std::string::npos)
        << "the scan did not read the whole old file";
    EXPECT_EQ(readFile(dir / "USERS"), newUsers);
    if (c.status == 5) {
      EXPECT_EQ(lastLines(outcome.console, 2),
                "Runtime error 5 at bulletin create.\nquarlen: bulletin " +
                    std::string(c.bulletin) + ": it is the USERS file USERS");
    } else {
      EXPECT_NE(readFile(dir / "BLT").find(std::to_string(records) + "  WORCESTER, MA"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quarlen::test
