#include "labels/state_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarlen {

// Written-out and non-standard state and province names, four entries a
// line. A prefix placed earlier hides every longer prefix that begins with
// it: PEN (entry 46) is never reached because PE (entry 42) comes first with
// the same PA.
// clang-format off
constexpr std::array<StateNameEntry, 72> StateNameTable{{
    {"ALAB", "AL"},     {"ALAK", "AK"},     {"ARI", "AZ"},      {"ARK", "AR"},
    {"CAL", "CA"},      {"COL", "CO"},      {"CON", "CT"},      {"D.C", "DC"},
    {"DEL", "DE"},      {"FLO", "FL"},      {"GEO", "GA"},      {"HA", "HI"},
    {"IDA", "ID"},      {"ILL", "IL"},      {"IND", "IN"},      {"IO", "IA"},
    {"KAN", "KS"},      {"KE", "KY"},       {"LO", "LA"},       {"MAIN", "ME"},
    {"MARY", "MD"},     {"MASS", "MA"},     {"MIC", "MI"},      {"MIN", "MN"},
    {"MISSI", "MS"},    {"MISSO", "MO"},    {"MO", "MT"},       {"NEB", "NE"},
    {"NEV", "NV"},      {"NEW H", "NH"},    {"NEW J", "NJ"},    {"NEW M", "NM"},
    {"NEW Y", "NY"},    {"N.H", "NH"},      {"N.J", "NJ"},      {"N.M", "NM"},
    {"N.Y", "NY"},      {"NORTH C", "NC"},  {"NORTH D", "ND"},  {"N.C", "NC"},
    {"N.D", "ND"},      {"PE", "PA"},       {"OHI", "OH"},      {"OKL", "OK"},
    {"ORE", "OR"},      {"PEN", "PA"},      {"PUER", "PR"},     {"RH", "RI"},
    {"SOUTH C", "SC"},  {"SOUTH D", "SD"},  {"S.C", "SC"},      {"S.D", "SD"},
    {"TEN", "TN"},      {"TEX", "TX"},      {"UTA", "UT"},      {"VE", "VT"},
    {"VIR", "VA"},      {"WAS", "WA"},      {"WEST V", "WV"},   {"W.V", "WV"},
    {"WIS", "WI"},      {"WYO", "WY"},      {"QU", "QUE"},      {"ON", "ONT"},
    {"ALB", "ALB"},     {"MAN", "MAN"},     {"BR", "BC"},       {"B.C", "BC"},
    {"SAS", "SASK"},    {"PRINCE", "PEI"},  {"P.E.I", "PEI"},   {"NEWF", "NFLD"},
}};
// clang-format on

// Area codes of the states, the District of Columbia, Puerto Rico, the
// Virgin Islands and the Canadian provinces, five entries a line. 904 stands
// twice (entries 36 and 38) and 809 is both PR (entry 103) and VI (entry
// 118); only the first of each is ever found.
// clang-format off
constexpr std::array<AreaCodeEntry, 127> AreaCodeTable{{
    {"508", "MA"},   {"617", "MA"},   {"413", "MA"},   {"205", "AL"},   {"907", "AK"},
    {"602", "AZ"},   {"501", "AR"},   {"714", "CA"},   {"707", "CA"},   {"209", "CA"},
    {"619", "CA"},   {"213", "CA"},   {"408", "CA"},   {"415", "CA"},   {"818", "CA"},
    {"916", "CA"},   {"805", "CA"},   {"403", "ALB"},  {"604", "BC"},   {"204", "MAN"},
    {"709", "NS"},   {"416", "ONT"},  {"613", "ONT"},  {"807", "ONT"},  {"705", "ONT"},
    {"519", "ONT"},  {"902", "PEI"},  {"514", "QUE"},  {"418", "QUE"},  {"819", "QUE"},
    {"306", "SASK"}, {"303", "CO"},   {"203", "CT"},   {"302", "DE"},   {"202", "DC"},
    {"904", "FL"},   {"305", "FL"},   {"904", "FL"},   {"813", "FL"},   {"404", "GA"},
    {"912", "GA"},   {"808", "HI"},   {"208", "ID"},   {"618", "IL"},   {"309", "IL"},
    {"312", "IL"},   {"217", "IL"},   {"815", "IL"},   {"317", "IN"},   {"812", "IN"},
    {"219", "IN"},   {"515", "IA"},   {"319", "IA"},   {"712", "IA"},   {"316", "KS"},
    {"913", "KS"},   {"502", "KY"},   {"606", "KY"},   {"504", "LA"},   {"318", "LA"},
    {"207", "ME"},   {"301", "MD"},   {"313", "MI"},   {"616", "MI"},   {"517", "MI"},
    {"507", "MN"},   {"218", "MN"},   {"612", "MN"},   {"601", "MS"},   {"314", "MO"},
    {"417", "MO"},   {"816", "MO"},   {"406", "MT"},   {"402", "NE"},   {"308", "NE"},
    {"702", "NV"},   {"603", "NH"},   {"609", "NJ"},   {"201", "NJ"},   {"505", "NM"},
    {"518", "NY"},   {"607", "NY"},   {"716", "NY"},   {"516", "NY"},   {"212", "NY"},
    {"718", "NY"},   {"914", "NY"},   {"315", "NY"},   {"704", "NC"},   {"919", "NC"},
    {"701", "ND"},   {"216", "OH"},   {"419", "OH"},   {"513", "OH"},   {"614", "OH"},
    {"405", "OK"},   {"918", "OK"},   {"503", "OR"},   {"215", "PA"},   {"814", "PA"},
    {"717", "PA"},   {"412", "PA"},   {"809", "PR"},   {"401", "RI"},   {"803", "SC"},
    {"605", "SD"},   {"615", "TN"},   {"901", "TN"},   {"806", "TX"},   {"512", "TX"},
    {"409", "TX"},   {"214", "TX"},   {"915", "TX"},   {"817", "TX"},   {"713", "TX"},
    {"801", "UT"},   {"802", "VT"},   {"809", "VI"},   {"703", "VA"},   {"804", "VA"},
    {"206", "WA"},   {"509", "WA"},   {"304", "WV"},   {"608", "WI"},   {"414", "WI"},
    {"715", "WI"},   {"307", "WY"},
}};
// clang-format on

