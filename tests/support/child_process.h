// The quarlen binary started as a child process the test keeps hold of: its
// standard output and standard error read as they come (through a pipe of the smallest size, so
// that a run that prints blocks soon when the test stops reading), and the
// conditions a run meets on a real machine set up before it starts: standard
// streams closed, a limit on the size of the files it writes, standard output
// sent to a file, another user. A traced child can be stopped at an exact
// point of its run: the first system call after which a condition the test
// names holds (a file appeared, a file grew).

#ifndef QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_
#define QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/processes.h"

namespace quarlen::test {

struct ChildSetup {
  // Standard streams (0, 1, 2) closed in the child.
  std::vector<int> closedStreams;
  // The largest file the child may write (RLIMIT_FSIZE), or -1 for no limit.
  long long fileSizeLimit = -1;
  // SIGXFSZ ignored, so that a write past the limit fails (EFBIG) instead of
  // ending the process.
  bool ignoreFileSizeSignal = false;
  // Signals the child starts with ignored, as under nohup.
  std::vector<int> ignoredSignals;
  // Standard output and standard error to this file instead of the pipe.
  std::string outputFile;
  // Standard output to a pipe whose reader has gone (`| head` once head has
  // read its lines); standard error still to the test.
  bool outputReaderGone = false;
  // The child runs as this user, with these groups (the first its own),
  // when the test runs as root; -1: as the test's own user.
  long long user = -1;
  std::vector<gid_t> groups;
  // Stopped at its start under ptrace, for stopWhen().
  bool traced = false;
  // The child sees a /dev of its own, in a mount namespace of its own: an
  // empty file system holding only /dev/stdin, /dev/stdout, /dev/stderr and
  // /dev/fd, the links to its own descriptors. Whatever a faulty build does
  // there, the machine's /dev stays as it was. Only where ownDevAllowed().
  bool ownDev = false;
};

// Whether a child may have a /dev of its own here (root, and mount namespaces
// allowed); `whyNot` says why not.
bool ownDevAllowed(std::string& whyNot);

class Child {
 public:
  // Starts the quarlen binary of this build with `args` in folder `cwd`.
  Child(const std::vector<std::string>& args, const std::string& cwd, const ChildSetup& setup = {});
  // A child still running is killed.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // How many bytes of output the pipe holds before the child's writes wait.
  int pipeSize() const { return pipeSize_; }
  // Reads the output until `text` has come; false when the output ended first.
  bool readUntil(std::string_view text);
  // A traced child: lets it run one system call at a time until `holds()`
  // is true after one, then leaves it stopped (SIGSTOP), untraced; the
  // output it wrote meanwhile is kept. False, with the child gone, when it
  // ended first.
  bool stopWhen(const std::function<bool()>& holds);
  void kill(int signal);
  // Reads the rest of the output and waits for the child.
  RunOutcome finish();

 private:
  void drain();

  pid_t pid_ = -1;
  int output_ = -1;
  int pipeSize_ = 0;
  std::string console_;
};

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_
