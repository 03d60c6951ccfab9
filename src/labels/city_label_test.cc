#include "labels/city_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "labels/state_tables.h"
#include "support/random.h"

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

// The three strip rules, seen in the labels they make. Each code is put in
// turn at the end of a one-word city (the trailing rule: codes 0 to 64 go),
// at the start of a state (the same codes go) and at the start of a phone
// number (codes 0 to 48 go, so a leading 0 goes and a 1 stays). Each row
// gives the three labels.
struct StripCase {
  unsigned code;
  const char* cityEnd;     // CITY and three of the code, default state NH
  const char* stateStart;  // CITY, then three of the code and Z
  const char* phoneStart;  // CITY, phone: three of the code and 212 (New York)
};

constexpr StripCase StripCases[] = {
    {0, "CITY, NH", "CITY, Z", "CITY, NY"},
    {1, "CITY, NH", "CITY, Z", "CITY, NY"},
    {32, "CITY, NH", "CITY, Z", "CITY, NY"},
    {44, "CITY, NH", "CITY, Z", "CITY, NY"},
    {47, "CITY, NH", "CITY, Z", "CITY, NY"},
    {48, "CITY, NH", "CITY, Z", "CITY, NY"},
    // A 1 stays: 111 is no area code, and the city stands alone.
    {49, "CITY, NH", "CITY, Z", "CITY"},
    {57, "CITY, NH", "CITY, Z", "CITY, NH"},
    {58, "CITY, NH", "CITY, Z", "CITY, NH"},
    {64, "CITY, NH", "CITY, Z", "CITY, NH"},
    {65, "CITYAAA, NH", "CITY, AAAZ", "CITY, NH"},
    {90, "CITYZZZ, NH", "CITY, ZZZZ", "CITY, NH"},
    {91, "CITY[[[, NH", "CITY, [[[Z", "CITY, NH"},
    {96, "CITY```, NH", "CITY, ```Z", "CITY, NH"},
    {97, "CITYaaa, NH", "CITY, aaaZ", "CITY, NH"},
    {122, "CITYzzz, NH", "CITY, zzzZ", "CITY, NH"},
    {123, "CITY{{{, NH", "CITY, {{{Z", "CITY, NH"},
    {126, "CITY~~~, NH", "CITY, ~~~Z", "CITY, NH"},
    {127, "CITY\x7f\x7f\x7f, NH", "CITY, \x7f\x7f\x7fZ", "CITY, NH"},
    {128, "CITY\x80\x80\x80, NH", "CITY, \x80\x80\x80Z", "CITY, NH"},
    {200, "CITY\xc8\xc8\xc8, NH", "CITY, \xc8\xc8\xc8Z", "CITY, NH"},
    {255, "CITY\xff\xff\xff, NH", "CITY, \xff\xff\xffZ", "CITY, NH"},
};

TEST(CityLabel, StripRulesStopAtTheirBoundaryCodes) {
  for (const StripCase& c : StripCases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const std::string run(3, static_cast<char>(c.code));
    EXPECT_EQ(labelOf("CITY" + run, "", "NH"), c.cityEnd);
    EXPECT_EQ(labelOf("CITY," + run + "Z", Unused, "NH"), c.stateStart);
    EXPECT_EQ(labelOf("CITY", run + "212", "NH"), c.phoneStart);
  }
}

// Texts the rules strip away whole, ends they leave alone, what lies between,
// and the 25-character cut, which comes before the trailing rule.
constexpr LabelCase StripEdgeCases[] = {
    // Nothing at all, or nothing but what the rules strip.
    {"", "", "NH", ", "},
    {" ,.0123456789@\0\x1F"sv, Unused, "NH", ", "},
    {"CITY,", Unused, "NH", "CITY, IL"},
    {"CITY, ,.0123456789@\0\x1FZ"sv, Unused, "NH", "CITY, Z"},
    {"CITY", "", "NH", "CITY, NH"},
    {"CITY", " (0-0)212", "NH", "CITY, NY"},
    // The other end and the inside stay.
    {" A, B, 1", Unused, "NH", " A, B"},
    {"X, ,1A, B, Z", Unused, "NH", "X, A, B, Z"},
    {"CITY", "0 21 2", "NH", "CITY"},
};

