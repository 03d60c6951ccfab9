/*
 * Checks the bulletin writer from its small pieces up to whole runs: settled list sizes, city
 * rows, headers, complete bulletins against golden bytes, footers, failures and refused names. A
 * hand-built tally joins the fixture's configuration and date stamp in a run, writeBulletin leaves
 * its output in a fake file system, and the tests read it back as bytes, as lines or replayed on a
 * small terminal model. The fake file system is shared state that has to be reset first, and
 * faults or links must be in place before the write that should meet them.
 */
#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "bulletin/header.h"
#include "platform/fake.h"
#include "support/bulletin_text.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

using test::GoldenAnsiFooter;
using test::goldenBytes;
using test::GoldenFooter;
using test::linesOf;
using test::sameBytes;
using test::visible;

using RankedCity = std::pair<std::int64_t, std::string>;

// A ranked tally built by hand, holding exactly its cities: reading past the
// last one is caught by the sanitizers. Labels are stored in the reverse of
// rank order, so a city's slot is never its position.
class HandTally {
 public:
  // Slots run from 1 to n, which is why labels_ has one entry more than there are cities; entry 0
  // is never filled. With 3 cities, positions 0, 1 and 2 get slots 3, 2 and 1, so code that took a
  // position for a slot would show the wrong label.
  explicit HandTally(const std::vector<RankedCity>& ranked)
      : counts_(ranked.size()), slots_(ranked.size()), labels_(ranked.size() + 1) {
    std::size_t n = ranked.size();
    for (std::size_t i = 0; i < n; ++i) {
      counts_[i] = ranked[i].first;
      slots_[i] = static_cast<std::uint16_t>(n - i);
      labels_[n - i] = CityLabel(std::string_view(ranked[i].second));
    }
    tally.counts = counts_.data();
    tally.slots = slots_.data();
    tally.labels = labels_.data();
    tally.cityCount = static_cast<std::uint32_t>(n);
  }
  // tally points into this object's own vectors. A copy would carry pointers to the vectors of the
  // original and dangle once that was gone.
  HandTally(const HandTally&) = delete;
  HandTally& operator=(const HandTally&) = delete;

  CityTally tally;

 private:
  std::vector<std::int64_t> counts_;
  std::vector<std::uint16_t> slots_;
  std::vector<CityLabel> labels_;
};

// Cities TOWN 01, NH, TOWN 02, NH, ... with the given counts.
std::vector<RankedCity> townsWithCounts(const std::vector<std::int64_t>& counts) {
  std::vector<RankedCity> towns;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::string number = std::to_string(i + 1);
    // Two digits keep each label at 11 characters for up to 99 towns, the width that townCell
    // counts on.
    if (number.size() < 2)
      number = "0" + number;
    towns.emplace_back(counts[i], "TOWN " + number + ", NH");
  }
  return towns;
}

// Counts lines in the file, not rows on the screen. The Ansi header has one line more than the Ibm
// one, yet in both the first city appears in screen row 8.
constexpr std::size_t HeaderLines(BulletinStyle style) {
  return style == BulletinStyle::Ascii ? 10 : style == BulletinStyle::Ibm ? 8 : 9;
}

const std::string Blanks38(38, ' ');

// The 38-column cell of TOWN NN, NH with its count (below 100000): the count
// right-aligned in five columns, two blanks, the 11-character label and 20
// blanks.
std::string townCell(std::int64_t count, std::size_t number) {
  // The widths add up to 5 + 2 + 11 + 20 = 38, the last part being an empty string padded to 20
  // blanks. number counts from 1, so the city at position 0 is TOWN 01.
  char cell[64];
  std::snprintf(cell, sizeof cell, "%5lld  TOWN %02zu, NH%20s", static_cast<long long>(count),
                number, "");
  return cell;
}
const std::string& AsciiClosing = test::AsciiClosingLine;
const std::string& IbmClosing = test::IbmClosingLine;
const std::string WarningText = "\n\nWARNING:  Footer file not found.\n";

class BulletinTest : public ::testing::Test {
 protected:
  // The fake files, faults and console output outlive a test, so they are cleared here. No FOOTER
  // file is added: a test that neither adds one nor sets the footer path to NUL gets the footer
  // warning on its console.
  void SetUp() override {
    fake::reset();
    config.bulletinPath = Text255(std::string_view("BLT"));
    config.footerPath = Text255(std::string_view("FOOTER"));
    config.boardTitle = Text255(std::string_view("Quiet Cove"));
  }

  // One run's bulletins, with the run's one footer warning flag. The list
  // size is settled first, as a run does.
  BulletinRun runOf(const HandTally& cities) {
    // This changes the fixture's own config, and doing it again changes nothing further: 0 with 7
    // cities becomes 7, and 7 with 7 cities stays 7. Tests may therefore settle the size
    // themselves before calling written.
    adjustListSize(config, cities.tally);
    return BulletinRun{config, stamp, cities.tally, usersFile};
  }

  // Writes one bulletin in a run of its own and returns its bytes.
  std::string written(BulletinStyle style, const HandTally& cities) {
    BulletinRun run = runOf(cities);
    writeBulletin(style, run);
    // These names match the bulletin path that SetUp chose. A test that sets another path has to
    // call writeBulletin and read the bytes itself.
    return fake::fileBytes(style == BulletinStyle::Ansi ? "BLTg" : "BLT");
  }

  // The lines between the header and the closing line.
  std::vector<std::string> rowsOf(BulletinStyle style, const HandTally& cities) {
    std::vector<std::string> lines = linesOf(written(style, cities));
    std::vector<std::string> rows;
    const std::string& closing = style == BulletinStyle::Ascii ? AsciiClosing : IbmClosing;
    // Skips the header by its line count and stops at the closing line. Were the closing line
    // absent or different, the rest of the file would count as rows and the row counts of the
    // callers would fail.
    for (std::size_t i = HeaderLines(style); i < lines.size() && lines[i] != closing; ++i) {
      rows.push_back(lines[i]);
    }
    return rows;
  }

  Config config;
  // This date has nine characters, while the header test below uses one of eight, so both widths
  // are laid out by some test.
  RunStamp stamp{"01/09/104", "07:05:03"};
  platform::FileId usersFile;
};

