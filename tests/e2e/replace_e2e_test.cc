// The real binary replacing yesterday's bulletin: a run that fails or is
// killed part way leaves it whole, a finished run puts today's in its place
// in one step, keeping a symbolic link at the bulletin path and the file's
// permission bits, and removes what runs killed long ago left; devices are
// written in place.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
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
// What the manual (FILES) says every temporary file's name begins with.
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

// A file-size limit (ulimit -f, LimitFSIZE=) that the parent left with its
// signal's default action still fails the write like a full disk: the run
// ends with its error, not by the signal, and its temporary file goes.
TEST_F(ReplaceEndToEnd, AFileSizeLimitIsAFailedWrite) {
  ChildSetup setup;
  setup.fileSizeLimit = 50000;
  Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 101) << outcome.console;
  EXPECT_TRUE(outcome.console.ends_with(
      "\nRuntime error 101 at bulletin write.\nquarlen: bulletin BLT: the file is too large\n"))
      << outcome.console;
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  expectInputsUnchanged();
}

// What runs killed outright left in the folder the bulletin is written in
// (behind its link): the next run removes each regular file of the temporary
// files' names, unlocked, that was written an hour or more before its own;
// everything else stays, and so does what a link there leads to.
TEST_F(ReplaceEndToEnd, WhatKilledRunsLeftIsRemovedByTheNextRun) {
  ASSERT_EQ(::mkdir((dir / "gen").c_str(), 0755), 0);
  writeFile(dir / "gen/BLT7", Yesterday);
  std::filesystem::remove(dir / "BLT");
  ASSERT_EQ(::symlink("gen/BLT7", (dir / "BLT").c_str()), 0);
  writeFile(dir / "victim", "not a temporary file\n");
  const std::string gen = dir / "gen";
  struct Left {
    std::string name;
    char kind;  // 'f' file, 'l' link to the victim, 'p' FIFO, 'd' folder
    long age;   // seconds before now
    bool locked;
    bool removed;
  };
  const std::vector<Left> left = {
      {".quarlen-aaaaaaaa", 'f', 7200, false, true},
      {".quarlen-b2345677", 'f', 3700, false, true},
      {".quarlen-cccccccc", 'f', 3000, false, false},  // under an hour
      {".quarlen-dddddddd", 'f', 7200, true, false},   // another run holds it
      {".quarlen-eeeeeeee", 'l', 7200, false, false},
      {".quarlen-ffffffff", 'p', 7200, false, false},
      {".quarlen-gggggggg", 'd', 7200, false, false},
      {".quarlen-HHHHHHHH", 'f', 7200, false, false},  // not a name a run gives
      {".quarlen-iiiiiii", 'f', 7200, false, false},
      {".quarlen-jjjjjjjj1", 'f', 7200, false, false},
      {"x.quarlen-kkkkkkkk", 'f', 7200, false, false},
  };
  std::vector<int> locks;
  for (const Left& l : left) {
    const std::string path = gen + "/" + l.name;
    switch (l.kind) {
      case 'f':
        writeFile(path, "LEFT BY A KILLED RUN\r\n");
        break;
      case 'l':
        ASSERT_EQ(::symlink((dir / "victim").c_str(), path.c_str()), 0);
        break;
      case 'p':
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case 'd':
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
    }
    struct timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec -= l.age;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << l.name;
    if (l.locked) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  // One left beside the link, not where the bulletin is written.
  writeFile(dir / ".quarlen-llllllll", "LEFT BESIDE THE LINK\r\n");
  struct timespec old[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ".quarlen-llllllll").c_str(), old, 0), 0);

  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  for (int fd : locks)
    ::close(fd);
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / "gen/BLT7")));
  std::set<std::string> expected = {"BLT7"};
  for (const Left& l : left) {
    if (!l.removed)
      expected.insert(l.name);
  }
  EXPECT_EQ(names(gen), expected);
  EXPECT_TRUE(fileExists(dir / ".quarlen-llllllll"));
  EXPECT_EQ(readFile(dir / "victim"), "not a temporary file\n");
  expectInputsUnchanged();
}

// Standard output into a pipe whose reader has gone (`quarlen ... | head`
// once head has its lines): the run goes on without it, writes both
// bulletins and ends as it would with a console; the warning still reaches
// standard error.
TEST_F(ReplaceEndToEnd, AConsoleWhoseReaderHasGoneChangesNothingElse) {
  config = configLines({"USERS", "BLT", "NOFOOTER", "0", "0", "Test Board", "MA"});
  writeFile(dir / "quarlen.cnf", config);
  ChildSetup setup;
  setup.outputReaderGone = true;
  Child child({"quarlen.cnf", "/A", "/G"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(outcome.console,
            "\n\nWARNING:  Footer file not found.\nquarlen: footer NOFOOTER: not found\n");
  EXPECT_NE(readFile(dir / "BLT").find(AsciiClosingLine + "\r\n"), std::string::npos);
  EXPECT_TRUE(fileExists(dir / "BLTg"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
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

  // What the killed run left is under an hour old and stays (a run that is
  // still writing could own it); the next run leaves nothing of its own.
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
// in place, and nothing is created beside it. The run has a /dev of its own,
// where /dev/stdout names its own descriptor and nothing of the machine's.
TEST_F(ReplaceEndToEnd, StandardOutputRedirectedToAFileIsWrittenInPlace) {
  std::string whyNot;
  if (!ownDevAllowed(whyNot))
    GTEST_SKIP() << whyNot;
  TempDir logs;
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", "/dev/stdout", "NUL", "0", "0", "Test Board", "MA"}));
  ChildSetup setup;
  setup.outputFile = logs / "quarlen.log";
  setup.ownDev = true;
  Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(readFile(logs / "quarlen.log").find(AsciiClosingLine + "\r\n"), std::string::npos);
  EXPECT_EQ(names(logs.path()), std::set<std::string>{"quarlen.log"});
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
}

}  // namespace
}  // namespace quarlen::test
