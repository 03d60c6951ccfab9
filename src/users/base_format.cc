#include "users/base_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "io/errors.h"
#include "io/file_place.h"
#include "users/base_proof.h"
#include "users/base_scan.h"
#include "users/enigma.h"
#include "users/icy_board.h"
#include "users/reader_words.h"
#include "users/users_file.h"

namespace quarlen {

namespace {

struct NamedFormat {
  std::string_view name;  // lower case
  BaseFormat format;
};

// Names must be lower case, since the comparison folds only the path's letters. The length must
// match the rows: a spare entry would have an empty name, which an empty path would match.
constexpr std::array<NamedFormat, 6> FormatNames = {{
    {"user.tab", BaseFormat::SynchronetTab},
    {"user.dat", BaseFormat::SynchronetDat},
    {"user.lst", BaseFormat::Wwiv},
    {"users.dat", BaseFormat::Mystic},
    {"user.sqlite3", BaseFormat::Enigma},
    {"users.toml", BaseFormat::IcyBoard},
}};

// Folds only `text`, and only A to Z, so the locale plays no part and bytes above 127 must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i])
      return false;
  }
  return true;
}

// The length is given because the header's sixteenth byte is a NUL, which a view built from the
// bare literal would leave out.
constexpr std::string_view SqliteHeader{"SQLite format 3\0", 16};

bool startsWith(Bytes head, std::string_view prefix) {
  return head.size() >= prefix.size() && asChars(head.substr(0, prefix.size())) == prefix;
}

bool isTomlBlank(unsigned char c) {
  return c == ' ' || c == Tab;
}

// The first line that is neither blank nor a comment is a [[users]] header
// (TOML allows blanks inside the brackets).
bool startsLikeTomlUsers(Bytes head) {
  std::size_t at = 0;
  if (startsWith(head, "\xEF\xBB\xBF"))
    at = 3;
  while (at < head.size()) {
    std::size_t end = at;
    while (end < head.size() && head[end] != LineFeed)
      ++end;
    Bytes line = head.substr(at, end - at);
    // For a last line without a line feed this goes one past the head's size, which ends the loop.
    at = end + 1;
    while (!line.empty() && (isTomlBlank(line.front()) || line.front() == CarriageReturn))
      line.remove_prefix(1);
    while (!line.empty() && (isTomlBlank(line.back()) || line.back() == CarriageReturn))
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    if (!startsWith(line, "[["))
      return false;
    line.remove_prefix(2);
    while (!line.empty() && isTomlBlank(line.front()))
      line.remove_prefix(1);
    if (!startsWith(line, "users"))
      return false;
    // "[[ users ]]" has " ]]" left here and matches; "[[usersx]]" has "x]]" left and does not.
    line.remove_prefix(5);
    while (!line.empty() && isTomlBlank(line.front()))
      line.remove_prefix(1);
    return startsWith(line, "]]");
  }
  return false;
}

// Synchronet's sign on user.dat, which is PCBoard's name too: the first
// record ends in CR LF.
bool hasDatSign(Bytes head) {
  using namespace synchronet_dat;
  return head.size() >= RecordSize && head[RecordSize - 2] == CarriageReturn &&
         head[RecordSize - 1] == LineFeed;
}

std::string withArticle(std::string_view title) {
  const bool vowel = std::string_view("AEIOU").find(title.front()) != std::string_view::npos;
  std::string words(vowel ? "an " : "a ");
  words += title;
  return words;
}

ShapeVerdict refused(BaseFormat format, std::string_view why) {
  ShapeVerdict verdict;
  verdict.format = format;
  verdict.refusal = "is not " + withArticle(formatTitle(format)) + ": " + std::string(why);
  return verdict;
}

struct FixedFormat {
  BaseFormat format;
  std::size_t recordSize;
  std::uint64_t firstRecord;
};

