#include "users/base_proof.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace quarlen {

namespace {

constexpr unsigned char FirstText = 0x20;
constexpr unsigned char Delete = 0x7F;

std::string hexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// A field's bytes as the proof words show them: printable ASCII as it is,
// anything else as <XX>.
std::string shown(Bytes bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= FirstText && c < Delete && c != '"') {
      out.push_back(static_cast<char>(c));
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "<%02X>", c);
      out += text;
    }
  }
  return out + "\"";
}

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

std::string datFailure(Bytes record) {
  for (std::size_t at : synchronet_dat::LineEndOffsets) {
    if (record[at] != CarriageReturn || record[at + 1] != LineFeed)
      return "has " + hexByte(record[at]) + " " + hexByte(record[at + 1]) + " at bytes " +
             std::to_string(at) + "-" + std::to_string(at + 1) +
             ", where every Synchronet record has CR LF";
  }
  return {};
}

std::string tabFailure(Bytes record) {
  using namespace synchronet_tab;
  if (record[LineFeedOffset] != LineFeed)
    return "has " + hexByte(record[LineFeedOffset]) + " at byte 999, where a line feed ends it";
  const Bytes body = record.substr(0, LineFeedOffset);
  // Every record of a board is judged, so each rule is one pass of the C
  // library's own search: a line end anywhere, then the first 65 TABs.
  const void* cr = std::memchr(body.data(), CarriageReturn, body.size());
  const void* lf = std::memchr(body.data(), LineFeed, body.size());
  if (cr != nullptr || lf != nullptr) {
    const auto at = [&](const void* p) {
      return p == nullptr
                 ? body.size()
                 : static_cast<std::size_t>(static_cast<const unsigned char*>(p) - body.data());
    };
    const std::size_t i = std::min(at(cr), at(lf));
    return "has " + hexByte(body[i]) + " at byte " + std::to_string(i) +
           ", a line end within the line";
  }
  std::size_t digits = 0;
  while (digits < body.size() && isDigit(body[digits]))
    ++digits;
  if (digits == 0 || body[digits] != Tab)
    return "starts with " + shown(body.substr(0, std::min<std::size_t>(digits + 1, 12))) +
           ", not a user number and a TAB";
  std::size_t fields = 0;
  for (const unsigned char* tab = body.data(); fields < MinFields; ++fields, ++tab) {
    tab = static_cast<const unsigned char*>(
        std::memchr(tab, Tab, static_cast<std::size_t>(body.data() + body.size() - tab)));
    if (tab == nullptr)
      break;
  }
  if (fields < MinFields)
    return "has " + std::to_string(fields) + " fields, fewer than 65";
  return {};
}

struct WwivText {
  std::size_t offset;
  std::size_t width;
  const char* name;
};

constexpr std::array<WwivText, 4> WwivTexts = {{
    {0, wwiv::NameWidth, "name"},
    {wwiv::PhoneOffset, wwiv::PhoneWidth, "phone"},
    {wwiv::CityOffset, wwiv::CityWidth, "city"},
    {wwiv::StateOffset, wwiv::StateWidth, "state"},
}};

constexpr std::size_t WwivLastOnOffset = 174;
constexpr std::size_t WwivFirstOnOffset = 183;
constexpr std::size_t WwivDateWidth = 9;
static_assert(WwivFirstOnOffset + WwivDateWidth <= wwiv::MinRecordSize);

// The text of a WWIV field: up to its NUL, or its first width - 1 bytes.
Bytes wwivText(Bytes record, std::size_t offset, std::size_t width) {
  const Bytes field = record.substr(offset, width - 1);
  const std::size_t nul = field.find(static_cast<unsigned char>(0));
  return nul == Bytes::npos ? field : field.substr(0, nul);
}

