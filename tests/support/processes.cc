#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quarlen::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlen-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string makeNode(const TempDir& dir, const std::string& name, dev_t number,
                     std::string& whyNot) {
  struct statvfs mounted;
  if (::statvfs(dir.path().c_str(), &mounted) == 0 && (mounted.f_flag & ST_NODEV) != 0) {
    whyNot = dir.path() + " is on a file system mounted nodev: no device node opens there";
    return std::string();
  }
  const std::string path = dir / name;
  if (::mknod(path.c_str(), S_IFCHR | 0666, number) != 0) {
    whyNot =
        "mknod " + path + ": " + std::strerror(errno) + " (device nodes are made by root alone)";
    return std::string();
  }
  return path;
}

}  // namespace

std::string makeDevice(const TempDir& dir, const std::string& name, Device device,
                       std::string& whyNot) {
  dev_t number = 0;
  switch (device) {
    case Device::Full:
      number = ::makedev(1, 7);
      break;
    case Device::Null:
      number = ::makedev(1, 3);
      break;
    case Device::Zero:
      number = ::makedev(1, 5);
      break;
    case Device::Terminal:
      number = ::makedev(5, 0);
      break;
  }
  return makeNode(dir, name, number, whyNot);
}

std::string makeDeviceLike(const TempDir& dir, const std::string& name, const std::string& of,
                           std::string& whyNot) {
  struct stat st;
  if (::stat(of.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
    whyNot = of + " is no character device";
    return std::string();
  }
  return makeNode(dir, name, st.st_rdev, whyNot);
}

namespace {

// Where a started program's standard error goes.
enum class ErrorStream { Inherited, WithOutput, Apart };

// Waits for the child `pid`, for `seconds` at most when that is more than 0:
// a child still running then is killed (SIGKILL).
int waitFor(pid_t pid, int seconds) {
  if (seconds > 0) {
    int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
      struct pollfd ended = {handle, POLLIN, 0};
      int ready;
      do {
        ready = ::poll(&ended, 1, seconds * 1000);
      } while (ready < 0 && errno == EINTR);
      if (ready == 0)
        ::kill(pid, SIGKILL);
      ::close(handle);
    }
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  }
  return wstatus;
}

RunOutcome spawn(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, ErrorStream errors, int seconds = 0) {
  TempDir scratch;
  std::string outPath = scratch / "stdout";
  std::string errPath = scratch / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errors == ErrorStream::WithOutput) {
    // One open file behind both numbers: one offset, so nothing written to
    // either overwrites the other and the order of the writes is kept.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else if (errors == ErrorStream::Apart) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  // posix_spawn has no portable way to set the working folder; go through sh.
  std::string script = "cd \"$0\" && exec \"$@\"";
  std::vector<char*> shArgv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), script.data(),
                            const_cast<char*>(cwd.c_str())};
  for (char* a : argv)
    shArgv.push_back(a);

  // In a session of its own, as a job of cron is: no controlling terminal,
  // whatever terminal the tests were started from.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, shArgv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("posix_spawn failed");
  const int wstatus = waitFor(pid, seconds);

  RunOutcome outcome;
  if (errors == ErrorStream::Apart) {
    outcome.standardOutput = readFile(outPath);
    outcome.standardError = readFile(errPath);
  } else {
    outcome.console = readFile(outPath);
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

}  // namespace

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
  return spawn(program, args, cwd, ErrorStream::Inherited);
}

namespace {

ProgramsUnderTest& programs() {
  static ProgramsUnderTest under{QUARLEN_BINARY, QUARLEN_MAKE_USERS, "", {}, false};
  return under;
}

RunOutcome runUnderTest(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, ErrorStream errors = ErrorStream::Inherited,
                        int seconds = 0) {
  if (programs().emulator.empty())
    return spawn(program, args, cwd, errors, seconds);
  std::vector<std::string> emulated = programs().emulatorArgs;
  emulated.push_back(program);
  emulated.insert(emulated.end(), args.begin(), args.end());
  return spawn(programs().emulator, emulated, cwd, errors, seconds);
}

// The console with CR LF made LF, after checking that the program ended its
// lines as its platform does. A CR alone is no line end: the progress counter
// goes back to the start of its line with it.
std::string withLineFeeds(const std::string& console) {
  if (!testingWindows()) {
    EXPECT_EQ(console.find("\r\n"), std::string::npos) << "a console line ends in CR LF";
    return console;
  }
  std::string lines;
  for (std::size_t i = 0; i < console.size(); ++i) {
    if (console[i] == '\n') {
      if (i > 0 && console[i - 1] == '\r')
        lines.pop_back();
      else
        ADD_FAILURE() << "a Windows console line ends in LF alone, at byte " << i;
    }
    lines += console[i];
  }
  return lines;
}

}  // namespace

const ProgramsUnderTest& programsUnderTest() {
  return programs();
}

void setProgramsUnderTest(const ProgramsUnderTest& under) {
  programs() = under;
}

bool testingWindows() {
  return programs().windows;
}

std::vector<std::string> quarlenCommand() {
  const ProgramsUnderTest& programs = programsUnderTest();
  std::vector<std::string> words;
  if (!programs.emulator.empty()) {
    words.push_back(programs.emulator);
    words.insert(words.end(), programs.emulatorArgs.begin(), programs.emulatorArgs.end());
  }
  words.push_back(programs.quarlen);
  return words;
}

bool addressSpaceLimitApplies(std::string& whyNot) {
#if defined(__SANITIZE_ADDRESS__)
  whyNot = "the address sanitizer's shadow memory takes more address space than the limit";
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  whyNot = "the address sanitizer's shadow memory takes more address space than the limit";
  return false;
#endif
#endif
  if (!programsUnderTest().emulator.empty()) {
    whyNot = "the programs under test run under an emulator";
    return false;
  }
  return true;
}

RunOutcome runQuarlenBinary(const std::vector<std::string>& args, const std::string& cwd) {
  RunOutcome outcome = runUnderTest(programs().quarlen, args, cwd, ErrorStream::WithOutput);
  outcome.console = withLineFeeds(outcome.console);
  return outcome;
}

RunOutcome runQuarlenStreams(const std::vector<std::string>& args, const std::string& cwd,
                             int withinSeconds) {
  RunOutcome outcome =
      runUnderTest(programs().quarlen, args, cwd, ErrorStream::Apart, withinSeconds);
  outcome.standardOutput = withLineFeeds(outcome.standardOutput);
  outcome.standardError = withLineFeeds(outcome.standardError);
  return outcome;
}

RunOutcome runMakeUsersBinary(const std::vector<std::string>& args, const std::string& cwd) {
  return runUnderTest(programs().makeUsers, args, cwd);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool fileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace quarlen::test
