// The configuration file: seven lines, read by position.
//
//     1  usersPath      path of PCBoard's USERS file
//     2  bulletinPath   the plain bulletin; the ANSI one is this with "g" added
//     3  footerPath     footer copied under each bulletin, or NUL for none
//     4  listSize       cities to list (0 = all), or >N: cities with N+ users
//     5  minSecurity    users below this security level are not counted
//     6  boardTitle     "What Cities " boardTitle " Users Live In"
//     7  defaultState   state for a one-word city whose phone gives none
//
// Lines end with CR (an LF after it belongs to it); text lines are kept
// exactly as they stand, up to 255 characters. Numbers take an optional sign
// and decimal digits or $ and hex digits, computed in 32 bits and kept as the
// low 16 bits read as signed.

#ifndef QUARLEN_DRIVER_CONFIG_H_
#define QUARLEN_DRIVER_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fixed_text.h"

namespace quarlen {

struct Config {
  Text255 usersPath;
  Text255 bulletinPath;
  Text255 footerPath;
  // A 16-bit value as read from line 4; in count mode adjustListSize may set
  // it to the number of cities, which can exceed 16 bits.
  std::int32_t listSize = 0;
  bool thresholdMode = false;
  std::int16_t minSecurity = 0;
  Text255 boardTitle;
  Text255 defaultState;
};

// The integer syntax of lines 4 and 5; no value when `text` is anything else
// (empty, a blank, a letter, more digits than 31 bits hold).
std::optional<std::int16_t> parseInteger(Bytes text);

// Reads the file at `path`. False when it cannot be opened; a read failure or
// a bad number on line 5 ends the run with a run-time error (106 for the
// number).
bool readConfig(const std::string& path, Config& config);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CONFIG_H_
