#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quarlen::test {

namespace {

// The smallest pipe Linux gives: one page.
constexpr int SmallPipe = 4096;

// A /dev of the child's own (ChildSetup::ownDev): a mount namespace whose
// mounts reach no other process, and a fresh tmpfs over /dev there, holding
// the links to the child's descriptors. Only calls that are safe between fork
// and exec. Result: whether all of it was done.
bool mountOwnDev() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("quarlen-test-dev", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
    return false;
  return ::symlink("/proc/self/fd/0", "/dev/stdin") == 0 &&
         ::symlink("/proc/self/fd/1", "/dev/stdout") == 0 &&
         ::symlink("/proc/self/fd/2", "/dev/stderr") == 0 &&
         ::symlink("/proc/self/fd", "/dev/fd") == 0;
}

// Only calls that are safe between fork and exec.
[[noreturn]] void startChild(const std::string& cwd, int pipeEnd, const ChildSetup& setup,
                             char* const* argv) {
  if (::chdir(cwd.c_str()) != 0)
    ::_exit(126);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0)
    ::_exit(126);
  int out = pipeEnd;
  if (!setup.outputFile.empty())
    out = ::open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Standard error goes where standard output goes, as on a terminal.
  if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0)
    ::_exit(126);
  if (setup.outputReaderGone) {
    // As a shell starts a pipeline's commands: SIGPIPE at its default.
    ::signal(SIGPIPE, SIG_DFL);
    int gone[2];
    if (::pipe(gone) != 0 || ::close(gone[0]) != 0 || ::dup2(gone[1], STDOUT_FILENO) < 0)
      ::_exit(126);
    ::close(gone[1]);
  }
  for (int fd : setup.closedStreams)
    ::close(fd);
  if (setup.ownDev && !mountOwnDev())
    ::_exit(125);
  struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (setup.fileSizeLimit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit),
                           static_cast<rlim_t>(setup.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(126);
  }
  // The signals that ask a run to stop reach it as they would from a shell's
  // own command, whatever the test binary was started with (a background job
  // of a script ignores SIGINT).
  for (int stop : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    ::signal(stop, SIG_DFL);
  if (setup.ignoreFileSizeSignal)
    ::signal(SIGXFSZ, SIG_IGN);
  for (int ignored : setup.ignoredSignals)
    ::signal(ignored, SIG_IGN);
  if (setup.user >= 0) {
    if (setup.groups.empty() || ::setgroups(setup.groups.size(), setup.groups.data()) != 0 ||
        ::setgid(setup.groups.front()) != 0 || ::setuid(static_cast<uid_t>(setup.user)) != 0)
      ::_exit(126);
  }
  if (setup.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
    ::_exit(126);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

bool ownDevAllowed(std::string& whyNot) {
  pid_t pid = ::fork();
  if (pid < 0) {
    whyNot = "fork failed";
    return false;
  }
  if (pid == 0)
    ::_exit(mountOwnDev() ? 0 : 1);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    whyNot =
        "no mount namespace of its own for a child here (it takes root, and a machine "
        "that allows unshare and mount)";
    return false;
  }
  return true;
}

Child::Child(const std::vector<std::string>& args, const std::string& cwd,
             const ChildSetup& setup) {
  std::vector<std::string> strings{QUARLEN_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  ::fcntl(ends[1], F_SETPIPE_SZ, SmallPipe);
  pipeSize_ = ::fcntl(ends[1], F_GETPIPE_SZ);
  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0)
    startChild(cwd, ends[1], setup, argv.data());
  ::close(ends[1]);
  output_ = ends[0];
}

Child::~Child() {
  if (output_ >= 0)
    ::close(output_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Child::readUntil(std::string_view text) {
  if (console_.find(text) != std::string::npos)
    return true;
  // One byte at a time, so that nothing after `text` is taken from the pipe.
  while (!console_.ends_with(text)) {
    char byte;
    ssize_t n = ::read(output_, &byte, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    console_ += byte;
  }
  return true;
}

// Takes what output the pipe holds now, without waiting for more.
void Child::drain() {
  char buffer[4096];
  struct pollfd ready = {output_, POLLIN, 0};
  while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
    ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0)
      return;
    console_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool Child::stopWhen(const std::function<bool()>& holds) {
  int status = 0;
  // The stop at its exec, then one stop as each system call begins and ends.
  if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status))
    return false;
  ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0)
      return false;
    if (::waitpid(pid_, &status, 0) != pid_)
      return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      pid_ = -1;
      return false;
    }
    // A signal on its way to the child is passed on; a system call stop
    // carries none.
    signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
    // Whatever it printed so far, so that its next write never waits.
    drain();
    if (signal == 0 && holds())
      break;
  }
  if (::ptrace(PTRACE_DETACH, pid_, nullptr, SIGSTOP) != 0)
    return false;
  return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
}

void Child::kill(int signal) {
  ::kill(pid_, signal);
}

RunOutcome Child::finish() {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    console_.append(buffer, static_cast<std::size_t>(n));
  }
  if (pid_ < 0) {
    RunOutcome ended;
    ended.console = console_;
    return ended;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  RunOutcome outcome;
  outcome.console = console_;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace quarlen::test
