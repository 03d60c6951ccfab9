/*
 * Decides which user base a file holds, first from the last part of its path and then from the
 * bytes at its start. formatOfName gives a candidate, headSizeFor says how many leading bytes to
 * load for it, and judgeShape confirms the candidate, falls back to PCBoard or returns a refusal.
 * Only the names user.dat and users.dat can fall back; the other candidates are accepted or
 * refused as themselves. The last functions check Mystic's version file and get WWIV's record
 * length, which headSizeFor and judgeShape take as a parameter, from either kind of configuration
 * file.
 */
#include "users/base_format.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace quarlen {

namespace {

constexpr unsigned char Tab = 0x09;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char CarriageReturn = 0x0D;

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

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool isTomlBlank(unsigned char c) {
  return c == ' ' || c == Tab;
}

// Why the first record is no user.tab line, or nothing when it is one: byte
// 999 a LF, no CR, a decimal user number then TAB, and 65 fields or more.
std::string_view tabRecordMismatch(Bytes record) {
  using namespace synchronet_tab;
  // Indexed without a length test: both callers first make sure that the head holds a whole
  // record.
  if (record[LineFeedOffset] != LineFeed)
    return "its first record has no line feed at byte 999";
  // The head may run on into later records, so the checks below see only the first 999 bytes.
  const Bytes body = record.substr(0, LineFeedOffset);
  if (std::find(body.begin(), body.end(), CarriageReturn) != body.end())
    return "its first record holds a carriage return";
  std::size_t digits = 0;
  while (digits < body.size() && isDigit(body[digits]))
    ++digits;
  // The test for digits filling the whole body must come before body[digits], which would then be
  // one past its end.
  if (digits == 0 || digits == body.size() || body[digits] != Tab)
    return "its first record does not start with a user number and a TAB";
  // Padding TABs count too: 64 fields padded with blanks give 64 and fail, while the same fields
  // padded with TABs pass.
  if (static_cast<std::size_t>(std::count(body.begin(), body.end(), Tab)) < MinFields)
    return "its first record has fewer than 65 fields";
  return {};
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

bool hasDatFraming(Bytes head) {
  using namespace synchronet_dat;
  if (head.size() < RecordSize)
    return false;
  for (std::size_t at : LineEndOffsets) {
    if (head[at] != CarriageReturn || head[at + 1] != LineFeed)
      return false;
  }
  // One ETX is enough, but it must be in the first record; later ones are not searched.
  const Bytes record = head.substr(0, RecordSize);
  return std::find(record.begin(), record.end(), Padding) != record.end();
}

ShapeVerdict refused(BaseFormat format, std::string_view why) {
  ShapeVerdict verdict;
  verdict.format = format;
  const std::string title(formatTitle(format));
  // The article follows the title's first letter: "is not an Icy Board users.toml", "is not a WWIV
  // user.lst". The title must not be empty.
  const bool vowel = std::string_view("AEIOU").find(title.front()) != std::string_view::npos;
  verdict.refusal = (vowel ? "is not an " : "is not a ") + title + ": " + std::string(why);
  return verdict;
}

// PCBoard records are not tested for a mark of their own: whatever resembles none of the three
// other bases is accepted, an empty file included.
ShapeVerdict pcboardShape(Bytes head) {
  if (startsWith(head, SqliteHeader))
    return refused(BaseFormat::PCBoard, "it is an SQLite database, as ENiGMA's user.sqlite3 is");
  if (startsLikeTomlUsers(head))
    return refused(BaseFormat::PCBoard,
                   "it starts with a TOML [[users]] table, as Icy Board's users.toml does");
  if (head.size() >= synchronet_tab::RecordSize && tabRecordMismatch(head).empty())
    return refused(BaseFormat::PCBoard,
                   "it starts with a 1000-byte tab-separated line, as Synchronet's user.tab does");
  return ShapeVerdict{};
}

}  // namespace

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
    return 2 * wwivRecordSize;
  // 1536 bytes also cover the 834 of a user.dat record and the 1000 of a user.tab line, so a name
  // that falls back to PCBoard needs no second read.
  return mystic::RecordSize;
}

ShapeVerdict judgeShape(BaseFormat byName, Bytes head, bool mysticDatNearby,
                        std::size_t wwivRecordSize) {
  ShapeVerdict verdict;
  verdict.format = byName;
  // A case that returns settles the verdict under the name's own format; one that breaks goes on
  // to the PCBoard checks.
  switch (byName) {
    case BaseFormat::PCBoard:
      break;
    case BaseFormat::SynchronetDat:
      if (hasDatFraming(head))
        return verdict;
      break;
    case BaseFormat::Mystic: {
      if (!mysticDatNearby)
        break;
      if (head.size() < mystic::RecordSize)
        return verdict;
      // Each of these offsets holds a Pascal length byte. A city length of 40 in a field of 25
      // cannot be a Mystic record.
      if (head[mystic::HandleOffset] > mystic::HandleWidth ||
          head[mystic::CityOffset] > mystic::CityWidth ||
          head[mystic::PhoneOffset] > mystic::PhoneWidth)
        return refused(byName, "its first record's texts are longer than their fields");
      return verdict;
    }
    case BaseFormat::SynchronetTab:
      if (head.size() < synchronet_tab::RecordSize)
        return verdict;
      if (std::string_view why = tabRecordMismatch(head); !why.empty())
        return refused(byName, why);
      return verdict;
    case BaseFormat::Wwiv: {
      // Record 0 is a dummy; the first caller's name ends in a NUL within
      // its 31 bytes, where a PCBoard name is blank-padded.
      if (head.size() < 2 * wwivRecordSize)
        return verdict;
      const Bytes name = head.substr(wwivRecordSize, wwiv::NameWidth);
      if (std::find(name.begin(), name.end(), 0) == name.end())
        return refused(byName, "its first caller's name has no NUL within its 31 bytes");
      return verdict;
    }
    case BaseFormat::Enigma:
      // Unlike the fixed-length bases, a file too short for the header is refused, even an empty
      // one.
      if (!startsWith(head, SqliteHeader))
        return refused(byName, "it does not start with the SQLite header");
      return verdict;
    case BaseFormat::IcyBoard:
      return verdict;
  }
  return pcboardShape(head);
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
  // Negating as unsigned keeps the lowest 64-bit number exact: -9223372036854775808 has a
  // magnitude that no signed 64-bit value can hold.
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