constexpr std::array<FixedFormat, 4> FixedFormats = {{
    {BaseFormat::SynchronetTab, synchronet_tab::RecordSize, 0},
    {BaseFormat::SynchronetDat, synchronet_dat::RecordSize, 0},
    {BaseFormat::Wwiv, wwiv::DefaultRecordSize, 1},
    {BaseFormat::Mystic, mystic::RecordSize, 0},
}};

// A file read as PCBoard's: refused when its bytes prove another format.
// `mysticDatLookedFor` names the places a users.dat's mystic.dat was looked
// for, when the name is users.dat.
ShapeVerdict pcboardShape(Bytes head, std::string_view mysticDatLookedFor) {
  const std::optional<BaseFormat> proven = formatProvenBy(head);
  if (!proven)
    return ShapeVerdict{};
  ShapeVerdict verdict;
  switch (*proven) {
    case BaseFormat::Enigma:
      verdict =
          refused(BaseFormat::PCBoard, "it is an SQLite database, as ENiGMA's user.sqlite3 is");
      break;
    case BaseFormat::IcyBoard:
      verdict = refused(BaseFormat::PCBoard,
                        "it starts with a TOML [[users]] table, as Icy Board's users.toml does");
      break;
    default:
      verdict =
          refused(BaseFormat::PCBoard, "its bytes prove " + withArticle(formatTitle(*proven)));
      break;
  }
  if (*proven == BaseFormat::Mystic && !mysticDatLookedFor.empty()) {
    verdict.refusal += ", but no mystic.dat stands beside it or one folder up (looked for " +
                       std::string(mysticDatLookedFor) + ")";
  } else {
    verdict.refusal += "; give it " + nameToGive(*proven);
  }
  verdict.proven = proven;
  return verdict;
}

}  // namespace

std::optional<BaseFormat> formatProvenBy(Bytes head) {
  if (startsWith(head, SqliteHeader))
    return BaseFormat::Enigma;
  if (startsLikeTomlUsers(head))
    return BaseFormat::IcyBoard;
  for (const FixedFormat& fixed : FixedFormats) {
    if (head.size() < (fixed.firstRecord + 1) * fixed.recordSize)
      continue;
    if (!firstFailure(fixed.format, head, fixed.recordSize, fixed.firstRecord))
      return fixed.format;
  }
  return std::nullopt;
}

std::string nameToGive(BaseFormat format) {
  switch (format) {
    case BaseFormat::PCBoard:
      break;
    case BaseFormat::SynchronetTab:
      return "the name user.tab";
    case BaseFormat::SynchronetDat:
      return "the name user.dat";
    case BaseFormat::Wwiv:
      return "the name user.lst";
    case BaseFormat::Mystic:
      return "the name users.dat, with its mystic.dat beside it or one folder up";
    case BaseFormat::Enigma:
      return "the name user.sqlite3";
    case BaseFormat::IcyBoard:
      return "the name users.toml";
  }
  return "the name USERS";
}

std::string provenSentence(Bytes head, BaseFormat asked) {
  const std::optional<BaseFormat> proven = formatProvenBy(head);
  if (!proven || *proven == asked)
    return {};
  return " Its bytes prove " + withArticle(formatTitle(*proven)) + ": give it " +
         nameToGive(*proven) + ".";
}

std::string_view lastPathPart(std::string_view pathAsWritten) {
  // Both separators count on every platform, so a DOS path in the configuration is split the same
  // way. The result is a view into the argument.
  const std::size_t slash = pathAsWritten.find_last_of("/\\");
  return slash == std::string_view::npos ? pathAsWritten : pathAsWritten.substr(slash + 1);
}

BaseFormat formatOfName(std::string_view pathAsWritten) {
  const std::string_view name = lastPathPart(pathAsWritten);
  for (const NamedFormat& entry : FormatNames) {
    if (equalsIgnoringAsciiCase(name, entry.name))
      return entry.format;
  }
  return BaseFormat::PCBoard;
}

