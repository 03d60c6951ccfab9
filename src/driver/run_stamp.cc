/*
 * Turns a date and time into the three strings of the run stamp, each number through one padding
 * function.
 */
#include "driver/run_stamp.h"

#include <cstdio>

namespace quarlen {

std::string zeroPad(std::int32_t value, int width, char fill) {
  // An int32 needs at most 11 characters with its sign, so up to a width of 31 the text and its
  // end mark fit.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%*d", width, static_cast<int>(value));
  std::string text(digits);
  for (char& c : text) {
    if (c == ' ')
      c = fill;
  }
  return text;
}

RunStamp makeRunStamp(const platform::DateTime& when) {
  RunStamp stamp;
  // The year field is the year minus 1900, not the year mod 100: 2004 is 104.
  stamp.date = zeroPad(when.month, 2, '0') + "/" + zeroPad(when.day, 2, '0') + "/" +
               zeroPad(when.year - 1900, 2, '0');
  stamp.time = zeroPad(when.hour, 2, '0') + ":" + zeroPad(when.minute, 2, '0') + ":" +
               zeroPad(when.second, 2, '0');
  // Takes over stamp.time, so that must be set first.
  stamp.dateTime = zeroPad(when.year, 4, '0') + "-" + zeroPad(when.month, 2, '0') + "-" +
                   zeroPad(when.day, 2, '0') + "T" + stamp.time;
  return stamp;
}

}  // namespace quarlen
