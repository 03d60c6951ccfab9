// The real binary where others share what it writes: runs at the same time
// on one configuration, a run paused or killed part way, things left beside
// the bulletin, a FIFO at its name, links planted by another user of the
// folder or flipped while runs go on, a bulletin under /dev/shm, yesterday's
// owner and group, names as long as a folder allows, and a run stopped by a
// signal. POSIX only.

#include <acl/libacl.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/bulletin_text.h"
#include "support/child_process.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

const std::string Yesterday = "yesterday's bulletin, whole\r\n";
// What the manual (FILES) says every temporary file's name begins with; 8 letters
// and digits follow.
constexpr std::string_view TemporaryPrefix = ".quarlen-";

bool runAsRoot() {
  return ::geteuid() == 0;
}

// The user nobody, who owns nothing of the test's.
uid_t nobody() {
  const struct passwd* entry = ::getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}
gid_t nobodysGroup() {
  const struct passwd* entry = ::getpwnam("nobody");
  return entry ? entry->pw_gid : 65534;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

class SharedEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 40; ++i) {
      for (const char* city : {"WORCESTER, MA", "NASHUA, NH", "KEENE, NH", "AYER, MA"})
        users += userRecord(city, "", 10);
    }
    writeFile(dir / "USERS", users);
    writeFooter(200);
    writeConfig("BLT");
    writeFile(dir / "BLT", Yesterday);
    writeFile(dir / "BLTg", Yesterday);
  }

  void writeConfig(const std::string& bulletin) {
    config = configLines({"USERS", bulletin, "FOOTER", "0", "0", "Test Board", "MA"});
    writeFile(dir / "quarlen.cnf", config);
  }

  void writeFooter(int lines) {
    footer = numberedFooter(lines);
    writeFile(dir / "FOOTER", footer);
  }

  RunOutcome run(const std::vector<std::string>& switches = {"/A"}) {
    std::vector<std::string> args{"quarlen.cnf"};
    args.insert(args.end(), switches.begin(), switches.end());
    return runQuarlenBinary(args, dir.path());
  }

  static std::set<std::string> names(const std::string& folder) {
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      all.insert(entry.path().filename().string());
    return all;
  }

  // The temporary files in a folder, by the manual's pattern.
  static std::set<std::string> temporaries(const std::string& folder) {
    std::set<std::string> found;
    for (const std::string& name : names(folder)) {
      if (name.starts_with(TemporaryPrefix) && name.size() == TemporaryPrefix.size() + 8)
        found.insert(name);
    }
    return found;
  }

  // Today's bulletin, whole: the box closed and the footer to its last line.
  bool isWhole(const std::string& bulletin) const {
    return bulletin.ends_with(footer) &&
           (bulletin.find(AsciiClosingLine + "\r\n" + footer) != std::string::npos ||
            bulletin.find(IbmClosingLine + "\r\n" + footer) != std::string::npos);
  }

  void expectInputsUnchanged() {
    EXPECT_EQ(readFile(dir / "USERS"), users);
    EXPECT_EQ(readFile(dir / "quarlen.cnf"), config);
    EXPECT_EQ(readFile(dir / "FOOTER"), footer);
  }

  TempDir dir;
  std::string users;
  std::string footer;
  std::string config;
};

