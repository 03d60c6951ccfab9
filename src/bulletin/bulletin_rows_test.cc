// The list: how long it is, which cities it shows and how each row is laid
// out.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bulletin/bulletin_test_support.h"
#include "bulletin/header.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// The settings before adjustListSize, the number of cities, and the list size it must leave
// behind.
struct ListSizeCase {
  bool thresholdMode;
  std::int32_t listSize;
  std::uint32_t cityCount;
  std::int32_t adjusted;
};
// Threshold mode is shown by a leading ">", so that ">6 with 3 cities" and "6 with 3 cities" can
// be told apart in a failure.
void PrintTo(const ListSizeCase& c, std::ostream* os) {
  *os << (c.thresholdMode ? ">" : "") << c.listSize << " with " << c.cityCount << " cities";
}

class AdjustListSizeTest : public ::testing::TestWithParam<ListSizeCase> {};

TEST_P(AdjustListSizeTest, SettlesTheListSize) {
  const ListSizeCase& c = GetParam();
  Config config;
  config.thresholdMode = c.thresholdMode;
  config.listSize = c.listSize;
  CityTally tally;
  // The count is set by hand and no city is added, which allows 32768 cities without building
  // them.
  tally.cityCount = c.cityCount;
  adjustListSize(config, tally);
  EXPECT_EQ(config.listSize, c.adjusted);
}

// In count mode a size of 0 or one above the number of cities becomes that number: 50 with 7
// cities gives 7. A negative size is left for the row loop to deal with. In threshold mode the
// value is a minimum number of users and not a length, so 50 with 7 cities stays 50. The pair
// around 32768 checks that the size goes past what 16 signed bits hold.
INSTANTIATE_TEST_SUITE_P(Cases, AdjustListSizeTest,
                         ::testing::Values(ListSizeCase{false, 0, 7, 7},     // 0 lists all
                                           ListSizeCase{false, 50, 7, 7},    // more than exist
                                           ListSizeCase{false, 7, 7, 7},     //
                                           ListSizeCase{false, 5, 20, 5},    //
                                           ListSizeCase{false, -3, 20, -3},  // left negative
                                           ListSizeCase{false, 0, 0, 0},     // no city
                                           ListSizeCase{false, 32767, 32768, 32767},
                                           ListSizeCase{false, 0, 32768, 32768},  // every bucket
                                           ListSizeCase{true, 6, 3, 6},           // never adjusted
                                           ListSizeCase{true, 0, 7, 0},
                                           ListSizeCase{true, 50, 7, 50}));

// Rows and cities are counted apart because a row has two cells: 7 cities need 4 rows, and the
// last cell stays blank.
struct RowsCase {
  const char* name;
  bool thresholdMode;
  std::int32_t listSize;
  std::vector<std::int64_t> counts;
  std::size_t rows;
  std::size_t listed;  // cities shown: always the first ones in rank order
};
void PrintTo(const RowsCase& c, std::ostream* os) {
  *os << c.name;
}

class RowsTest : public BulletinTest, public ::testing::WithParamInterface<RowsCase> {};

// Goes through adjustListSize first, as a run does.
TEST_P(RowsTest, ListsTheLeadingCities) {
  const RowsCase& c = GetParam();
  HandTally cities(townsWithCounts(c.counts));
  config.thresholdMode = c.thresholdMode;
  config.listSize = c.listSize;
  adjustListSize(config, cities.tally);
  std::vector<std::string> rows = rowsOf(BulletinStyle::Ascii, cities);
  // The rows are counted first, blank cells included, so that a surplus empty row is noticed
  // although the loop below would skip its cells.
  ASSERT_EQ(rows.size(), c.rows);
  std::size_t listed = 0;
  for (const std::string& row : rows) {
    // Three bars and two cells of 38 columns make 79.
    ASSERT_EQ(row.size(), 79u) << row;
    // The left cell fills columns 1 to 38 and the right one 40 to 77, with bars at 0, 39 and 78.
    for (std::size_t cell : {1u, 40u}) {
      if (row.substr(cell, 38) == Blanks38)
        continue;
      // Guards the index below in case the list shows more cities than the case has.
      ASSERT_LT(listed, c.counts.size()) << row;
      // Comparing each filled cell with the next city in turn proves that the list starts at the
      // first rank and leaves none out.
      EXPECT_EQ(row.substr(cell, 38), townCell(c.counts[listed], listed + 1)) << "city " << listed;
      ++listed;
    }
  }
  EXPECT_EQ(listed, c.listed);
}

