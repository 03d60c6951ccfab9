#include "labels/state_tables.h"

#include <algorithm>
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

// The entries whose prefix begins with each byte, in table order: those of
// byte c are Grouped[GroupStart[c]] to Grouped[GroupStart[c + 1] - 1]. No
// other entry can match a text that begins with c, so the lookup walks only
// these, and finds the first match of the whole walk.
struct PrefixGroups {
  std::array<std::uint8_t, 257> start{};
  std::array<std::uint8_t, StateNameTable.size()> entries{};
};

constexpr PrefixGroups groupPrefixes() {
  PrefixGroups groups;
  std::size_t at = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    groups.start[c] = static_cast<std::uint8_t>(at);
    for (std::size_t n = 0; n < StateNameTable.size(); ++n) {
      if (static_cast<unsigned char>(StateNameTable[n].prefix[0]) == c)
        groups.entries[at++] = static_cast<std::uint8_t>(n);
    }
  }
  groups.start[256] = static_cast<std::uint8_t>(at);
  return groups;
}
constexpr PrefixGroups Groups = groupPrefixes();
static_assert(StateNameTable.size() < 256);
static_assert(Groups.start[256] == StateNameTable.size(), "every entry is in one group");
static_assert(Groups.entries[Groups.start['A']] == 0 && Groups.entries[Groups.start['M']] == 19);
static_assert(Groups.entries[Groups.start['P']] == 41 &&
              Groups.entries[Groups.start['P'] + 1] == 45);
static_assert(Groups.start['Z'] == Groups.start['Z' + 1]);

// Each prefix (at most 7 bytes) as one number, its byte k at bits 8k, and the
// mask of its bytes: a text's first eight bytes as such a number begin with
// the prefix when their masked bits equal it.
constexpr std::uint64_t prefixWord(std::string_view prefix) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    word |= std::uint64_t{static_cast<unsigned char>(prefix[k])} << (8 * k);
  return word;
}

struct PrefixWord {
  std::uint64_t bytes;
  std::uint64_t mask;
  std::size_t size;
};

constexpr std::array<PrefixWord, StateNameTable.size()> prefixWords() {
  std::array<PrefixWord, StateNameTable.size()> words{};
  for (std::size_t n = 0; n < StateNameTable.size(); ++n) {
    const std::string_view prefix = StateNameTable[n].prefix;
    words[n] = {prefixWord(prefix), (std::uint64_t{1} << (8 * prefix.size())) - 1, prefix.size()};
  }
  return words;
}
constexpr std::array<PrefixWord, StateNameTable.size()> PrefixWords = prefixWords();
static_assert(PrefixWords[0].bytes == 0x4241'4C41 && PrefixWords[0].mask == 0xFFFF'FFFF);

// The area-code lookup is one read: for each of the 1,000 three-digit codes,
// the number (from 0) of the first entry that has it, or NoEntry. Filled from
// the last entry to the first, so that of two entries with one code the
// earlier is the one kept, as the walk from the first entry finds it.
constexpr std::uint8_t NoEntry = 0xFF;
static_assert(AreaCodeTable.size() < NoEntry);

constexpr std::size_t areaCodeNumber(unsigned char a, unsigned char b, unsigned char c) {
  return static_cast<std::size_t>(a - '0') * 100 + static_cast<std::size_t>(b - '0') * 10 +
         static_cast<std::size_t>(c - '0');
}

constexpr std::array<std::uint8_t, 1000> entriesOfAreaCodes() {
  std::array<std::uint8_t, 1000> entries{};
  entries.fill(NoEntry);
  for (std::size_t n = AreaCodeTable.size(); n > 0; --n) {
    const std::string_view code = AreaCodeTable[n - 1].areaCode;
    entries[areaCodeNumber(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]),
                           static_cast<unsigned char>(code[2]))] = static_cast<std::uint8_t>(n - 1);
  }
  return entries;
}
constexpr std::array<std::uint8_t, 1000> EntryOfAreaCode = entriesOfAreaCodes();

// Every entry is found unless an earlier one has its code (only 904 and 809
// are doubled), and nothing else is: the table holds exactly the codes the
// entries give.
constexpr bool agreesWithTheWalk() {
  std::size_t found = 0;
  for (std::size_t n = 0; n < AreaCodeTable.size(); ++n) {
    const std::string_view code = AreaCodeTable[n].areaCode;
    std::size_t first = n;
    for (std::size_t k = 0; k < n; ++k) {
      if (AreaCodeTable[k].areaCode == code) {
        first = k;
        break;
      }
    }
    const std::uint8_t e = EntryOfAreaCode[areaCodeNumber(static_cast<unsigned char>(code[0]),
                                                          static_cast<unsigned char>(code[1]),
                                                          static_cast<unsigned char>(code[2]))];
    if (e != first)
      return false;
    found += first == n ? 1 : 0;
  }
  std::size_t used = 0;
  for (std::uint8_t e : EntryOfAreaCode)
    used += e != NoEntry ? 1 : 0;
  return used == found;
}
static_assert(EntryOfAreaCode.size() == 1000);
static_assert(agreesWithTheWalk());
static_assert(EntryOfAreaCode[508] == 0 && EntryOfAreaCode[307] == 126);
static_assert(EntryOfAreaCode[904] == 35 && EntryOfAreaCode[809] == 102);
static_assert(EntryOfAreaCode[900] == NoEntry && EntryOfAreaCode[0] == NoEntry);

}  // namespace

Bytes abbreviateState(Bytes state) {
  if (state.empty())
    return state;
  // Byte for byte: no case folding, no skipping of blanks or full stops.
  std::uint64_t head = 0;
  const std::size_t headSize = std::min<std::size_t>(state.size(), 8);
  for (std::size_t k = 0; k < headSize; ++k)
    head |= std::uint64_t{state[k]} << (8 * k);
  const unsigned char first = state[0];
  for (std::size_t g = Groups.start[first]; g < Groups.start[first + 1]; ++g) {
    const std::size_t n = Groups.entries[g];
    const PrefixWord& prefix = PrefixWords[n];
    if (prefix.size <= state.size() && (head & prefix.mask) == prefix.bytes)
      return asBytes(StateNameTable[n].abbreviation);
  }
  return state;
}

std::string_view stateOfAreaCode(Bytes code) {
  if (code.size() != 3 || !isDigit(static_cast<char>(code[0])) ||
      !isDigit(static_cast<char>(code[1])) || !isDigit(static_cast<char>(code[2])))
    return {};
  const std::uint8_t n = EntryOfAreaCode[areaCodeNumber(code[0], code[1], code[2])];
  if (n == NoEntry)
    return {};
  return AreaCodeTable[n].abbreviation;
}

}  // namespace quarlen
