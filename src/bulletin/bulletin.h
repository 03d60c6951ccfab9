// The bulletin: the ranked cities in two columns under a header, a closing
// line and the sysop's footer, in one of three styles.
//
//     Ascii  bulletinPath       plain characters only
//     Ibm    bulletinPath       code page 437 double-line box characters
//     Ansi   bulletinPath + g   the Ibm characters in ANSI colour
//
// Every line ends with CR LF and no end-of-file mark is written.

#ifndef QUARLEN_BULLETIN_BULLETIN_H_
#define QUARLEN_BULLETIN_BULLETIN_H_

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "platform/platform.h"
#include "tally/city_tally.h"

namespace quarlen {

enum class BulletinStyle { Ascii = 1, Ibm = 2, Ansi = 3 };

// What one run's bulletins are written from.
struct BulletinRun {
  const Config& config;
  const RunStamp& stamp;
  const CityTally& tally;
  // The USERS file the scan read; no bulletin is ever written over it.
  platform::FileId usersFile;
  // Set once the missing-footer warning has been printed.
  bool footerWarned = false;
};

// Count mode: a list size of 0 or above the number of cities becomes the
// number of cities. Threshold mode: nothing changes.
void adjustListSize(Config& config, const CityTally& tally);

// Creates the style's bulletin file and writes the header, the city rows, the
// closing line and the footer. A bulletin path that names the USERS file is
// refused with run-time error 5 before anything is created; every other
// failure of the bulletin file, or a read failure inside a footer, ends the
// run with a run-time error.
void writeBulletin(BulletinStyle style, BulletinRun& run);

// The row whose first city is at rank position `position`, without its line
// end: the side bar, the cities at `position` and `position` + 1, the side
// bar. A position that holds no city shows as 38 blanks. 79 columns on
// screen, wider only when a count has more than five digits.
std::string cityRow(BulletinStyle style, const CityTally& tally, std::uint32_t position);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_BULLETIN_H_
