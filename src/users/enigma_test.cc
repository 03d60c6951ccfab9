#include "users/enigma.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace quarlen {
namespace {

// ENiGMA's own test, parseInt(status, 10) === 2, case by case; each
// expectation is what node prints for that parseInt.
TEST(Enigma, ActiveWhereParseIntGivesTwo) {
  const std::pair<std::string, bool> cases[] = {
      {"2", true},
      {"2.0", true},  // as some boards wrote it for a while
      {"02", true},
      {"0000000000000000000000002", true},
      {"2.", true},
      {"2.000", true},
      {"2.5", true},  // the digits end at the point
      {"2x", true},
      {"2e0", true},  // an exponent is no part of parseInt's digits
      {"2e9", true},
      {"2 ", true},
      {"2\n", true},
      {"2-3", true},
      {std::string("2\0", 2), true},
      {" 2", true},  // white space before the number is skipped
      {"\t\n\v\f\r 2", true},
      {"\xC2\xA0"
       "2",
       true},  // U+00A0 NO-BREAK SPACE
      {"\xE1\x9A\x80"
       "2",
       true},  // U+1680 OGHAM SPACE MARK
      {"\xE2\x80\x80"
       "2",
       true},  // U+2000 EN QUAD
      {"\xE2\x80\x8A"
       "2",
       true},  // U+200A HAIR SPACE
      {"\xE2\x80\xA8"
       "2",
       true},  // U+2028 LINE SEPARATOR
      {"\xE2\x80\xA9"
       "2",
       true},  // U+2029 PARAGRAPH SEPARATOR
      {"\xE2\x80\xAF"
       "2",
       true},  // U+202F NARROW NO-BREAK SPACE
      {"\xE2\x81\x9F"
       "2",
       true},  // U+205F MEDIUM MATHEMATICAL SPACE
      {"\xE3\x80\x80"
       "2",
       true},  // U+3000 IDEOGRAPHIC SPACE
      {"\xEF\xBB\xBF"
       "2",
       true},  // U+FEFF, the byte-order mark
      {"+2", true},
      {" +02.9", true},
      {"1", false},
      {"0", false},
      {"3", false},
      {"20", false},
      {"22", false},
      {"12", false},
      {"", false},
      {" ", false},
      {"-2", false},
      {"-02", false},
      {"+-2", false},
      {"++2", false},
      {"+ 2", false},
      {"- 2", false},
      {".2", false},
      {"0x2", false},  // radix 10: no prefix
      {"x2", false},
      {"\xC2\x85"
       "2",
       false},  // U+0085 NEXT LINE is no JavaScript space
      {"\xE2\x80\x8B"
       "2",
       false},  // U+200B ZERO WIDTH SPACE neither
      {"\xE1\xA0\x8E"
       "2",
       false},  // U+180E, no longer a space
      {"\xC2"
       "2",
       false},  // an ill-formed byte is U+FFFD
      {"\xA0"
       "2",
       false},                  // so is a lone continuation byte
      {"\xEF\xBC\x92", false},  // U+FF12 FULLWIDTH DIGIT TWO: no decimal digit
      {"\xD9\xA2", false},      // U+0662 ARABIC-INDIC DIGIT TWO neither
      {"18446744073709551618", false},
      {"200000000000000000000000002", false},
  };
  for (const auto& [text, active] : cases)
    EXPECT_EQ(enigmaStatusActive(text), active) << '"' << text << '"';
}

// What each field of a row gives: the location in code page 437, upper-cased
// in its ASCII letters; the level of the groups; whether the caller counts.
TEST(Enigma, ARowGivesItsCaller) {
  struct Case {
    std::int64_t id;
    std::string location;
    std::string status;
    bool sysop;
    bool user;
    // The expected location, as code page 437 bytes.
    std::string cp437;
    int level;
    bool counts;
  };
  // Id 1 gets 100 without any group, and a caller in both groups gets the higher level. Two
  // three-byte characters that code page 437 lacks give one `?` each, not one for each byte; 70
  // letters are cut to the 64 a location holds. Where a hex escape is followed by a letter such as
  // 'a', the literal is split, since the escape would otherwise take that letter as one more
  // digit. The texts holding a NUL need their length given, or the string would end there.
  const Case cases[] = {
      {1, "Worcester, Ma", "2", false, false, "WORCESTER, MA", 100, true},
      {2, "Z\xC3\xBCrich", "2.0", false, true, "Z\x81RICH", 30, true},
      {3,
       "montr\xC3\xA9"
       "al, qc",
       "1", false, true,
       "MONTR\x82"
       "AL, QC",
       30, false},
      {4, "\xE6\x9D\xB1\xE4\xBA\xAC, jp", "2", true, true, "??, JP", 100, true},
      {5, "", "2", false, false, "", 10, true},
      {6, "Reno\xFF", "3", false, false, "RENO?", 10, false},
      {7, std::string(70, 'a'), "0", false, false, std::string(64, 'A'), 10, false},
      // A location's text ends at a NUL, as a record's field does.
      {8, std::string("Reno\0NV", 7), "2", false, false, "RENO", 10, true},
      {9, std::string("\0Reno", 5), "2", false, false, "", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BaseCaller caller;
    // A level that no case expects, so a decoder that left the field alone would fail.
    caller.level = 99;
    decodeEnigmaCaller(c.id, c.location, c.status, c.sysop, c.user, caller);
    EXPECT_EQ(caller.location.str(), c.cp437);
    EXPECT_EQ(caller.level, c.level);
    EXPECT_EQ(caller.counts, c.counts);
    // The row has no phone field, so the caller's must stay empty.
    EXPECT_TRUE(caller.phone.empty());
  }
}

}  // namespace
}  // namespace quarlen