// The fixture behind the golden bulletins: seven cities, one tie, labels of 8
// and 25 characters, and the two golden footers.
const std::vector<RankedCity> GoldenCities = {
    {120, "WORCESTER, MA"}, {45, "NORTH WILLIAMSBOROUGH, NH"},
    {9, "AYER, MA"},        {9, "BANGOR, ME"},
    {3, "SAN JOSE, CA"},    {1, "NASHUA, NH"},
    {1, "PORTSMOUTH, NH"},
};

struct GoldenCase {
  BulletinStyle style;
  const char* file;
};
// GoogleTest finds PrintTo through the parameter's namespace and uses it to describe a failing
// case. Without it the report would show the struct as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.file;
}

class GoldenBulletinTest : public BulletinTest, public ::testing::WithParamInterface<GoldenCase> {};

// Both footers are present: the plain bulletins take the plain one, the Ansi
// bulletin only its own.
TEST_P(GoldenBulletinTest, MatchesTheExpectedBytes) {
  HandTally cities(GoldenCities);
  // With this board title the line has 37 characters, an odd number, so the golden files also pin
  // down where each style puts a title that cannot be treated like the even one of the fixture.
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  adjustListSize(config, cities.tally);
  fake::addFile("FOOTER", GoldenFooter);
  fake::addFile("FOOTERg", GoldenAnsiFooter);
  EXPECT_TRUE(sameBytes(written(GetParam().style, cities), goldenBytes(GetParam().file)));
  // A missing footer would have printed a warning, so an empty console confirms that one was
  // found.
  EXPECT_EQ(fake::console(), "");
}

INSTANTIATE_TEST_SUITE_P(Styles, GoldenBulletinTest,
                         ::testing::Values(GoldenCase{BulletinStyle::Ascii, "ascii.txt"},
                                           GoldenCase{BulletinStyle::Ibm, "ibm.txt"},
                                           GoldenCase{BulletinStyle::Ansi, "ansi.txt"}));

class GoldenHeaderTest : public ::testing::TestWithParam<GoldenCase> {};

