// Synchronet's user.tab and user.dat, decoded as base_record.h lays them out.

#include "users/base_record.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quarlen {

namespace {

// The numbers are read as Synchronet reads them, by the C library's calls
// where it makes them (the run never sets a locale, so the C locale's blanks
// are skipped: space, TAB, LF, VT, FF, CR). A field that holds no number is
// 0, as it is to Synchronet; nothing there makes a record malformed.

// A field as a C string: its bytes, ended by a NUL, or by an earlier NUL of
// its own, as C's reads end it. No field is longer than a user.tab line.
struct CField {
  std::array<char, synchronet_tab::RecordSize> text{};
  explicit CField(Bytes field) {
    std::copy_n(field.begin(), std::min(field.size(), text.size() - 1), text.begin());
  }
};

// user.tab's flags, (uint32_t)strtoul(field, NULL, 16) (parseuserdat,
// src/sbbs3/userdat.c:524 at 9e7bbc3092): blanks first, one optional sign
// ('-' negates, modulo the width), an optional 0x or 0X, then hexadecimal
// digits up to the first byte that is none. A value past unsigned long is
// ULONG_MAX. Of the result, the low 32 bits; so 8 digits or fewer, the
// most Synchronet writes (%x of a 32-bit word), read the same on every
// system, and a value past 16 digits is 0xFFFFFFFF on every one. Between
// the two, where unsigned long is 32 bits (Windows, 32-bit Linux) the value
// is 0xFFFFFFFF, where it is 64 bits its low 32 bits: this build reads them
// as a Synchronet built for its own system does.
std::uint32_t tabFlags(Bytes field) {
  const CField c(field);
  return static_cast<std::uint32_t>(std::strtoul(c.text.data(), nullptr, 16));
}

// The level, atoi(field) (src/sbbs3/userdat.c:568 at 9e7bbc3092 for
// user.tab, getrec of the 2 bytes and atoi at userdat.c:324 at sbbs319b for
// user.dat) kept in user_t's unsigned char (sbbsdefs.h:967 at 9e7bbc3092,
// :1000 at sbbs319b): blanks first, one optional sign, decimal digits up to
// the first byte that is none, then the low 8 bits ("300" is 44, "-1" is
// 255). atoi is (int)strtol(field, NULL, 10), as glibc defines it and as
// msvcrt's value is where C leaves an overflow undefined: LONG_MAX past the
// top, LONG_MIN past the bottom, so 255 and 0.
int synchronetLevel(Bytes field) {
  const CField c(field);
  return static_cast<unsigned char>(static_cast<int>(std::strtol(c.text.data(), nullptr, 10)));
}

// user.dat's flags, by Synchronet's own ahtoul (userdat.c:346 and
// src/sbbs3/str_util.c:582-589 at sbbs319b), which no C library call reads
// the same: it takes every byte up to the first NUL or blank, none skipped
// first, and adds for each byte b, with 0x20 set, (b & 0x0F) + 9 if its bit
// 6 is set, to 16 times the value so far. So a to f and A to F are 10 to
// 15, digits their value, and any other byte some number too ('g' is 16).
// Only the low 32 bits are kept; the bits read are among them.
std::uint32_t datFlags(Bytes field) {
  std::uint32_t value = 0;
  for (unsigned char c : field) {
    const std::uint32_t b = c | 0x20u;
    if (b == 0x20)
      break;
    value = (b & 0x0Fu) + ((b >> 6) & 1u) * 9u + value * 16u;
  }
  return value;
}

constexpr std::array<unsigned char, 3> DatFieldEnds = {synchronet_dat::Padding, CarriageReturn,
                                                       LineFeed};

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
  for (std::size_t i = 0; i < LineFeedOffset && found < MinFields; ++i) {
    if (record[i] == Tab) {
      fields[found++] = record.substr(start, i - start);
      start = i + 1;
    }
  }
  if (found < MinFields)
    return "has fewer than 65 fields";
  const std::uint32_t misc = tabFlags(fields[MiscField]);
  caller.location.append(fields[LocationField].substr(0, LocationWidth));
  caller.phone.append(fields[PhoneField].substr(0, PhoneWidth));
  caller.level = synchronetLevel(fields[LevelField]);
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
  const std::uint32_t misc = datFlags(fieldUpTo(record, MiscOffset, MiscWidth, DatFieldEnds));
  caller.location.append(fieldUpTo(record, LocationOffset, LocationWidth, DatFieldEnds));
  caller.phone.append(fieldUpTo(record, PhoneOffset, PhoneWidth, DatFieldEnds));
  caller.level = synchronetLevel(fieldUpTo(record, LevelOffset, LevelWidth, DatFieldEnds));
  caller.counts = (misc & (SynchronetDeleted | SynchronetInactive)) == 0;
  return {};
}

}  // namespace quarlen
