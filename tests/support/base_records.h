// Records of other BBS packages' user bases for the tests, built from the
// layouts as the packages write them, with the offsets spelled out here and
// not taken from the readers' headers.

#ifndef QUARLEN_TESTS_SUPPORT_BASE_RECORDS_H_
#define QUARLEN_TESTS_SUPPORT_BASE_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "users/base_record.h"

namespace quarlen::test {

// `value`'s bytes over `record`'s from `offset` on.
void put(std::string& record, std::size_t offset, const std::string& value);

// A Synchronet user.tab line of `fieldCount` fields: each field and a TAB,
// TABs to byte 998, LF at 999. Field 9 the location, 11 the phone, 16 the
// misc flags (hex), 49 the level.
std::string tabRecord(std::size_t fieldCount, const std::string& location, const std::string& phone,
                      const std::string& misc, const std::string& level);

// A Synchronet user.dat record: 834 ETX bytes, CR LF at the fixed places,
// location at 276, phone at 326, level at 497, misc flags at 538.
std::string datRecord(const std::string& location, const std::string& phone,
                      const std::string& level, const std::string& misc);

// A WWIV user.lst record of `size` bytes: NUL-terminated texts in zero
// bytes, name "THE CALLER" at 0, phone at 59, city at 116, state at 147,
// last call "Never." at 174, first call "03/14/24" at 183, inact at 576,
// sl at 584.
std::string wwivRecord(const std::string& city, const std::string& state, const std::string& phone,
                       unsigned char inact, unsigned char sl, std::size_t size = 1024);

// A Mystic 1.10 users.dat record: 1536 zero bytes, flags at 4, Pascal
// strings for the city at 117 and the phone at 153, the signed security at
// 921, the first call's DOS date (14 March 2024) at 1044, the code page at
// 1147.
std::string mysticRecord(const std::string& city, const std::string& phone, std::uint32_t flags,
                         int security, unsigned char codePage);

// WWIV's config.dat, 6228 bytes of `fill` with the record length
// `recordSize` little-endian at byte 5313.
std::string wwivConfigDat(std::size_t recordSize, char fill = '\0');

// Mystic's mystic.dat of `size` bytes whose DataChanged string is `version`.
std::string mysticDat(const std::string& version, std::size_t size = 5282);

// What a decoder should make of a record: the location as stored, the
// phone, the level and whether the caller counts.
struct Expected {
  std::string location;
  std::string phone;
  int level;
  bool counts;
};

// Expects each of `caller`'s fields to be `e`'s.
void expectCaller(const BaseCaller& caller, const Expected& e);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_BASE_RECORDS_H_
