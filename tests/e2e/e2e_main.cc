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
// Programs whose names end in ".exe" are taken for Windows programs.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "support/processes.h"

namespace {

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
  return RUN_ALL_TESTS();
}