// Several nodes' nightly events, or a sysop's run beside cron's: every run
// ends normally, and a caller who opens a bulletin meanwhile always reads
// yesterday's or one of tonight's, whole. 5 runs at once, 20 times over,
// with a reader that reads both bulletins as fast as it can.
TEST_F(SharedEndToEnd, RunsAtTheSameTimeAllEndNormallyAndReadersSeeWholeBulletins) {
  writeFooter(2000);  // 160 KB: each run spends a while writing
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> broken{0};
  std::string firstBroken;
  std::thread reader([&] {
    while (!stop) {
      for (const char* name : {"BLT", "BLTg"}) {
        std::string bytes = readFile(dir / name);
        ++reads;
        if (bytes != Yesterday && !isWhole(bytes) && broken++ == 0)
          firstBroken = std::string(name) + ": " + std::to_string(bytes.size()) + " bytes";
      }
    }
  });
  constexpr int Rounds = 20;
  constexpr int RunsAtOnce = 5;
  int failed = 0;
  for (int round = 0; round < Rounds; ++round) {
    std::vector<std::unique_ptr<Child>> runs;
    for (int i = 0; i < RunsAtOnce; ++i)
      runs.push_back(
          std::make_unique<Child>(std::vector<std::string>{"quarlen.cnf", "/A", "/G"}, dir.path()));
    for (auto& child : runs) {
      RunOutcome outcome = child->finish();
      if (outcome.status != 0 && failed++ == 0)
        ADD_FAILURE() << "round " << round << ": status " << outcome.status << "\n"
                      << outcome.console;
    }
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failed, 0) << "of " << Rounds * RunsAtOnce << " runs";
  EXPECT_EQ(broken, 0) << "of " << reads << " reads; the first: " << firstBroken;
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  EXPECT_TRUE(isWhole(readFile(dir / "BLTg")));
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
  expectInputsUnchanged();
}

// Run A stops just after it made its temporary file; run B starts and is
// killed while it writes; A goes on. A publishes its own whole bulletin, and
// what B left stays as it was, for the sysop: no run removes or renames a
// file it did not make.
TEST_F(SharedEndToEnd, APausedRunPublishesItsOwnBulletinAndLeavesAKilledRunsFile) {
  writeFooter(2000);
  ChildSetup traced;
  traced.traced = true;
  Child a({"quarlen.cnf", "/A"}, dir.path(), traced);
  ASSERT_TRUE(a.stopWhen([&] { return temporaries(dir.path()).size() == 1; }))
      << "run A made no temporary file";
  const std::string aFile = *temporaries(dir.path()).begin();

  Child b({"quarlen.cnf", "/A"}, dir.path(), traced);
  std::string bFile;
  ASSERT_TRUE(b.stopWhen([&] {
    for (const std::string& name : temporaries(dir.path())) {
      struct stat st;
      if (name != aFile && ::stat((dir / name).c_str(), &st) == 0 && st.st_size >= 16384) {
        bFile = name;
        return true;
      }
    }
    return false;
  })) << "run B never wrote";
  b.kill(SIGKILL);
  EXPECT_EQ(b.finish().status, 128 + SIGKILL);
  const std::string bBytes = readFile(dir / bFile);
  EXPECT_LT(bBytes.size(), footer.size());
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);

  a.kill(SIGCONT);
  RunOutcome outcome = a.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(outcome.console.ends_with("\nComplete\n")) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{bFile});
  EXPECT_EQ(readFile(dir / bFile), bBytes);
  expectInputsUnchanged();
}

// A folder, a link, a FIFO or a file that anyone left at any name beside the
// bulletin (an earlier version's fixed temporary name, or one of this
// version's pattern) changes nothing: every run ends normally and leaves them
// as they were.
TEST_F(SharedEndToEnd, ThingsLeftBesideTheBulletinChangeNothing) {
  ASSERT_EQ(::mkdir((dir / "BLT.quarlen-tmp").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "BLTg.quarlen-tmp").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("USERS", (dir / ".quarlen-aaaaaaaa").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / ".quarlen-bbbbbbbb").c_str(), 0600), 0);
  writeFile(dir / ".quarlen-cccccccc", "left by a killed run\r\n");
  const std::set<std::string> left = {"BLT.quarlen-tmp", "BLTg.quarlen-tmp", ".quarlen-aaaaaaaa",
                                      ".quarlen-bbbbbbbb", ".quarlen-cccccccc"};
  std::vector<ino_t> inodes;
  for (const std::string& name : left)
    inodes.push_back(statOf(dir / name).st_ino);
  for (int i = 0; i < 3; ++i) {
    RunOutcome outcome = run({"/A", "/G"});
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
    EXPECT_TRUE(isWhole(readFile(dir / "BLTg")));
  }
  std::vector<ino_t> after;
  for (const std::string& name : left)
    after.push_back(statOf(dir / name).st_ino);
  EXPECT_EQ(after, inodes);
  EXPECT_EQ(std::filesystem::read_symlink(dir / ".quarlen-aaaaaaaa"), "USERS");
  EXPECT_EQ(readFile(dir / ".quarlen-cccccccc"), "left by a killed run\r\n");
  std::set<std::string> expected = left;
  expected.insert({"BLT", "BLTg", "FOOTER", "USERS", "quarlen.cnf"});
  EXPECT_EQ(names(dir.path()), expected);
  expectInputsUnchanged();
}

