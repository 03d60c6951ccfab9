// `quarlen --check` end to end: for each first-night failure, and for a good
// night, the check's verdict is the run's. The check runs first and must
// leave the folder as it found it; then the run itself runs on the same
// files, and the line the check said the run would end with is the line it
// ends with.

#ifndef _WIN32
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/child_process.h"
#endif
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// Every file of the folder and its bytes.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    files[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "(folder)";
  }
  return files;
}

// The report with its broken lines joined again.
std::string joined(const std::string& report) {
  return std::regex_replace(report, std::regex("\n +"), " ");
}

// With every run of blanks made one, for finding a statement in it.
std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex(" +"), " ");
}

// The run's console line the check says the run will end with, or show.
std::string announced(const std::string& report, const std::string& verb) {
  std::string text = joined(report);
  std::string lead = "run " + verb + " \"";
  std::size_t at = text.find(lead);
  if (at == std::string::npos)
    return std::string();
  at += lead.size();
  return text.substr(at, text.find('"', at) - at);
}

struct CheckCase {
  const char* name;
  std::string config;  // the configuration's bytes
  void (*prepare)(const TempDir&);
  int status;
  std::string statement;  // in the joined report
};

void nothingMore(const TempDir&) {}
void folderInPlaceOfUsers(const TempDir& dir) {
  std::filesystem::remove(dir / "USERS");
  std::filesystem::create_directory(dir / "USERS");
}

TEST(CheckEndToEnd, TheChecksVerdictIsTheRuns) {
  const std::string good = configLines({"USERS", "BLT", "FOOTER", "30", "10", "Test Board", "MA"});
  const CheckCase cases[] = {
      {"a good night", good, nothingMore, 0, "Opens for reading and writing; 3 records."},
      {"a byte-order mark", "\xEF\xBB\xBF" + good, nothingMore, 0,
       "It opens with a UTF-8 byte-order mark, which is skipped."},
      {"LF line ends", "USERS\nBLT\nFOOTER\n30\n10\nTest Board\nMA\n", nothingMore, 2,
       "Line 1, USERS file: \"USERS^JBLT^JFOOTER^J30^J10^JTest Board^JMA^J\""},
      {"a path written in UTF-8",
       configLines({"CAF\xC3\x89/USERS", "BLT", "FOOTER", "30", "10", "T", "MA"}), nothingMore, 2,
       "USERS file \"CAF<C3><89>/USERS\": Problem: It does not open: not found."},
      {"no USERS file", configLines({"NOUSERS", "BLT", "FOOTER", "30", "10", "T", "MA"}),
       nothingMore, 2, "USERS file \"NOUSERS\": Problem: It does not open: not found."},
      {"a folder as USERS", good, folderInPlaceOfUsers, 2, "It does not open: a folder."},
      {"no footer", configLines({"USERS", "BLT", "NOFOOTER", "30", "10", "T", "MA"}), nothingMore,
       0, "Note: No footer: \"NOFOOTER\" is not found."},
      {"a title too long for the box",
       configLines({"USERS", "BLT", "NUL", "30", "10", std::string(52, 'T'), "MA"}), nothingMore, 0,
       "Note: The title is longer than the 51 characters"},
      {"a bulletin in a missing folder",
       configLines({"USERS", "no/such/BLT", "NUL", "30", "10", "T", "MA"}), nothingMore, 2,
       "Problem: It cannot be written:"},
      {"a bulletin in a folder that is a file",
       configLines({"USERS", "USERS/BLT", "NUL", "30", "10", "T", "MA"}), nothingMore, 2,
       "Problem: It cannot be written:"},
      {"a bulletin that is the USERS file",
       configLines({"USERS", "USERS", "NUL", "30", "10", "T", "MA"}), nothingMore, 2,
       "Problem: It would replace a file the run reads"},
      {"a configuration converted twice",
       "USERS\r\r\nBLT\r\r\nNUL\r\r\n30\r\r\n10\r\r\nT\r\r\nMA\r\r\n", nothingMore, 2,
       "Problem: 7 lines end with CR CR LF"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10) +
                                 userRecord("NASHUA, NH", "", 10) +
                                 userRecord("WORCESTER MASS", "", 10));
    writeFile(dir / "FOOTER", "Thanks for calling!\r\n");
    writeFile(dir / "quarlen.cnf", c.config);
    c.prepare(dir);

    const std::map<std::string, std::string> before = contents(dir.path());
    RunOutcome check = runQuarlenStreams({"--check", "quarlen.cnf", "/G"}, dir.path());
    EXPECT_EQ(check.status, c.status) << check.standardOutput;
    EXPECT_EQ(check.standardError, "");
    EXPECT_NE(squeezed(joined(check.standardOutput)).find(squeezed(c.statement)), std::string::npos)
        << check.standardOutput;
    EXPECT_EQ(contents(dir.path()), before) << "the check changed the folder";

    RunOutcome run = runQuarlenBinary({"quarlen.cnf", "/G"}, dir.path());
    EXPECT_EQ(run.status == 0, check.status == 0) << run.console;
    std::string ending = announced(check.standardOutput, "ends with");
    if (check.status != 0) {
      ASSERT_FALSE(ending.empty()) << check.standardOutput;
      // The run's failure line, and after it the line that names the file.
      EXPECT_EQ(lastLines(run.console, 2).rfind(ending + "\nquarlen: ", 0), 0u) << run.console;
    }
    std::string shown = announced(check.standardOutput, "shows");
    if (!shown.empty()) {
      EXPECT_NE(run.console.find(shown), std::string::npos) << run.console;
    }
  }
}

