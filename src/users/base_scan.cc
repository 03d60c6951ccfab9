#include "users/base_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "labels/city_label.h"
#include "users/base_format.h"
#include "users/base_proof.h"
#include "users/enigma.h"
#include "users/icy_board.h"
#include "users/reader_words.h"
#include "users/record_reader.h"
#include "users/users_file.h"

namespace quarlen {

namespace {

void countCaller(const Config& config, const BaseCaller& caller, CityTally& tally) {
  if (caller.counts && caller.level >= config.minSecurity) {
    const CityLabel label =
        buildCityLabel(caller.location.bytes(), caller.phone.bytes(), config.defaultState);
    if (label.size() >= MinLabelLength)
      countLabel(tally, label);
  }
}

void reportMalformed(const Config& config, const BaseChoice& choice, std::uint64_t callers,
                     std::string_view problem) {
  // Counted from 1 as the counter counts: WWIV's user number, the others'
  // record number.
  consoleLine(progress(callers));
  consoleErrorLine("WARNING:  Record " + std::to_string(callers + 1) + " of " + choice.fileName +
                   " " + std::string(problem) + ": the scan ends there.");
  consoleCauseLine("user base", asChars(config.usersPath.bytes()), causeWords(Cause::BaseRecord));
}

// Icy Board's callers, from the bytes chooseBase read.
std::optional<ScanResult> scanIcyBoard(const Config& config, const BaseChoice& choice,
                                       CityTally& tally, UsersTrouble* trouble) {
  if (choice.icyBoard == nullptr && choice.readError == 0) {
    if (trouble != nullptr)
      *trouble = choice.trouble;
    return std::nullopt;
  }
  ScanResult result;
  result.usersFile = choice.contentsFile;
  result.auxiliaryFiles = choice.auxiliaryFiles;
  consoleLine("Checking user");
  if (choice.icyBoard == nullptr) {
    // The file opened, but its read failed: no caller was read.
    consoleLine(progress(0));
    reportDosError(dosCodeOf(choice.readError));
    consoleCauseLine("user base", asChars(config.usersPath.bytes()), errorWords(choice.readError));
    result.readFailed = true;
    return result;
  }
  IcyBoardCallers users(choice.icyBoard->users);
  std::uint64_t callers = 0;
  BaseCaller caller;
  std::string_view problem;
  for (; users.next(caller, problem); ++callers) {
    if (callers % ProgressEvery == 0)
      consoleText(progress(callers));
    if (!problem.empty()) {
      reportMalformed(config, choice, callers, problem);
      result.records = callers;
      return result;
    }
    countCaller(config, caller, tally);
  }
  if (callers % ProgressEvery == 0)
    consoleText(progress(callers));
  consoleLine(progress(callers));
  result.records = callers;
  return result;
}

// ENiGMA's callers, through SQLite. A lock held past the wait, or a read
// that fails, ends the scan as a failed read does; a page that does not hold
// together, as a malformed record.
std::optional<ScanResult> scanEnigma(const Config& config, const BaseChoice& choice,
                                     CityTally& tally, UsersTrouble* trouble) {
  if (!choice.databaseFile.valid) {
    if (trouble != nullptr)
      *trouble = choice.trouble;
    return std::nullopt;
  }
  const std::string_view usersPath = asChars(config.usersPath.bytes());
  EnigmaCallers callers(platform::boardPath(usersPath), choice);
  if (callers.opened() == DatabaseStatus::CannotOpen) {
    if (trouble != nullptr)
      trouble->error = ENOENT;
    return std::nullopt;
  }
  ScanResult result;
  result.usersFile = choice.databaseFile;
  consoleLine("Checking user");
  std::uint64_t count = 0;
  DatabaseStatus status = DatabaseStatus::Row;
  for (;; ++count) {
    if (count % ProgressEvery == 0)
      consoleText(progress(count));
    BaseCaller caller;
    status = callers.next(caller);
    if (status != DatabaseStatus::Row)
      break;
    countCaller(config, caller, tally);
  }
  result.records = count;
  if (status == DatabaseStatus::Corrupt) {
    reportMalformed(config, choice, count, "does not read (" + callers.troubleWords(status) + ")");
  } else if (status != DatabaseStatus::Done && status != DatabaseStatus::Refused) {
    consoleLine(progress(count));
    const int error = status == DatabaseStatus::Busy ? EBUSY : EIO;
    reportDosError(dosCodeOf(error));
    consoleCauseLine("user base", usersPath, callers.troubleWords(status));
    result.readFailed = true;
  } else {
    consoleLine(progress(count));
  }
  result.refusal = callers.refusal();
  // SQLite makes nothing beside the base: the files the choice guarded,
  // and the names it guarded where none stood, are all there is.
  result.auxiliaryFiles = choice.auxiliaryFiles;
  return result;
}

}  // namespace

void upperCaseAscii(LocationText& text) {
  LocationText upper;
  for (unsigned char c : text.bytes())
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c);
  text = upper;
}