// The city field's end, for every code at every place: a field of one code
// at one place, every other byte a code the strip rule takes (none of them a
// blank or a comma, so the city is one word and takes the default state). A
// code above 64 ends the city there; any other leaves nothing.
TEST(CityLabel, TheCityEndsAtItsLastCodeAbove64WhereverItStands) {
  for (char filler : {'\0', '9', '@', '\x1F'}) {
    for (std::size_t at = 0; at < 24; ++at) {
      for (int code = 0; code < 256; ++code) {
        std::string city(24, filler);
        city[at] = static_cast<char>(code);
        const std::string expected =
            code > 64 ? (city.substr(0, at + 1) + ", NH").substr(0, 25) : ", ";
        ASSERT_EQ(labelOf(city, "", "NH"), expected)
            << "code " << code << " at " << at << " among " << int{filler};
      }
    }
  }
}

TEST(CityLabel, StripRulesOnEmptyTextsAndAtTheOtherEnd) {
  for (const LabelCase& c : StripEdgeCases) {
    SCOPED_TRACE(testing::Message() << "city \"" << c.city << "\" phone \"" << c.phone << "\"");
    EXPECT_EQ(labelOf(c.city, c.phone, c.defaultState), c.label);
  }
}

// A location longer than 24 bytes (another package's field) is split whole:
// a comma or blank past the 25th byte still splits it, and only the city
// text, the state text and the label are cut to 25, each after its strip.
TEST(CityLabel, TheSplitIsMadeOnTheWholeLocation) {
  struct Case {
    std::string city;
    std::string label;
  };
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const Case cases[] = {
      {letters, letters.substr(0, 25)},
      // The comma at byte 26 splits; the city text fills the label.
      {"SOMEWHERE NEAR LAKE TAHOE, CA", "SOMEWHERE NEAR LAKE TAHOE"},
      {"SOMEWHERE NEAR LAKE TAHOE CA", "SOMEWHERE NEAR LAKE TAHOE"},
      // The last blank is the 25th byte: the state USA is cut off the label.
      {"PORT SAINT LUCIE FLORIDA USA", "PORT SAINT LUCIE FLORIDA,"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX YZ", "ABCDEFGHIJKLMNOPQRSTUVWX,"},
      // The state text is cut to 25 after its leading blanks go.
      {"A,  " + letters, "A, " + letters.substr(0, 22)},
      {"WORCESTER,                 MASSACHUSETTS", "WORCESTER, MA"},
      // The city text is stripped, then cut: the blank at byte 25 stays.
      {"ABCDEFGHIJKLMNOPQRSTUVWX YZ, MA", "ABCDEFGHIJKLMNOPQRSTUVWX "},
      // What follows the full text is never a split.
      {"SPRINGFIELD                  ,,  ", "SPRINGFIELD, NH"},
      {std::string(60, 'Q') + " MA", std::string(25, 'Q')},
      {std::string(70, 'Q') + ", MA", std::string(25, 'Q')},
      {"SALEM, " + std::string(70, ' ') + "OREGON", "SALEM, OR"},
      {"SALEM " + std::string(70, '.') + "OR", "SALEM, OR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    EXPECT_EQ(buildCityLabel(asBytes(c.city), asBytes("          "sv), Text255("NH"sv)).str(),
              c.label);
  }
}

// The label rules written out a byte at a time, with texts of any length:
// the model the builder is held to over generated fields.
std::string modelLabel(std::string_view city, std::string_view phone, std::string_view state) {
  auto cut = [](std::string text) { return text.substr(0, 25); };
  auto isName = [](char c) { return static_cast<unsigned char>(c) > 64; };
  std::string full(city);
  while (!full.empty() && !isName(full.back()))
    full.pop_back();
  if (full.empty())
    return ", ";
  std::size_t split = full.find(',');
  if (split == std::string::npos)
    split = full.rfind(' ');
  if (split != std::string::npos) {
    std::string cityText = full.substr(0, split);
    while (!cityText.empty() && !isName(cityText.back()))
      cityText.pop_back();
    std::string stateText = full.substr(split + 1);
    while (!isName(stateText.front()))
      stateText.erase(0, 1);
    stateText = cut(stateText);
    std::string abbreviation = stateText;
    if (stateText.size() != 2) {
      for (const StateNameEntry& e : StateNameTable) {
        if (std::string_view(stateText).starts_with(e.prefix)) {
          abbreviation = e.abbreviation;
          break;
        }
      }
    }
    return cut(cut(cityText) + ", " + abbreviation);
  }
  std::string digits(phone);
  while (!digits.empty() && static_cast<unsigned char>(digits.front()) <= 48)
    digits.erase(0, 1);
  if (digits.size() >= 2 && (digits[1] == '0' || digits[1] == '1')) {
    for (const AreaCodeEntry& e : AreaCodeTable) {
      if (e.areaCode == digits.substr(0, 3))
        return cut(full + ", " + std::string(e.abbreviation));
    }
    return cut(full);
  }
  return cut(full + ", " + std::string(state));
}

TEST(CityLabel, ModelAgreesOnTheWrittenRows) {
  for (const LabelCase& c : LabelCases)
    EXPECT_EQ(modelLabel(c.city, c.phone, c.defaultState), c.label) << c.city;
}

// Fields made of the pieces the rules turn on (state names and their
// prefixes, two-letter states, commas, blanks, digits, the codes at each
// strip rule's edge, high bytes), at every length from empty to past the
// widest location, and phones made of area codes and the marks around them.
// Each field is handed over in a buffer of its own exact size, so that a read
// past it shows under the address sanitizer.
TEST(CityLabel, BuilderAgreesWithTheModelOnGeneratedFields) {
  const std::vector<std::string> cityPieces = {"WORCESTER", "NEW",
                                               "YORK",      "SAN",
                                               "JOSE",      "ST.",
                                               "LOUIS",     "MASSACHUSETTS",
                                               "MASS",      "MA",
                                               "Ma",        "ON",
                                               "ONTARIO",   "NEW HAMPSHIRE",
                                               "N.Y",       "P.E.I",
                                               "PENN",      "MISSOURI",
                                               "MISSI",     "ZZ",
                                               "01604",     "12",
                                               ",",         ",",
                                               " ",         " ",
                                               "  ",        ".",
                                               "@",         "A",
                                               "[",         "`",
                                               "{",         "\x7F",
                                               "\x80",      "\x81",
                                               "\xFF",      std::string(1, '\0'),
                                               "\x1F",      "-",
                                               "/",         ":",
                                               "0",         "9"};
  const std::vector<std::string> phonePieces = {
      "508",  "212",  "809", "904", "403", "900", "555", "0100", "(",
      ")",    "-",    " ",   "0",   "1",   "5",   "A",   ":",    std::string(1, '\0'),
      "0508", "1-508"};
  const std::vector<std::string> states = {
      "NH", "", "MA ", " ma", std::string(255, 'X'), "NEW HAMPSHIRE AND VERMONT"};
  test::SplitMix64 next(0x5EED);
  for (int round = 0; round < 1000000; ++round) {
    // A third of the fields are PCBoard's 24 bytes, blank padded.
    const bool pcboard = next(3) == 0;
    const std::size_t length = pcboard ? 24 : next(75);
    std::string city;
    while (city.size() < length)
      city += cityPieces[next(cityPieces.size())];
    city.resize(length, ' ');
    if (pcboard && next(2) == 0) {
      const std::size_t keep = next(25);
      std::fill(city.begin() + static_cast<std::ptrdiff_t>(keep), city.end(), ' ');
    }
    const std::size_t phoneLength = next(3) == 0 ? next(17) : 10;
    std::string phone;
    while (phone.size() < phoneLength)
      phone += phonePieces[next(phonePieces.size())];
    phone.resize(phoneLength);
    const std::string& state = states[next(states.size())];

    const std::vector<unsigned char> cityBytes(city.begin(), city.end());
    const std::vector<unsigned char> phoneBytes(phone.begin(), phone.end());
    const CityLabel label =
        buildCityLabel(Bytes(cityBytes.data(), cityBytes.size()),
                       Bytes(phoneBytes.data(), phoneBytes.size()), Text255(state));
    ASSERT_EQ(label.str(), modelLabel(city, phone, state))
        << "city \"" << city << "\" phone \"" << phone << "\" default \"" << state << "\"";
  }
}

}  // namespace
}  // namespace quarlen
