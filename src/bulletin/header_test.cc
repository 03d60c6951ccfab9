#include "bulletin/header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "platform/fake.h"

namespace quarlen {
namespace {

const std::string Bar(1, box::Vertical);
const std::string AnsiOpen = Bar + "\x1b[33m";
const std::string AnsiClose = "\x1b[34m" + Bar;

std::string titleOf(std::size_t boardLength) {
  return "What Cities " + std::string(boardLength, 'x') + " Users Live In";
}

struct TitleCase {
  BulletinStyle style;
  std::size_t boardLength;
  int left;   // blanks before the title text
  int right;  // blanks after it
};
void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << "style " << static_cast<int>(c.style) << ", board title of " << c.boardLength;
}

class TitleLineTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleLineTest, CentresTheTitleAndKeepsAtMost255Characters) {
  const TitleCase& c = GetParam();
  // The line as it would stand without the limit, then cut to 255.
  std::string text = std::string(c.left, ' ') + titleOf(c.boardLength) + std::string(c.right, ' ');
  std::string whole;
  switch (c.style) {
    case BulletinStyle::Ascii:
      whole = "|" + text + "|";
      break;
    case BulletinStyle::Ibm:
      whole = Bar + text + Bar;
      break;
    case BulletinStyle::Ansi:
      whole = AnsiOpen + text + AnsiClose;
      break;
  }
  std::string expected = whole.substr(0, 255);
  EXPECT_EQ(titleLine(c.style, Text255(std::string(c.boardLength, 'x'))), expected);
}

INSTANTIATE_TEST_SUITE_P(
    TitleCases, TitleLineTest,
    ::testing::Values(
        // An empty board title: L = 26.
        TitleCase{BulletinStyle::Ascii, 0, 25, 26}, TitleCase{BulletinStyle::Ibm, 0, 25, 26},
        TitleCase{BulletinStyle::Ansi, 0, 25, 26},
        // L = 31, odd: Ansi centres in 76 columns and stands one further left.
        TitleCase{BulletinStyle::Ascii, 5, 23, 23}, TitleCase{BulletinStyle::Ibm, 5, 23, 23},
        TitleCase{BulletinStyle::Ansi, 5, 22, 24},
        // L = 40.
        TitleCase{BulletinStyle::Ascii, 14, 18, 19}, TitleCase{BulletinStyle::Ibm, 14, 18, 19},
        TitleCase{BulletinStyle::Ansi, 14, 18, 19},
        // L = 76: Ansi has no room on the left, one blank on the right.
        TitleCase{BulletinStyle::Ibm, 50, 0, 1}, TitleCase{BulletinStyle::Ansi, 50, 0, 1},
        // L = 77: the title fills the box exactly.
        TitleCase{BulletinStyle::Ascii, 51, 0, 0}, TitleCase{BulletinStyle::Ibm, 51, 0, 0},
        TitleCase{BulletinStyle::Ansi, 51, 0, 0},
        // L = 78: no blanks; the right bar stands in column 80.
        TitleCase{BulletinStyle::Ascii, 52, 0, 0}, TitleCase{BulletinStyle::Ibm, 52, 0, 0},
        TitleCase{BulletinStyle::Ansi, 52, 0, 0},
        // The longest lines that still keep their right bar...
        TitleCase{BulletinStyle::Ascii, 227, 0, 0}, TitleCase{BulletinStyle::Ansi, 217, 0, 0},
        // ...and one character more cuts it off.
        TitleCase{BulletinStyle::Ascii, 228, 0, 0}, TitleCase{BulletinStyle::Ibm, 228, 0, 0},
        TitleCase{BulletinStyle::Ansi, 218, 0, 0},
        // A board title of 255 characters leaves 255 of the title text.
        TitleCase{BulletinStyle::Ibm, 255, 0, 0}, TitleCase{BulletinStyle::Ansi, 255, 0, 0}));

TEST(TitleLine, EndsWithItsBarOnlyWhileTheLineFits) {
  EXPECT_EQ(titleLine(BulletinStyle::Ascii, Text255(std::string(227, 'x'))).back(), '|');
  EXPECT_NE(titleLine(BulletinStyle::Ascii, Text255(std::string(228, 'x'))).back(), '|');
  EXPECT_EQ(titleLine(BulletinStyle::Ansi, Text255(std::string(217, 'x'))).back(), box::Vertical);
  EXPECT_NE(titleLine(BulletinStyle::Ansi, Text255(std::string(218, 'x'))).back(), box::Vertical);
}

