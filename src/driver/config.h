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

// How the file was read, beyond the values: what `quarlen --check` shows.
struct ConfigReading {
  // A UTF-8 byte-order mark opened the file and was skipped.
  bool byteOrderMark = false;
  // Which of the text lines were longer than 255 characters and kept only
  // their first 255: the three paths, the list size, the title, the state.
  bool usersPathCut = false;
  bool bulletinPathCut = false;
  bool footerPathCut = false;
  bool listSizeCut = false;
  bool boardTitleCut = false;
  bool defaultStateCut = false;
  // Why the file did not open: the open's error number, or 0 when it opened
  // or was no file the run reads (a folder, a device).
  int openError = 0;
  // Line 4 as it stands, and whether what follows its threshold mark and
  // blanks is a number; anything else reads as 0.
  Text255 listSizeLine;
  bool listSizeIsNumber = false;
  // The word the minimum security was read from, as far as it counts, and the
  // line it stood on: 5, or later when blank lines came first; 0 when the
  // text ended before any word.
  FixedText<32> securityWord;
  int securityLine = 0;
};

// Reads the file at `path`; no value when it cannot be opened, or is a folder
// or a device (a terminal, /dev/zero; on Windows CON, NUL, COM1 and the other
// device names): a device is never opened for it. A FIFO or a pipe is read.
// `file`, when given, receives which file was read. A read failure or a bad
// number on line 5 ends the run with a run-time error (106 for the number).
// `reading`, when given, is filled as the file is read, so that it tells how
// far the reading came even when it ends in an error.
std::optional<Config> readConfig(const std::string& path, platform::FileId* file = nullptr,
                                 ConfigReading* reading = nullptr);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CONFIG_H_
