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

// The folder part of a system path, its last separator included; empty for
// a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a users.dat's mystic.dat may stand: beside it, or one folder up.
std::array<std::string, 2> mysticDatCandidates(const std::string& path) {
  const std::string folder = folderOf(path);
  return {folder + "mystic.dat", folder + "../mystic.dat"};
}

std::string mysticDatLookedFor(const std::string& path) {
  const std::array<std::string, 2> candidates = mysticDatCandidates(path);
  return candidates[0] + " and " + candidates[1];
}

// Up to `limit` bytes from the start of the file open at `h`. False when a
// read fails, with its error number in `readError` when given; `bytes` then
// holds what read before it (a range another node holds locked fails only
// the reads that cover it, so a chunk that fails is read again in small
// pieces up to the one that fails).
bool readHead(platform::Handle h, std::size_t limit, std::string& bytes, int* readError) {
  bytes.clear();
  constexpr std::size_t Chunk = 65536;
  constexpr std::size_t Piece = 512;
  std::size_t chunk = Chunk;
  while (bytes.size() < limit) {
    const std::size_t got = bytes.size();
    const std::size_t want = std::min(chunk, limit - got);
    bytes.resize(got + want);
    long n = platform::readAt(h, got, reinterpret_cast<unsigned char*>(bytes.data()) + got, want);
    bytes.resize(got + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && chunk > Piece) {
      chunk = Piece;
      continue;
    }
    if (n < 0) {
      if (readError != nullptr)
        *readError = static_cast<int>(-n);
      return false;
    }
    if (n == 0)
      break;
  }
  return true;
}

// Up to `limit` bytes from the start of the file at `path`, read only when it
// is a regular file. False when it is not one or does not open or read.
bool readStart(const std::string& path, std::size_t limit, std::string& bytes,
               platform::FileId* id = nullptr, UsersTrouble* trouble = nullptr,
               int* readError = nullptr) {
  bytes.clear();
  platform::Handle h = openBaseFile(path, trouble);
  if (h < 0)
    return false;
  if (id != nullptr)
    *id = platform::idOfHandle(h);
  const bool ok = readHead(h, limit, bytes, readError);
  platform::closeFile(h);
  return ok;
}

bool exists(const std::string& path) {
  return platform::kindOfPath(path) != platform::FileKind::Missing;
}

std::string errorLine(const BaseChoice& choice, std::string_view words) {
  return refusalOf(choice.fileName, words);
}

// An Icy Board users.toml of a large board is some megabytes; one past this
// is not read.
constexpr std::size_t IcyBoardLimit = std::size_t{256} << 20;

// A WWIV config.json is a few kilobytes; one past this is not read.
constexpr std::size_t ConfigJsonLimit = 1 << 20;

// Reads the start of a file the base's reader reads besides the base, as
// readStart does, and puts it on the choice's list of such files once it has
// opened, whatever its bytes say.
bool readAuxiliary(const std::string& path, std::size_t limit, std::string& bytes,
                   BaseChoice& choice, std::string what) {
  platform::FileId id;
  const bool read = readStart(path, limit, bytes, &id);
  if (id.valid)
    choice.auxiliaryFiles.push_back(AuxiliaryFile{path, id, std::move(what)});
  return read;
}

