#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quarlen::test {

namespace {

// The smallest pipe Linux gives: one page.
constexpr int SmallPipe = 4096;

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
  for (int fd : setup.closedStreams)
    ::close(fd);
  struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (setup.fileSizeLimit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit),
                           static_cast<rlim_t>(setup.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(126);
  }
  if (setup.ignoreFileSizeSignal)
    ::signal(SIGXFSZ, SIG_IGN);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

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
