#include "labels/city_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarlen {
namespace {

using namespace std::string_view_literals;

// A city field of 24 bytes and a phone field of 10, blank padded, inside a
// buffer whose every other byte is a letter, so that a read past either field
// would show in the label.
struct Fields {
  std::string bytes;
  Bytes city() const { return asBytes(std::string_view(bytes).substr(2, 24)); }
  Bytes phone() const { return asBytes(std::string_view(bytes).substr(28, 10)); }
};

Fields makeFields(std::string_view city, std::string_view phone) {
  EXPECT_LE(city.size(), 24u);
  EXPECT_LE(phone.size(), 10u);
  Fields f;
  f.bytes = "QQ" + std::string(city) +
            std::string(24 - std::min<std::size_t>(city.size(), 24), ' ') + "QQ" +
            std::string(phone) + std::string(10 - std::min<std::size_t>(phone.size(), 10), ' ') +
            "QQ";
  return f;
}

std::string labelOf(std::string_view city, std::string_view phone, std::string_view state) {
  Fields f = makeFields(city, phone);
  return buildCityLabel(f.city(), f.phone(), Text255(state)).str();
}

std::string textOf(const Text25& text) {
  return text.str();
}

Bytes bytesOf(std::string_view s) {
  return asBytes(s);
}

struct LabelCase {
  std::string_view city;
  std::string_view phone;
  std::string_view defaultState;
  std::string_view label;
};

// A phone that gives IL: wherever it shows up in a label, the city field
// should have decided the state on its own.
constexpr std::string_view Unused = "3125550100";

constexpr LabelCase LabelCases[] = {
    // A comma or a blank splits off the state.
    {"WORCESTER, MASSACHUSETTS", Unused, "NH", "WORCESTER, MA"},
    {"SPRINGFIELD, MASS 01101", Unused, "NH", "SPRINGFIELD, MA"},
    {"WORCESTER, 01604 MA", Unused, "NH", "WORCESTER, MA"},
    {"WORCESTER,MA", Unused, "NH", "WORCESTER, MA"},
    {"SAN JOSE CA", Unused, "NH", "SAN JOSE, CA"},
    {"NEW YORK NY", Unused, "NH", "NEW YORK, NY"},
    {"NEW YORK", Unused, "NH", "NEW, YORK"},
    {"ST. LOUIS, MISSOURI", Unused, "NH", "ST. LOUIS, MO"},
    {"TORONTO ONTARIO", Unused, "NH", "TORONTO, ONT"},
    {"TORONTO ONT", Unused, "NH", "TORONTO, ONT"},
    {"TORONTO, ON", Unused, "NH", "TORONTO, ON"},
    {"Worcester, Mass", Unused, "NH", "Worcester, Mass"},
    {"Worcester, Ma", Unused, "NH", "Worcester, Ma"},
    {"HALIFAX, NOVA SCOTIA", Unused, "NH", "HALIFAX, NOVA SCOTIA"},
    {"RYE NY", Unused, "NH", "RYE, NY"},
    {"AYER MA", Unused, "NH", "AYER, MA"},
    // The first comma wins over every blank; among blanks the last wins.
    {"BOSTON, MA, USA", Unused, "NH", "BOSTON, MA, USA"},
    {"SPRINGFIELD, MASS., USA", Unused, "NH", "SPRINGFIELD, MA"},
    {"SAN, JOSE CA", Unused, "NH", "SAN, JOSE CA"},
    {"SAN JOSE,CA", Unused, "NH", "SAN JOSE, CA"},
    {"SALT LAKE CITY UTAH", Unused, "NH", "SALT LAKE CITY, UT"},
    // Nothing of a name before the split leaves an empty city.
    {" WORCESTER", Unused, "NH", ", WORCESTER"},
    {",MA", Unused, "NH", ", MA"},
    {"12, MA", Unused, "NH", ", MA"},
    // A field of codes up to 64 only has no full text at all.
    {"01604", Unused, "NH", ", "},
    {"", Unused, "NH", ", "},
    {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv, Unused, "NH", ", "},
    {"(@)-/.,;:", Unused, "NH", ", "},
    // Zero bytes and punctuation at the end go; at the start they stay.
    {"WORCESTER MA\0\0\0\0\0\0\0\0\0\0\0\0"sv, Unused, "NH", "WORCESTER, MA"},
    {"WORCESTER MA@", Unused, "NH", "WORCESTER, MA"},
    {"\0\0WORCESTER"sv, "          ", "NH", "\0\0WORCESTER, NH"sv},
    // Codes of 128 and up are name characters, and 255 is no blank.
    {"SPRINGFIELD \x81", Unused, "NH", "SPRINGFIELD, \x81"},
    {"M\x9A"
     "NCHEN\xFF"
     "BAYERN",
     "          ", "NH",
     "M\x9A"
     "NCHEN\xFF"
     "BAYERN, NH"},
    {"ZURICH \x7F", Unused, "NH", "ZURICH, \x7F"},
    // One word: the area code decides, when it looks like one.
    {"WORCESTER", "508-555-01", "NH", "WORCESTER, MA"},
    {"WORCESTER", "(212)555-0", "NH", "WORCESTER, NY"},
    {"WORCESTER", "0508-555-0", "NH", "WORCESTER, MA"},
    {"WORCESTER", "5085550100", "NH", "WORCESTER, MA"},
    {"WORCESTER",
     "\0\0\0"
     "5085550"sv,
     "NH", "WORCESTER, MA"},
    {"WORCESTER", "8095550100", "NH", "WORCESTER, PR"},
    {"WORCESTER", "4035550100", "NH", "WORCESTER, ALB"},
    {"WORCESTER", "900-555-01", "NH", "WORCESTER"},
    {"BOSTON", "900-555-01", "NH", "BOSTON"},
    {"WORCESTER", "A0-555-010", "NH", "WORCESTER"},
    // Exactly two characters left: looked up whole, so never found.
    {"WORCESTER", "0000000010", "NH", "WORCESTER"},
    // No area code: the default state, used as it stands.
    {"WORCESTER", "555-0100  ", "NH", "WORCESTER, NH"},
    {"WORCESTER", "1-508-555-", "NH", "WORCESTER, NH"},
    {"WORCESTER", ":508555010", "NH", "WORCESTER, NH"},
    {"WORCESTER", "          ", "NH", "WORCESTER, NH"},
    {"WORCESTER", "0000000000", "NH", "WORCESTER, NH"},
    {"WORCESTER", "0000000001", "NH", "WORCESTER, NH"},
    {"WORCESTER", "5\0\0\0\0\0\0\0\0\0"sv, "NH", "WORCESTER, NH"},
    {"WORCESTER", "          ", "", "WORCESTER, "},
    {"WORCESTER", "          ", "MA ", "WORCESTER, MA "},
    {"WORCESTER", "          ", " ma", "WORCESTER,  ma"},
    // Every result is cut to 25 characters.
    {"ABCDEFGHIJKLMNOPQRSTUVWX", "508-555-01", "NH", "ABCDEFGHIJKLMNOPQRSTUVWX,"},
    {"ABCDEFGHIJKLMNOPQRSTUVWX", "          ", "NH", "ABCDEFGHIJKLMNOPQRSTUVWX,"},
    {"ABCDEFGHIJKLMNOPQRSTUVW", "          ", "NH", "ABCDEFGHIJKLMNOPQRSTUVW, "},
    {"ABCDEFGHIJKLMNOPQRSTUV", "4035550100", "NH", "ABCDEFGHIJKLMNOPQRSTUV, A"},
    {"WORCESTER", "          ", "NEW HAMPSHIRE AND VERMONT", "WORCESTER, NEW HAMPSHIRE "},
    {"ABCDEFGHIJKLMNOPQRST,SAS", Unused, "NH", "ABCDEFGHIJKLMNOPQRST, SAS"},
    {"AB,CDEFGHIJKLMNOPQRSTUVW", Unused, "NH", "AB, CDEFGHIJKLMNOPQRSTUVW"},
};

TEST(CityLabel, BuildsLabelFromCityPhoneAndDefaultState) {
  for (const LabelCase& c : LabelCases) {
    SCOPED_TRACE(testing::Message() << "city \"" << c.city << "\" phone \"" << c.phone
                                    << "\" default \"" << c.defaultState << "\"");
    EXPECT_EQ(labelOf(c.city, c.phone, c.defaultState), c.label);
  }
}

TEST(CityLabel, LongDefaultStateIsCut) {
  std::string state(255, 'X');
  EXPECT_EQ(labelOf("WORCESTER", "          ", state), "WORCESTER, XXXXXXXXXXXXXX");
}

// Which of the three strip operations remove a character of a given code.
struct StripCase {
  unsigned code;
  bool trailing;
  bool leadingState;
  bool leadingPhone;
};

constexpr StripCase StripCases[] = {
    {0, true, true, true},      {1, true, true, true},      {32, true, true, true},
    {44, true, true, true},     {47, true, true, true},     {48, true, true, true},
    {49, true, true, false},    {57, true, true, false},    {58, true, true, false},
    {64, true, true, false},    {65, false, false, false},  {90, false, false, false},
    {91, false, false, false},  {96, false, false, false},  {97, false, false, false},
    {122, false, false, false}, {123, false, false, false}, {126, false, false, false},
    {127, false, false, false}, {128, false, false, false}, {200, false, false, false},
    {255, false, false, false},
};

TEST(CityLabel, StripOperationsStopAtTheirBoundaryCodes) {
  for (const StripCase& c : StripCases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const char ch = static_cast<char>(c.code);
    const std::string run(3, ch);

    const std::string tail = "Z" + run;
    EXPECT_EQ(textOf(stripTrailing(bytesOf(tail))), c.trailing ? "Z" : tail);

    const std::string head = run + "Z";
    EXPECT_EQ(textOf(stripLeadingState(bytesOf(head))), c.leadingState ? "Z" : head);

    const std::string number = run + "5";
    EXPECT_EQ(textOf(stripLeadingPhone(bytesOf(number))), c.leadingPhone ? "5" : number);
  }
}

TEST(CityLabel, StripOperationsOnEmptyAndAllStrippableTexts) {
  EXPECT_EQ(textOf(stripTrailing(bytesOf(""))), "");
  EXPECT_EQ(textOf(stripLeadingState(bytesOf(""))), "");
  EXPECT_EQ(textOf(stripLeadingPhone(bytesOf(""))), "");

  const std::string_view marks = " ,.0123456789@\0\x1F"sv;
  EXPECT_EQ(textOf(stripTrailing(bytesOf(marks))), "");
  EXPECT_EQ(textOf(stripLeadingState(bytesOf(marks))), "");
  EXPECT_EQ(textOf(stripLeadingPhone(bytesOf(" (0-0/0)\0"sv))), "");
}

TEST(CityLabel, StripOperationsLeaveTheOtherEndAndTheInside) {
  EXPECT_EQ(textOf(stripTrailing(bytesOf(" A, B, 1"))), " A, B");
  EXPECT_EQ(textOf(stripLeadingState(bytesOf(" ,1A, B, "))), "A, B, ");
  EXPECT_EQ(textOf(stripLeadingPhone(bytesOf("0 (1)0 "))), "1)0 ");
}

TEST(CityLabel, StripOperationsKeepAtMost25Characters) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  EXPECT_EQ(textOf(stripLeadingState(bytesOf("  " + letters))), letters.substr(0, 25));
  EXPECT_EQ(textOf(stripLeadingPhone(bytesOf("00" + letters))), letters.substr(0, 25));
  EXPECT_EQ(textOf(stripTrailing(bytesOf(letters))), letters.substr(0, 25));
  // The cut comes first, so what remains still ends in a name character.
  EXPECT_EQ(textOf(stripTrailing(bytesOf("ABCDEFGHIJKLMNOPQRSTUVWX YZ"))),
            "ABCDEFGHIJKLMNOPQRSTUVWX");
}

}  // namespace
}  // namespace quarlen