// WWIV's record length: config.json's userreclen (5.6 and later), else
// config.dat's, else 1024. Both stand in the folder above user.lst's.
void chooseWwivRecordSize(const std::string& path, BaseChoice& choice) {
  const std::string above = folderOf(path) + "../";
  choice.recordSize = wwiv::DefaultRecordSize;
  choice.recordSizeFrom = "the default";
  if (exists(above + "config.json")) {
    std::string json;
    std::string why = "does not read";
    std::size_t size = 0;
    if (readAuxiliary(above + "config.json", ConfigJsonLimit + 1, json, choice,
                      "the WWIV configuration config.json the user base's record length "
                      "came from")) {
      why = "is larger than WWIV writes one";
      if (json.size() <= ConfigJsonLimit && wwivRecordSizeOfConfigJson(bytesOf(json), size, why)) {
        if (size == wwiv::DefaultRecordSize) {
          choice.recordSize = size;
          choice.recordSizeFrom = "config.json";
          return;
        }
        // WWIV 5.6 and later, which keep config.json, stop at any other
        // length (sdk/usermanager.cpp, UserManager's constructor).
        why = "gives a \"userreclen\" of " + std::to_string(size) +
              ", where the WWIV that keeps config.json reads only records of 1024 bytes";
      }
    }
    choice.refusal = errorLine(
        choice, "is a WWIV user.lst, but the config.json in the folder above " + why + ".");
    return;
  }
  if (!exists(above + "config.dat"))
    return;
  std::string config;
  std::size_t size = 0;
  if (!readAuxiliary(above + "config.dat", WwivConfigDatRecordSizeOffset + 2, config, choice,
                     "the WWIV configuration config.dat the user base's record length came "
                     "from") ||
      !wwivRecordSizeOfConfigDat(bytesOf(config), size)) {
    choice.refusal = errorLine(choice,
                               "is a WWIV user.lst, but the config.dat in the folder above gives "
                               "no record length of " +
                                   std::to_string(wwiv::MinRecordSize) + " bytes or more.");
    return;
  }
  choice.recordSize = size;
  choice.recordSizeFrom = "config.dat";
}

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
  const IcyBoardUsers& users = choice.icyBoard->users;
  std::uint64_t callers = 0;
  for (; callers < users.size(); ++callers) {
    if (callers % ProgressEvery == 0)
      consoleText(progress(callers));
    BaseCaller caller;
    const std::string_view problem = users.caller(callers, caller);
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
  if (callers.opened() == platform::DatabaseStatus::CannotOpen) {
    if (trouble != nullptr)
      trouble->error = ENOENT;
    return std::nullopt;
  }
  ScanResult result;
  result.usersFile = choice.databaseFile;
  consoleLine("Checking user");
  std::uint64_t count = 0;
  platform::DatabaseStatus status = platform::DatabaseStatus::Row;
  for (;; ++count) {
    if (count % ProgressEvery == 0)
      consoleText(progress(count));
    BaseCaller caller;
    status = callers.next(caller);
    if (status != platform::DatabaseStatus::Row)
      break;
    countCaller(config, caller, tally);
  }
  result.records = count;
  if (status == platform::DatabaseStatus::Corrupt) {
    reportMalformed(config, choice, count, "does not read (" + enigmaTroubleWords(status) + ")");
  } else if (status != platform::DatabaseStatus::Done &&
             status != platform::DatabaseStatus::Refused) {
    consoleLine(progress(count));
    const int error = status == platform::DatabaseStatus::Busy ? EBUSY : EIO;
    reportDosError(dosCodeOf(error));
    consoleCauseLine("user base", usersPath, enigmaTroubleWords(status));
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

namespace {

// The names SQLite gives the files it keeps beside a database: whether or
// not one stands, no bulletin takes such a name, lest SQLite read it as the
// base's own on the next night, or find the name taken during the run. A
// name that stands nowhere yet is guarded as the place a file would be.
void guardSideNames(const std::string& path, BaseChoice& choice) {
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    const std::string beside = path + std::string(suffix);
    const bool listed = std::any_of(choice.auxiliaryFiles.begin(), choice.auxiliaryFiles.end(),
                                    [&](const AuxiliaryFile& file) { return file.path == beside; });
    if (!listed)
      choice.auxiliaryFiles.push_back(AuxiliaryFile{beside, {}, besideWhat(suffix)});
  }
}

}  // namespace

BaseChoice chooseBase(const Config& config) {
  BaseChoice choice;
  const std::string written = config.usersPath.str();
  choice.fileName = std::string(lastPathPart(written));
  const BaseFormat byName = formatOfName(written);
  if (byName == BaseFormat::PCBoard)
    return choice;
  const std::string path = platform::boardPath(written);
  const std::string folder = folderOf(path);

  if (byName == BaseFormat::IcyBoard) {
    choice.format = byName;
    // Read whole once, through the same open as every base; the scan parses
    // these bytes, never the path again.
    std::string contents;
    if (!readStart(path, IcyBoardLimit + 1, contents, &choice.contentsFile, &choice.trouble,
                   &choice.readError))
      return choice;
    if (contents.size() > IcyBoardLimit) {
      choice.refusal = errorLine(choice, "is larger than QUARLEN reads (256 MiB).");
      return choice;
    }
    choice.icyBoard = std::make_shared<const IcyBoardFile>(std::move(contents));
    if (!choice.icyBoard->users.refusal().empty())
      choice.refusal = errorLine(choice, choice.icyBoard->users.refusal() + ".") +
                       provenSentence(bytesOf(choice.icyBoard->bytes), BaseFormat::IcyBoard);
    return choice;
  }
  if (byName == BaseFormat::Enigma) {
    chooseEnigma(path, choice);
    guardSideNames(path, choice);
    // A file that is no ENiGMA base may be another package's.
    std::string head;
    if (choice.refusal.find(" is not an ENiGMA ") != std::string::npos &&
        readStart(path, ProvenHeadSize, head))
      choice.refusal += provenSentence(bytesOf(head), BaseFormat::Enigma);
    return choice;
  }

  std::string mysticDatPath;
  if (byName == BaseFormat::Mystic) {
    for (const std::string& candidate : mysticDatCandidates(path)) {
      if (exists(candidate)) {
        mysticDatPath = candidate;
        break;
      }
    }
  }
  if (byName == BaseFormat::Wwiv)
    chooseWwivRecordSize(path, choice);
  if (!choice.refusal.empty())
    return choice;

  std::string head;
  const bool headRead = readStart(path, headSizeFor(byName, choice.recordSize), head);
  if (!headRead && head.empty()) {
    // The scan's own open tells, or its first read. A name that is
    // PCBoard's too, unconfirmed, is read as PCBoard's, as ever.
    const bool confirmed = byName == BaseFormat::SynchronetTab || byName == BaseFormat::Wwiv ||
                           (byName == BaseFormat::Mystic && !mysticDatPath.empty());
    choice.format = confirmed ? byName : BaseFormat::PCBoard;
  } else {
    // Where a read failed, the records before it are judged, and the scan
    // stops at that read. WWIV writes record 0 before any caller's
    // (wwivconfig's new installation), so a user.lst of less is no base
    // WWIV wrote.
    if (byName == BaseFormat::Wwiv && headRead && head.size() < choice.recordSize) {
      choice.refusal =
          errorLine(choice,
                    "is not a WWIV user.lst: it does not hold its record 0 whole at the record "
                    "length of " +
                        std::to_string(choice.recordSize) + " bytes (" +
                        (choice.recordSizeFrom == "the default"
                             ? std::string("WWIV's own, with no config.json or config.dat above")
                             : "from the " + choice.recordSizeFrom + " in the folder above") +
                        "): the file is " + std::to_string(head.size()) + " bytes long.");
      return choice;
    }
    ShapeVerdict verdict = judgeShape(byName, bytesOf(head), !mysticDatPath.empty(),
                                      choice.recordSize, mysticDatLookedFor(path));
    choice.format = verdict.format;
    if (!verdict.refusal.empty()) {
      choice.refusal = refusalLine(choice.fileName, verdict);
      return choice;
    }
  }

  switch (choice.format) {
    case BaseFormat::SynchronetTab:
      choice.recordSize = synchronet_tab::RecordSize;
      break;
    case BaseFormat::SynchronetDat:
      choice.recordSize = synchronet_dat::RecordSize;
      if (exists(folder + "user.tab"))
        choice.warnings.push_back(
            std::string(WarningLead) + "user.tab stands beside " + choice.fileName +
            ": a Synchronet board of version 3.20 or later keeps its callers there, and " +
            choice.fileName + " is left from before.");
      break;
    case BaseFormat::Wwiv:
      choice.firstRecord = 1;
      break;
    case BaseFormat::Mystic: {
      choice.recordSize = mystic::RecordSize;
      std::string dat;
      std::string found;
      if (!readAuxiliary(mysticDatPath, MysticDatSize + 1, dat, choice,
                         "the Mystic configuration mystic.dat the user base's version came "
                         "from")) {
        choice.refusal = errorLine(choice,
                                   "is a Mystic users.dat, but its mystic.dat does not "
                                   "read, so its version is not known.");
      } else if (!mysticVersionKnown(bytesOf(dat), found)) {
        choice.refusal = errorLine(
            choice, "is a Mystic users.dat whose mystic.dat gives the data version " + found +
                        ". Only the layout of version " + std::string(MysticKnownVersion) +
                        " (Mystic 1.10) is known, and no other is guessed.");
      } else {
        choice.version = found;
      }
      break;
    }
    case BaseFormat::PCBoard:
    case BaseFormat::Enigma:
    case BaseFormat::IcyBoard:
      break;
  }
  return choice;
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
    out.problem = "It does not open for reading as a regular file. The run ends with \"" +
                  std::string(UsersNotFound) + "\"";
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
  else if (count.failed || rest < 0)
    out.problem = "It opens, but a read failed: the run's scan would stop there.";
  for (const std::string& warning : choice.warnings)
    out.notes.push_back(warning.substr(WarningLead.size()));
  return out;
}

std::string refusalOfLookAlike(const Config& config, const platform::FileId& scanned) {
  platform::Handle handle = openBaseFile(platform::boardPath(asChars(config.usersPath.bytes())));
  if (handle < 0)
    return {};
  std::string head;
  const bool read = platform::idOfHandle(handle) == scanned &&
                    readHead(handle, ProvenHeadSize, head, nullptr) && !head.empty();
  platform::closeFile(handle);
  if (!read)
    return {};
  const std::string path = platform::boardPath(asChars(config.usersPath.bytes()));
  // A users.dat without its mystic.dat is read here; user.dat without
  // Synchronet's sign too.
  const std::string written = config.usersPath.str();
  const BaseFormat byName = formatOfName(written);
  const ShapeVerdict verdict =
      judgeShape(byName == BaseFormat::Mystic ? byName : BaseFormat::PCBoard, bytesOf(head), false,
                 wwiv::DefaultRecordSize, mysticDatLookedFor(path));
  if (verdict.refusal.empty())
    return {};
  return refusalLine(lastPathPart(written), verdict);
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
  // configuration, so the block holds one record at least, however long.
  // WWIV's dummy record 0 is never read.
  std::vector<unsigned char> block(std::max(BlockBytes, choice.recordSize));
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
