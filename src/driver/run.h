// The whole run of QUARLEN, from banner to exit status, over the platform.
//
// main() only hands over the command line; tests call runQuarlen directly with
// the in-memory platform linked in.

#ifndef QUARLEN_DRIVER_RUN_H_
#define QUARLEN_DRIVER_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// The lines a run ends with, exit status 2, when it finds no configuration
// or no USERS file: nothing was written.
inline constexpr std::string_view ConfigurationNotFound = "ERROR:  Configuration file not found.";
inline constexpr std::string_view UsersNotFound = "ERROR:  Users file not found.";

struct Switches {
  bool asciiSwitch = false;
  bool ibmSwitch = false;
  bool graphicsSwitch = false;
  // /W: the web page and the data beside the bulletins.
  bool webSwitch = false;
  // /M: the map bulletins; /M followed by a number: the fewest callers a
  // place needs to be shown on its own (3 without one).
  bool mapSwitch = false;
  std::uint32_t fewestShown = 3;
};

// Arguments from the second on; only the second character of each counts.
Switches readSwitches(const std::vector<std::string>& args);

// `args` holds the command-line arguments without the program name: the
// configuration file and the switches; or first "--help", "-h", "-?" or "/?"
// (the usage text, what each switch and option does and where the manual
// is), "--version" (the program's name, version and licence); or "--check"
// followed by what a run would be given (see driver/check.h). As the first
// argument each is that option whatever files exist and whatever follows;
// any other first argument that starts with "--" is refused as a mistyped
// option, and so is one in the configuration's place after "--check"
// ("--help" and "--version" there are those options). Result: the exit
// status.
int runQuarlen(const std::vector<std::string>& args);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_RUN_H_