// A run before 2000 has an 8-character date.
TEST_P(GoldenHeaderTest, MatchesTheExpectedBytesFor1995) {
  // This suite does not derive from BulletinTest, so nothing else clears what an earlier test left
  // in the fake file system.
  fake::reset();
  TextWriter out;
  out.create("HEADER");
  writeHeader(GetParam().style, Text255(std::string_view("Quiet Cove")), {"12/31/95", "23:59:58"},
              out);
  out.close();
  EXPECT_TRUE(sameBytes(fake::fileBytes("HEADER"), goldenBytes(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, GoldenHeaderTest,
    ::testing::Values(GoldenCase{BulletinStyle::Ascii, "header_ascii_1995.txt"},
                      GoldenCase{BulletinStyle::Ibm, "header_ibm_1995.txt"},
                      GoldenCase{BulletinStyle::Ansi, "header_ansi_1995.txt"}));

struct ListSizeCase {
  bool thresholdMode;
  std::int32_t listSize;
  std::uint32_t cityCount;
  std::int32_t adjusted;
};
void PrintTo(const ListSizeCase& c, std::ostream* os) {
  *os << (c.thresholdMode ? ">" : "") << c.listSize << " with " << c.cityCount << " cities";
}

class AdjustListSizeTest : public ::testing::TestWithParam<ListSizeCase> {};

// Only cityCount is filled in. The settled size has to follow from the count of cities and the
// configuration alone, without reading counts, slots or labels.
TEST_P(AdjustListSizeTest, SettlesTheListSize) {
  const ListSizeCase& c = GetParam();
  Config config;
  config.thresholdMode = c.thresholdMode;
  config.listSize = c.listSize;
  CityTally tally;
  tally.cityCount = c.cityCount;
  adjustListSize(config, tally);
  EXPECT_EQ(config.listSize, c.adjusted);
}

// Outside threshold mode, 0 and sizes above the city count become the city count, and the others
// stay. The pair with 32768 cities sits at the edge of a signed 16-bit number: 32767 is kept, and
// 0 must become 32768 without turning negative. In threshold mode the number is a limit on the
// counts, so the number of cities has no bearing on it.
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

// rows and listed are separate because a row holds two cities. Asking for 5 of 20 gives 3 rows and
// 6 cities, while 7 cities in all give 4 rows with the last cell blank.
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
  ASSERT_EQ(rows.size(), c.rows);
  std::size_t listed = 0;
  for (const std::string& row : rows) {
    ASSERT_EQ(row.size(), 79u) << row;
    // A row is a bar, 38 columns, a bar, 38 columns and a bar, 79 in all, so the two cells begin
    // at columns 1 and 40.
    for (std::size_t cell : {1u, 40u}) {
      if (row.substr(cell, 38) == Blanks38)
        continue;
      // Stops the test before a surplus city would index past the end of counts.
      ASSERT_LT(listed, c.counts.size()) << row;
      // Comparing the whole cell with the next city in rank order catches a city that is skipped,
      // repeated or out of place, not just a wrong total.
      EXPECT_EQ(row.substr(cell, 38), townCell(c.counts[listed], listed + 1)) << "city " << listed;
      ++listed;
    }
  }
  EXPECT_EQ(listed, c.listed);
}

// The first row is written whatever the limit says: a size of -3 or a threshold of 100 still lists
// two cities, and an empty tally gives one blank row. After that only the city opening a row is
// tested. With threshold 6 and counts 10, 9, 8, 7, 6, 5 the third row opens with 6, so the 5
// beside it is listed too; with 10, 9, 8, 7, 5, 4 the third row would open with 5 and is left out.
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

// Each cell is padded to 38 columns: 5 for the count, 2 blanks, then 8 + 23 for the short label
// and 25 + 6 for the long one.
TEST(CityRow, LaysOutTwoCellsOf38Columns) {
  HandTally cities({{12, "AYER, MA"}, {3, "NORTH WILLIAMSBOROUGH, NH"}});
  EXPECT_EQ(cityRow(BulletinStyle::Ascii, cities.tally, 0),
            "|   12  AYER, MA" + std::string(23, ' ') + "|    3  NORTH WILLIAMSBOROUGH, NH" +
                std::string(6, ' ') + "|");
}

TEST(CityRow, AnsiColoursEachCountAndLabelButNotAnEmptyCell) {
  HandTally cities({{12, "AYER, MA"}, {3, "BANGOR, ME"}, {1, "NASHUA, NH"}});
  // Each bar sets its own colour again, because the label before it leaves another colour in
  // force. The padding after a label belongs to the label's colour run.
  std::string bar = "\x1b[1;34m" + std::string(1, box::Vertical);
  EXPECT_EQ(cityRow(BulletinStyle::Ansi, cities.tally, 0),
            bar + "\x1b[1;33m   12  \x1b[1;36mAYER, MA" + std::string(23, ' ') + bar +
                "\x1b[1;32m    3  \x1b[1;36mBANGOR, ME" + std::string(21, ' ') + bar);
  // Position 2 is the last of three cities, so the right cell has none. Its blanks follow the bar
  // directly, with no colour code between them.
  EXPECT_EQ(
      cityRow(BulletinStyle::Ansi, cities.tally, 2),
      bar + "\x1b[1;33m    1  \x1b[1;36mNASHUA, NH" + std::string(21, ' ') + bar + Blanks38 + bar);
}

TEST(CityRow, APositionWithoutACityIsBlankInEveryStyle) {
  // With no cities the arrays hold no count or slot to read, so the row has to be decided by
  // cityCount alone.
  HandTally none({});
  std::string ibmBar(1, box::Vertical);
  std::string ansiBar = "\x1b[1;34m" + ibmBar;
  EXPECT_EQ(cityRow(BulletinStyle::Ascii, none.tally, 0), "|" + Blanks38 + "|" + Blanks38 + "|");
  EXPECT_EQ(cityRow(BulletinStyle::Ibm, none.tally, 0),
            ibmBar + Blanks38 + ibmBar + Blanks38 + ibmBar);
  EXPECT_EQ(cityRow(BulletinStyle::Ansi, none.tally, 0),
            ansiBar + Blanks38 + ansiBar + Blanks38 + ansiBar);
}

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
  EXPECT_EQ(row.substr(1, field.size() + 2), field + "  ");
  // The whole row grows with the count: 123456 has one digit more than the field and gives 80
  // columns, and 9876543210 has five more and gives 84.
  EXPECT_EQ(row.size(), 79 + (field.size() - 5));
}

// The values step past the sizes a narrower integer could hold: 32767 is the largest signed 16-bit
// number, 40000 lies above it, and 9876543210 no longer fits 32 bits.
INSTANTIATE_TEST_SUITE_P(Counts, CityRowCountTest,
                         ::testing::Values(CountCase{1, "    1"}, CountCase{32767, "32767"},
                                           CountCase{40000, "40000"}, CountCase{123456, "123456"},
                                           CountCase{9876543210, "9876543210"}));

TEST_F(BulletinTest, AnsiGoesToTheGNameAndPlainToThePath) {
  HandTally cities(GoldenCities);
  // NUL asks for no footer, so the missing FOOTER file plays no part in this test.
  config.footerPath = Text255(std::string_view("NUL"));
  BulletinRun run = runOf(cities);
  writeBulletin(BulletinStyle::Ibm, run);
  writeBulletin(BulletinStyle::Ansi, run);
  // "What Cities Quiet Cove Users Live In" has 36 characters: 20 blanks before
  // it in either style, and 21 after.
  const std::string title = "What Cities Quiet Cove Users Live In";
  const std::string bar = "\xBA";
  EXPECT_EQ(linesOf(fake::fileBytes("BLT"))[4],
            bar + std::string(20, ' ') + title + std::string(21, ' ') + bar);
  // The title line has index 5 here and 4 in the Ibm file because of the extra line in the Ansi
  // header. The bar's colour is restored after the title's trailing blanks.
  EXPECT_EQ(linesOf(fake::fileBytes("BLTg"))[5], bar + "\x1b[33m" + std::string(20, ' ') + title +
                                                     std::string(21, ' ') + "\x1b[34m" + bar);
}

TEST_F(BulletinTest, ReplacesAnExistingFile) {
  // The old content is made long so that a new bulletin written over its start would leave a tail
  // of x behind. The check relies on the bulletin itself having no lower-case x.
  fake::addFile("BLT", std::string(5000, 'x'));
  HandTally cities(GoldenCities);
  EXPECT_EQ(written(BulletinStyle::Ascii, cities).find('x'), std::string::npos);
}

TEST_F(BulletinTest, EndsEveryLineWithCrLfAndAddsNoEndOfFileMark) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
    std::string bytes = written(style, cities);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // 0x1A is the DOS end-of-file character, which some programs append to text files.
    EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_EQ(bytes[i - 1], '\r') << "at byte " << i;
      } else if (bytes[i] == '\r') {
        // For a carriage return in the very last place, bytes[i + 1] is the string's terminating
        // null, so the check fails without reading out of range.
        EXPECT_EQ(bytes[i + 1], '\n') << "at byte " << i;
      }
    }
  }
}

// The last line of a bulletin without footer is its closing line, in Ansi
// with no colour code before it and nothing resetting the colours after it.
TEST_F(BulletinTest, WithoutFooterTheClosingLineIsLast) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), AsciiClosing);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ibm, cities)).back(), IbmClosing);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), IbmClosing);
  EXPECT_EQ(fake::console(), "");
}

TEST_F(BulletinTest, UpperCaseNulMeansNoFooterAndNoFileIsOpened) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  // Files really exist under both names, so opening either one would bring its text into the
  // bulletin.
  fake::addFile("NUL", "must not appear\r\n");
  fake::addFile("NULg", "must not appear\r\n");
  for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
    EXPECT_EQ(written(style, cities).find("must not appear"), std::string::npos);
  }
  EXPECT_EQ(fake::console(), "");
}

TEST_F(BulletinTest, LowerCaseNulIsAFileName) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("nul"));
  fake::addFile("nul", "a footer called nul\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), "a footer called nul");
  // The same path is used once with the file and once without it. The second write has to warn,
  // which shows that lower-case nul is looked up like other names and not taken as a request for
  // no footer.
  BulletinRun run = runOf(cities);
  fake::removeFile("nul");
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(fake::console(), WarningText);
}