// "MM/DD/YY" and its NUL, with a month of 01 to 12 and a day of 01 to 31.
bool isWwivDate(Bytes field) {
  if (field.size() != WwivDateWidth || field[2] != '/' || field[5] != '/' || field[8] != 0)
    return false;
  constexpr std::array<std::size_t, 6> Digits = {0, 1, 3, 4, 6, 7};
  for (std::size_t i : Digits) {
    if (!isDigit(field[i]))
      return false;
  }
  const int month = (field[0] - '0') * 10 + (field[1] - '0');
  const int day = (field[3] - '0') * 10 + (field[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The record a new installation's setup writes as user 1 before any caller
// (wwivconfig/newinit.cpp): no name and no dates, its menu set "wwiv".
bool isNewInstallationsRecord(Bytes record) {
  constexpr std::size_t MenuSetOffset = 671;
  return record.size() >= MenuSetOffset + 5 && record[0] == 0 && record[WwivFirstOnOffset] == 0 &&
         record[WwivLastOnOffset] == 0 &&
         record.substr(MenuSetOffset, 5) == asBytes(std::string_view("wwiv\0", 5));
}

std::string wwivFailure(Bytes record) {
  for (const WwivText& text : WwivTexts) {
    const Bytes field = wwivText(record, text.offset, text.width);
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (field[i] < FirstText || field[i] == Delete)
        return "has " + hexByte(field[i]) + " at byte " + std::to_string(text.offset + i) +
               ", in its " + text.name + ", where WWIV keeps text";
    }
  }
  const Bytes name = wwivText(record, 0, wwiv::NameWidth);
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c >= 'a' && c <= 'z'; }))
    return "has the name " + shown(name) + ", in lower case, where WWIV keeps it upper case";
  const Bytes firstOn = record.substr(WwivFirstOnOffset, WwivDateWidth);
  if (isNewInstallationsRecord(record))
    return {};
  if (!isWwivDate(firstOn))
    return "has " + shown(firstOn) + " at byte 183, where WWIV keeps the first call's date";
  const Bytes lastOn = record.substr(WwivLastOnOffset, WwivDateWidth);
  const bool never = lastOn.substr(0, 7) == asBytes(std::string_view("Never.\0", 7));
  if (!never && !isWwivDate(lastOn))
    return "has " + shown(lastOn) + " at byte 174, where WWIV keeps the last call's date or " +
           "\"Never.\"";
  return {};
}

struct PascalString {
  std::size_t offset;
  std::size_t capacity;
};

constexpr std::array<PascalString, 27> MysticStrings = {{
    {8, 30},   {39, 30},  {70, 15},  {86, 30},  {117, 25}, {143, 9},  {153, 15},
    {169, 15}, {190, 60}, {251, 60}, {312, 60}, {373, 60}, {434, 60}, {495, 60},
    {556, 60}, {617, 60}, {678, 60}, {739, 60}, {800, 60}, {861, 30}, {892, 20},
    {923, 8},  {933, 8},  {942, 20}, {963, 4},  {972, 20}, {993, 50},
}};
static_assert(mystic::HandleOffset == 8 && mystic::CityOffset == 117 && mystic::PhoneOffset == 153);

constexpr std::size_t MysticFirstOnOffset = 1044;

std::string mysticFailure(Bytes record) {
  for (const PascalString& string : MysticStrings) {
    if (record[string.offset] > string.capacity)
      return "has a length byte of " + std::to_string(record[string.offset]) + " at byte " +
             std::to_string(string.offset) + ", past its string's " +
             std::to_string(string.capacity);
  }
  // The date is the high word: day in bits 16-20, month in bits 21-24.
  const unsigned date =
      record[MysticFirstOnOffset + 2] | static_cast<unsigned>(record[MysticFirstOnOffset + 3]) << 8;
  const unsigned day = date & 0x1F;
  const unsigned month = date >> 5 & 0x0F;
  if (day < 1 || month < 1 || month > 12) {
    std::string bytes;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0)
        bytes += ' ';
      bytes += hexByte(record[MysticFirstOnOffset + i]);
    }
    return "has " + bytes + " at byte 1044, where Mystic keeps the first call's date";
  }
  return {};
}

}  // namespace

std::string proofFailure(BaseFormat format, Bytes record) {
  switch (format) {
    case BaseFormat::SynchronetDat:
      return record.size() == synchronet_dat::RecordSize ? datFailure(record)
                                                         : "is not 834 bytes long";
    case BaseFormat::SynchronetTab:
      return record.size() == synchronet_tab::RecordSize ? tabFailure(record)
                                                         : "is not 1000 bytes long";
    case BaseFormat::Wwiv:
      return record.size() >= wwiv::MinRecordSize ? wwivFailure(record)
                                                  : "is too short for its fields";
    case BaseFormat::Mystic:
      return record.size() == mystic::RecordSize ? mysticFailure(record) : "is not 1536 bytes long";
    case BaseFormat::PCBoard:
    case BaseFormat::Enigma:
    case BaseFormat::IcyBoard:
      break;
  }
  return {};
}

std::optional<RecordFailure> firstFailure(BaseFormat format, Bytes head, std::size_t recordSize,
                                          std::uint64_t firstRecord) {
  for (std::size_t i = 0; i < ProvenRecords; ++i) {
    const std::size_t at = (static_cast<std::size_t>(firstRecord) + i) * recordSize;
    if (at + recordSize > head.size())
      break;
    std::string words = proofFailure(format, head.substr(at, recordSize));
    if (!words.empty())
      return RecordFailure{i + 1, std::move(words)};
  }
  return std::nullopt;
}

}  // namespace quarlen