std::string_view formatTitle(BaseFormat format) {
  switch (format) {
    case BaseFormat::PCBoard:
      return "PCBoard USERS file";
    case BaseFormat::SynchronetTab:
      return "Synchronet user.tab";
    case BaseFormat::SynchronetDat:
      return "Synchronet user.dat";
    case BaseFormat::Wwiv:
      return "WWIV user.lst";
    case BaseFormat::Mystic:
      return "Mystic 1.10 users.dat";
    case BaseFormat::Enigma:
      return "ENiGMA user.sqlite3";
    case BaseFormat::IcyBoard:
      return "Icy Board users.toml";
  }
  return "user base";
}

std::size_t headSizeFor(BaseFormat byName, std::size_t wwivRecordSize) {
  if (byName == BaseFormat::Wwiv)
    return std::max(ProvenHeadSize, (ProvenRecords + 1) * wwivRecordSize);
  return ProvenHeadSize;
}

ShapeVerdict judgeShape(BaseFormat byName, Bytes head, bool mysticDatNearby,
                        std::size_t wwivRecordSize, std::string_view mysticDatLookedFor) {
  BaseFormat asked = byName;
  if (byName == BaseFormat::SynchronetDat && !hasDatSign(head))
    asked = BaseFormat::PCBoard;
  if (byName == BaseFormat::Mystic && !mysticDatNearby)
    asked = BaseFormat::PCBoard;
  ShapeVerdict verdict;
  verdict.format = asked;
  std::size_t recordSize = 0;
  std::uint64_t firstRecord = 0;
  switch (asked) {
    case BaseFormat::PCBoard:
      return pcboardShape(head, byName == BaseFormat::Mystic ? mysticDatLookedFor : "");
    case BaseFormat::Enigma:
      if (!startsWith(head, SqliteHeader)) {
        verdict = refused(asked, "it does not start with the SQLite header");
        verdict.proven = formatProvenBy(head);
      }
      return verdict;
    case BaseFormat::IcyBoard:
      return verdict;
    case BaseFormat::SynchronetTab:
      recordSize = synchronet_tab::RecordSize;
      break;
    case BaseFormat::SynchronetDat:
      recordSize = synchronet_dat::RecordSize;
      break;
    case BaseFormat::Wwiv:
      recordSize = wwivRecordSize;
      firstRecord = 1;
      break;
    case BaseFormat::Mystic:
      recordSize = mystic::RecordSize;
      break;
  }
  if (const std::optional<RecordFailure> failure =
          firstFailure(asked, head, recordSize, firstRecord)) {
    verdict =
        refused(asked, "its record " + std::to_string(failure->record) + " " + failure->words);
    const std::optional<BaseFormat> proven = formatProvenBy(head);
    if (proven && *proven != asked)
      verdict.proven = proven;
  }
  return verdict;
}

std::string refusalLine(std::string_view fileName, const ShapeVerdict& verdict) {
  std::string line = std::string(fileName) + " " + verdict.refusal + ".";
  if (verdict.proven && verdict.format != BaseFormat::PCBoard)
    line += " Its bytes prove " + withArticle(formatTitle(*verdict.proven)) + ": give it " +
            nameToGive(*verdict.proven) + ".";
  return line;
}

bool mysticVersionKnown(Bytes mysticDat, std::string& found) {
  found.clear();
  if (mysticDat.empty()) {
    found = "(an empty file)";
    return false;
  }
  // The length byte is cut to the bytes that follow it: 0xFF in a file of 5 bytes gives 4. The
  // empty file has returned above, so size() - 1 cannot wrap.
  const std::size_t length = std::min<std::size_t>(mysticDat[0], mysticDat.size() - 1);
  // Unprintable bytes become '?', which keeps `found` fit for a message and can never make it
  // equal the known version.
  for (unsigned char c : mysticDat.substr(1, length))
    found.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  if (found != MysticKnownVersion)
    return false;
  if (mysticDat.size() != MysticDatSize) {
    found += " in a file of " + std::to_string(mysticDat.size()) + " bytes, not " +
             std::to_string(MysticDatSize);
    return false;
  }
  return true;
}