namespace {

constexpr bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool allUpper(std::string_view s) {
  for (char c : s) {
    if (!isUpper(c))
      return false;
  }
  return true;
}

// Prefixes hold 2 to 7 upper-case letters, full stops and inner blanks; an
// edge blank could never match a stripped state text.
constexpr bool wellFormed(const StateNameEntry& e) {
  if (e.prefix.size() < 2 || e.prefix.size() > 7)
    return false;
  if (e.prefix.front() == ' ' || e.prefix.back() == ' ')
    return false;
  for (char c : e.prefix) {
    if (!isUpper(c) && c != '.' && c != ' ')
      return false;
  }
  return e.abbreviation.size() >= 2 && e.abbreviation.size() <= 7 && allUpper(e.abbreviation);
}

// Three digits with a middle 0 or 1: the only shape a label ever looks up.
constexpr bool wellFormed(const AreaCodeEntry& e) {
  return e.areaCode.size() == 3 && isDigit(e.areaCode[0]) &&
         (e.areaCode[1] == '0' || e.areaCode[1] == '1') && isDigit(e.areaCode[2]) &&
         e.abbreviation.size() >= 2 && e.abbreviation.size() <= 4 && allUpper(e.abbreviation);
}

template <typename Table>
constexpr bool allWellFormed(const Table& table) {
  for (const auto& e : table) {
    if (!wellFormed(e))
      return false;
  }
  return true;
}

// Entry n of a table, counting from 1 as the table listings do.
template <typename Table>
constexpr const auto& entry(const Table& table, std::size_t n) {
  return table[n - 1];
}

}  // namespace

// The array types fix the sizes, but a dropped row would leave a blank entry
// at the end; the shape checks catch that, and the spot checks catch a row
// that moved.
static_assert(StateNameTable.size() == 72);
static_assert(AreaCodeTable.size() == 127);
static_assert(allWellFormed(StateNameTable));
static_assert(allWellFormed(AreaCodeTable));
static_assert(entry(StateNameTable, 1).prefix == "ALAB");
static_assert(entry(StateNameTable, 25).prefix == "MISSI");
static_assert(entry(StateNameTable, 42).prefix == "PE");
static_assert(entry(StateNameTable, 46).prefix == "PEN");
static_assert(entry(StateNameTable, 63).prefix == "QU");
static_assert(entry(StateNameTable, 72).prefix == "NEWF");
static_assert(entry(StateNameTable, 72).abbreviation == "NFLD");
static_assert(entry(AreaCodeTable, 1).areaCode == "508");
static_assert(entry(AreaCodeTable, 31).abbreviation == "SASK");
static_assert(entry(AreaCodeTable, 36).areaCode == "904");
static_assert(entry(AreaCodeTable, 38).areaCode == "904");
static_assert(entry(AreaCodeTable, 103).areaCode == "809");
static_assert(entry(AreaCodeTable, 103).abbreviation == "PR");
static_assert(entry(AreaCodeTable, 118).areaCode == "809");
static_assert(entry(AreaCodeTable, 118).abbreviation == "VI");
static_assert(entry(AreaCodeTable, 127).areaCode == "307");
static_assert(entry(AreaCodeTable, 127).abbreviation == "WY");

namespace {

// For each byte, the number of the first entry (from 0) whose prefix begins
// with it, or the table's size when none does: the walk starts there, since
// no entry before it can match a text that begins with that byte.
constexpr std::array<std::uint8_t, 256> firstEntries() {
  std::array<std::uint8_t, 256> first{};
  first.fill(static_cast<std::uint8_t>(StateNameTable.size()));
  for (std::size_t n = StateNameTable.size(); n > 0; --n)
    first[static_cast<unsigned char>(StateNameTable[n - 1].prefix[0])] =
        static_cast<std::uint8_t>(n - 1);
  return first;
}
constexpr std::array<std::uint8_t, 256> FirstEntryWith = firstEntries();
static_assert(StateNameTable.size() < 256);
static_assert(FirstEntryWith['A'] == 0 && FirstEntryWith['M'] == 19 && FirstEntryWith['P'] == 41);
static_assert(FirstEntryWith['Z'] == StateNameTable.size());

}  // namespace

Bytes abbreviateState(Bytes state) {
  if (state.empty())
    return state;
  for (std::size_t n = FirstEntryWith[state[0]]; n < StateNameTable.size(); ++n) {
    const StateNameEntry& e = StateNameTable[n];
    // Byte for byte: no case folding, no skipping of blanks or full stops.
    // Most entries already differ in their first letter.
    if (static_cast<unsigned char>(e.prefix[0]) == state[0] && e.prefix.size() <= state.size() &&
        std::memcmp(e.prefix.data(), state.data(), e.prefix.size()) == 0)
      return asBytes(e.abbreviation);
  }
  return state;
}

std::string_view stateOfAreaCode(Bytes code) {
  for (const AreaCodeEntry& e : AreaCodeTable) {
    if (code == asBytes(e.areaCode))
      return e.abbreviation;
  }
  return {};
}

}  // namespace quarlen
