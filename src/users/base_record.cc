/*
 * Turns one raw record of a user base into a BaseCaller: location, phone, level and whether the
 * caller counts. decodeRecord picks the decoder for the format and then upper-cases the location.
 * Each decoder clears the caller, makes its checks and only then fills it in, so a rejected record
 * leaves a cleared caller behind. The returned text is empty on success and otherwise says what is
 * wrong; formats without a decoder get such a text too.
 */
#include "users/base_record.h"

#include <algorithm>
#include <array>

#include "users/cp437.h"

namespace quarlen {

namespace {

constexpr unsigned char Tab = 0x09;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char CarriageReturn = 0x0D;

// A number field's digits, or false when it holds anything else or more
// than fits. An empty field is 0, as the packages themselves read one.
bool parseNumber(Bytes digits, unsigned base, std::uint32_t limit, std::uint32_t& value) {
  // On failure this holds the digits read so far, so callers must go by the return value.
  value = 0;
  for (unsigned char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10u;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10u;
    } else {
      return false;
    }
    // Tests the limit before multiplying, so nothing overflows. With limit 65535 in base 10, 6553
    // may take a 5, as (65535 - 5) / 10 is 6553, but not a 6, which gives 6552.
    if (value > (limit - digit) / base)
      return false;
    value = value * base + digit;
  }
  return true;
}

constexpr std::uint32_t LevelLimit = 0xFFFF;
constexpr std::uint32_t FlagsLimit = 0xFFFFFFFF;

// The bytes of a field up to the first of `ends`, within its width.
template <std::size_t N>
Bytes fieldUpTo(Bytes record, std::size_t offset, std::size_t width,
                const std::array<unsigned char, N>& ends) {
  Bytes field = record.substr(offset, width);
  // Without an end mark the whole width is kept, so a text that fills its field is not lost.
  std::size_t end = field.size();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (std::find(ends.begin(), ends.end(), field[i]) != ends.end()) {
      end = i;
      break;
    }
  }
  return field.substr(0, end);
}

constexpr std::array<unsigned char, 3> DatFieldEnds = {synchronet_dat::Padding, CarriageReturn,
                                                       LineFeed};
constexpr std::array<unsigned char, 1> Nul = {0};

// A Pascal string: its length byte, then that many bytes; false when the
// length passes the field's capacity.
bool pascalString(Bytes record, std::size_t offset, std::size_t capacity, Bytes& text) {
  // Offsets are not checked against the record here; the caller tests its size first. `text` is a
  // view into the record and is left alone on failure.
  const std::size_t length = record[offset];
  if (length > capacity)
    return false;
  text = record.substr(offset + 1, length);
  return true;
}

