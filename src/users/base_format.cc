#include "users/base_format.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "users/base_proof.h"

namespace quarlen {

namespace {

struct NamedFormat {
  std::string_view name;  // lower case
  BaseFormat format;
};

constexpr std::array<NamedFormat, 6> FormatNames = {{
    {"user.tab", BaseFormat::SynchronetTab},
    {"user.dat", BaseFormat::SynchronetDat},
    {"user.lst", BaseFormat::Wwiv},
    {"users.dat", BaseFormat::Mystic},
    {"user.sqlite3", BaseFormat::Enigma},
    {"users.toml", BaseFormat::IcyBoard},
}};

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
  return (vowel ? "an " : "a ") + std::string(title);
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
  const std::size_t length = std::min<std::size_t>(mysticDat[0], mysticDat.size() - 1);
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
  if (negative || magnitude < wwiv::MinRecordSize || magnitude > 0xFFFF) {
    why = "gives a \"userreclen\" of " + std::string(negative ? "-" : "") +
          std::to_string(magnitude) + ", not " + std::to_string(wwiv::MinRecordSize) + " to 65535";
    return false;
  }
  recordSize = static_cast<std::size_t>(magnitude);
  return true;
}

}  // namespace quarlen