#ifndef _WIN32
// A sticky folder open to all, yesterday's bulletin nobody's, open to all too,
// and the night run by another user, who may write beside it but not rename
// over it: the check says the run fails at the rename, and it does. The
// bulletin the run's user owns itself is replaced.
TEST(CheckEndToEnd, AStrangersBulletinInAStickyFolderIsNotReplaced) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a run as another user takes root to start";
  const struct passwd* entry = ::getpwnam("nobody");
  const uid_t nobody = entry ? entry->pw_uid : 65534;
  constexpr uid_t RunUser = 1;
  const std::string yesterday = "yesterday's bulletin\r\n";
  struct Case {
    const char* name;
    uid_t bulletinOwner;
    int status;
  };
  const Case cases[] = {{"nobody's bulletin", nobody, 2}, {"the run's own bulletin", RunUser, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
    ASSERT_EQ(::chmod((dir / "USERS").c_str(), 0666), 0);
    writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "30", "10", "T", "MA"}));
    writeFile(dir / "BLT", yesterday);
    ASSERT_EQ(::chmod((dir / "BLT").c_str(), 0666), 0);
    ASSERT_EQ(::chown((dir / "BLT").c_str(), c.bulletinOwner, c.bulletinOwner), 0);
    ChildSetup asRunUser;
    asRunUser.user = RunUser;
    asRunUser.groups = {RunUser};

    Child checking({"--check", "quarlen.cnf"}, dir.path(), asRunUser);
    RunOutcome check = checking.finish();
    EXPECT_EQ(check.status, c.status) << check.console;
    Child running({"quarlen.cnf"}, dir.path(), asRunUser);
    RunOutcome run = running.finish();
    EXPECT_EQ(run.status == 0, check.status == 0) << run.console;
    if (c.status != 0) {
      EXPECT_EQ(announced(check.console, "ends with"), "Runtime error 5 at bulletin close.")
          << check.console;
      EXPECT_EQ(lastLines(run.console, 2),
                "Runtime error 5 at bulletin close.\nquarlen: bulletin BLT: permission denied");
      EXPECT_EQ(readFile(dir / "BLT"), yesterday);
    } else {
      EXPECT_NE(readFile(dir / "BLT"), yesterday);
    }
    std::filesystem::directory_iterator names(dir.path());
    for (const auto& name : names)
      EXPECT_FALSE(name.path().filename().string().starts_with(".quarlen-")) << name.path();
  }
}
#endif

