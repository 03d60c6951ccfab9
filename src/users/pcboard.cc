#include "users/pcboard.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/file_place.h"
#include "labels/city_label.h"
#include "users/pcboard_record.h"
#include "users/reader_words.h"
#include "users/record_reader.h"
#include "users/users_file.h"

namespace quarlen {

namespace {

// The counter's text, "\r# " and the record's number, made in place: it is
// shown every ProgressEvery records.
class Progress {
 public:
  std::string_view of(std::uint64_t recordNumber) {
    const std::to_chars_result made =
        std::to_chars(text_.data() + Prefix.size(), text_.data() + text_.size(), recordNumber);
    return std::string_view(text_.data(), static_cast<std::size_t>(made.ptr - text_.data()));
  }

 private:
  static constexpr std::string_view Prefix = "\r# ";
  std::array<char, 24> text_{'\r', '#', ' '};
};

}  // namespace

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
  Progress progress;
  // The records of each read are handled where they lie, one after the
  // other; the counter is shown before the record it names, as before the
  // read that brings it.
  for (;;) {
    if (toProgress == 0) {
      consoleText(progress.of(recordNumber));
      toProgress = ProgressEvery;
    }
    const unsigned char* record = nullptr;
    const std::size_t count = reader.nextRecords(record);
    if (count == 0)
      break;
    for (std::size_t handled = 0;;) {
      if (securityLevelOf(record) >= minSecurity)
        countCityField(tally, cityOf(record), phoneOf(record), config.defaultState);
      ++recordNumber;
      --toProgress;
      if (++handled == count)
        break;
      if (toProgress == 0) {
        consoleText(progress.of(recordNumber));
        toProgress = ProgressEvery;
      }
      record += RecordSize;
    }
  }
  consoleLine(progress.of(recordNumber));
  closeHandle(handle);
  result.records = recordNumber;
  result.readFailed = reader.failed();
  return result;
}

}  // namespace quarlen