// With /G the warning shows while the plain bulletin is written, and not
// again for the Ansi one.
TEST_F(BulletinTest, MissingFooterWarnsOncePerRun) {
  HandTally cities(GoldenCities);
  BulletinRun run = runOf(cities);
  writeBulletin(BulletinStyle::Ibm, run);
  EXPECT_EQ(fake::console(), WarningText);
  EXPECT_TRUE(run.footerWarned);
  // The second write uses the same run, whose footerWarned is now set. The console must still hold
  // the text exactly once, since a second warning would double it.
  writeBulletin(BulletinStyle::Ansi, run);
  EXPECT_EQ(fake::console(), WarningText);
  EXPECT_EQ(fake::standardError(), WarningText);
  EXPECT_EQ(linesOf(fake::fileBytes("BLT")).back(), IbmClosing);
  EXPECT_EQ(linesOf(fake::fileBytes("BLTg")).back(), IbmClosing);
}

TEST_F(BulletinTest, AnsiTakesThePlainFooterWhenItHasNoneOfItsOwn) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "plain footer\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), "plain footer");
  // Now the Ansi footer exists but cannot be opened. That counts the same as a missing one: the
  // plain footer is used, and no warning appears because a footer was found in the end.
  fake::failOpen("FOOTERg", EACCES);
  fake::addFile("FOOTERg", "unreadable\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), "plain footer");
  EXPECT_EQ(fake::console(), "");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(BulletinTest, AnyFooterOpenFailureGivesTheSameWarning) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "locked\r\n");
  // The file exists and the failure is a lack of file handles, yet the text still says that the
  // footer was not found.
  fake::failOpen("FOOTER", EMFILE);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), AsciiClosing);
  EXPECT_EQ(fake::console(), WarningText);
}

struct FooterCase {
  const char* name;
  std::string footer;
  std::string copied;  // what follows the closing line
};
void PrintTo(const FooterCase& c, std::ostream* os) {
  *os << c.name;
}

class FooterCopyTest : public BulletinTest, public ::testing::WithParamInterface<FooterCase> {};

// The text after the closing line is compared as a whole, so an added blank line or a lost line
// end shows up as well as a wrong character.
TEST_P(FooterCopyTest, CopiesTheFooterLineByLine) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", GetParam().footer);
  std::string bytes = written(BulletinStyle::Ibm, cities);
  std::string closing = IbmClosing + "\r\n";
  std::size_t end = bytes.find(closing);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(visible(bytes.substr(end + closing.size())), visible(GetParam().copied));
  EXPECT_EQ(fake::console(), "");
}

// A carriage return ends a line with or without a line feed and is written back as "\r\n", while a
// line feed alone passes through as a character. 0x1A ends the footer: text before it on the line
// is kept as a line, but at the start of a line no empty line is added. Of a 300-character line
// the last 45 characters are dropped. The final case gives its length, 13, because the string
// contains a null byte that would otherwise cut it short.
INSTANTIATE_TEST_SUITE_P(
    Lines, FooterCopyTest,
    ::testing::Values(
        FooterCase{"Empty", "", ""}, FooterCase{"CrLfLines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        FooterCase{"LastLineWithoutEnd", "one\r\ntwo", "one\r\ntwo\r\n"},
        FooterCase{"EmptyLinesKept", "\r\n\r\nthree\r\n", "\r\n\r\nthree\r\n"},
        FooterCase{"CrAlone", "one\rtwo\r", "one\r\ntwo\r\n"},
        FooterCase{"LineFeedAloneIsACharacter", "one\ntwo\r\n", "one\ntwo\r\n"},
        FooterCase{"EndOfFileMarkMidLine", "one\r\ntw\x1ao\r\nthree\r\n", "one\r\ntw\r\n"},
        FooterCase{"EndOfFileMarkAtLineStart", "one\r\n\x1atwo\r\n", "one\r\n"},
        FooterCase{"LongLineKeeps255", std::string(300, 'a') + "\r\nnext\r\n",
                   std::string(255, 'a') + "\r\nnext\r\n"},
        // Only the configuration skips a UTF-8 byte-order mark.
        FooterCase{"ByteOrderMarkKept", "\xEF\xBB\xBFone\r\n", "\xEF\xBB\xBFone\r\n"},
        FooterCase{"BytesUnchanged", std::string("\x1b[1;31m\xb0\xdb\x00\xff\r\n", 13),
                   std::string("\x1b[1;31m\xb0\xdb\x00\xff\r\n", 13)}),
    [](const ::testing::TestParamInfo<FooterCase>& info) { return std::string(info.param.name); });

TEST_F(BulletinTest, AReadErrorInsideTheFooterEndsTheRun) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "one\r\ntwo\r\n");
  // The open succeeds and the first read fails. Unlike a failed open, which only leads to the
  // warning, this has to stop the run.
  fake::failReadAt("FOOTER", 0, EIO);
  BulletinRun run = runOf(cities);
  std::optional<RuntimeError> error =
      runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ascii, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, runtime_code::DiskReadError);
  EXPECT_EQ(error->stage, "footer read");
}

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this helper, so
// the calling test goes on with its remaining checks.
void expectRuntimeError(BulletinStyle style, BulletinRun& run, int code) {
  std::optional<RuntimeError> error = runtimeErrorOf([&] { writeBulletin(style, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, code) << error->stage;
}

// The temporary names of BLT and BLTg, as the fixture's plain names leave them.
const std::string TemporaryBlt = "BLT.quarlen-tmp";
const std::string TemporaryBltG = "BLTg.quarlen-tmp";

TEST_F(BulletinTest, ABulletinThatCannotBeCreatedEndsTheRunAndKeepsYesterdays) {
  HandTally cities(GoldenCities);
  fake::addFile("BLT", "yesterday");
  BulletinRun run = runOf(cities);
  // The fault is placed on the temporary name because the new bulletin is created there first and
  // takes the real name only when it is complete.
  fake::failCreate(TemporaryBlt, ENOENT);
  expectRuntimeError(BulletinStyle::Ascii, run, runtime_code::FileNotFound);
  fake::failCreate(TemporaryBltG, EACCES);
  expectRuntimeError(BulletinStyle::Ansi, run, runtime_code::AccessDenied);
  EXPECT_EQ(fake::fileBytes("BLT"), "yesterday");
  // The failed Ansi write must not leave even an empty file under the final name.
  EXPECT_FALSE(fake::fileExists("BLTg"));
}

// A failure anywhere before the new bulletin takes its place leaves
// yesterday's as it was and no temporary file behind.
TEST_F(BulletinTest, AFailureLeavesYesterdaysBulletinAndNoTemporaryFile) {
  // fault is a plain function pointer, which the lambdas below can become because they capture
  // nothing; the temporary names they use have namespace scope.
  struct Case {
    const char* name;
    void (*fault)();
    int code;
    const char* stage;
  };
  // The faults follow the life of the temporary file: a write that stops after 100 bytes, the
  // sync, the close, the rename over BLT, and a footer that breaks off after its first three
  // bytes. The stage tells a failed write from a failure while finishing the file, although both
  // can give code 101.
  const Case cases[] = {
      {"full disk", [] { fake::diskFullAfter(TemporaryBlt, 100); }, 101, "bulletin write"},
      {"failed sync", [] { fake::failSync(TemporaryBlt, EIO); }, 101, "bulletin close"},
      {"failed close", [] { fake::failClose(TemporaryBlt, EIO); }, 101, "bulletin close"},
      {"failed rename", [] { fake::failReplace("BLT", EACCES); }, 5, "bulletin close"},
      {"footer read", [] { fake::failReadAt("FOOTER", 3, EIO); }, 100, "footer read"},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the files and the fault of the case before, which would otherwise also hit this one.
    // The configuration is kept, so the footer path still names FOOTER.
    fake::reset();
    fake::addFile("BLT", "yesterday's bulletin\r\n");
    fake::addFile("FOOTER", "one\r\ntwo\r\n");
    c.fault();
    BulletinRun run = runOf(cities);
    std::optional<RuntimeError> error =
        runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ibm, run); });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes("BLT"), "yesterday's bulletin\r\n");
    // The exact list of names shows that the temporary file is gone, and the handle count that the
    // failing path closed whatever it had opened.
    EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "FOOTER"}));
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

