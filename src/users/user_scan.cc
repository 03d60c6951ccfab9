#include "users/user_scan.h"

#include <string>

#include "io/console.h"
#include "io/file_place.h"
#include "labels/city_label.h"
#include "users/user_record.h"
#include "users/users_file.h"

namespace quarlen {

namespace {

constexpr std::uint64_t ProgressEvery = 25;

std::string progress(std::uint64_t recordNumber) {
  return "\r# " + std::to_string(recordNumber);
}

}  // namespace

std::optional<ScanResult> scanUsers(const Config& config, CityTally& tally, UsersTrouble* trouble) {
  UsersTrouble ignored;
  UsersTrouble& why = trouble != nullptr ? *trouble : ignored;
  platform::Handle handle = openShared(systemPathOf(config.usersPath), why.error);
  if (handle < 0)
    return std::nullopt;
  ScanResult result;
  result.usersFile = platform::idOfHandle(handle);
  consoleLine("Checking user");

  // The end is the first read that is not a whole record, not a size taken at
  // the start: records the board appends while we read are counted too. One
  // record a read, nothing read ahead: a record another node holds locked
  // fails alone, and what the board writes between two reads is what we see.
  UserRecord record;
  std::uint64_t recordNumber = 0;
  for (;;) {
    if (recordNumber % ProgressEvery == 0)
      consoleText(progress(recordNumber));
    long bytesRead = readRecord(handle, recordNumber, record.bytes.data(), RecordSize,
                                asChars(config.usersPath.bytes()));
    if (bytesRead != static_cast<long>(RecordSize))
      break;
    if (record.securityLevel() >= config.minSecurity) {
      CityLabel label = buildCityLabel(record.city(), record.phone(), config.defaultState);
      if (label.size() >= MinLabelLength)
        countLabel(tally, label);
    }
    ++recordNumber;
  }
  consoleLine(progress(recordNumber));
  closeHandle(handle);
  result.records = recordNumber;
  return result;
}

}  // namespace quarlen