std::uint32_t littleEndian32(Bytes record, std::size_t offset) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(record[offset]) |
         static_cast<std::uint32_t>(record[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record[offset + 2]) << 16 |
         static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

int littleEndianSigned16(Bytes record, std::size_t offset) {
  const unsigned value = record[offset] | static_cast<unsigned>(record[offset + 1]) << 8;
  // Two's complement by hand: bytes FF FF give 65535, less 65536 is -1.
  return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

constexpr std::uint32_t SynchronetDeleted = 0x01;
constexpr std::uint32_t SynchronetInactive = 0x40;

}  // namespace

std::string_view decodeSynchronetTab(Bytes record, BaseCaller& caller) {
  using namespace synchronet_tab;
  caller = BaseCaller{};
  if (record.size() != RecordSize)
    return "is not 1000 bytes long";
  if (record[LineFeedOffset] != LineFeed)
    return "does not end in a line feed";
  // Each field is followed by a TAB, the last one too, so field i is what
  // stands before the TAB numbered i; the TABs after the last field pad.
  std::array<Bytes, MinFields> fields;
  std::size_t found = 0;
  std::size_t start = 0;
  // "1", TAB, "x", TAB gives field 0 as "1" and field 1 as "x". The loop stops once MinFields are
  // found, so anything after them is ignored.
  for (std::size_t i = 0; i < LineFeedOffset && found < MinFields; ++i) {
    if (record[i] == Tab) {
      fields[found++] = record.substr(start, i - start);
      start = i + 1;
    }
  }
  // Past this point every entry of `fields` has been set, so the field numbers below can be used
  // as they are.
  if (found < MinFields)
    return "has fewer than 65 fields";
  std::uint32_t misc = 0;
  if (!parseNumber(fields[MiscField], 16, FlagsLimit, misc))
    return "has no hexadecimal number in its flags field";
  std::uint32_t level = 0;
  if (!parseNumber(fields[LevelField], 10, LevelLimit, level))
    return "has no number in its level field";
  // A tab-separated field can be longer than the width allowed for it; the excess is dropped.
  caller.location.append(fields[LocationField].substr(0, LocationWidth));
  caller.phone.append(fields[PhoneField].substr(0, PhoneWidth));
  caller.level = static_cast<int>(level);
  caller.counts = (misc & (SynchronetDeleted | SynchronetInactive)) == 0;
  return {};
}

std::string_view decodeSynchronetDat(Bytes record, BaseCaller& caller) {
  using namespace synchronet_dat;
  caller = BaseCaller{};
  if (record.size() != RecordSize)
    return "is not 834 bytes long";
  if (record[RecordSize - 2] != CarriageReturn || record[RecordSize - 1] != LineFeed)
    return "does not end in CR LF";
  std::uint32_t misc = 0;
  // A field of nothing but padding is cut to an empty one, which parses as 0 and not as an error.
  if (!parseNumber(fieldUpTo(record, MiscOffset, MiscWidth, DatFieldEnds), 16, FlagsLimit, misc))
    return "has no hexadecimal number in its flags field";
  std::uint32_t level = 0;
  if (!parseNumber(fieldUpTo(record, LevelOffset, LevelWidth, DatFieldEnds), 10, LevelLimit, level))
    return "has no number in its level field";
  caller.location.append(fieldUpTo(record, LocationOffset, LocationWidth, DatFieldEnds));
  caller.phone.append(fieldUpTo(record, PhoneOffset, PhoneWidth, DatFieldEnds));
  caller.level = static_cast<int>(level);
  caller.counts = (misc & (SynchronetDeleted | SynchronetInactive)) == 0;
  return {};
}

std::string_view decodeWwiv(Bytes record, BaseCaller& caller) {
  using namespace wwiv;
  caller = BaseCaller{};
  // Only a minimum, because the record length comes from WWIV's configuration; bytes past the
  // known fields are ignored.
  if (record.size() < MinRecordSize)
    return "is too short for its fields";
  // The text stops at its NUL; one that fills its field without one is
  // taken whole.
  const Bytes city = fieldUpTo(record, CityOffset, CityWidth, Nul);
  const Bytes state = fieldUpTo(record, StateOffset, StateWidth, Nul);
  caller.location.append(city);
  // An empty state counts as blank too. "WORCESTER" and "MA" become "WORCESTER, MA"; a state
  // without a city is left out.
  const bool stateBlank =
      std::all_of(state.begin(), state.end(), [](unsigned char c) { return c == Blank; });
  if (!city.empty() && !stateBlank) {
    caller.location.append(std::string_view(", "));
    caller.location.append(state);
  }
  caller.phone.append(fieldUpTo(record, PhoneOffset, PhoneWidth, Nul));
  caller.level = record[LevelOffset];
  caller.counts = (record[InactOffset] & (Deleted | Inactive)) == 0;
  return {};
}

std::string_view decodeMystic(Bytes record, BaseCaller& caller) {
  using namespace mystic;
  caller = BaseCaller{};
  if (record.size() != RecordSize)
    return "is not 1536 bytes long";
  Bytes city;
  // Both lengths are checked before either text is stored, so a bad phone does not leave a
  // location behind.
  if (!pascalString(record, CityOffset, CityWidth, city))
    return "has a city longer than its field";
  Bytes phone;
  if (!pascalString(record, PhoneOffset, PhoneWidth, phone))
    return "has a phone number longer than its field";
  // UTF-8 texts are converted so that the caller's texts are CP437 whichever code page the record
  // names; others are copied byte for byte.
  if (record[CodePageOffset] == Utf8CodePage) {
    appendUtf8AsCp437(city, caller.location);
    appendUtf8AsCp437(phone, caller.phone);
  } else {
    caller.location.append(city);
    caller.phone.append(phone);
  }
  caller.level = littleEndianSigned16(record, SecurityOffset);
  const std::uint32_t flags = littleEndian32(record, FlagsOffset);
  caller.counts = (flags & (LockedOut | Deleted | QwkNetwork)) == 0;
  return {};
}

void upperCaseAscii(LocationText& text) {
  // Built apart and assigned at the end, so the text is not changed while its bytes are being
  // read. Bytes above 127 are kept as they are.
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
  // Done here once for all the decoders. After a failure the location is empty, so this changes
  // nothing.
  upperCaseAscii(caller.location);
  return problem;
}

}  // namespace quarlen