// A FIFO at the bulletin's name is written in place, like a device: with a
// reader the reader gets the bulletin; without one (planted by somebody, or
// a reader that died) the run ends at once with run-time error 5 instead of
// waiting for ever. A hang is caught by the test's timeout.
TEST_F(SharedEndToEnd, AFifoAtTheBulletinsNameIsWrittenOnlyWhenSomebodyReadsIt) {
  ASSERT_EQ(::unlink((dir / "BLT").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "BLT").c_str(), 0666), 0);
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 5) << outcome.console;
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});

  // A reader that is there before the run: the bulletin is small enough for
  // the pipe's buffer, so it is read after the run ends.
  writeFooter(10);
  int reader = ::open((dir / "BLT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_TRUE(isWhole(received)) << received.size() << " bytes";
  EXPECT_EQ(statOf(dir / "BLT").st_mode & S_IFMT, static_cast<mode_t>(S_IFIFO));
  expectInputsUnchanged();
}

// Another user of a shared folder plants the bulletin's name as a link to a
// file only root may write, and root runs the night. In a folder that others
// than its owner may write, only the run's own links and the folder owner's
// are followed, whatever fs.protected_symlinks says; otherwise the run ends
// with run-time error 5 and writes nothing.
TEST_F(SharedEndToEnd, AnotherUsersLinkInASharedFolderIsNeverFollowed) {
  if (!runAsRoot())
    GTEST_SKIP() << "a link that belongs to another user takes root to make";
  const uid_t stranger = nobody();
  const uid_t board = 4242;  // a board's own user, of no name
  struct Case {
    const char* name;
    mode_t mode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"a sticky, world-writable folder: a stranger's link", 01777, 0, stranger, false},
      {"a world-writable folder, not sticky: a stranger's link", 0777, board, stranger, false},
      {"the board's group-writable folder: a member's link", 02775, board, stranger, false},
      {"a sticky, world-writable folder: root's own link", 01777, 0, 0, true},
      {"the board's group-writable folder: root's own link", 02775, board, 0, true},
      // The board's account owns the folder and chose the link: a root run
      // must not write where that account could not.
      {"the board's group-writable folder: the board's link", 02775, board, board, false},
      {"the board's own folder: the board's link", 0755, board, board, false},
      {"the board's own folder: a stranger's link", 0755, board, stranger, false},
      {"a folder only root writes: anybody's link", 0755, 0, stranger, true},
  };
  const std::string secret = "only root may write this\n";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "shared" + std::to_string(n++);
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0700), 0);
    ASSERT_EQ(::chown((dir / folder).c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod((dir / folder).c_str(), c.mode), 0);
    writeFile(dir / "victim", secret);
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("../victim", (dir / (folder + "/BLT")).c_str()), 0);
    ASSERT_EQ(::lchown((dir / (folder + "/BLT")).c_str(), c.linkOwner, c.linkOwner), 0);
    writeConfig(folder + "/BLT");

    RunOutcome outcome = run();
    if (c.followed) {
      EXPECT_EQ(outcome.status, 0) << outcome.console;
      EXPECT_TRUE(isWhole(readFile(dir / "victim")));
    } else {
      EXPECT_EQ(outcome.status, 5) << outcome.console;
      // The line after the error names the link, its owner and what to do.
      EXPECT_EQ(lastLines(outcome.console, 2),
                "Runtime error 5 at bulletin create.\nquarlen: bulletin " + folder +
                    "/BLT: the link " + folder + "/BLT (to ../victim) of user " +
                    std::to_string(c.linkOwner) +
                    " stands in a folder that others may write and is not the run's user's "
                    "own, so no bulletin is written through it: replace it with the file "
                    "itself, or make the link as the run's user");
      EXPECT_EQ(readFile(dir / "victim"), secret);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / (folder + "/BLT")));
    EXPECT_EQ(names(dir / folder), std::set<std::string>{"BLT"});
    EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
    expectInputsUnchanged();
  }
}