TEST(TitleLine, KeepsTheBoardTitleBytesAsTheyStand) {
  std::string board = "Caf\x82 \x1b[5m\xb0";
  std::string line = titleLine(BulletinStyle::Ibm, Text255(board));
  EXPECT_NE(line.find("What Cities " + board + " Users Live In"), std::string::npos);
}

// The header lines of a style, without their line ends.
std::vector<std::string> headerLines(BulletinStyle style, const RunStamp& stamp) {
  fake::reset();
  {
    TextWriter out(BulletinStages);
    out.open("HEADER");
    writeHeader(style, Text255(std::string_view("Quiet Cove")), stamp, out);
    out.close();
  }
  std::string bytes = fake::fileBytes("HEADER");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the header must end with a line end";
  return lines;
}

struct WidthCase {
  BulletinStyle style;
  std::string date;
  std::vector<std::size_t> widths;
};
void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << "style " << static_cast<int>(c.style) << ", date " << c.date;
}

class HeaderWidthTest : public ::testing::TestWithParam<WidthCase> {};

// A date from 2000 on has 9 characters and pushes the rest of its line one
// column right; nothing else moves.
TEST_P(HeaderWidthTest, LinesHaveTheirColumns) {
  const WidthCase& c = GetParam();
  std::vector<std::string> lines = headerLines(c.style, RunStamp{c.date, "07:05:03"});
  std::vector<std::size_t> widths;
  for (const std::string& line : lines)
    widths.push_back(line.size());
  EXPECT_EQ(widths, c.widths);
}

INSTANTIATE_TEST_SUITE_P(
    DateLengths, HeaderWidthTest,
    ::testing::Values(
        WidthCase{BulletinStyle::Ascii, "12/31/99", {78, 78, 78, 53, 78, 79, 79, 79, 79, 79}},
        WidthCase{BulletinStyle::Ascii, "01/01/100", {78, 78, 78, 53, 79, 79, 79, 79, 79, 79}},
        WidthCase{BulletinStyle::Ibm, "12/31/99", {78, 78, 78, 79, 79, 79, 79, 79}},
        WidthCase{BulletinStyle::Ibm, "01/01/100", {78, 79, 78, 79, 79, 79, 79, 79}}));

TEST(Header, AsciiPutsDateAndTimeInTheirColumns) {
  std::vector<std::string> lines = headerLines(BulletinStyle::Ascii, {"12/31/99", "23:59:58"});
  EXPECT_EQ(lines[4].substr(53), "12/31/99         23:59:58");
  lines = headerLines(BulletinStyle::Ascii, {"01/09/104", "07:05:03"});
  EXPECT_EQ(lines[4].substr(53), "01/09/104         07:05:03");
}

TEST(Header, IbmPutsTheCreditsBesideTheArt) {
  std::vector<std::string> lines = headerLines(BulletinStyle::Ibm, {"12/31/99", "23:59:58"});
  EXPECT_EQ(lines[0].substr(43), "As of:    " + std::string(programCredit));
  EXPECT_EQ(lines[1].substr(43), "12/31/99  " + std::string(authorCredit));
  EXPECT_EQ(lines[2].substr(43), "23:59:58  " + std::string(boardCredit));
}

TEST(Header, AnsiWritesNineLinesAndNoColourAfterTheBoxOpens) {
  std::vector<std::string> lines = headerLines(BulletinStyle::Ansi, {"01/09/104", "07:05:03"});
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1].substr(0, 8), "\x1b[A\x1b[69C");
  const std::string rule(38, '\xCD');
  EXPECT_EQ(lines[4], "\x1b[0;1;34;40m\xC9" + rule + "\xCD" + rule + "\xBB");
  EXPECT_EQ(lines[6], "\xCC" + rule + "\xCB" + rule + "\xB9");
  EXPECT_EQ(lines[7], Bar + "  \x1b[35mNum. \x1b[32mName\x1b[27C\x1b[34m" + Bar +
                          "  \x1b[35mNum. \x1b[32mName\x1b[27C\x1b[34m" + Bar);
  EXPECT_EQ(lines[8], "\xCC" + rule + "\xCE" + rule + "\xB9");
}

TEST(BoxLine, Has79Columns) {
  EXPECT_EQ(boxLine('+', '-', '+', '+'),
            "+--------------------------------------+--------------------------------------+");
  EXPECT_EQ(boxLine('+', '-', '-', '+').size(), 79u);
}

}  // namespace
}  // namespace quarlen