std::string_view decodeRecord(BaseFormat format, Bytes record, BaseCaller& caller) {
  std::string_view problem;
  switch (format) {
    case BaseFormat::SynchronetTab:
      problem = decodeSynchronetTab(record, caller);
      break;
    case BaseFormat::SynchronetDat:
      problem = decodeSynchronetDat(record, caller);
      break;
    case BaseFormat::Wwiv:
      problem = decodeWwiv(record, caller);
      break;
    case BaseFormat::Mystic:
      problem = decodeMystic(record, caller);
      break;
    case BaseFormat::PCBoard:
    case BaseFormat::Enigma:
    case BaseFormat::IcyBoard:
      caller = BaseCaller{};
      return "is not a record of a fixed-length user base";
  }
  upperCaseAscii(caller.location);
  return problem;
}

platform::Handle openBaseFile(const std::string& path, UsersTrouble* trouble) {
  // A FIFO or a device would hold the run up or never end it: only a regular
  // file is opened, and what was opened is judged again.
  HeldHandle opened;
  RefusedLink link;
  const int result = openToRead(path, platform::ReadMode::NoWait, isRegularKind, opened, &link);
  if (result != 0) {
    if (trouble != nullptr) {
      trouble->error = result == RefusedKind ? 0 : -result;
      trouble->link = result == -EACCES ? link : RefusedLink{};
    }
    return -1;
  }
  return opened.release();
}

