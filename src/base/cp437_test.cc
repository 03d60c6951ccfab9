#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quarlen {
namespace {

std::string mapped(const std::string& utf8) {
  FixedText<64> out;
  toCp437(Bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()), out);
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
      {"a three-byte sequence broken by ASCII",
       "AB\xE2\x82"
       "CD",
       "AB?CD"},
      {"a four-byte sequence cut short at the end", "a\xF0\x9F\x98", "a?"},
      {"a four-byte sequence broken by ASCII", "a\xF0\x9F\x98z", "a?z"},
      {"a broken sequence before a whole one", "\xE2\x82\xC3\xA9", "?\x82"},
      {"a continuation byte too many", "\xC3\xA9\xA9", "\x82?"},
      {"overlong form of /", "\xC0\xAF", "??"},
      {"C1 leads nothing", "\xC1\xBF", "??"},
      {"overlong three-byte form", "\xE0\x80\xAF", "???"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", "????"},
      {"a surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"F5 leads nothing", "\xF5\x80\x80\x80", "????"},
      {"F7 leads nothing", "\xF7\xBF\xBF\xBF", "????"},
      {"bytes that never start a sequence", "\xFE\xFF", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mapped(c.utf8), c.cp437);
  }
}

// Each step is a well-formed character ("C" and its length) or one maximal
// subpart of an ill-formed sequence ("X" and its length), as the Unicode
// Standard's section 3.9 and its table 3-8 count them.
TEST(Cp437, SplitsUtf8IntoCharactersAndMaximalSubparts) {
  struct Case {
    std::string utf8;
    std::string steps;
  };
  const Case cases[] = {
      {"A", "C1"},
      {"\xC2\x80", "C2"},          // U+0080, the lowest of two bytes
      {"\xDF\xBF", "C2"},          // U+07FF
      {"\xE0\xA0\x80", "C3"},      // U+0800, the lowest of three
      {"\xED\x9F\xBF", "C3"},      // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", "C3"},      // U+E000, just above them
      {"\xEF\xBF\xBD", "C3"},      // U+FFFD
      {"\xF0\x90\x80\x80", "C4"},  // U+10000, the lowest of four
      {"\xF4\x8F\xBF\xBF", "C4"},  // U+10FFFF, the highest
      {"\x80", "X1"},
      {"\xBF", "X1"},
      {"\xC0\x80", "X1 X1"},
      {"\xC1\xBF", "X1 X1"},
      {"\xC2", "X1"},
      {"\xC2\x41", "X1 C1"},
      {"\xE0\x9F\x80", "X1 X1 X1"},  // overlong: E0 takes A0 to BF
      {"\xE0\xA0", "X2"},
      {"\xE1\x80\x41", "X2 C1"},
      {"\xED\xA0\x80", "X1 X1 X1"},  // a surrogate: ED takes 80 to 9F
      {"\xED\x80", "X2"},
      {"\xF0\x8F\x80\x80", "X1 X1 X1 X1"},  // overlong: F0 takes 90 to BF
      {"\xF0\x90\x80", "X3"},
      {"\xF0\x90\x80\x41", "X3 C1"},
      {"\xF1\x80\xC2\x80", "X2 C2"},
      {"\xF4\x90\x80\x80", "X1 X1 X1 X1"},  // past U+10FFFF: F4 takes 80 to 8F
      {"\xF5\x80", "X1 X1"},
      {"\xF6", "X1"},
      {"\xF7\xBF\xBF\xBF", "X1 X1 X1 X1"},
      {"\xF8\x88\x80\x80\x80", "X1 X1 X1 X1 X1"},
      {"\xFF", "X1"},
      // The example of the Unicode Standard's table 3-8.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "C1 X3 X2 X1 C1 X1 C1 X1 X1 C1"},
  };
  for (const Case& c : cases) {
    const Bytes bytes(reinterpret_cast<const unsigned char*>(c.utf8.data()), c.utf8.size());
    std::string steps;
    for (std::size_t at = 0; at < bytes.size();) {
      const Utf8Step step = utf8StepAt(bytes, at);
      if (!steps.empty())
        steps += ' ';
      steps += step.wellFormed ? 'C' : 'X';
      steps += std::to_string(step.length);
      at += step.length;
    }
    EXPECT_EQ(steps, c.steps) << c.utf8;
  }
  // The code points of the well-formed ones.
  const std::pair<std::string, std::uint32_t> points[] = {
      {"\xC2\x80", 0x80},       {"\xDF\xBF", 0x7FF},           {"\xE0\xA0\x80", 0x800},
      {"\xEF\xBF\xBD", 0xFFFD}, {"\xF0\x90\x80\x80", 0x10000}, {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& [utf8, point] : points) {
    const Bytes bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    EXPECT_EQ(utf8StepAt(bytes, 0).codePoint, point);
  }
}

TEST(Cp437, StopsAtTheCapacity) {
  FixedText<3> out;
  const std::string utf8 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  toCp437(Bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()), out);
  EXPECT_EQ(out.str(), "\x82\x82\x82");
}

}  // namespace
}  // namespace quarlen
