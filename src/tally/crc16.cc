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

}  // namespace

std::uint16_t crc16(Bytes bytes) {
  return crc16Of(bytes);
}

}  // namespace quarlen
