// The date and time of the run, taken once at start and printed in every
// bulletin header: MM/DD/ and the year minus 1900 (2004 gives 01/09/104), and
// HH:MM:SS.

#ifndef QUARLEN_DRIVER_RUN_STAMP_H_
#define QUARLEN_DRIVER_RUN_STAMP_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quarlen {

struct RunStamp {
  std::string date;
  std::string time;
};

RunStamp makeRunStamp(const platform::DateTime& when);

// `value` in decimal, right-aligned in at least `width` columns, with every
// blank then replaced by `fill`. Longer results are not cut; a minus sign
// stays.
std::string zeroPad(std::int32_t value, int width, char fill);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_RUN_STAMP_H_
