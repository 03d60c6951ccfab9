#include "labels/state_tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quarlen {
namespace {

struct AbbreviationCase {
  std::string_view state;
  std::string_view abbreviation;
};

constexpr AbbreviationCase AbbreviationCases[] = {
    {"MASSACHUSETTS", "MA"},
    {"MASS", "MA"},
    {"ALABAMA", "AL"},
    // An earlier, shorter prefix wins.
    {"MISSISSIPPI", "MS"},
    {"MISSOURI", "MO"},
    {"MONTANA", "MT"},
    {"MONT", "MT"},
    {"PEI", "PA"},
    {"PENNSYLVANIA", "PA"},
    {"PENN", "PA"},
    {"P.E.I", "PEI"},
    {"PRINCE EDWARD ISLAND", "PEI"},
    {"PUERTO RICO", "PR"},
    // The blank inside NEW H and its like is part of the prefix.
    {"NEW YORK", "NY"},
    {"NEW HAMPSHIRE", "NH"},
    {"NEWFOUNDLAND", "NFLD"},
    {"NORTH DAKOTA", "ND"},
    {"WEST VIRGINIA", "WV"},
    {"WEST  VIRGINIA", "WEST  VIRGINIA"},
    {"N. Y", "N. Y"},
    {"D.C", "DC"},
    {"N.Y", "NY"},
    {"S.D.", "SD"},
    // Provinces.
    {"ONTARIO", "ONT"},
    {"ONT", "ONT"},
    {"ON", "ONT"},
    {"QUEBEC", "QUE"},
    {"SASKATCHEWAN", "SASK"},
    {"SAS", "SASK"},
    {"SASK", "SASK"},
    {"ALBERTA", "ALB"},
    {"MANITOBA", "MAN"},
    {"BRITISH COLUMBIA", "BC"},
    {"B.C.", "BC"},
    // No match: the text comes back unchanged, case and all.
    {"ALASKA", "ALASKA"},
    {"NOVA SCOTIA", "NOVA SCOTIA"},
    {"ontario", "ontario"},
    {"Mass", "Mass"},
    {"MIS", "MIS"},
    {"M", "M"},
    {"", ""},
    {"\xC1LAB", "\xC1LAB"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
};

TEST(StateTables, AbbreviateStateTakesFirstMatchingPrefix) {
  for (const AbbreviationCase& c : AbbreviationCases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(asChars(abbreviateState(asBytes(c.state))), c.abbreviation);
  }
}

// Every prefix, alone and with more after it, against a plain walk of the
// table from its first entry.
TEST(StateTables, AbbreviateStateAgreesWithAWalkFromTheFirstEntry) {
  auto walk = [](std::string_view state) -> std::string_view {
    for (const StateNameEntry& e : StateNameTable) {
      if (state.starts_with(e.prefix))
        return e.abbreviation;
    }
    return state;
  };
  for (const StateNameEntry& e : StateNameTable) {
    for (const std::string& state :
         {std::string(e.prefix), std::string(e.prefix) + "X", std::string(e.prefix) + "ZZZ"}) {
      SCOPED_TRACE(state);
      EXPECT_EQ(asChars(abbreviateState(asBytes(state))), walk(state));
    }
  }
}

struct AreaCodeCase {
  std::string_view code;
  std::string_view abbreviation;  // empty for no result
};

constexpr AreaCodeCase AreaCodeCases[] = {
    {"508", "MA"}, {"809", "PR"}, {"904", "FL"}, {"403", "ALB"}, {"306", "SASK"},
    {"709", "NS"}, {"307", "WY"}, {"900", ""},   {"000", ""},    {"50", ""},
    {"5", ""},     {"", ""},      {"5080", ""},  {"508 ", ""},   {" 508", ""},
};

TEST(StateTables, StateOfAreaCodeNeedsAnExactMatch) {
  for (const AreaCodeCase& c : AreaCodeCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(stateOfAreaCode(asBytes(c.code)), c.abbreviation);
  }
}

TEST(StateTables, EveryAreaCodeIsFoundUnlessAnEarlierEntryHasIt) {
  for (std::size_t i = 0; i < AreaCodeTable.size(); ++i) {
    const AreaCodeEntry& e = AreaCodeTable[i];
    SCOPED_TRACE(testing::Message() << "entry " << i + 1 << " " << e.areaCode);
    // Entry 118 gives 809 to VI, but entry 103 has already given it to PR.
    const std::string_view expected = i + 1 == 118 ? "PR" : e.abbreviation;
    EXPECT_EQ(stateOfAreaCode(asBytes(e.areaCode)), expected);
  }
}

// The direct table against a walk of the list from its first entry, for
// every three digits and for codes that hold a byte around the digits (the
// bytes just below 0 and above 9, and the high bytes that wrap to digits
// under a careless subtraction).
TEST(StateTables, StateOfAreaCodeAgreesWithAWalkForEveryCode) {
  auto walk = [](std::string_view code) -> std::string_view {
    for (const AreaCodeEntry& e : AreaCodeTable) {
      if (e.areaCode == code)
        return e.abbreviation;
    }
    return {};
  };
  std::size_t found = 0;
  for (int n = 0; n < 1000; ++n) {
    std::string code = std::to_string(n);
    code.insert(0, 3 - code.size(), '0');
    const std::string_view expected = walk(code);
    found += expected.empty() ? 0 : 1;
    ASSERT_EQ(stateOfAreaCode(asBytes(code)), expected) << code;
  }
  // 127 entries, two of whose codes stand twice.
  EXPECT_EQ(found, 125u);
  for (const char odd : {'/', ':', '\0', '\x80', '\xB0', '\xFF'}) {
    for (std::size_t at = 0; at < 3; ++at) {
      std::string code = "508";
      code[at] = odd;
      EXPECT_EQ(stateOfAreaCode(asBytes(code)), "") << int{odd} << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quarlen
