// One record of PCBoard's USERS file, as far as QUARLEN reads it.
//
// The file is a plain run of 400-byte records from byte 0; record n occupies
// bytes n * 400 to n * 400 + 399. Only three fields are read, each decoded
// from the record's bytes by offset:
//
//     offset  width  field
//         25     24  city           free text, blank padded, no terminator
//         74     10  phone          the first 10 of the 13-byte home phone
//        107      1  securityLevel  unsigned, 0 to 255

#ifndef QUARLEN_USERS_PCBOARD_RECORD_H_
#define QUARLEN_USERS_PCBOARD_RECORD_H_

#include <array>
#include <cstddef>

#include "base/fixed_text.h"

namespace quarlen {

inline constexpr std::size_t RecordSize = 400;
inline constexpr std::size_t CityOffset = 25;
inline constexpr std::size_t CityWidth = 24;
inline constexpr std::size_t PhoneOffset = 74;
inline constexpr std::size_t PhoneWidth = 10;
inline constexpr std::size_t SecurityOffset = 107;

static_assert(CityOffset + CityWidth <= PhoneOffset);
static_assert(PhoneOffset + PhoneWidth <= SecurityOffset);
static_assert(SecurityOffset < RecordSize);

// The fields of a record held elsewhere (in a block of records read at once),
// read where they stand.
inline Bytes cityOf(const unsigned char* record) {
  return Bytes(record + CityOffset, CityWidth);
}
inline Bytes phoneOf(const unsigned char* record) {
  return Bytes(record + PhoneOffset, PhoneWidth);
}
inline int securityLevelOf(const unsigned char* record) {
  return record[SecurityOffset];
}

struct UserRecord {
  std::array<unsigned char, RecordSize> bytes{};

  Bytes city() const { return cityOf(bytes.data()); }
  Bytes phone() const { return phoneOf(bytes.data()); }
  int securityLevel() const { return securityLevelOf(bytes.data()); }
};

}  // namespace quarlen

#endif  // QUARLEN_USERS_PCBOARD_RECORD_H_