#ifndef _WIN32
// A socket bound at `path`, with nobody listening once it is closed.
void bindSocket(const std::string& path) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// A bulletin written in place, on nodes the test makes in its own folder
// (never the system's own /dev): what the check can know without opening it
// is a failure, exit status 2, which the run then meets; what only the run
// can tell is a condition, exit status 3, and the run ends as the condition
// said it would or succeeds. Each run has no controlling terminal, as a job
// of cron has none.
TEST(CheckEndToEnd, ABulletinWrittenInPlace) {
  if (testingWindows())
    GTEST_SKIP() << "device nodes, FIFOs and sockets are POSIX's";
  struct Case {
    const char* name;
    std::string bulletin;
    void (*make)(const TempDir&);
    int status;
    std::string statement;
    int runStatus;
    // The device node the case makes at "node", when it is one.
    std::optional<Device> device;
  };
  auto none = [](const TempDir&) {};
  const Case cases[] = {
      {"a full device", "node", none, 3,
       "Tonight's run would succeed only if the device \"node\" takes the bytes.", 101,
       Device::Full},
      {"a null device", "node", none, 3,
       "Tonight's run would succeed only if the device \"node\" takes the bytes.", 0, Device::Null},
      {"a zero device", "node", none, 3,
       "Tonight's run would succeed only if the device \"node\" takes the bytes.", 0, Device::Zero},
      {"the terminal device, with no controlling terminal", "node", none, 2,
       "Problem: It is the terminal device (/dev/tty), and the run has no controlling terminal "
       "here",
       5, Device::Terminal},
      {"a FIFO that nobody reads",
       "fifo",
       [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0); },
       3,
       "Tonight's run would succeed only if a program reads the FIFO \"fifo\" when the run "
       "writes it.",
       5,
       {}},
      {"a socket",
       "sock",
       [](const TempDir& dir) { bindSocket(dir / "sock"); },
       2,
       "Problem: It is a socket, which no open for writing reaches",
       5,
       {}},
      {"standard input, open for reading only",
       "/dev/fd/0",
       [](const TempDir&) {},
       2,
       "Problem: It names a descriptor of the run's own that is open for reading only",
       6,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.device) {
      std::string why;
      if (makeDevice(dir, "node", *c.device, why).empty()) {
        std::cout << "[  SKIPPED ] " << c.name << ": " << why << "\n";
        continue;
      }
    }
    writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
    writeFile(dir / "quarlen.cnf",
              configLines({"USERS", c.bulletin, "NUL", "30", "10", "T", "MA"}));
    c.make(dir);
    RunOutcome check = runQuarlenStreams({"--check", "quarlen.cnf"}, dir.path());
    EXPECT_EQ(check.status, c.status) << check.standardOutput;
    EXPECT_NE(squeezed(joined(check.standardOutput)).find(squeezed(c.statement)), std::string::npos)
        << check.standardOutput;
    RunOutcome run = runQuarlenBinary({"quarlen.cnf"}, dir.path());
    EXPECT_EQ(run.status, c.runStatus) << run.console;
    if (c.runStatus != 0) {
      EXPECT_EQ(
          lastLines(run.console, 2)
              .rfind(announced(check.standardOutput, "ends with") + "\nquarlen: bulletin ", 0),
          0u)
          << check.standardOutput << run.console;
    }
  }
}
#endif

