// The end-to-end test binary's entry point. Besides GoogleTest's own flags it
// takes these, which name the programs under test (this build's when absent)
// and what runs them:
//
//   --quarlen_binary=PATH     the quarlen to run
//   --make_users_binary=PATH  the make_users to run
//   --emulator=PROGRAM        what runs them, e.g. wine for Windows exes
//   --emulator_arg=ARG        one argument for the emulator, before the
//                             program's path; given once for each, in order
//                             (qemu-arm LOADER --library-path DIR: three)
//
// Programs whose names end in ".exe" are taken for Windows programs. After
// the last test it checks that the machine's own devices are as they were.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/processes.h"

namespace {

// The machine's own devices, looked at before the first test and again after
// the last: each still the character device it was (the same node, the same
// device number), and /dev/stdout and /dev/stderr still the links they were.
// The device cases name nodes of their own, so a faulty build under test
// cannot replace these; should one find a way, the run fails here.
class MachineDevicesStayWhole : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* path : Devices)
      before_.push_back(lookAt(path));
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(Devices); ++i) {
      const std::string now = lookAt(Devices[i]);
      if (now != before_[i])
        ADD_FAILURE() << Devices[i] << " was " << before_[i] << ", and is now " << now;
    }
  }

 private:
  static constexpr const char* Devices[] = {"/dev/full", "/dev/null", "/dev/zero", "/dev/stdout",
                                            "/dev/stderr"};

  // What stands at `path` itself, in words.
  static std::string lookAt(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0)
      return "missing";
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = ::readlink(path, target, sizeof target);
      return "a link to " + std::string(target, n < 0 ? 0 : static_cast<std::size_t>(n));
    }
    if (!S_ISCHR(st.st_mode))
      return "no character device (mode " + std::to_string(st.st_mode) + ")";
    return "character device " + std::to_string(major(st.st_rdev)) + "," +
           std::to_string(minor(st.st_rdev)) + " (node " + std::to_string(st.st_ino) + ")";
  }

  std::vector<std::string> before_;
};

bool takeFlag(std::string_view arg, std::string_view name, std::string& value) {
  if (arg.substr(0, name.size()) != name || arg.substr(name.size(), 1) != "=")
    return false;
  value = std::string(arg.substr(name.size() + 1));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The files the tests write are the test's own and nobody else's, as a
  // sysop's are: under a umask that lets the group write, every
  // configuration a test writes would be refused.
  ::umask(022);
  ::testing::InitGoogleTest(&argc, argv);
  quarlen::test::ProgramsUnderTest programs = quarlen::test::programsUnderTest();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string emulatorArg;
    if (takeFlag(arg, "--emulator_arg", emulatorArg)) {
      programs.emulatorArgs.push_back(emulatorArg);
    } else if (!takeFlag(arg, "--quarlen_binary", programs.quarlen) &&
               !takeFlag(arg, "--make_users_binary", programs.makeUsers) &&
               !takeFlag(arg, "--emulator", programs.emulator)) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (programs.emulator.empty() && !programs.emulatorArgs.empty()) {
    std::fprintf(stderr, "--emulator_arg without --emulator\n");
    return 2;
  }
  programs.windows = programs.quarlen.ends_with(".exe");
  quarlen::test::setProgramsUnderTest(programs);
  ::testing::AddGlobalTestEnvironment(new MachineDevicesStayWhole);
  return RUN_ALL_TESTS();
}