// Rows are written whole, so a count of 5 gives 3 rows and 6 cities. At least one row is written
// even for a negative count, for no city, or for a threshold of 100 above the largest count, which
// still shows two cities. With threshold 6 and counts 10, 9, 8, 7, 5, 4 the third row would open
// with 5, so the list ends after two rows. With 10, 9, 8, 7, 6 the third row opens with 6 and its
// right cell is blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowsTest,
    ::testing::Values(
        RowsCase{"CountZeroListsAll", false, 0, {7, 6, 5, 4, 3, 2, 1}, 4, 7},
        RowsCase{"CountAboveCityCount", false, 50, {7, 6, 5, 4, 3, 2, 1}, 4, 7},
        RowsCase{"CountOddFillsTheLastRow", false, 5, std::vector<std::int64_t>(20, 1), 3, 6},
        RowsCase{"CountEven", false, 6, std::vector<std::int64_t>(20, 1), 3, 6},
        RowsCase{"CountOne", false, 1, std::vector<std::int64_t>(20, 1), 1, 2},
        RowsCase{"CountNegative", false, -3, std::vector<std::int64_t>(20, 1), 1, 2},
        RowsCase{"CountOneCity", false, 0, {4}, 1, 1}, RowsCase{"CountNoCity", false, 0, {}, 1, 0},
        // A row follows while the city that opens it reaches the threshold.
        RowsCase{"ThresholdListsEveryQualifyingCity", true, 6, {10, 9, 8, 7, 6, 5}, 3, 6},
        RowsCase{"ThresholdOddQualifiers", true, 6, {10, 9, 8, 7, 6}, 3, 5},
        RowsCase{"ThresholdTieAtTheLimit", true, 6, {10, 9, 8, 7, 6, 6, 5, 4}, 3, 6},
        RowsCase{"ThresholdStopsBeforeALowerPair", true, 6, {10, 9, 8, 7, 5, 4}, 2, 4},
        RowsCase{"ThresholdAboveTheLargest", true, 100, {10, 9, 8}, 1, 2},
        RowsCase{"ThresholdZero", true, 0, {7, 6, 5, 4, 3, 2, 1}, 4, 7},
        RowsCase{"ThresholdNegative", true, -5, {3, 2, 1, 1, 1, 1}, 3, 6},
        RowsCase{"ThresholdOneCity", true, 1, {4}, 1, 1},
        RowsCase{"ThresholdNoCity", true, 0, {}, 1, 0}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// A cell is the count in 5 columns, 2 blanks and the label in 31. "AYER, MA" has 8 characters and
// gets 23 blanks after it, while the 25 of the longer label leave 6.
TEST(CityRow, LaysOutTwoCellsOf38Columns) {
  HandTally cities({{12, "AYER, MA"}, {3, "NORTH WILLIAMSBOROUGH, NH"}});
  EXPECT_EQ(cityRow(BulletinStyle::Ascii, cities.tally, 0),
            "|   12  AYER, MA" + std::string(23, ' ') + "|    3  NORTH WILLIAMSBOROUGH, NH" +
                std::string(6, ' ') + "|");
}

// The left count is 1;33 and the right one 1;32, while both labels share 1;36 and each bar sets
// its own colour again. The escape sequences take no column, so the padding is the same as in the
// plain styles.
TEST(CityRow, AnsiColoursEachCountAndLabelButNotAnEmptyCell) {
  HandTally cities({{12, "AYER, MA"}, {3, "BANGOR, ME"}, {1, "NASHUA, NH"}});
  std::string bar = "\x1b[1;34m" + std::string(1, box::Vertical);
  EXPECT_EQ(cityRow(BulletinStyle::Ansi, cities.tally, 0),
            bar + "\x1b[1;33m   12  \x1b[1;36mAYER, MA" + std::string(23, ' ') + bar +
                "\x1b[1;32m    3  \x1b[1;36mBANGOR, ME" + std::string(21, ' ') + bar);
  // The last argument is the position of the city in the left cell, not a row number: 2 asks for
  // the second row, whose right cell has no city left.
  EXPECT_EQ(
      cityRow(BulletinStyle::Ansi, cities.tally, 2),
      bar + "\x1b[1;33m    1  \x1b[1;36mNASHUA, NH" + std::string(21, ' ') + bar + Blanks38 + bar);
}

// With an empty tally both cells are blank, yet the row keeps its bars and its full width. The
// list relies on this for the one row it writes when there is no city.
TEST(CityRow, APositionWithoutACityIsBlankInEveryStyle) {
  HandTally none({});
  std::string ibmBar(1, box::Vertical);
  std::string ansiBar = "\x1b[1;34m" + ibmBar;
  EXPECT_EQ(cityRow(BulletinStyle::Ascii, none.tally, 0), "|" + Blanks38 + "|" + Blanks38 + "|");
  EXPECT_EQ(cityRow(BulletinStyle::Ibm, none.tally, 0),
            ibmBar + Blanks38 + ibmBar + Blanks38 + ibmBar);
  EXPECT_EQ(cityRow(BulletinStyle::Ansi, none.tally, 0),
            ansiBar + Blanks38 + ansiBar + Blanks38 + ansiBar);
}

// What callers typed into their city, as a terminal, a DOS ANSI driver or the
// board would act on it.
struct CallerBytesCase {
  // Shown by SCOPED_TRACE, since these cases run in a plain loop and not as tests of their own.
  const char* name;
  std::string label;
  // The label as the row must show it, one byte for each byte of the label.
  std::string shown;
};
// The bytes below 32, byte 127 and '@' each become a question mark. The printable characters from
// blank to tilde otherwise stay, and so do the bytes from 128 on. Only the first byte of an escape
// sequence is replaced, so the rest of it is left as plain text. The label with a zero byte passes
// its length of 11, because the string would otherwise end at that byte.
const CallerBytesCase CallerBytesCases[] = {
    {"clear screen", "\x1b[2JBOSTON, MA", "?[2JBOSTON, MA"},
    {"cursor moves", "A\x1b[9;1HB\x1b[5A, MA", "A?[9;1HB?[5A, MA"},
    {"window title", "\x1b]0;OWNED\x07, MA", "?]0;OWNED?, MA"},
    {"key redefinition", "\x1b[0;68;\"DIR\";13p, MA", "?[0;68;\"DIR\";13p, MA"},
    {"bell, backspace, form feed", "AYER\x07\x08\x0c, MA", "AYER???, MA"},
    {"CR, LF and NUL", std::string("A\rB\nC\0D, MA", 11), "A?B?C?D, MA"},
    {"code 31 and DEL", "AYER\x1f\x7f, MA", "AYER??, MA"},
    {"DEL as the label's last byte", "SALEM, OR\x7f", "SALEM, OR?"},
    {"board colour code", "@X1FWORCESTER, MA", "?X1FWORCESTER, MA"},
    {"board macros", "A@HANGUP@Z, MA", "A?HANGUP?Z, MA"},
    {"blank to tilde and code 128 on stay", " !?~\x80\x90\xff, MA", " !?~\x80\x90\xff, MA"},
};

// Only the bytes written change: the cell keeps the label's own width, in
// every style.
TEST(CityRow, ShowsCallersControlBytesAndAtSignsAsQuestionMarks) {
  for (const CallerBytesCase& c : CallerBytesCases) {
    SCOPED_TRACE(c.name);
    // A slip in the table would show up here and not as a puzzling shift in the padding worked out
    // below.
    ASSERT_EQ(c.label.size(), c.shown.size());
    // The second label needs no replacement, so the right cell shows whether the first has kept
    // its width.
    HandTally cities({{7, c.label}, {3, "AYER, MA"}});
    // The label column is 31 wide. The subtraction is unsigned, so a new case must not be longer
    // than that.
    const std::string label = c.shown + std::string(31 - c.shown.size(), ' ');
    const std::string other = "AYER, MA" + std::string(23, ' ');
    std::string ibmBar(1, box::Vertical);
    std::string ansiBar = "\x1b[1;34m" + ibmBar;
    EXPECT_EQ(cityRow(BulletinStyle::Ascii, cities.tally, 0),
              "|    7  " + label + "|    3  " + other + "|");
    EXPECT_EQ(cityRow(BulletinStyle::Ibm, cities.tally, 0),
              ibmBar + "    7  " + label + ibmBar + "    3  " + other + ibmBar);
    EXPECT_EQ(cityRow(BulletinStyle::Ansi, cities.tally, 0),
              ansiBar + "\x1b[1;33m    7  \x1b[1;36m" + label + ansiBar +
                  "\x1b[1;32m    3  \x1b[1;36m" + other + ansiBar);
  }
}

// A count and its field as printed, without the two blanks that follow it.
struct CountCase {
  std::int64_t count;
  const char* field;
};
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.count;
}

