// Mystic's users.dat, decoded as base_record.h lays it out.

#include "users/base_record.h"

#include "base/cp437.h"

namespace quarlen {

namespace {

// A Pascal string: its length byte, then that many bytes; false when the
// length passes the field's capacity.
bool pascalString(Bytes record, std::size_t offset, std::size_t capacity, Bytes& text) {
  const std::size_t length = record[offset];
  if (length > capacity)
    return false;
  text = record.substr(offset + 1, length);
  return true;
}

std::uint32_t littleEndian32(Bytes record, std::size_t offset) {
  return static_cast<std::uint32_t>(record[offset]) |
         static_cast<std::uint32_t>(record[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record[offset + 2]) << 16 |
         static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

int littleEndianSigned16(Bytes record, std::size_t offset) {
  const unsigned value = record[offset] | static_cast<unsigned>(record[offset + 1]) << 8;
  return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

}  // namespace

std::string_view decodeMystic(Bytes record, BaseCaller& caller) {
  using namespace mystic;
  caller = BaseCaller{};
  if (record.size() != RecordSize)
    return "is not 1536 bytes long";
  Bytes city;
  if (!pascalString(record, CityOffset, CityWidth, city))
    return "has a city longer than its field";
  Bytes phone;
  if (!pascalString(record, PhoneOffset, PhoneWidth, phone))
    return "has a phone number longer than its field";
  if (record[CodePageOffset] == Utf8CodePage) {
    toCp437(city, caller.location);
    toCp437(phone, caller.phone);
  } else {
    caller.location.append(city);
    caller.phone.append(phone);
  }
  caller.level = littleEndianSigned16(record, SecurityOffset);
  const std::uint32_t flags = littleEndian32(record, FlagsOffset);
  caller.counts = (flags & (LockedOut | Deleted | QwkNetwork)) == 0;
  return {};
}

}  // namespace quarlen