// The bulletin's name flips, as fast as a process can flip it, between a link
// to a harmless file, a link to USERS and a second name of USERS, while runs
// go on one after another. A run writes where it checked or refuses: USERS
// stays byte for byte, and the harmless file is yesterday's or a whole
// bulletin.
TEST_F(SharedEndToEnd, ANameFlippedBetweenAFileAndUsersNeverReachesUsers) {
  writeFile(dir / "harmless", Yesterday);
  std::filesystem::remove(dir / "BLT");
  ASSERT_EQ(::symlink("harmless", (dir / "BLT").c_str()), 0);
  std::atomic<bool> stop{false};
  std::atomic<long> flips{0};
  std::thread flipper([&] {
    const std::string next = dir / "next";
    const std::string name = dir / "BLT";
    while (!stop) {
      ::unlink(next.c_str());
      switch (flips++ % 4) {
        case 0:
        case 2:
          ::symlink("harmless", next.c_str());
          break;
        case 1:
          ::symlink("USERS", next.c_str());
          break;
        default:
          ::link((dir / "USERS").c_str(), next.c_str());
          break;
      }
      ::rename(next.c_str(), name.c_str());
    }
  });
  constexpr int Runs = 100;
  std::set<int> statuses;
  for (int i = 0; i < Runs; ++i) {
    RunOutcome outcome = run();
    statuses.insert(outcome.status);
    if (outcome.status != 0 && outcome.status != 5)
      ADD_FAILURE() << "run " << i << ": status " << outcome.status << "\n" << outcome.console;
    if (readFile(dir / "USERS") != users) {
      ADD_FAILURE() << "USERS changed by run " << i;
      break;
    }
  }
  stop = true;
  flipper.join();
  RecordProperty("flips", std::to_string(flips));
  RecordProperty("statuses", ::testing::PrintToString(statuses));
  std::string harmless = readFile(dir / "harmless");
  EXPECT_TRUE(harmless == Yesterday || isWhole(harmless));
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
  expectInputsUnchanged();
}

// /dev/shm is a folder of ordinary files, however it is named: a bulletin
// there is replaced whole like any other, so that a killed run leaves
// yesterday's; and its folder is shared, so links there follow the rule. The
// /dev/shm the runs see is a tmpfs of the test's own, in a mount namespace of
// its own: whatever a run or a killed test leaves there goes with the
// process, and the machine's /dev/shm is never written.
TEST_F(SharedEndToEnd, ABulletinUnderDevShmIsReplacedWhole) {
  // The namespace's mounts are made private before anything is mounted, so
  // that nothing mounted here reaches the machine's.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("quarlen-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              "mode=1777") != 0)
    GTEST_SKIP() << "no /dev/shm of the test's own here (a mount namespace takes root, in a "
                    "process of one thread)";
  struct Unmount {
    ~Unmount() { ::umount2("/dev/shm", MNT_DETACH); }
  } unmount;
  const std::string shm = "/dev/shm/quarlen-test";
  ASSERT_EQ(::mkdir(shm.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shm.c_str(), 01777), 0);
  writeFile(shm + "/BLT", Yesterday);
  writeConfig(shm + "/BLT");
  const ino_t before = statOf(shm + "/BLT").st_ino;

  // Stopped by the file-size limit while the footer is copied: a failed
  // write, whose temporary file goes.
  writeFooter(2000);
  ChildSetup limited;
  limited.fileSizeLimit = 50000;
  Child stopped({"quarlen.cnf", "/A"}, dir.path(), limited);
  EXPECT_EQ(stopped.finish().status, 101);
  EXPECT_EQ(readFile(shm + "/BLT"), Yesterday);
  EXPECT_EQ(statOf(shm + "/BLT").st_ino, before);
  EXPECT_EQ(temporaries(shm).size(), 0u);

  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(shm + "/BLT")));
  EXPECT_NE(statOf(shm + "/BLT").st_ino, before);

  if (runAsRoot()) {
    writeFile(dir / "victim", "only root may write this\n");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (shm + "/LINK").c_str()), 0);
    ASSERT_EQ(::lchown((shm + "/LINK").c_str(), nobody(), nobodysGroup()), 0);
    writeConfig(shm + "/LINK");
    outcome = run();
    EXPECT_EQ(outcome.status, 5) << outcome.console;
    EXPECT_EQ(readFile(dir / "victim"), "only root may write this\n");
  }
  expectInputsUnchanged();
}

