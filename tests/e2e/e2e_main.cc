// The end-to-end test binary's entry point. Besides GoogleTest's own flags it
// takes three that name the programs under test, this build's when absent:
//
//   --quarlen_binary=PATH     the quarlen to run
//   --make_users_binary=PATH  the make_users to run
//   --emulator=PROGRAM        what runs them, e.g. wine for Windows exes
//
// Programs whose names end in ".exe" are taken for Windows programs.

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
  ::testing::InitGoogleTest(&argc, argv);
  quarlen::test::ProgramsUnderTest programs = quarlen::test::programsUnderTest();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!takeFlag(arg, "--quarlen_binary", programs.quarlen) &&
        !takeFlag(arg, "--make_users_binary", programs.makeUsers) &&
        !takeFlag(arg, "--emulator", programs.emulator)) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  programs.windows = programs.quarlen.ends_with(".exe");
  quarlen::test::setProgramsUnderTest(programs);
  return RUN_ALL_TESTS();
}