class CityRowCountTest : public ::testing::TestWithParam<CountCase> {};

// A count wider than five digits widens its cell; it is never cut.
TEST_P(CityRowCountTest, RightAlignsTheCountInFiveColumnsAtLeast) {
  HandTally cities({{GetParam().count, "WORCESTER, MA"}});
  std::string row = cityRow(BulletinStyle::Ibm, cities.tally, 0);
  std::string field = GetParam().field;
  // Column 0 is the bar, so the field starts at 1. The two blanks are compared as well, to show
  // that a wide count does not eat into them.
  EXPECT_EQ(row.substr(1, field.size() + 2), field + "  ");
  // Each digit beyond five makes the row one column longer: 123456 gives 80 and 9876543210 gives
  // 84. No field in the table is shorter than five, which keeps the unsigned difference from
  // wrapping.
  EXPECT_EQ(row.size(), 79 + (field.size() - 5));
}

// 32767 fills the field exactly, 40000 is past a signed 16-bit number, 123456 is the first to
// widen the cell, and 9876543210 does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Counts, CityRowCountTest,
                         ::testing::Values(CountCase{1, "    1"}, CountCase{32767, "32767"},
                                           CountCase{40000, "40000"}, CountCase{123456, "123456"},
                                           CountCase{9876543210, "9876543210"}));

}  // namespace
}  // namespace quarlen