// The board's user owns yesterday's bulletin, readable by its group only, and
// root runs the night: the new bulletin is the board's again, with the same
// mode. A run that may not give it away (not root) still replaces it whole,
// as its own, with yesterday's mode, and with yesterday's group when the run's
// user belongs to that group; in its own group the file gives that group what
// others had yesterday. Set-id bits are never kept.
TEST_F(SharedEndToEnd, YesterdaysOwnerGroupAndModeAreKept) {
  if (!runAsRoot())
    GTEST_SKIP() << "files of other users take root to make";
  const uid_t board = nobody();
  const gid_t boardGroup = nobodysGroup();
  ASSERT_EQ(::chown((dir / "BLT").c_str(), board, boardGroup), 0);
  ASSERT_EQ(::chmod((dir / "BLT").c_str(), 0640), 0);
  RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  struct stat st = statOf(dir / "BLT");
  EXPECT_EQ(st.st_uid, board);
  EXPECT_EQ(st.st_gid, boardGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));

  // Runs as nobody, in a folder nobody may write, over root's bulletin.
  constexpr gid_t Staff = 4343;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "USERS").c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::vector<gid_t> groups;
    mode_t mode;
    gid_t group;       // the new bulletin's
    mode_t groupMode;  // and its mode
  };
  // Out of yesterday's group, the file's group gets what others had: the
  // run's group never gains what yesterday's group alone had. No set-id bits.
  const Case cases[] = {
      {"in yesterday's group", {boardGroup, Staff}, 0664, Staff, 0664},
      {"in yesterday's group, set-group-id", {boardGroup, Staff}, 02664, Staff, 0664},
      {"outside yesterday's group", {boardGroup}, 0604, boardGroup, 0644},
      {"outside yesterday's group, which alone could read", {boardGroup}, 0640, boardGroup, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "BLT", Yesterday);
    ASSERT_EQ(::chown((dir / "BLT").c_str(), 0, Staff), 0);
    ASSERT_EQ(::chmod((dir / "BLT").c_str(), c.mode), 0);
    ChildSetup asNobody;
    asNobody.user = nobody();
    asNobody.groups = c.groups;
    Child child({"quarlen.cnf", "/A"}, dir.path(), asNobody);
    outcome = child.finish();
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    st = statOf(dir / "BLT");
    EXPECT_EQ(st.st_uid, nobody());
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.groupMode);
    EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  }
  expectInputsUnchanged();
}

// An ACL given to `path` from its text (acl(5)); the error number when the
// file system takes none.
int setAclText(const std::string& path, const std::string& text, acl_type_t type) {
  acl_t acl = ::acl_from_text(text.c_str());
  if (acl == nullptr)
    return errno;
  int error = ::acl_set_file(path.c_str(), type, acl) == 0 ? 0 : errno;
  ::acl_free(acl);
  return error;
}

// The access ACL of `path` with numeric ids, entries separated by commas;
// empty when it has none beyond its permission bits.
std::string aclText(const std::string& path) {
  if (::acl_extended_file_nofollow(path.c_str()) != 1)
    return "";
  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr)
    return "unreadable";
  char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "unreadable";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