BaseDescription describeBase(const Config& config, const BaseChoice& choice) {
  BaseDescription out;
  if (!choice.refusal.empty()) {
    out.problem = choice.refusal + std::string(RunWouldEnd);
    return out;
  }
  if (choice.format == BaseFormat::Enigma)
    return describeEnigma(platform::boardPath(asChars(config.usersPath.bytes())), choice);
  if (choice.format == BaseFormat::IcyBoard && choice.icyBoard == nullptr &&
      choice.readError != 0) {
    out.id = choice.contentsFile;
    out.problem = "It opens, but its read fails (" + errorWords(choice.readError) +
                  "): the run reads no caller and ends with \"Runtime error " +
                  std::to_string(runtime_code::DiskReadError) + " at " +
                  std::string(UsersReadStage) + ".\", writing nothing.";
    return out;
  }
  if (choice.format == BaseFormat::IcyBoard && choice.icyBoard != nullptr) {
    const IcyBoardUsers& users = choice.icyBoard->users;
    out.id = choice.contentsFile;
    out.facts.push_back(
        "An Icy Board users.toml: " + std::to_string(users.size()) +
        (users.size() == 1 ? " caller's [[users]] table" : " callers' [[users]] tables") + ", in " +
        std::to_string(choice.icyBoard->bytes.size()) + " bytes. Opens for reading only.");
    return out;
  }
  platform::Handle handle = openBaseFile(platform::boardPath(asChars(config.usersPath.bytes())));
  if (handle < 0) {
    out.problem = notOpenedWords();
    return out;
  }
  out.id = platform::idOfHandle(handle);
  const RecordCount count =
      countRecords(choice.recordSize, [&](std::uint64_t n, unsigned char* buffer) {
        return platform::readAt(handle, (choice.firstRecord + n) * choice.recordSize, buffer,
                                choice.recordSize);
      });
  const std::uint64_t records = count.whole;
  const long rest = count.rest;
  closeHandle(handle);
  std::string fact = "A " + std::string(formatTitle(choice.format));
  if (!choice.version.empty())
    fact += ", data version " + choice.version;
  fact +=
      ": " + std::to_string(records) + (records == 1 ? " caller's record" : " callers' records");
  if (choice.firstRecord > 0)
    fact += " after the dummy record 0";
  fact += ", " + std::to_string(choice.recordSize) + " bytes each";
  if (choice.format == BaseFormat::Wwiv)
    fact += " (" + choice.recordSizeFrom + ")";
  if (rest > 0)
    fact += ", and " + std::to_string(rest) +
            " bytes of a part record at the end, which the run ignores";
  out.facts.push_back(fact + ". Opens for reading only.");
  if (count.firstFailed)
    out.problem =
        "It opens, but the read of its first caller's record fails: the run reads no "
        "caller and ends with \"Runtime error " +
        std::to_string(runtime_code::DiskReadError) + " at " + std::string(UsersReadStage) +
        ".\", writing nothing.";
  else if (count.failed)
    out.problem = "It opens, but a read failed: the run's scan would stop there.";
  for (const std::string& warning : choice.warnings)
    out.notes.push_back(warning.substr(WarningLead.size()));
  return out;
}

std::optional<ScanResult> scanBase(const Config& config, const BaseChoice& choice, CityTally& tally,
                                   UsersTrouble* trouble) {
  if (choice.format == BaseFormat::IcyBoard)
    return scanIcyBoard(config, choice, tally, trouble);
  if (choice.format == BaseFormat::Enigma)
    return scanEnigma(config, choice, tally, trouble);
  platform::Handle handle =
      openBaseFile(platform::boardPath(asChars(config.usersPath.bytes())), trouble);
  if (handle < 0)
    return std::nullopt;
  ScanResult result;
  result.usersFile = platform::idOfHandle(handle);
  result.auxiliaryFiles = choice.auxiliaryFiles;
  consoleLine("Checking user");

  // As the USERS scan, in blocks with the same fallback: the end is the
  // first read that holds no whole record, so callers the board adds
  // meanwhile are counted too. A WWIV record length comes from the board's
  // configuration, and a block holds one record at least, however long.
  // WWIV's dummy record 0 is never read.
  static_assert(wwiv::MaxRecordSize <= BlockBytes && mystic::RecordSize <= BlockBytes &&
                synchronet_tab::RecordSize <= BlockBytes &&
                synchronet_dat::RecordSize <= BlockBytes);
  std::vector<unsigned char> block(BlockBytes);
  RecordReader reader(handle, choice.recordSize, block.data(), block.size(),
                      asChars(config.usersPath.bytes()), choice.firstRecord);
  std::uint64_t callers = 0;
  for (;;) {
    if (callers % ProgressEvery == 0)
      consoleText(progress(callers));
    const unsigned char* bytes = reader.next();
    if (bytes == nullptr)
      break;
    // A record that fails its base's proof is never decoded: its fields
    // may be another package's.
    const Bytes record(bytes, choice.recordSize);
    BaseCaller caller;
    const std::string proofWords = proofFailure(choice.format, record);
    const std::string_view problem =
        proofWords.empty() ? decodeRecord(choice.format, record, caller) : proofWords;
    if (!problem.empty()) {
      reportMalformed(config, choice, callers, problem);
      closeHandle(handle);
      result.records = callers;
      return result;
    }
    countCaller(config, caller, tally);
    ++callers;
  }
  consoleLine(progress(callers));
  closeHandle(handle);
  result.records = callers;
  result.readFailed = reader.failed();
  return result;
}

}  // namespace quarlen
