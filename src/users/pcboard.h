// The pass over the USERS file that feeds the city tally.
//
// Every whole 400-byte record is handled in order, read in blocks of 163
// records (see users/record_reader.h), until the first read that holds no
// whole record. A
// user whose security level reaches minSecurity gets a city label, and a
// label of MinLabelLength or more characters is counted. A progress counter
// ("\r# N") is shown every 25 records.

#ifndef QUARLEN_USERS_PCBOARD_H_
#define QUARLEN_USERS_PCBOARD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "io/auxiliary_file.h"
#include "io/file_place.h"
#include "platform/platform.h"
#include "tally/city_tally.h"

namespace quarlen {

struct ScanResult {
  std::uint64_t records = 0;   // whole records read
  platform::FileId usersFile;  // the file that was scanned
  // What the base's reader read besides it (none for PCBoard's USERS file).
  std::vector<AuxiliaryFile> auxiliaryFiles;
  // When not empty, the run ends with this line, status 2, nothing written:
  // what was read is not the file judged.
  std::string refusal;
  // The scan ended at a read or a lock that failed, with its lines printed.
  // With no record read, the night read nothing: the run ends with
  // "Runtime error 100 at users read." and writes nothing.
  bool readFailed = false;
};

// Where a night that read nothing says it stopped.
inline constexpr std::string_view UsersReadStage = "users read";

// Why the USERS file did not open: the error number of the last open that
// failed, or 0 when it was no regular file.
struct UsersTrouble {
  int error = 0;
  // The link on its path that was not followed, if that was why.
  RefusedLink link;
};

// No value, with nothing printed and nothing counted, when the USERS file
// cannot be opened; `trouble`, when given, then says why. A failed read
// prints "DOS error [...]" and the line after it that names the file as
// configured and the cause, and ends the scan with readFailed set.
std::optional<ScanResult> scanUsers(const Config& config, CityTally& tally,
                                    UsersTrouble* trouble = nullptr);

}  // namespace quarlen

#endif  // QUARLEN_USERS_PCBOARD_H_