// Yesterday's ACL, beside its owner, group and mode: root's run gives the
// new bulletin the same ACL, so that a group the ACL shut out stays shut
// out; a bulletin without one yesterday has none today, whatever the
// folder's default; a run that cannot keep the group keeps no ACL either.
TEST_F(SharedEndToEnd, YesterdaysAclIsKept) {
  if (!runAsRoot())
    GTEST_SKIP() << "files of other users take root to make";
  const std::string board = std::to_string(nobody());
  const gid_t boardGroup = nobodysGroup();
  constexpr gid_t Staff = 4343;
  // Runs as nobody read the board and write in gen.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "gen").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "gen").c_str(), 0777), 0);
  writeConfig("gen/BLT");
  ASSERT_EQ(::chmod((dir / "USERS").c_str(), 0666), 0);
  const std::string bulletin = dir / "gen/BLT";
  writeFile(bulletin, Yesterday);
  const std::string acl = "user::rw-,user:" + board + ":r--,group::---,mask::r--,other::---";
  if (int error = setAclText(bulletin, acl, ACL_TYPE_ACCESS); error != 0)
    GTEST_SKIP() << "the file system keeps no ACLs: " << ::strerror(error);
  struct Case {
    const char* name;
    std::string acl;         // yesterday's; empty for none
    std::string defaultAcl;  // the folder's; empty for none
    long long user;          // the run's; -1 root
    std::vector<gid_t> groups;
    mode_t mode;  // today's
    std::string newAcl;
  };
  const Case cases[] = {
      {"root, an ACL yesterday", acl, "", -1, {}, 0640, acl},
      {"root, an ACL yesterday and a default one",
       acl,
       "user::rw-,group::rw-,other::r--,user:" + board + ":rw-,mask::rw-",
       -1,
       {},
       0640,
       acl},
      {"root, no ACL yesterday, a default one",
       "",
       "user::rw-,group::rw-,other::r--,user:" + board + ":rw-,mask::rw-",
       -1,
       {},
       0640,
       ""},
      {"nobody in yesterday's group",
       acl,
       "",
       nobody(),
       {Staff, boardGroup},
       0640,
       "user::rw-,user:" + board + ":r--,group::---,mask::r--,other::---"},
      {"nobody outside yesterday's group", acl, "", nobody(), {boardGroup}, 0600, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Yesterday's file first, so that the folder's default is only today's.
    ASSERT_EQ(::acl_delete_def_file((dir / "gen").c_str()), 0);
    std::filesystem::remove(bulletin);
    writeFile(bulletin, Yesterday);
    ASSERT_EQ(::chown(bulletin.c_str(), 0, Staff), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(setAclText(bulletin, c.acl, ACL_TYPE_ACCESS), 0);
    }
    ASSERT_EQ(aclText(bulletin), c.acl);
    if (!c.defaultAcl.empty()) {
      ASSERT_EQ(setAclText(dir / "gen", c.defaultAcl, ACL_TYPE_DEFAULT), 0);
    }
    ChildSetup setup;
    setup.user = c.user;
    setup.groups = c.groups;
    Child child({"quarlen.cnf", "/A"}, dir.path(), setup);
    RunOutcome outcome = child.finish();
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(isWhole(readFile(bulletin)));
    EXPECT_EQ(statOf(bulletin).st_mode & 07777, c.mode);
    EXPECT_EQ(aclText(bulletin), c.newAcl);
  }
  expectInputsUnchanged();
}

// A name as long as a folder allows (255 bytes here), and a long name reached
// through a link: the temporary name is short whatever the bulletin's.
TEST_F(SharedEndToEnd, NamesAsLongAsTheFolderAllowsAreReplaced) {
  const std::string plain(250, 'B');
  writeConfig(plain);
  writeFile(dir / plain, Yesterday);
  RunOutcome outcome = run({"/A", "/G"});
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / plain)));
  EXPECT_TRUE(isWhole(readFile(dir / (plain + "g"))));

  ASSERT_EQ(::mkdir((dir / "gen").c_str(), 0755), 0);
  const std::string target = "gen/" + std::string(255, 'T');
  writeFile(dir / target, Yesterday);
  std::filesystem::remove(dir / "BLT");
  ASSERT_EQ(::symlink(target.c_str(), (dir / "BLT").c_str()), 0);
  writeConfig("BLT");
  outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / target)));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "BLT"));
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
  EXPECT_EQ(temporaries(dir / "gen"), std::set<std::string>{});
}

