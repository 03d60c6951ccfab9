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
#include <string_view>

#include "base/fixed_text.h"
#include "base/settings.h"
#include "io/file_place.h"
#include "platform/platform.h"

namespace quarlen {

// The conversion that gives every line one CR LF, whatever it ended with:
// safe to run again on a file that has them already, as unix2dos is not on a
// file with doubled CRs. The file's name follows.
inline constexpr std::string_view LineEndFix = "sed -i 's/\\r*$/\\r/' ";

// The integer syntax of lines 4 and 5; no value when `text` is anything else
// (empty, a blank, a letter, more digits than 31 bits hold).
std::optional<std::int16_t> parseInteger(Bytes text);

// Why a configuration was not read, or not obeyed.
enum class ConfigRefusal {
  // It was read and may be obeyed.
  None,
  // It cannot be opened (`openError` says why), or is a folder or a device.
  NotFound,
  // A link on its path was not followed (see io/file_place.h).
  LinkRefused,
  // Someone other than the run's user and root owns it: the owner may
  // always change it.
  OwnedByAnother,
  // Its permission bits let its group, or everyone, write it.
  GroupMayWrite,
  OthersMayWrite,
  // An entry of its access control list lets another user or a group
  // write it.
  ListLetsWrite,
};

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
  // Why the file was not read, or not obeyed; for NotFound, the open's
  // error number, or 0 when it was no file the run reads (a folder, a
  // device); for a refusal, the file's owner and permission bits, or the
  // link not followed.
  ConfigRefusal refusal = ConfigRefusal::None;
  int openError = 0;
  std::uint32_t owner = 0;
  unsigned mode = 0;
  RefusedLink link;
  // Line 4 as it stands, and whether what follows its threshold mark and
  // blanks is a number; anything else reads as 0.
  Text255 listSizeLine;
  bool listSizeIsNumber = false;
  // The word the minimum security was read from, as far as it counts, and the
  // line it stood on: 5, or later when blank lines came first; 0 when the
  // text ended before any word.
  FixedText<32> securityWord;
  int securityLine = 0;
  // A line end of lines 1 to 4 was CR CR LF: the file's lines each end with
  // a CR too many, and every other line read is an empty one.
  bool doubledLineEnds = false;
};

// The cause of a refusal in the sysop's words, for the line after "ERROR:
// Configuration file not found.": what is wrong and what to do about it.
// Empty for None and NotFound.
std::string refusalWords(const ConfigReading& reading);

// Reads the file at `path`; no value when it cannot be opened, or is a folder
// or a device (a terminal, /dev/zero; on Windows CON, NUL, COM1 and the other
// device names): a device is never opened for it. A FIFO or a pipe is read.
// The path is followed as the run follows the paths of the files it reads,
// and only a configuration that nobody but the run's user and root may change
// is obeyed: owned by the run's user or by root (by root alone for a run as
// root), not writable by its group or by others, and with no entry of an
// access control list that lets another user write it. What was opened is
// what is judged, whatever was renamed over the name meanwhile. A refused
// file has no value either; `reading`, when given, says why there is none.
// `file`, when given, receives which file was read. A read failure or a bad
// number on line 5 ends the run with a run-time error (106 for the number).
// `reading`, when given, is filled as the file is read, so that it tells how
// far the reading came even when it ends in an error.
std::optional<Config> readConfig(const std::string& path, platform::FileId* file = nullptr,
                                 ConfigReading* reading = nullptr);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CONFIG_H_