bool wwivRecordSizeOfConfigDat(Bytes configDat, std::size_t& recordSize) {
  if (configDat.size() < WwivConfigDatRecordSizeOffset + 2)
    return false;
  // Low byte first: 0x00 then 0x04 is 1024. The value is stored even when it is too small and
  // false is returned.
  recordSize = configDat[WwivConfigDatRecordSizeOffset] |
               static_cast<std::size_t>(configDat[WwivConfigDatRecordSizeOffset + 1]) << 8;
  return recordSize >= wwiv::MinRecordSize;
}

}  // namespace quarlen

namespace quarlen {

bool wwivRecordSizeOfConfigJson(Bytes configJson, std::size_t& recordSize, std::string& why) {
  // No exceptions: a file that does not parse comes back discarded.
  const nlohmann::json json = nlohmann::json::parse(configJson.begin(), configJson.end(), nullptr,
                                                    /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    why = "does not parse as JSON";
    return false;
  }
  const auto config = json.is_object() ? json.find("config") : json.end();
  if (config == json.end() || !config->is_object()) {
    why = "has no \"config\" object";
    return false;
  }
  const auto length = config->find("userreclen");
  if (length == config->end() || !length->is_number_integer()) {
    why = "gives no whole number as \"userreclen\"";
    return false;
  }
  // A number past the signed range is kept unsigned; read as signed, it
  // would be said as a negative one.
  const bool negative = !length->is_number_unsigned();
  const std::uint64_t magnitude = negative
                                      ? 0 - static_cast<std::uint64_t>(length->get<std::int64_t>())
                                      : length->get<std::uint64_t>();
  if (negative || magnitude < wwiv::MinRecordSize || magnitude > wwiv::MaxRecordSize) {
    why = "gives a \"userreclen\" of " + std::string(negative ? "-" : "") +
          std::to_string(magnitude) + ", not " + std::to_string(wwiv::MinRecordSize) + " to " +
          std::to_string(wwiv::MaxRecordSize);
    return false;
  }
  recordSize = static_cast<std::size_t>(magnitude);
  return true;
}

}  // namespace quarlen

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
    choice.refusal =
        refusalOf(choice.fileName,
                  "is a WWIV user.lst, but the config.json in the folder above " + why + ".");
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
    choice.refusal = refusalOf(choice.fileName,
                               "is a WWIV user.lst, but the config.dat in the folder above gives "
                               "no record length of " +
                                   std::to_string(wwiv::MinRecordSize) + " bytes or more.");
    return;
  }
  choice.recordSize = size;
  choice.recordSizeFrom = "config.dat";
}

// An Icy Board users.toml, read whole once, through the same open as every
// base; the scan parses these bytes, never the path again.
void chooseIcyBoard(const std::string& path, BaseChoice& choice) {
  choice.format = BaseFormat::IcyBoard;
  std::string contents;
  if (!readStart(path, IcyBoardLimit + 1, contents, &choice.contentsFile, &choice.trouble,
                 &choice.readError))
    return;
  if (contents.size() > IcyBoardLimit) {
    choice.refusal = refusalOf(choice.fileName, "is larger than QUARLEN reads (256 MiB).");
    return;
  }
  choice.icyBoard = std::make_shared<const IcyBoardFile>(std::move(contents));
  if (!choice.icyBoard->users.refusal().empty())
    choice.refusal = refusalOf(choice.fileName, choice.icyBoard->users.refusal() + ".") +
                     provenSentence(bytesOf(choice.icyBoard->bytes), BaseFormat::IcyBoard);
}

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
    chooseIcyBoard(path, choice);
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
          refusalOf(choice.fileName,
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
        choice.refusal = refusalOf(choice.fileName,
                                   "is a Mystic users.dat, but its mystic.dat does not "
                                   "read, so its version is not known.");
      } else if (!mysticVersionKnown(bytesOf(dat), found)) {
        choice.refusal =
            refusalOf(choice.fileName,
                      "is a Mystic users.dat whose mystic.dat gives the data version " + found +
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

}  // namespace quarlen