// A run told to stop while it writes removes its temporary file and then ends
// by the signal, as its parent expects (status 128 + N); yesterday's
// bulletin stays.
TEST_F(SharedEndToEnd, ARunStoppedByASignalRemovesItsTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    ChildSetup traced;
    traced.traced = true;
    Child child({"quarlen.cnf", "/A", "/G"}, dir.path(), traced);
    ASSERT_TRUE(child.stopWhen([&] { return temporaries(dir.path()).size() == 1; }))
        << "the run made no temporary file";
    child.kill(signal);
    child.kill(SIGCONT);
    RunOutcome outcome = child.finish();
    EXPECT_EQ(outcome.status, 128 + signal) << outcome.console;
    EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
    EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
    EXPECT_EQ(readFile(dir / "BLTg"), Yesterday);
    expectInputsUnchanged();
  }
}

// The handler removes the temporary name only while it is still the run's
// own file: should another file stand there by the time the signal comes,
// that file stays.
TEST_F(SharedEndToEnd, ASignalLeavesAnotherFileAtTheTemporaryName) {
  ChildSetup traced;
  traced.traced = true;
  Child child({"quarlen.cnf", "/A"}, dir.path(), traced);
  ASSERT_TRUE(child.stopWhen([&] { return temporaries(dir.path()).size() == 1; }))
      << "the run made no temporary file";
  const std::string name = *temporaries(dir.path()).begin();
  ASSERT_EQ(::rename((dir / name).c_str(), (dir / "moved").c_str()), 0);
  writeFile(dir / name, "somebody else's file");
  child.kill(SIGTERM);
  child.kill(SIGCONT);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.console;
  EXPECT_EQ(readFile(dir / name), "somebody else's file");
  EXPECT_EQ(readFile(dir / "BLT"), Yesterday);
  expectInputsUnchanged();
}

// A run started with SIGHUP ignored (nohup) keeps ignoring it: a hang-up
// while it writes neither ends it nor costs it its temporary file.
TEST_F(SharedEndToEnd, ARunThatIgnoresHangUpsSurvivesOne) {
  ChildSetup setup;
  setup.traced = true;
  setup.ignoredSignals = {SIGHUP};
  Child child({"quarlen.cnf", "/A", "/G"}, dir.path(), setup);
  ASSERT_TRUE(child.stopWhen([&] { return temporaries(dir.path()).size() == 1; }))
      << "the run made no temporary file";
  child.kill(SIGHUP);
  child.kill(SIGCONT);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  EXPECT_TRUE(isWhole(readFile(dir / "BLTg")));
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
  expectInputsUnchanged();
}

// A run started with the stop signals ignored (nohup) keeps ignoring them:
// it writes its bulletins to the end and leaves no temporary file.
TEST_F(SharedEndToEnd, ASignalTheRunWasStartedWithIgnoredStaysIgnored) {
  ChildSetup traced;
  traced.traced = true;
  traced.ignoredSignals = {SIGHUP, SIGQUIT};
  Child child({"quarlen.cnf", "/A", "/G"}, dir.path(), traced);
  ASSERT_TRUE(child.stopWhen([&] { return temporaries(dir.path()).size() == 1; }))
      << "the run made no temporary file";
  child.kill(SIGHUP);
  child.kill(SIGQUIT);
  child.kill(SIGCONT);
  RunOutcome outcome = child.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(temporaries(dir.path()), std::set<std::string>{});
  EXPECT_TRUE(isWhole(readFile(dir / "BLT")));
  expectInputsUnchanged();
}

}  // namespace
}  // namespace quarlen::test
