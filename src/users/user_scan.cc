#include "users/user_scan.h"

#include <array>
#include <string>

#include "io/console.h"
#include "io/file_place.h"
#include "labels/city_label.h"
#include "users/reader_words.h"
#include "users/record_reader.h"
#include "users/user_record.h"
#include "users/users_file.h"

namespace quarlen {

std::optional<ScanResult> scanUsers(const Config& config, CityTally& tally, UsersTrouble* trouble) {
  UsersTrouble ignored;
  UsersTrouble& why = trouble != nullptr ? *trouble : ignored;
  platform::Handle handle = openShared(systemPathOf(config.usersPath), why.error, &why.link);
  if (handle < 0)
    return std::nullopt;
  ScanResult result;
  result.usersFile = platform::idOfHandle(handle);
  consoleLine("Checking user");

  // The end is the first read that holds no whole record, not a size taken
  // at the start: records the board appends while we read are counted too.
  // The counter shows the number of the record about to be handled, as the
  // records are handled, whatever the reads behind them.
  std::array<unsigned char, BlockBytes> block;
  RecordReader reader(handle, RecordSize, block.data(), block.size(),
                      asChars(config.usersPath.bytes()));
  const int minSecurity = config.minSecurity;
  std::uint64_t recordNumber = 0;
  std::uint64_t toProgress = 0;
  for (;;) {
    if (toProgress == 0) {
      consoleText(progress(recordNumber));
      toProgress = ProgressEvery;
    }
    const unsigned char* record = reader.next();
    if (record == nullptr)
      break;
    if (securityLevelOf(record) >= minSecurity)
      countCityField(tally, cityOf(record), phoneOf(record), config.defaultState);
    ++recordNumber;
    --toProgress;
  }
  consoleLine(progress(recordNumber));
  closeHandle(handle);
  result.records = recordNumber;
  result.readFailed = reader.failed();
  return result;
}

}  // namespace quarlen
