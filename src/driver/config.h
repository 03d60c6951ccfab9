// Reading the configuration file: seven lines, read by position.
//
// A UTF-8 byte-order mark at the very start of the file is skipped. Lines end
// with CR (an LF after it belongs to it); text lines are kept
// exactly as they stand, up to 255 characters. Numbers take an optional sign
// and decimal digits or $ and hex digits, computed in 32 bits and kept as the
// low 16 bits read as signed.

#ifndef QUARLEN_DRIVER_CONFIG_H_
#define QUARLEN_DRIVER_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/fixed_text.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace quarlen {

// The integer syntax of lines 4 and 5; no value when `text` is anything else
// (empty, a blank, a letter, more digits than 31 bits hold).
std::optional<std::int16_t> parseInteger(Bytes text);

// Reads the file at `path`; no value when it cannot be opened, or is a folder
// or a device (a terminal, /dev/zero; on Windows CON, NUL, COM1 and the other
// device names): a device is never opened for it. A FIFO or a pipe is read.
// `file`, when given, receives which file was read. A read failure or a bad
// number on line 5 ends the run with a run-time error (106 for the number).
std::optional<Config> readConfig(const std::string& path, platform::FileId* file = nullptr);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CONFIG_H_
