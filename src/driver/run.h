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

#include "users/reader_words.h"

namespace quarlen {

// The line a run ends with, exit status 2, when it finds no configuration:
// nothing was written. (UsersNotFound is the readers'.)
inline constexpr std::string_view ConfigurationNotFound = "ERROR:  Configuration file not found.";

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
// configuration file and the switches, and among them, anywhere and once or
// more, the options: "--help" (the usage text, what each switch and option
// does and where the manual is; "-h", "-?" and "/?" too, as the first
// argument only), "--version" (the program's name, version and licence) and
// "--check" (what a run given the other arguments would meet; see
// driver/check.h). Where several stand, --help wins, then --version, then
// --check; each is that option whatever files exist. Any other argument
// that starts with "--" is refused as a mistyped option, wherever it stands
// and whatever else stands. The options taken out, the first argument left
// is the configuration and the rest are the switches. Result: the exit
// status.
int runQuarlen(const std::vector<std::string>& args);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_RUN_H_