TEST_F(BulletinTest, ReplacesYesterdaysBulletinWhenComplete) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  fake::addFile("BLT", "yesterday");
  // A mode that differs from the 0644 of a new file shows that the replacement takes over the mode
  // of the file it replaces.
  fake::setMode("BLT", 0640);
  // A file left by a killed run is written over, never read.
  fake::addFile(TemporaryBlt, "left by a killed run");
  std::string bytes = written(BulletinStyle::Ibm, cities);
  EXPECT_EQ(linesOf(bytes).back(), IbmClosing);
  EXPECT_EQ(bytes.find("killed"), std::string::npos);
  EXPECT_EQ(fake::modeOf("BLT"), 0640u);
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"BLT"});

  // A new bulletin gets the mode of a new file.
  fake::reset();
  // After the reset no BLT exists whose mode could be taken over. The footer path is still NUL, so
  // this run prints no warning either.
  written(BulletinStyle::Ibm, cities);
  EXPECT_EQ(fake::modeOf("BLT"), 0644u);
}

// The link stays, and the file it leads to is replaced beside it.
TEST_F(BulletinTest, ASymbolicLinkAtTheBulletinPathStaysALink) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  // The target lies in another folder than the link, so replacing the file beside the link instead
  // of beside its target would show up in the list of names at the end.
  fake::addSymlink("BLT", "gen/BLT7");
  fake::addFile("gen/BLT7", "yesterday");
  fake::setMode("gen/BLT7", 0604);
  std::string bytes = written(BulletinStyle::Ascii, cities);
  EXPECT_TRUE(fake::isSymlink("BLT"));
  EXPECT_EQ(linesOf(fake::fileBytes("gen/BLT7")).back(), AsciiClosing);
  EXPECT_EQ(fake::modeOf("gen/BLT7"), 0604u);
  // Only the link and its target may remain: no temporary file in either place.
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "gen/BLT7"}));
}

// Devices, FIFOs and whatever lies among the system's device paths are
// written in place, as they always were.
TEST_F(BulletinTest, DevicesAndFifosAreWrittenInPlace) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));

  fake::addDevice("/dev/full");
  // The very first byte written fails. The error therefore comes from writing to the device
  // itself, at the stage "bulletin write", and not from creating a temporary file next to it.
  fake::diskFullAfter("/dev/full", 0);
  config.bulletinPath = Text255(std::string_view("/dev/full"));
  BulletinRun run = runOf(cities);
  std::optional<RuntimeError> error =
      runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ibm, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, runtime_code::DiskWriteError);
  EXPECT_EQ(error->stage, "bulletin write");

  fake::addFifo("PIPE");
  // The run built above is used again after config changes, so the test relies on the run seeing
  // the fixture's config as it stands at each write.
  config.bulletinPath = Text255(std::string_view("PIPE"));
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(linesOf(fake::fileBytes("PIPE")).back(), AsciiClosing);

  // Standard output redirected to a file: the file is written through the
  // device path, not replaced.
  fake::addFile("console.log", "earlier output\n");
  // Two links lead from the device path to an ordinary file. Judged by its final target alone, the
  // path would look like a regular file to be replaced.
  fake::addSymlink("/dev/stdout", "/proc/self/fd/1");
  fake::addSymlink("/proc/self/fd/1", "console.log");
  config.bulletinPath = Text255(std::string_view("/dev/stdout"));
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(linesOf(fake::fileBytes("console.log")).back(), AsciiClosing);
  // Both links are still there and no temporary name was added.
  EXPECT_EQ(fake::fileNames(),
            (std::vector<std::string>{"/dev/full", "/dev/stdout", "/proc/self/fd/1", "PIPE",
                                      "console.log"}));
}

