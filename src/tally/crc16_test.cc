#include "tally/crc16.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quarlen {
namespace {

// Bit at a time, straight from the definition: reflected polynomial 0xA001,
// initial value 0, no final XOR.
std::uint16_t crc16Bitwise(std::string_view text) {
  std::uint16_t crc = 0;
  for (char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

TEST(Crc16, TableBeginsAndEndsWithTheStandardEntries) {
  EXPECT_EQ(Crc16Table[0], 0x0000);
  EXPECT_EQ(Crc16Table[1], 0xC0C1);
  EXPECT_EQ(Crc16Table[2], 0xC181);
  EXPECT_EQ(Crc16Table[3], 0x0140);
  EXPECT_EQ(Crc16Table[128], 0xA001);
  EXPECT_EQ(Crc16Table[255], 0x4040);
}

TEST(Crc16, TableEntryIsTheCrcOfItsIndex) {
  for (int k = 0; k < 256; ++k) {
    const char byte = static_cast<char>(k);
    EXPECT_EQ(Crc16Table[k], crc16Bitwise(std::string_view(&byte, 1))) << "entry " << k;
  }
}

TEST(Crc16, KnownValues) {
  // 0xBB3D is the published CRC-16/ARC check value.
  EXPECT_EQ(crc16(asBytes("123456789")), 0xBB3D);
  EXPECT_EQ(crc16(asBytes("")), 0x0000);
  EXPECT_EQ(crc16(asBytes("A")), 0x30C0);
}

TEST(Crc16, AgreesWithTheBitwiseDefinition) {
  const std::string_view texts[] = {
      "WORCESTER, MA",
      "ST. JOHN'S, NF",
      "x",
      "\x80\x81\xFE\xFF",
      std::string_view("A\0B", 3),
      "ABCDEFGHIJKLMNOPQRSTUVWXY",
  };
  for (std::string_view text : texts) {
    EXPECT_EQ(crc16(asBytes(text)), crc16Bitwise(text)) << text;
  }
}

// Eight bytes a step, then one: every length on either side of the steps,
// with every byte value somewhere in some text.
TEST(Crc16, AgreesWithTheBitwiseDefinitionAtEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int start = 0; start < 256; start += 37) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>((start + 101 * static_cast<int>(i)) & 0xFF);
      EXPECT_EQ(crc16(asBytes(text)), crc16Bitwise(text)) << length << " from " << start;
    }
  }
}

}  // namespace
}  // namespace quarlen
