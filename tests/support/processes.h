// For the system tests: real files in a temporary folder, and real programs
// (the quarlen binary of this build, its tools, scripts) run in it. POSIX
// only; the unit tests never start a process.

#ifndef QUARLEN_TESTS_SUPPORT_PROCESSES_H_
#define QUARLEN_TESTS_SUPPORT_PROCESSES_H_

#include <string>
#include <vector>

namespace quarlen::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The character devices the device cases name, each a node the test makes
// in a folder of its own (mknod), never the machine's own in /dev: whatever a
// faulty build does to such a node, the machine keeps its devices.
enum class Device { Full, Null, Zero, Terminal };
// Makes the node `name` in `dir` for `device`: full (1, 7), null (1, 3), zero
// (1, 5) or the controlling terminal (5, 0). Result: its path; or empty, with
// `whyNot` saying why, where the machine does not allow the node here (the
// test is not root, or the folder's file system is mounted nodev), and the
// case should skip.
std::string makeDevice(const TempDir& dir, const std::string& name, Device device,
                       std::string& whyNot);
// The same for the device a node on this machine stands for, as stat gives
// it (a terminal of the test's own, say).
std::string makeDeviceLike(const TempDir& dir, const std::string& name, const std::string& of,
                           std::string& whyNot);

struct RunOutcome {
  // Standard output and standard error as one terminal shows them, in order
  // (runQuarlenBinary); standard output alone for other programs.
  std::string console;
  // Each stream apart (runQuarlenStreams only).
  std::string standardOutput;
  std::string standardError;
  int status = -1;  // exit status
};

// The programs the end-to-end tests run: this build's own, unless the test
// binary's command line names others (tests/e2e/e2e_main.cc), such as the exes
// of a Windows build run through wine, or an ARM build's run through qemu.
struct ProgramsUnderTest {
  std::string quarlen;
  std::string makeUsers;
  std::string emulator;                   // what runs them, when not empty
  std::vector<std::string> emulatorArgs;  // its arguments before the program's path
  bool windows = false;                   // they are Windows programs
};
const ProgramsUnderTest& programsUnderTest();
void setProgramsUnderTest(const ProgramsUnderTest& programs);
// Whether the programs under test are Windows ones, for the tests that expect
// what Windows rightly does otherwise.
bool testingWindows();
// The words that start the quarlen under test from a command of this machine
// (a shell's exec, a wrapper such as unshare): its emulator and the
// emulator's arguments first, where it has one.
std::vector<std::string> quarlenCommand();
// Whether the programs under test take a limit on their address space as a
// board's own build does: not under an emulator, and not built with the
// address sanitizer, whose shadow memory no such limit allows; `whyNot` says
// why not.
bool addressSpaceLimitApplies(std::string& whyNot);

// Runs a program of this machine with `args` (no program name) in folder `cwd`;
// its standard error is the test's.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd);
// Runs the quarlen under test with standard output and standard error going to
// one file, as on a terminal: `console` holds both in the order written. Every
// console line must end with the line end of its platform (CR LF on Windows,
// LF elsewhere); the console comes back with LF line ends either way.
RunOutcome runQuarlenBinary(const std::vector<std::string>& args, const std::string& cwd);
// The same with each stream going to a file of its own: `standardOutput` and
// `standardError` hold them, `console` stays empty. With `withinSeconds`
// above 0, a run still going after that long is killed (SIGKILL, status
// 137): a run that hangs fails its test instead of holding it up.
RunOutcome runQuarlenStreams(const std::vector<std::string>& args, const std::string& cwd,
                             int withinSeconds = 0);
// Runs the make_users under test.
RunOutcome runMakeUsersBinary(const std::vector<std::string>& args, const std::string& cwd);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_PROCESSES_H_
