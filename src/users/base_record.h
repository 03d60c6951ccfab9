// One record of another BBS package's user base, as far as QUARLEN reads it.
//
// Each base is a run of fixed-length records from byte 0. A decoder turns one
// record's bytes into a BaseCaller: the location text as stored, the phone
// text, the security level on the base's own scale, and whether the caller
// counts at all (deleted, inactive, disabled and locked-out callers do not).
// Fields are decoded from the bytes by offset; a record whose framing does
// not hold is malformed, and the decoder says why in a few words. A number
// field is read as its package reads it, whatever it holds.
//
// Synchronet 3.20 and later, user.tab: 1000-byte lines, fields separated and
// ended by TAB, the rest of the first 999 bytes TAB-filled, byte 999 LF.
// Fields are found by index; 65 or more of them, indexes 0 to 63 fixed:
//
//     index  width  field
//         9     30  location      "City, ST" by convention
//        11     12  phone
//        16      -  misc flags    lowercase hex; 0x01 deleted, 0x40 inactive
//        49      -  level         decimal, 0 to 99; read into 8 bits
//
// Synchronet up to 3.19, user.dat: 834-byte records, every field ETX-padded
// (a field also ends at CR or LF), CR LF at 832 and 833:
//
//     offset  width  field
//        276     30  location
//        326     12  phone
//        497      2  level         decimal
//        538      8  misc flags    hex, as in user.tab
//
// WWIV, user.lst: records of the configuration's userreclen (1024 on every
// 5.x board), record 0 a dummy that the scan skips. Texts are NUL-terminated,
// and end at the field's last byte where no NUL comes first, as WWIV's own
// reads end them (User::FixUp); the widths below are the declared ones:
//
//     offset  width  field
//          0     31  name
//         59     13  phone
//        116     31  city          proper case, city alone
//        147      3  state         two letters
//        576      1  inact         0x01 deleted, 0x02 inactive
//        584      1  sl            security level, 0 to 255
//
// Mystic 1.10, users.dat: 1536-byte records, texts as Pascal strings (a
// length byte, then that many of the field's bytes; the rest is leftover),
// integers little-endian:
//
//     offset  width  field
//          4      4  flags         0x01 locked out, 0x04 deleted, 0x100 QWK network
//        117   1+25  city          "City, State"
//        153   1+15  home phone
//        921      2  security      signed
//       1147      1  code page     0 code page 437, 1 UTF-8

#ifndef QUARLEN_USERS_BASE_RECORD_H_
#define QUARLEN_USERS_BASE_RECORD_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"