// The files a run reads, and the names that would replace them.
class BulletinNames : public BulletinTest {
 protected:
  // The base SetUp resets the fake file system, so it has to run before the files are added. The
  // tests below call SetUp again for each case to start from these three files.
  void SetUp() override {
    BulletinTest::SetUp();
    fake::addFile("USERS", UsersBytes);
    fake::addFile("q.cnf", "the configuration\r\n");
    fake::addFile("FOOTER", "the footer\r\n");
    config.usersPath = Text255(std::string_view("USERS"));
  }
  static constexpr const char* UsersBytes = "the USERS file";
};

TEST_F(BulletinNames, ANameThatLeadsToAFileTheRunReadsIsRefused) {
  // setup runs after the standard files exist and makes the links a case needs. writesAnsi tells
  // the check whether the run also writes an Ansi bulletin, which brings the Ansi footer's name
  // into play.
  struct Case {
    const char* name;
    BulletinStyle style;
    const char* bulletin;
    const char* footer;
    bool writesAnsi;
    void (*setup)();
    bool refused;
  };
  constexpr BulletinStyle Ibm = BulletinStyle::Ibm;
  constexpr BulletinStyle Ansi = BulletinStyle::Ansi;
  // Names are compared as well as files: with BLT as both bulletin and footer nothing exists yet
  // to be identified, but the clash is still refused. The temporary name matters because writing
  // through a link there would reach the USERS file. FOOTERg is refused as a plain bulletin only
  // when the run writes an Ansi bulletin, which would read it as a footer. NUL names no footer, so
  // it cannot clash.
  const Case cases[] = {
      {"the USERS file", Ibm, "USERS", "NUL", false, [] {}, true},
      {"the USERS file under another name", Ibm, "C:USERS", "NUL", false,
       [] { fake::linkFile("C:USERS", "USERS"); }, true},
      {"a symbolic link to the USERS file", Ibm, "BLT", "NUL", false,
       [] { fake::addSymlink("BLT", "USERS"); }, true},
      {"the Ansi name as the USERS file", Ansi, "BLT", "NUL", true,
       [] { fake::linkFile("BLTg", "USERS"); }, true},
      {"the temporary name as the USERS file", Ibm, "BLT", "NUL", false,
       [] { fake::addSymlink("BLT.quarlen-tmp", "USERS"); }, true},
      {"the configuration", Ibm, "q.cnf", "NUL", false, [] {}, true},
      {"the configuration under another name", Ibm, "C:Q.CNF", "NUL", false,
       [] { fake::linkFile("C:Q.CNF", "q.cnf"); }, true},
      {"the footer", Ibm, "FOOTER", "FOOTER", false, [] {}, true},
      {"the footer under another name", Ibm, "BLT", "FOOTER", false,
       [] { fake::linkFile("BLT", "FOOTER"); }, true},
      {"a footer that does not exist yet", Ibm, "BLT", "BLT", false, [] {}, true},
      {"the Ansi name as the footer", Ansi, "BLT", "BLTg", true, [] {}, true},
      {"the plain name as the Ansi footer", Ibm, "FOOTERg", "FOOTER", true, [] {}, true},
      {"the plain name as the Ansi footer, with no Ansi bulletin", Ibm, "FOOTERg", "FOOTER", false,
       [] {}, false},
      {"the temporary name as the footer", Ibm, "BLT", "BLT.quarlen-tmp", false, [] {}, true},
      {"NUL, which is no footer", Ibm, "NUL", "NUL", false, [] {}, false},
      {"other files", Ansi, "BLT", "FOOTER", true, [] {}, false},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's links must go, or they would decide this case too.
    SetUp();
    c.setup();
    config.bulletinPath = Text255(std::string_view(c.bulletin));
    config.footerPath = Text255(std::string_view(c.footer));
    BulletinRun run = runOf(cities);
    // The identities are taken by hand here, standing for what a run notes when it opens these
    // files.
    run.usersFile = platform::idOfPath("USERS");
    run.configPath = "q.cnf";
    run.configFile = platform::idOfPath("q.cnf");
    run.writesAnsi = c.writesAnsi;
    std::optional<RuntimeError> error = runtimeErrorOf([&] { checkBulletinName(c.style, run); });
    EXPECT_EQ(error.has_value(), c.refused);
    if (error) {
      // A refusal is reported as access denied at the create stage, the same code that a create
      // failing with EACCES gives.
      EXPECT_EQ(error->code, runtime_code::AccessDenied);
      EXPECT_EQ(error->stage, "bulletin create");
      // writeBulletin checks again before it creates anything.
      EXPECT_TRUE(runtimeErrorOf([&] { writeBulletin(c.style, run); }));
    }
    // The files the run reads must be untouched whether the name was refused or accepted.
    EXPECT_EQ(fake::fileBytes("USERS"), UsersBytes);
    EXPECT_EQ(fake::fileBytes("q.cnf"), "the configuration\r\n");
    EXPECT_EQ(fake::fileBytes("FOOTER"), "the footer\r\n");
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// The board renamed a new USERS file into place after the scan opened the old
// one: the path as it stands now is guarded too.
TEST_F(BulletinNames, TheUsersFileAsItsPathStandsNowIsRefused) {
  HandTally cities(GoldenCities);
  // Taken before the rename, so it identifies the old file, which the path USERS no longer leads
  // to afterwards.
  platform::FileId scanned = platform::idOfPath("USERS");
  fake::addFile("USERS.NEW", "the new USERS file");
  // The link belongs to the file and not to its name, so after the rename BLT and USERS are the
  // same file.
  fake::linkFile("BLT", "USERS.NEW");
  ASSERT_EQ(platform::replaceFile("USERS.NEW", "USERS"), 0);
  config.footerPath = Text255(std::string_view("NUL"));
  BulletinRun run = runOf(cities);
  // BLT does not match this old identity. Only looking up the users path again at the time of the
  // check can find the clash.
  run.usersFile = scanned;
  expectRuntimeError(BulletinStyle::Ibm, run, runtime_code::AccessDenied);
  EXPECT_EQ(fake::fileBytes("USERS"), "the new USERS file");
}

// The sysop saved a new configuration, by a rename, while the run went on:
// neither the file the run read nor the one at its path now may become a
// bulletin.
TEST_F(BulletinNames, TheConfigurationAsReadAndAsItsPathStandsNowAreRefused) {
  HandTally cities(GoldenCities);
  // The first pass links BLT to the configuration that was read, which only the stored identity
  // can recognise after the rename. The second links it to the new file, which only a fresh look
  // at configPath finds.
  for (const char* linked : {"q.cnf", "q.new"}) {
    SCOPED_TRACE(std::string("a link to ") + linked);
    SetUp();
    platform::FileId read = platform::idOfPath("q.cnf");
    fake::addFile("q.new", "the new configuration\r\n");
    fake::linkFile("BLT", linked);
    ASSERT_EQ(platform::replaceFile("q.new", "q.cnf"), 0);
    config.footerPath = Text255(std::string_view("NUL"));
    BulletinRun run = runOf(cities);
    run.usersFile = platform::idOfPath("USERS");
    run.configPath = "q.cnf";
    run.configFile = read;
    expectRuntimeError(BulletinStyle::Ibm, run, runtime_code::AccessDenied);
    EXPECT_EQ(fake::fileBytes("q.cnf"), "the new configuration\r\n");
    // BLT still holds the text of the file it was linked to before the rename, so the refusal came
    // before anything was written through that link.
    EXPECT_EQ(fake::fileBytes("BLT"), std::string(linked) == "q.cnf" ? "the configuration\r\n"
                                                                     : "the new configuration\r\n");
  }
}

// A footer candidate that is no regular file, or that is the USERS file, is
// missing: the next candidate is tried, then the warning is printed. Nothing
// is read from it, and nothing waits on it.
TEST_F(BulletinNames, AFooterThatIsNoRegularFileOrTheUsersFileIsMissing) {
  // makeAt takes the path because each obstacle is placed twice: at BAD for the plain bulletin and
  // at BADg for the Ansi one.
  struct Case {
    const char* name;
    void (*makeAt)(const std::string& path);
  };
  const Case cases[] = {
      {"a folder", [](const std::string& path) { fake::addFolder(path); }},
      {"a FIFO", [](const std::string& path) { fake::addFifo(path); }},
      {"a device", [](const std::string& path) { fake::addDevice(path); }},
      {"the USERS file", [](const std::string& path) { fake::linkFile(path, "USERS"); }},
      {"a link to the USERS file",
       [](const std::string& path) { fake::addSymlink(path, "USERS"); }},
      {"the USERS file as its path stands now",
       [](const std::string& path) {
         // The footer is linked to the new file and that file is then renamed over USERS. It
         // differs from the scanned one and can be recognised only through the path.
         fake::addFile("USERS.NEW", "the new USERS file");
         fake::linkFile(path, "USERS.NEW");
         platform::replaceFile("USERS.NEW", "USERS");
       }},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Has to come before makeAt, since the last case replaces the file at USERS.
    platform::FileId scanned = platform::idOfPath("USERS");
    c.makeAt("BAD");
    config.footerPath = Text255(std::string_view("BAD"));
    BulletinRun run = runOf(cities);
    run.usersFile = scanned;
    writeBulletin(BulletinStyle::Ascii, run);
    EXPECT_EQ(linesOf(fake::fileBytes("BLT")).back(), AsciiClosing);
    // The warning shows that the search ended without a footer. Had the obstacle been accepted,
    // its content would follow the closing line or the read would fail.
    EXPECT_EQ(fake::console(), WarningText);

    // The Ansi bulletin goes on from its own footer to the plain one.
    SetUp();
    scanned = platform::idOfPath("USERS");
    c.makeAt("BADg");
    fake::addFile("BAD", "plain footer\r\n");
    config.footerPath = Text255(std::string_view("BAD"));
    run.usersFile = scanned;
    // The plain write above set this flag. Left set, it would suppress a warning here and the
    // empty console below would prove nothing.
    run.footerWarned = false;
    writeBulletin(BulletinStyle::Ansi, run);
    EXPECT_EQ(linesOf(fake::fileBytes("BLTg")).back(), "plain footer");
    EXPECT_EQ(fake::console(), "");

    // Counts from the fake file system show what the output cannot: no read reached a FIFO or
    // device, no open was left waiting for a FIFO's other end, and no handle stayed open.
    EXPECT_EQ(fake::specialReads(), 0);
    EXPECT_EQ(fake::waitingOpens(), 0);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// What a caller's terminal shows: each screen cell's character and the
// rendition it was drawn in. It knows exactly the sequences a bulletin
// writes: select graphic rendition, cursor up and cursor forward.
class Screen {
 public:
  // The defaults describe a position that nothing was drawn on: a blank in the terminal's own
  // colours. Cells passed over by a cursor move keep these values.
  struct Cell {
    char ch = ' ';
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool bold = false;
  };

  // Only printed characters create cells. Line ends and escape sequences change the cursor or the
  // current rendition, which the next character then uses.
  explicit Screen(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        ++row_;
      } else if (c == '\x1b') {
        i = control(bytes, i);
      } else {
        cellAt(row_, column_) = Cell{c, foreground_, background_, bold_};
        ++column_;
      }
    }
  }

  // The height follows the lowest row reached by a character, so the "\r\n" that ends a bulletin
  // is not counted as another row.
  std::size_t rows() const { return cells_.size(); }
  std::string text(std::size_t row) const {
    std::string line;
    if (row < cells_.size()) {
      for (const Cell& cell : cells_[row])
        line += cell.ch;
    }
    return line;
  }
  // Not const because reading a position beyond the grid first extends it with a blank cell.
  const Cell& at(std::size_t row, std::size_t column) { return cellAt(row, column); }

 private:
  // Rows have their own lengths: only the row asked for is widened, and only up to the column
  // asked for.
  Cell& cellAt(std::size_t row, std::size_t column) {
    if (cells_.size() <= row)
      cells_.resize(row + 1);
    if (cells_[row].size() <= column)
      cells_[row].resize(column + 1);
    return cells_[row][column];
  }

  std::size_t control(const std::string& bytes, std::size_t escape) {
    // The three letters are the final bytes of the sequences handled here. Digits, semicolons and
    // the bracket cannot match, so the first hit ends the sequence.
    std::size_t end = bytes.find_first_of("mAC", escape);
    EXPECT_EQ(bytes[escape + 1], '[');
    std::string params = bytes.substr(escape + 2, end - escape - 2);
    int n = params.empty() ? 1 : std::stoi(params);
    switch (bytes[end]) {
      case 'A':
        row_ -= static_cast<std::size_t>(n);
        break;
      case 'C':
        column_ += static_cast<std::size_t>(n);
        break;
      default:
        // The search above stops only at m, A or C, so this branch is reached for m.
        rendition(params);
        break;
    }
    return end;
  }

  void rendition(const std::string& params) {
    std::stringstream list(params);
    // Parameters apply from left to right on top of what is already set. "1;34" turns bold on and
    // sets the foreground to 4, leaving the background as it was; a 0 in the list puts all three
    // back to their defaults.
    for (std::string item; std::getline(list, item, ';');) {
      int code = std::stoi(item);
      if (code == 0) {
        foreground_ = background_ = -1;
        bold_ = false;
      } else if (code == 1) {
        bold_ = true;
      } else if (code >= 30 && code <= 37) {
        foreground_ = code - 30;
      } else if (code >= 40 && code <= 47) {
        background_ = code - 40;
      } else {
        // An unknown code fails the test but lets the replay go on, so the report still shows how
        // the rest of the screen compares.
        ADD_FAILURE() << "unexpected rendition " << code;
      }
    }
  }

  std::vector<std::vector<Cell>> cells_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  int foreground_ = -1;
  int background_ = -1;
  bool bold_ = false;
};

// These are the values rendition stores, the code minus 30 for a foreground and minus 40 for a
// background: 34 becomes 4, Blue.
constexpr int Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7, Black = 0;

TEST_F(BulletinTest, AnsiShowsTheIbmBulletinOnTheScreen) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "the same footer\r\n");
  Screen ibm(written(BulletinStyle::Ibm, cities));
  Screen ansi(written(BulletinStyle::Ansi, cities));
  ASSERT_EQ(ansi.rows(), ibm.rows());
  // The file layouts differ, with 9 header lines against 8, so the comparison is made on the
  // replayed screen, where cursor moves have taken effect.
  for (std::size_t r = 0; r < ibm.rows(); ++r) {
    EXPECT_EQ(visible(ansi.text(r)), visible(ibm.text(r))) << "screen line " << r + 1;
  }
}

