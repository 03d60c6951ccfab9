// The quarlen binary started as a child process the test keeps hold of: its
// standard output and standard error read as they come (through a pipe of the smallest size, so
// that a run that prints blocks soon when the test stops reading), and the
// conditions a run meets on a real machine set up before it starts: standard
// streams closed, a limit on the size of the files it writes, standard output
// sent to a file.

#ifndef QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_
#define QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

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
  // Standard output and standard error to this file instead of the pipe.
  std::string outputFile;
};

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
  void kill(int signal);
  // Reads the rest of the output and waits for the child.
  RunOutcome finish();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int pipeSize_ = 0;
  std::string console_;
};

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_CHILD_PROCESS_H_
