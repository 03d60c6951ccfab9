#include "users/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlen {
namespace {

std::string mapped(const std::string& utf8) {
  FixedText<64> out;
  appendUtf8AsCp437(Bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()), out);
  return out.str();
}

// Code page 437 as IBM published it: a few bytes of each part of its upper
// half, with their Unicode names.
TEST(Cp437, MapsCodePointsToTheirBytes) {
  struct Case {
    std::uint32_t codePoint;
    unsigned char byte;
  };
  const Case cases[] = {
      {0x41, 0x41},    // LATIN CAPITAL LETTER A
      {0x7F, 0x7F},    // DELETE
      {0xC7, 0x80},    // LATIN CAPITAL LETTER C WITH CEDILLA
      {0xFC, 0x81},    // LATIN SMALL LETTER U WITH DIAERESIS
      {0xE9, 0x82},    // LATIN SMALL LETTER E WITH ACUTE
      {0x20A7, 0x9E},  // PESETA SIGN
      {0x0192, 0x9F},  // LATIN SMALL LETTER F WITH HOOK
      {0xF1, 0xA4},    // LATIN SMALL LETTER N WITH TILDE
      {0xBD, 0xAB},    // VULGAR FRACTION ONE HALF
      {0x2591, 0xB0},  // LIGHT SHADE
      {0x2502, 0xB3},  // BOX DRAWINGS LIGHT VERTICAL
      {0x2550, 0xCD},  // BOX DRAWINGS DOUBLE HORIZONTAL
      {0x2588, 0xDB},  // FULL BLOCK
      {0xDF, 0xE1},    // LATIN SMALL LETTER SHARP S
      {0x03A9, 0xEA},  // GREEK CAPITAL LETTER OMEGA
      {0x2261, 0xF0},  // IDENTICAL TO
      {0xB0, 0xF8},    // DEGREE SIGN
      {0x25A0, 0xFE},  // BLACK SQUARE
      {0xA0, 0xFF},    // NO-BREAK SPACE
      {0xE3, '?'},     // LATIN SMALL LETTER A WITH TILDE: not in code page 437
      {0x20AC, '?'},   // EURO SIGN
      {0x1F600, '?'},  // GRINNING FACE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(cp437OfCodePoint(c.codePoint), c.byte);
  }
}

TEST(Cp437, DecodesUtf8OneCharacterAtATime) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"ASCII", "Reno, NV", "Reno, NV"},
      {"two bytes", "Z\xC3\xBCrich", "Z\x81rich"},
      {"three bytes", "\xE2\x96\x91", "\xB0"},
      {"four bytes, unmapped", "a\xF0\x9F\x98\x80z", "a?z"},
      {"no code page 437 form", "S\xC3\xA3o Paulo", "S?o Paulo"},
      {"a stray continuation byte", "a\x80z", "a?z"},
      {"a lead byte cut short at the end", "a\xC3", "a?"},
      {"a lead byte before ASCII", "\xC3z", "?z"},
      {"overlong form of /", "\xC0\xAF", "??"},
      {"overlong three-byte form", "\xE0\x80\xAF", "???"},
      {"a surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"bytes that never start a sequence", "\xFE\xFF", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mapped(c.utf8), c.cp437);
  }
}

TEST(Cp437, StopsAtTheCapacity) {
  FixedText<3> out;
  const std::string utf8 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  appendUtf8AsCp437(Bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()), out);
  EXPECT_EQ(out.str(), "\x82\x82\x82");
}

}  // namespace
}  // namespace quarlen
