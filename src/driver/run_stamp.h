// The run stamp, made from the clock once at start, and the number formatter
// it is built with.

#ifndef QUARLEN_DRIVER_RUN_STAMP_H_
#define QUARLEN_DRIVER_RUN_STAMP_H_

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "platform/platform.h"

namespace quarlen {

RunStamp makeRunStamp(const platform::DateTime& when);

// `value` in decimal, right-aligned in at least `width` columns, with every
// blank then replaced by `fill`. Longer results are not cut; a minus sign
// stays.
std::string zeroPad(std::int32_t value, int width, char fill);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_RUN_STAMP_H_
