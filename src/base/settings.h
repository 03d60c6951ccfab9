// What one run is told: the configuration file's seven values and the run's
// date and time. Both are fixed before the scan starts and only read after,
// so every stage may take what it needs from them.
//
// The configuration file, line by line:
//
//     1  usersPath      path of PCBoard's USERS file
//     2  bulletinPath   the plain bulletin; the ANSI one is this with "g" added
//     3  footerPath     footer copied under each bulletin, or NUL for none
//     4  listSize       cities to list (0 = all), or >N: cities with N+ users
//     5  minSecurity    users below this security level are not counted
//     6  boardTitle     "What Cities " boardTitle " Users Live In"
//     7  defaultState   state for a one-word city whose phone gives none

#ifndef QUARLEN_BASE_SETTINGS_H_
#define QUARLEN_BASE_SETTINGS_H_

#include <cstdint>
#include <string>

#include "base/fixed_text.h"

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

// The date and time of the run, taken once at start and printed in every
// bulletin header: MM/DD/ and the year minus 1900 (2004 gives 01/09/104), and
// HH:MM:SS.
struct RunStamp {
  std::string date;
  std::string time;
  // The same moment for the web files: YYYY-MM-DDTHH:MM:SS, local time with
  // no zone.
  std::string dateTime{};
};

}  // namespace quarlen

#endif  // QUARLEN_BASE_SETTINGS_H_