TEST_F(BulletinTest, AnsiShiftsAnOddLengthTitleOneColumnLeft) {
  HandTally cities(GoldenCities);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  std::string ibm = Screen(written(BulletinStyle::Ibm, cities)).text(4);
  std::string ansi = Screen(written(BulletinStyle::Ansi, cities)).text(4);
  // Expressed through the Ibm line: its first 20 columns stay, the 57 after column 20 move left by
  // one, and the blank added before the bar brings the width back to 79.
  EXPECT_EQ(ansi, ibm.substr(0, 20) + ibm.substr(21, 57) + " " + ibm.substr(78));
}

// A case gives both the character and its colours, so a layout that has shifted is reported as a
// wrong character and not mistaken for a wrong colour.
struct ColourCase {
  std::size_t row, column;  // from 0
  char ch;                  // the character expected there, as a check
  int foreground;
  bool bold;
};

TEST_F(BulletinTest, AnsiDrawsInTheColoursOfItsStyle) {
  HandTally cities(GoldenCities);
  // The seven cities fill four rows from screen row 8, which puts the closing line of the box in
  // row 12, the last row of the table below.
  Screen screen(written(BulletinStyle::Ansi, cities));
  const ColourCase cases[] = {
      {0, 1, box::TopLeft, Cyan, true},  // banner art
      {0, 43, 'A', White, false},        // As of:
      {0, 53, 'C', Green, false},        // Compiled by
      {0, 65, 'Q', Yellow, true},        // the program's name, letter by letter
      {0, 66, 'U', Magenta, true},
      {0, 67, 'A', Red, true},
      {0, 68, 'R', Red, true},
      {0, 69, 'L', Cyan, true},
      {0, 70, 'E', Green, true},
      {0, 71, 'N', Blue, true},
      {0, 72, ',', Green, false},           // , v1.0
      {1, 1, box::Vertical, Cyan, true},    // banner art
      {1, 43, '0', White, false},           // date
      {1, 54, 'B', Cyan, false},            // author credit
      {2, 1, box::BottomLeft, Cyan, true},  // banner art
      {2, 43, '0', White, false},           // time
      {2, 53, 'A', Magenta, false},         // board credit, in three runs
      {2, 56, 'Q', Yellow, false},
      {2, 67, 'B', Green, false},
      {3, 0, box::TopLeft, Blue, true},   // box
      {4, 0, box::Vertical, Blue, true},  // title bar
      {4, 21, 'W', Yellow, true},         // title
      {4, 78, box::Vertical, Blue, true},
      {6, 3, 'N', Magenta, true},  // Num.
      {6, 8, 'N', Green, true},    // Name
      {6, 39, box::Vertical, Blue, true},
      {8, 3, '1', Yellow, true},             // first count
      {8, 8, 'W', Cyan, true},               // label
      {8, 43, '4', Green, true},             // second count
      {12, 0, box::BottomLeft, Blue, true},  // closing line
  };
  for (const ColourCase& c : cases) {
    // The reference is used up before the next call to at, which might resize the grid and
    // invalidate it.
    const Screen::Cell& cell = screen.at(c.row, c.column);
    EXPECT_EQ(cell.ch, c.ch) << "at " << c.row << "," << c.column;
    EXPECT_EQ(cell.foreground, c.foreground) << "at " << c.row << "," << c.column;
    EXPECT_EQ(cell.bold, c.bold) << "at " << c.row << "," << c.column;
  }
  // Every cell from the box on is drawn on black.
  EXPECT_EQ(screen.at(3, 0).background, Black);
  // The closing line carries no colour code, so its blue comes from the last bar of the row above.
  // City rows set no background either, so the black has to last from the header down to this
  // corner.
  EXPECT_EQ(screen.at(12, 78).background, Black);
}

}  // namespace
}  // namespace quarlen
