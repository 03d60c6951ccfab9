#include "tally/crc16.h"

#include <cstddef>
#include <string_view>

namespace quarlen {

namespace {

constexpr std::uint16_t ReflectedPoly = 0xA001;

// Entry k is the register after the eight bits of k have been shifted out.
constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (std::size_t k = 0; k < table.size(); ++k) {
    auto crc = static_cast<std::uint16_t>(k);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ ReflectedPoly)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
    table[k] = crc;
  }
  return table;
}

}  // namespace

// Defined constexpr so the checks below run at build time; the header's
// extern declaration gives it external linkage.
constexpr std::array<std::uint16_t, 256> Crc16Table = makeCrc16Table();

namespace {

// Eight bytes a step: entry [k][v] is the register after a byte v, which
// stood k bytes before the end of the eight, and the bytes after it have
// been shifted out. Row 0 is Crc16Table. The eight lookups of a step do not
// wait for one another, where a byte a step waits for the byte before.
using SliceTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr SliceTables makeSliceTables() {
  SliceTables tables{};
  tables[0] = Crc16Table;
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t v = 0; v < 256; ++v) {
      const std::uint16_t before = tables[k - 1][v];
      tables[k][v] = static_cast<std::uint16_t>(Crc16Table[before & 0xFF] ^ (before >> 8));
    }
  }
  return tables;
}

constexpr SliceTables Slices = makeSliceTables();

template <typename Chars>
constexpr std::uint16_t crc16Of(Chars chars) {
  std::uint16_t crc = 0;
  for (auto c : chars) {
    crc = static_cast<std::uint16_t>(Crc16Table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^
                                     (crc >> 8));
  }
  return crc;
}

static_assert(Crc16Table.size() == 256);
static_assert(Crc16Table[0] == 0x0000 && Crc16Table[1] == 0xC0C1 && Crc16Table[2] == 0xC181 &&
              Crc16Table[3] == 0x0140 && Crc16Table[255] == 0x4040);
// The published CRC-16/ARC check value.
static_assert(crc16Of(std::string_view("123456789")) == 0xBB3D);

// The same register, eight bytes a step while eight are left.
template <typename Chars>
constexpr std::uint16_t slicedCrc16Of(Chars chars) {
  std::uint16_t crc = 0;
  std::size_t i = 0;
  const std::size_t n = chars.size();
  for (; i + 8 <= n; i += 8) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(chars[i + k]); };
    const unsigned x = crc ^ (at(0) | (unsigned{at(1)} << 8));
    crc = static_cast<std::uint16_t>(Slices[7][x & 0xFF] ^ Slices[6][x >> 8] ^ Slices[5][at(2)] ^
                                     Slices[4][at(3)] ^ Slices[3][at(4)] ^ Slices[2][at(5)] ^
                                     Slices[1][at(6)] ^ Slices[0][at(7)]);
  }
  // The rest (at most seven bytes) four, two and one at a time, from the
  // same tables: k bytes a step take rows k - 1 to 0.
  if (i + 4 <= n) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(chars[i + k]); };
    const unsigned x = crc ^ (at(0) | (unsigned{at(1)} << 8));
    crc = static_cast<std::uint16_t>(Slices[3][x & 0xFF] ^ Slices[2][x >> 8] ^ Slices[1][at(2)] ^
                                     Slices[0][at(3)]);
    i += 4;
  }
  if (i + 2 <= n) {
    const unsigned x = crc ^ (static_cast<unsigned char>(chars[i]) |
                              (unsigned{static_cast<unsigned char>(chars[i + 1])} << 8));
    crc = static_cast<std::uint16_t>(Slices[1][x & 0xFF] ^ Slices[0][x >> 8]);
    i += 2;
  }
  if (i < n) {
    crc = static_cast<std::uint16_t>(
        Crc16Table[(crc ^ static_cast<unsigned char>(chars[i])) & 0xFF] ^ (crc >> 8));
  }
  return crc;
}

static_assert(slicedCrc16Of(std::string_view("123456789")) == 0xBB3D);
static_assert(slicedCrc16Of(std::string_view("WORCESTER, MA")) ==
              crc16Of(std::string_view("WORCESTER, MA")));
static_assert(slicedCrc16Of(std::string_view("SOUTH BURLINGTON, VERMONT")) ==
              crc16Of(std::string_view("SOUTH BURLINGTON, VERMONT")));

// Every length of tail, and of whole steps before it, against the byte at a
// time.
constexpr bool slicedAgreesAtEveryLength() {
  constexpr std::string_view text = "NORTH ADAMS, MA\x80\xFF\x01 SPRINGFIELD, MASSACHUSETTS";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    if (slicedCrc16Of(text.substr(0, n)) != crc16Of(text.substr(0, n)))
      return false;
  }
  return true;
}
static_assert(slicedAgreesAtEveryLength());

}  // namespace

std::uint16_t crc16(Bytes bytes) {
  return slicedCrc16Of(bytes);
}

}  // namespace quarlen