namespace quarlen {

// Which program's user base a file is. PCBoard's USERS file is read by the
// scan of its own (users/pcboard.h); the others through decodeRecord.
enum class BaseFormat : std::uint8_t {
  PCBoard,
  SynchronetTab,
  SynchronetDat,
  Wwiv,
  Mystic,
  Enigma,
  IcyBoard,
};

namespace synchronet_tab {
inline constexpr std::size_t RecordSize = 1000;
inline constexpr std::size_t LineFeedOffset = RecordSize - 1;
inline constexpr std::size_t MinFields = 65;
inline constexpr std::size_t LocationField = 9;
inline constexpr std::size_t LocationWidth = 30;
inline constexpr std::size_t PhoneField = 11;
inline constexpr std::size_t PhoneWidth = 12;
inline constexpr std::size_t MiscField = 16;
inline constexpr std::size_t LevelField = 49;
static_assert(LevelField < MinFields);
}  // namespace synchronet_tab

namespace synchronet_dat {
inline constexpr std::size_t RecordSize = 834;
inline constexpr std::size_t LocationOffset = 276;
inline constexpr std::size_t LocationWidth = 30;
inline constexpr std::size_t PhoneOffset = 326;
inline constexpr std::size_t PhoneWidth = 12;
inline constexpr std::size_t LevelOffset = 497;
inline constexpr std::size_t LevelWidth = 2;
inline constexpr std::size_t MiscOffset = 538;
inline constexpr std::size_t MiscWidth = 8;
// The CR LF pairs every record holds, the last one ending it.
inline constexpr std::size_t LineEndOffsets[] = {58,  120, 182, 244, 316, 386, 443,
                                                 495, 533, 574, 650, 732, 828, 832};
inline constexpr unsigned char Padding = 0x03;
static_assert(LocationOffset + LocationWidth <= PhoneOffset);
static_assert(PhoneOffset + PhoneWidth <= LevelOffset);
static_assert(LevelOffset + LevelWidth <= MiscOffset);
static_assert(832 + 2 == RecordSize);
}  // namespace synchronet_dat

namespace wwiv {
inline constexpr std::size_t DefaultRecordSize = 1024;
inline constexpr std::size_t NameWidth = 31;
inline constexpr std::size_t PhoneOffset = 59;
inline constexpr std::size_t PhoneWidth = 13;
inline constexpr std::size_t CityOffset = 116;
inline constexpr std::size_t CityWidth = 31;
inline constexpr std::size_t StateOffset = 147;
inline constexpr std::size_t StateWidth = 3;
inline constexpr std::size_t InactOffset = 576;
inline constexpr std::size_t LevelOffset = 584;
// The shortest record that holds every field read here, and the longest a
// 16-bit userreclen gives.
inline constexpr std::size_t MinRecordSize = LevelOffset + 1;
inline constexpr std::size_t MaxRecordSize = 0xFFFF;
inline constexpr unsigned char Deleted = 0x01;
inline constexpr unsigned char Inactive = 0x02;
static_assert(CityOffset + CityWidth == StateOffset);
static_assert(MinRecordSize <= DefaultRecordSize);
}  // namespace wwiv

namespace mystic {
inline constexpr std::size_t RecordSize = 1536;
inline constexpr std::size_t FlagsOffset = 4;
inline constexpr std::size_t HandleOffset = 8;
inline constexpr std::size_t HandleWidth = 30;
inline constexpr std::size_t CityOffset = 117;
inline constexpr std::size_t CityWidth = 25;
inline constexpr std::size_t PhoneOffset = 153;
inline constexpr std::size_t PhoneWidth = 15;
inline constexpr std::size_t SecurityOffset = 921;
inline constexpr std::size_t CodePageOffset = 1147;
inline constexpr std::uint32_t LockedOut = 0x01;
inline constexpr std::uint32_t Deleted = 0x04;
inline constexpr std::uint32_t QwkNetwork = 0x100;
inline constexpr unsigned char Utf8CodePage = 1;
static_assert(HandleOffset + 1 + HandleWidth <= CityOffset);
static_assert(CityOffset + 1 + CityWidth <= PhoneOffset);
static_assert(CodePageOffset < RecordSize);
}  // namespace mystic

// The widest location of any base, in code page 437 bytes: WWIV's 30-byte
// city, ", " and a 2-letter state fit, and so does any of the others.
using LocationText = FixedText<64>;
using PhoneText = FixedText<16>;

struct BaseCaller {
  LocationText location;  // code page 437
  PhoneText phone;
  int level = 0;
  bool counts = false;
};

// Each decoder: the caller of one whole record, or the words that say why the
// record is malformed (an empty view when it is not). `caller` is filled
// from scratch either way.
std::string_view decodeSynchronetTab(Bytes record, BaseCaller& caller);
std::string_view decodeSynchronetDat(Bytes record, BaseCaller& caller);
// The record's size is the base's userreclen, MinRecordSize or more.
std::string_view decodeWwiv(Bytes record, BaseCaller& caller);
std::string_view decodeMystic(Bytes record, BaseCaller& caller);

// The decoder of `format` (one of the four above), and then the location's
// ASCII letters upper-cased: these packages store "Worcester, Ma" or proper
// case where PCBoard boards store capitals, and a city's callers should meet
// on one label.
std::string_view decodeRecord(BaseFormat format, Bytes record, BaseCaller& caller);

// a to z become A to Z; every other byte stays.
void upperCaseAscii(LocationText& text);

// The bytes of a field up to the first of `ends`, within its width.
template <std::size_t N>
inline Bytes fieldUpTo(Bytes record, std::size_t offset, std::size_t width,
                       const std::array<unsigned char, N>& ends) {
  Bytes field = record.substr(offset, width);
  std::size_t end = field.size();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (std::find(ends.begin(), ends.end(), field[i]) != ends.end()) {
      end = i;
      break;
    }
  }
  return field.substr(0, end);
}

}  // namespace quarlen

#endif  // QUARLEN_USERS_BASE_RECORD_H_
