#include "users/base_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/base_records.h"

namespace quarlen {
namespace {

using test::datRecord;
using test::expectCaller;
using test::Expected;
using test::put;
using test::tabRecord;

// The records come from support/base_records.h, built from the layouts as the
// packages write them, with offsets not taken from the header under test.

TEST(SynchronetTab, DecodesFieldsByIndex) {
  struct Case {
    const char* what;
    std::size_t fields;
    std::string location, phone, misc, level;
    Expected expected;
  };
  const Case cases[] = {
      {"65 fields (3.20b)",
       65,
       "Worcester, Ma",
       "508-555-1212",
       "86",
       "50",
       {"Worcester, Ma", "508-555-1212", 50, true}},
      {"66 fields (3.20d)",
       66,
       "Worcester, Ma",
       "508-555-1212",
       "86",
       "50",
       {"Worcester, Ma", "508-555-1212", 50, true}},
      {"68 fields (3.21)",
       68,
       "Worcester, Ma",
       "508-555-1212",
       "86",
       "50",
       {"Worcester, Ma", "508-555-1212", 50, true}},
      {"deleted", 68, "Salem, Or", "", "1", "10", {"Salem, Or", "", 10, false}},
      {"inactive", 68, "Salem, Or", "", "40", "10", {"Salem, Or", "", 10, false}},
      {"inactive among other bits", 68, "Salem, Or", "", "c6", "10", {"Salem, Or", "", 10, false}},
      {"upper-case hex", 68, "Salem, Or", "", "C6", "10", {"Salem, Or", "", 10, false}},
      {"empty numbers are 0", 68, "Salem, Or", "", "", "", {"Salem, Or", "", 0, true}},
      {"location filling its 30 bytes",
       68,
       "Llanfairpwllgwyngyll, Anglesey",
       "",
       "0",
       "99",
       {"Llanfairpwllgwyngyll, Anglesey", "", 99, true}},
      {"a longer location keeps 30 bytes",
       68,
       "Llanfairpwllgwyngyll, Anglesey, Wales",
       "+44 1248 555 000",
       "0",
       "99",
       {"Llanfairpwllgwyngyll, Anglesey", "+44 1248 555", 99, true}},
      {"empty location", 68, "", "", "0", "20", {"", "", 20, true}},
      {"code page 437 bytes stay",
       68,
       "M\x81nchen, BY",
       "",
       "0",
       "20",
       {"M\x81nchen, BY", "", 20, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = tabRecord(c.fields, c.location, c.phone, c.misc, c.level);
    ASSERT_EQ(record.size(), 1000u);
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetTab(bytesOf(record), caller), "");
    expectCaller(caller, c.expected);
  }
}

TEST(SynchronetTab, MalformedRecordsSayWhy) {
  std::string good = tabRecord(68, "Salem, Or", "", "0", "10");
  std::string noLineFeed = good;
  noLineFeed[999] = '\t';
  std::string tooFewFields = "1";
  for (int i = 0; i < 63; ++i)
    tooFewFields += "\tx";
  tooFewFields += '\t';
  tooFewFields.resize(999, ' ');
  tooFewFields += '\n';
  struct Case {
    const char* what;
    std::string record;
    std::string problem;
  };
  const Case cases[] = {
      {"short last record", good.substr(0, 640), "is not 1000 bytes long"},
      {"no line feed at 999", noLineFeed, "does not end in a line feed"},
      {"64 fields", tooFewFields, "has fewer than 65 fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetTab(bytesOf(c.record), caller), c.problem);
  }
}

// Synchronet reads user.tab's flags with strtoul(field, NULL, 16) and its
// level with atoi into an unsigned char; the values below are those calls'
// own, the same on every system (no flags of 9 to 16 digits, no level
// between 2^31 and 2^63, where the width of long decides). A deleted
// (0x01) or inactive (0x40) caller does not count.
TEST(SynchronetTab, ReadsItsNumbersAsSynchronetDoes) {
  struct Case {
    std::string misc;
    bool counts;
  };
  const Case flags[] = {
      {"", true},
      {"0", true},
      {"1", false},
      {"40", false},
      {"c6", false},
      {"C6", false},
      {"86", true},
      {"0x1", false},  // the prefix base 16 allows
      {"0X41", false},
      {"0x", true},  // "0" and the rest ignored
      {"0xg1", true},
      {" 1", false},  // blanks first are skipped
      {" \r\n\v\f1", false},
      {"+1", false},
      {"-1", false},       // 0xFFFFFFFF
      {"-80", true},       // 0xFFFFFF80
      {"-3f", false},      // 0xFFFFFFC1
      {"  -0x40", false},  // 0xFFFFFFC0
      {"1x", false},       // what follows the digits is ignored
      {"80zz", true},
      {"2 1", true},
      {"x1", true},  // no digits: 0
      {"- 1", true},
      {std::string("\0"
                   "1",
                   2),
       true},                             // C's text ends at its NUL
      {"100000000000000000000", false},   // past unsigned long: all bits set
      {"00000000000000000000080", true},  // leading zeros never overflow
  };
  for (const Case& c : flags) {
    SCOPED_TRACE("flags \"" + c.misc + "\"");
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetTab(bytesOf(tabRecord(68, "Salem, Or", "", c.misc, "10")), caller),
              "");
    EXPECT_EQ(caller.counts, c.counts);
  }
  struct Level {
    std::string text;
    int level;
  };
  const Level levels[] = {
      {"50", 50},
      {"", 0},
      {" 50", 50},
      {"\v50", 50},
      {"+50", 50},
      {"007", 7},
      {"50x", 50},
      {"5.9", 5},
      {"0x10", 0},
      {"x5", 0},
      {"- 5", 0},
      {"-1", 255},  // the low 8 bits
      {"-99", 157},
      {"255", 255},
      {"256", 0},
      {"300", 44},
      {"65536", 0},
      {"99999999999999999999", 255},  // past long: LONG_MAX
      {"-99999999999999999999", 0},   // LONG_MIN
  };
  for (const Level& c : levels) {
    SCOPED_TRACE("level \"" + c.text + "\"");
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetTab(bytesOf(tabRecord(68, "Salem, Or", "", "0", c.text)), caller),
              "");
    EXPECT_EQ(caller.level, c.level);
    EXPECT_TRUE(caller.counts);
  }
}

TEST(SynchronetDat, DecodesFieldsByOffset) {
  struct Case {
    const char* what;
    std::string record;
    Expected expected;
  };
  std::string crInLocation = datRecord("Boise, Id", "", "20", "0");
  put(crInLocation, 281, "\r");
  // The level is 2 bytes wide: a digit after them is another field's.
  std::string digitAfterLevel = datRecord("Boise, Id", "", "12", "0");
  put(digitAfterLevel, 499, "7");
  const Case cases[] = {
      {"as written",
       datRecord("Worcester, Ma", "508-555-1212", "50", "4"),
       {"Worcester, Ma", "508-555-1212", 50, true}},
      {"one-digit level", datRecord("Boise, Id", "", "5", "0"), {"Boise, Id", "", 5, true}},
      {"deleted", datRecord("Boise, Id", "", "20", "1"), {"Boise, Id", "", 20, false}},
      {"inactive", datRecord("Boise, Id", "", "20", "40"), {"Boise, Id", "", 20, false}},
      {"both, in 8 hex digits",
       datRecord("Boise, Id", "", "20", "80000041"),
       {"Boise, Id", "", 20, false}},
      {"location filling its 30 bytes",
       datRecord("Llanfairpwllgwyngyll, Anglesey", "208-555-0100", "99", "0"),
       {"Llanfairpwllgwyngyll, Anglesey", "208-555-0100", 99, true}},
      {"a field ends at CR", crInLocation, {"Boise", "", 20, true}},
      {"a digit after the level", digitAfterLevel, {"Boise, Id", "", 12, true}},
      {"empty fields", datRecord("", "", "", ""), {"", "", 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetDat(bytesOf(c.record), caller), "");
    expectCaller(caller, c.expected);
  }
}

TEST(SynchronetDat, MalformedRecordsSayWhy) {
  std::string noLineEnd = datRecord("Boise, Id", "", "20", "0");
  put(noLineEnd, 832, "\x03\x03");
  std::string noCarriageReturn = datRecord("Boise, Id", "", "20", "0");
  put(noCarriageReturn, 832, "\x03");
  struct Case {
    const char* what;
    std::string record;
    std::string problem;
  };
  const Case cases[] = {
      {"short last record", datRecord("Boise, Id", "", "20", "0").substr(0, 833),
       "is not 834 bytes long"},
      {"no CR LF at 832", noLineEnd, "does not end in CR LF"},
      {"LF alone at 833", noCarriageReturn, "does not end in CR LF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetDat(bytesOf(c.record), caller), c.problem);
  }
}

// Synchronet up to 3.19 reads user.dat's 2-byte level with atoi into an
// unsigned char, and its 8-byte flags with its own ahtoul, which skips no
// blank, stops at the first blank or NUL and reads every other byte as some
// digit. The values are those of Synchronet's own calls.
TEST(SynchronetDat, ReadsItsNumbersAsSynchronetDoes) {
  struct Case {
    std::string misc;
    bool counts;
  };
  const Case flags[] = {
      {"1", false},
      {"40", false},
      {"C6", false},
      {"c0", false},
      {"f", false},  // 15
      {"86", true},
      {"g", true},      // 16
      {"G", true},      // 16
      {"h", false},     // 17
      {".", true},      // 14
      {"-1", false},    // 0xD1
      {"0x1", false},   // 0x111: the x is 17
      {"0x40", false},  // 0x1140
      {" 1", true},     // a blank first ends it: 0
      {"1 40", false},  // 1
      {std::string("4\0"
                   "1",
                   3),
       true},
  };
  for (const Case& c : flags) {
    SCOPED_TRACE("flags \"" + c.misc + "\"");
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetDat(bytesOf(datRecord("Boise, Id", "", "20", c.misc)), caller), "");
    EXPECT_EQ(caller.counts, c.counts);
  }
  struct Level {
    std::string text;
    int level;
  };
  const Level levels[] = {
      {"5", 5},  {" 5", 5}, {"+5", 5},   {"05", 5}, {"2 ", 2},
      {"5x", 5}, {"x5", 0}, {"-5", 251}, {"-0", 0}, {"", 0},
  };
  for (const Level& c : levels) {
    SCOPED_TRACE("level \"" + c.text + "\"");
    BaseCaller caller;
    EXPECT_EQ(decodeSynchronetDat(bytesOf(datRecord("Boise, Id", "", c.text, "0")), caller), "");
    EXPECT_EQ(caller.level, c.level);
  }
}

}  // namespace
}  // namespace quarlen
