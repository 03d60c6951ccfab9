// The real binary replacing yesterday's bulletin: a run that fails or is
// killed part way leaves it whole, a finished run puts today's in its place
// in one step, keeping a symbolic link at the bulletin path and the file's
// permission bits; devices are written in place.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/bulletin_text.h"
#include "support/child_process.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

const std::string Yesterday = "yesterday's bulletin, whole\r\n";
// What the README says every temporary file's name begins with.
constexpr std::string_view TemporaryPrefix = ".quarlen-";

class ReplaceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    users = userRecord("WORCESTER, MA", "", 10) + userRecord("NASHUA, NH", "", 10);
    writeFile(dir / "USERS", users);
    writeFooter(1000);
    config = configLines({"USERS", "BLT", "FOOTER", "0", "0", "Test Board", "MA"});
    writeFile(dir / "quarlen.cnf", config);
    writeFile(dir / "BLT", Yesterday);
  }

  void writeFooter(int lines) {
    footer = numberedFooter(lines);
    writeFile(dir / "FOOTER", footer);
  }

  std::set<std::string> names(const std::string& folder) const {
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      all.insert(entry.path().filename().string());
    return all;
  }

  // The temporary files in the board's folder.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : names(dir.path())) {
      if (name.starts_with(TemporaryPrefix))
        found.push_back(name);
    }
    return found;
  }

  void expectInputsUnchanged() {
    EXPECT_EQ(readFile(dir / "USERS"), users);
    EXPECT_EQ(readFile(dir / "quarlen.cnf"), config);
    EXPECT_EQ(readFile(dir / "FOOTER"), footer);
  }

  // Today's bulletin, whole: the box closed and the footer to its last line.
  bool isWhole(const std::string& bulletin) const {
    return bulletin.find(AsciiClosingLine + "\r\n" + footer) != std::string::npos &&
           bulletin.ends_with(footer);
  }

  TempDir dir;
  std::string users;
  std::string footer;
  std::string config;
};

// Writes past the file-size limit fail (EFBIG) while the footer is copied.
TEST_F(ReplaceEndToEnd, AWriteThatFailsPartwayLeavesYesterdaysBulletin) {
  ChildSetup setup;
  setup.fileSizeLimit = 20000;
  setup.ignoreFileSizeSignal = true;
  Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 101) << outcome.console;
  EXPECT_TRUE(outcome.console.ends_with(
      "\nRuntime error 101 at bulletin write.\nquarlen: bulletin BLT: the file is too large\n"))
      << outcome.console;
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"BLT", "FOOTER", "USERS", "quarlen.cnf"}));
  expectInputsUnchanged();
}

// The limit's signal ends the run at an exact byte of the footer copy, as a
// kill would, with nothing done after it. The next run neither reads nor
// removes the file the killed run left: it writes a file of its own.
TEST_F(ReplaceEndToEnd, ARunKilledWhileTheFooterIsCopiedLeavesYesterdaysBulletin) {
  ChildSetup setup;
  setup.fileSizeLimit = 50000;
  Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 128 + SIGXFSZ) << outcome.console;
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
  std::vector<std::string> left = temporaries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].size(), TemporaryPrefix.size() + 8) << left[0];
  EXPECT_EQ(readFile(dir / left[0]).size(), 50000u);
  expectInputsUnchanged();

  writeFile(dir / left[0], "LEFT BY A KILLED RUN\r\n");
  outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  std::string today = readFile(dir / "BLT");
  EXPECT_TRUE(isWhole(today));
  EXPECT_EQ(today.find("KILLED"), std::string::npos);
  EXPECT_EQ(temporaries(), left);
  EXPECT_EQ(readFile(dir / left[0]), "LEFT BY A KILLED RUN\r\n");
  expectInputsUnchanged();
}

// SIGKILL as soon as the temporary file appears, with a footer far too large
// to be copied by then. Should the run win the race all the same, today's
// bulletin must be whole; a caller never finds half of either.
TEST_F(ReplaceEndToEnd, SigkillWhileALargeFooterIsCopied) {
  writeFooter(100000);  // 8 MB
  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
  Child child({"quarlen.cnf", "/A"}, dir.path());

  bool created = false;
  alignas(struct inotify_event) char events[4096];
  while (!created) {
    struct pollfd ready = {watch, POLLIN, 0};
    // A bound on the wait, not a pause: the event normally comes at once.
    ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "no temporary file appeared";
    ssize_t n = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name).starts_with(TemporaryPrefix))
        created = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  child.kill(SIGKILL);
  RunOutcome outcome = child.finish();
  ::close(watch);

  std::string bulletin = readFile(dir / "BLT");
  RecordProperty("killedBeforeTheRename", outcome.status == 128 + SIGKILL ? "yes" : "no");
  if (outcome.status == 128 + SIGKILL)
    EXPECT_EQ(bulletin, Yesterday);
  else
    EXPECT_TRUE(isWhole(bulletin)) << "status " << outcome.status;
  expectInputsUnchanged();

  // What the killed run left stays, for the sysop to remove; the next run
  // leaves nothing of its own.
  std::vector<std::string> left = temporaries();
  outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  EXPECT_EQ(temporaries(), left);
}

// The link stays a link with the same target; the file it leads to is
// replaced, in its own folder, with its permission bits.
TEST_F(ReplaceEndToEnd, ASymbolicLinkAtTheBulletinPathStaysALink) {
  std::filesystem::remove(dir / "BLT");
  ASSERT_EQ(::mkdir((dir / "gen").c_str(), 0755), 0);
  writeFile(dir / "gen/BLT7", Yesterday);
  ASSERT_EQ(::chmod((dir / "gen/BLT7").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("gen/BLT7", (dir / "BLT").c_str()), 0);
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "BLT"));
  EXPECT_EQ(std::filesystem::read_symlink(dir / "BLT"), "gen/BLT7");
  EXPECT_TRUE(isWhole(readFile(dir / "gen/BLT7")));
  struct stat st;
  ASSERT_EQ(::stat((dir / "gen/BLT7").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names(dir / "gen"), std::set<std::string>{"BLT7"});
  expectInputsUnchanged();
}

TEST_F(ReplaceEndToEnd, PermissionBitsAreKept) {
  for (mode_t mode : {0600, 0604, 0664}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod((dir / "BLT").c_str(), mode), 0);
    RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A", "/G"}, dir.path());
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    struct stat st;
    ASSERT_EQ(::stat((dir / "BLT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  }
}

// /dev/stdout reaches whatever standard output is, here a file: it is written
// in place, and nothing is created beside it.
TEST_F(ReplaceEndToEnd, StandardOutputRedirectedToAFileIsWrittenInPlace) {
  TempDir logs;
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", "/dev/stdout", "NUL", "0", "0", "Test Board", "MA"}));
  ChildSetup setup;
  setup.outputFile = logs / "quarlen.log";
  Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(readFile(logs / "quarlen.log").find(AsciiClosingLine + "\r\n"), std::string::npos);
  EXPECT_EQ(names(logs.path()), std::set<std::string>{"quarlen.log"});
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
}

}  // namespace
}  // namespace quarlen::test