// A configuration path longer than the system takes: the check says so, and
// that the run ends as it does when it finds no configuration.
TEST(CheckEndToEnd, AConfigurationPathTooLong) {
  if (testingWindows())
    GTEST_SKIP() << "Windows takes longer names";
  TempDir dir;
  const std::string name(300, 'q');
  RunOutcome check = runQuarlenStreams({"--check", name}, dir.path());
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(joined(check.standardOutput)
                .find("It does not open: the path is too long. The run ends with \"ERROR:  "
                      "Configuration file not found.\""),
            std::string::npos)
      << check.standardOutput;
  RunOutcome run = runQuarlenBinary({name}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(lastLines(run.console, 2),
            "ERROR:  Configuration file not found.\nquarlen: configuration " + name +
                ": the path is too long");
}

// A file named --check is never the configuration: the check runs, and
// nothing is written.
TEST(CheckEndToEnd, AFileNamedCheckIsNeverTheConfiguration) {
  TempDir dir;
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10));
  writeFile(dir / "--check", configLines({"USERS", "BLT", "NUL", "0", "0", "T", "MA"}));
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "0", "T", "MA"}));
  RunOutcome run = runQuarlenBinary({"--check", "quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(run.console.ends_with("Tonight's run would succeed.\n")) << run.console;
  EXPECT_FALSE(fileExists(dir / "BLT"));
}

#ifndef _WIN32
// A board of five callers in three cities, with a footer, and the night's
// configuration with `bulletin` and `listSize` on lines 2 and 4.
void writeSmallBoard(const TempDir& dir, const std::string& bulletin, const std::string& listSize) {
  writeFile(dir / "USERS", userRecord("WORCESTER, MA", "", 10) + userRecord("NASHUA, NH", "", 10) +
                               userRecord("NASHUA, NH", "", 10) + userRecord("AYER, MA", "", 10) +
                               userRecord("WORCESTER, MA", "", 10));
  writeFile(dir / "FOOTER", "Thanks for calling!\r\n");
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", bulletin, "FOOTER", listSize, "10", "Test Board", "MA"}));
}

// The check, then the run, each as `setup` starts it: the check's verdict
// and the line it says the run ends with are the run's.
void expectTheRunsVerdict(const TempDir& dir, const ChildSetup& setup, int status,
                          const std::string& statement) {
  const std::map<std::string, std::string> before = contents(dir.path());
  Child checking({"--check", "quarlen.cnf", "/G"}, dir.path(), setup);
  RunOutcome check = checking.finish();
  EXPECT_EQ(check.status, status) << check.console;
  EXPECT_NE(squeezed(joined(check.console)).find(squeezed(statement)), std::string::npos)
      << check.console;
  EXPECT_EQ(contents(dir.path()), before) << "the check changed the folder";
  Child running({"quarlen.cnf", "/G"}, dir.path(), setup);
  RunOutcome run = running.finish();
  if (status == 2) {
    const std::string ending = announced(check.console, "ends with");
    ASSERT_FALSE(ending.empty()) << check.console;
    EXPECT_EQ(run.status, 101) << run.console;
    EXPECT_EQ(lastLines(run.console, 2).rfind(ending + "\nquarlen: ", 0), 0u) << run.console;
  } else {
    EXPECT_EQ(run.status, 0) << run.console;
  }
}

// Started under `ulimit -f 1` (1024 bytes), the run writes no bulletin, and
// the check says so; under a limit that only a long list passes, the check
// names the condition and the small board's run succeeds.
TEST(CheckEndToEnd, AFileSizeLimit) {
  if (testingWindows())
    GTEST_SKIP() << "Windows sets no file-size limit";
  struct Case {
    const char* name;
    long long limit;
    std::string listSize;
    int status;
    std::string statement;
  };
  const Case cases[] = {
      {"ulimit -f 1", 1024, "30", 2,
       "lets it write no file longer than 1024 bytes: the run ends with \"Runtime error 101 at "
       "bulletin write.\""},
      {"a limit a long list passes", 20000, "0", 3,
       "Tonight's run would succeed only if \"BLT\" fits in the file-size limit of 20000 bytes, "
       "and \"BLTg\" fits in the file-size limit of 20000 bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeSmallBoard(dir, "BLT", c.listSize);
    ChildSetup setup;
    setup.fileSizeLimit = c.limit;
    expectTheRunsVerdict(dir, setup, c.status, c.statement);
  }
}

// A tmpfs of the test's own in a mount namespace of its own, which every
// child started meanwhile shares; unmounted when it goes.
class SmallDisk {
 public:
  // Mounts `pages` pages of tmpfs at `folder` and fills all but `free` of them.
  SmallDisk(const std::string& folder, int pages, int free) : folder_(folder) {
    if (::geteuid() != 0) {
      why_ = "a file system of the test's own takes root to mount";
      return;
    }
    std::filesystem::create_directory(folder);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("no mount namespace of the test's own here: ") + std::strerror(errno);
      return;
    }
    const std::string size = "size=" + std::to_string(pages * 4) + "k,mode=0755";
    if (::mount("quarlen-test", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      why_ = std::string("no tmpfs may be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    writeFile(folder + "/filler", std::string(static_cast<std::size_t>(pages - free) * 4096, 'x'));
  }
  ~SmallDisk() {
    if (mounted_)
      ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  // Why there is none, or empty.
  const std::string& whyNot() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};

// A bulletin folder on a file system with no room left fails the night, and
// the check says so; with room for a short list only, the check names the
// condition and the small board's run succeeds.
TEST(CheckEndToEnd, ADiskWithLittleRoom) {
  if (testingWindows())
    GTEST_SKIP() << "what room a Windows program sees on a Linux file system is wine's";
  struct Case {
    const char* name;
    int free;
    std::string listSize;
    int status;
    std::string statement;
  };
  const Case cases[] = {
      {"no room at all", 0, "30", 2,
       "and the file system of its folder has 0 bytes free: the run ends with \"Runtime error 101 "
       "at bulletin write.\""},
      {"room for a short list", 2, "0", 3,
       "Tonight's run would succeed only if \"disk/BLT\" fits in the 8192 bytes free on its file "
       "system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir / "disk", 16, c.free);
    if (!disk.whyNot().empty())
      GTEST_SKIP() << disk.whyNot();
    writeSmallBoard(dir, "disk/BLT", c.listSize);
    expectTheRunsVerdict(dir, ChildSetup{}, c.status, c.statement);
  }
}
#endif

}  // namespace
}  // namespace quarlen::test
