#include "bulletin/header.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quarlen {

constexpr std::string_view authorCredit = "By the QUARLEN developers";
constexpr std::string_view boardCredit = "At Quiet Cove BBS, Node 1";

namespace {

constexpr std::size_t CreditWidth = 25;
static_assert(programCredit.size() == CreditWidth);
static_assert(authorCredit.size() == CreditWidth);
static_assert(boardCredit.size() == CreditWidth);

// The Ansi header draws the board credit in three colour runs.
constexpr std::size_t BoardRun1 = 2;   // "At"
constexpr std::size_t BoardRun2 = 11;  // " Quiet Cove"
constexpr std::size_t BoardRun3 = 12;  // " BBS, Node 1"
static_assert(BoardRun1 + BoardRun2 + BoardRun3 == CreditWidth);
static_assert(boardCredit.substr(0, BoardRun1) == "At");
static_assert(boardCredit.substr(BoardRun1, BoardRun2) == " Quiet Cove");

// The Ansi header colours the seven letters of the program's name one by one
// and splits them over two file lines, four and three.
constexpr std::string_view CompiledBy = "Compiled by ";
constexpr std::size_t ProgramNameLength = 7;
static_assert(programCredit.starts_with(CompiledBy));
constexpr std::string_view ProgramName = programCredit.substr(CompiledBy.size(), ProgramNameLength);
constexpr std::string_view VersionTail =
    programCredit.substr(CompiledBy.size() + ProgramNameLength);
static_assert(ProgramName == "QUARLEN");
static_assert(VersionTail == ", v1.0");

template <std::size_t Rows>
constexpr bool allRowsHaveWidth(const std::array<std::string_view, Rows>& rows, std::size_t width) {
  for (std::string_view row : rows) {
    if (row.size() != width)
      return false;
  }
  return true;
}

template <std::size_t Rows>
constexpr bool onlyCharsOf(const std::array<std::string_view, Rows>& rows,
                           std::string_view allowed) {
  for (std::string_view row : rows) {
    if (row.find_first_not_of(allowed) != std::string_view::npos)
      return false;
  }
  return true;
}

// The Ascii banner: QUARLEN in 5 x 5 letters two blanks apart, after one
// blank and padded so the credits beside it start in column 54.
constexpr std::size_t AsciiArtWidth = 53;
constexpr std::array<std::string_view, 5> AsciiArt = {
    "  @@@   @   @   @@@   @@@@   @      @@@@@  @   @     ",
    " @   @  @   @  @   @  @   @  @      @      @@  @     ",
    " @ @ @  @   @  @@@@@  @@@@   @      @@@@   @ @ @     ",
    " @  @   @   @  @   @  @  @   @      @      @  @@     ",
    "  @@ @   @@@   @   @  @   @  @@@@@  @@@@@  @   @     ",
};
static_assert(allRowsHaveWidth(AsciiArt, AsciiArtWidth));
static_assert(onlyCharsOf(AsciiArt, "@ "));

// The Ibm and Ansi banner, sketched in plain characters: "=" and "|" are the
// double lines, and each corner or tee is the digit at its place on a numeric
// keypad.
//
//     7 ╔   8 ╦   9 ╗
//     4 ╠   5 ╬   6 ╣
//     1 ╚   2 ╩   3 ╝
//
// Every row starts with a blank, which the Ansi header relies on for rows 2
// and 3.
constexpr std::size_t BoxArtWidth = 43;
constexpr std::size_t BoxArtRows = 3;
constexpr std::array<std::string_view, BoxArtRows> BoxArtSketch = {
    " 7==9   |  |  7==9  7==9  |     7===  79 | ",
    " |  |   |  |  |==|  4=83  |     4==   |19| ",
    " 1==2=  1==3  |  |  | 1=  1===  1===  | 13 ",
};
static_assert(allRowsHaveWidth(BoxArtSketch, BoxArtWidth));
// The banner uses only the corners, the left tee and the tees up and down.
static_assert(onlyCharsOf(BoxArtSketch, " =|1234789"));
static_assert(BoxArtSketch[1][0] == ' ' && BoxArtSketch[2][0] == ' ');

constexpr char boxCharOf(char sketch) {
  switch (sketch) {
    case '=':
      return box::Horizontal;
    case '|':
      return box::Vertical;
    case '7':
      return box::TopLeft;
    case '8':
      return box::TopTee;
    case '9':
      return box::TopRight;
    case '4':
      return box::LeftTee;
    case '5':
      return box::Cross;
    case '6':
      return box::RightTee;
    case '1':
      return box::BottomLeft;
    case '2':
      return box::BottomTee;
    case '3':
      return box::BottomRight;
    default:
      return sketch;
  }
}

using BoxArtRow = std::array<char, BoxArtWidth>;

constexpr std::array<BoxArtRow, BoxArtRows> drawBoxArt() {
  std::array<BoxArtRow, BoxArtRows> art{};
  for (std::size_t r = 0; r < BoxArtRows; ++r) {
    for (std::size_t c = 0; c < BoxArtWidth; ++c)
      art[r][c] = boxCharOf(BoxArtSketch[r][c]);
  }
  return art;
}

constexpr std::array<BoxArtRow, BoxArtRows> BoxArt = drawBoxArt();

std::string_view boxArtRow(std::size_t r) {
  return std::string_view(BoxArt[r].data(), BoxArtWidth);
}

// Draws an art row for the Ansi header: a run of blanks between two drawn
// characters becomes a move of the cursor over its width, which is what a
// caller's terminal skips instead of painting; blanks before the first and
// after the last drawn character stay blanks.
void drawSkippingBlanks(CellLine& line, std::string_view row) {
  std::size_t first = row.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    line.text(row);
    return;
  }
  std::size_t last = row.find_last_not_of(' ');
  line.text(row.substr(0, first));
  std::size_t i = first;
  while (i <= last) {
    if (row[i] != ' ') {
      line.text(row.substr(i++, 1));
      continue;
    }
    std::size_t end = row.find_first_not_of(' ', i);
    line.skip(end - i);
    i = end;
  }
  line.text(row.substr(last + 1));
}

constexpr std::string_view TitleOpening = "What Cities ";
constexpr std::string_view TitleClosing = " Users Live In";

Text255 titleText(const Text255& boardTitle) {
  Text255 text(TitleOpening);
  text.append(boardTitle);
  text.append(TitleClosing);
  return text;
}

// Zero or a negative count appends nothing; the text keeps at most 255.
void appendBlanks(Text255& text, long count) {
  for (long k = 0; k < count; ++k)
    text.push_back(' ');
}

long lengthOf(const Text255& text) {
  return static_cast<long>(text.size());
}

// The title stands centred between the side bars, in the 77 columns the two
// columns and their middle bar take; the line is padded to put the right bar
// after 78 characters. The Ansi title is centred in one column less and
// padded to the 77 before its colour code, so an odd-length title stands one
// column further left than in the other styles.
constexpr long TitleWidth = 2 * ColumnWidth + 1;
constexpr long TitleRightBar = TitleWidth + 1;
constexpr long AnsiTitleWidth = TitleWidth - 1;
static_assert(TitleWidth == 77 && TitleRightBar == 78 && AnsiTitleWidth == 76);
static_assert(LongestBoxedTitle == TitleWidth - TitleOpening.size() - TitleClosing.size());

// Each column's heading: two blanks, "Num. ", "Name", and blanks to the end
// of the column.
constexpr std::size_t HeadingGap = ColumnWidth - std::string_view("  Num. Name").size();
static_assert(HeadingGap == 27);

std::string headings(std::string_view bar, std::string_view num, std::string_view name,
                     std::string_view gap, std::string_view barColour) {
  std::string half = std::string(bar) + "  " + std::string(num) + "Num. " + std::string(name) +
                     "Name" + std::string(gap) + std::string(barColour);
  return half + half + std::string(bar);
}

std::vector<std::string> asciiHeader(const Text255& boardTitle, const RunStamp& stamp) {
  const std::string divider = boxLine('+', '-', '+', '+');
  return {std::string(AsciiArt[0]) + std::string(programCredit),
          std::string(AsciiArt[1]) + std::string(authorCredit),
          std::string(AsciiArt[2]) + std::string(boardCredit),
          std::string(AsciiArt[3]),
          std::string(AsciiArt[4]) + stamp.date + std::string(9, ' ') + stamp.time,
          boxLine('+', '-', '-', '+'),
          titleLine(BulletinStyle::Ascii, boardTitle),
          divider,
          headings("|", "", "", std::string(HeadingGap, ' '), ""),
          divider};
}

std::vector<std::string> ibmHeader(const Text255& boardTitle, const RunStamp& stamp) {
  return {std::string(boxArtRow(0)) + "As of:    " + std::string(programCredit),
          std::string(boxArtRow(1)) + stamp.date + "  " + std::string(authorCredit),
          std::string(boxArtRow(2)) + stamp.time + "  " + std::string(boardCredit),
          boxLine(box::TopLeft, box::Horizontal, box::Horizontal, box::TopRight),
          titleLine(BulletinStyle::Ibm, boardTitle),
          boxLine(box::LeftTee, box::Horizontal, box::TopTee, box::RightTee),
          headings(std::string(1, box::Vertical), "", "", std::string(HeadingGap, ' '), ""),
          boxLine(box::LeftTee, box::Horizontal, box::Cross, box::RightTee)};
}

// Colour changes of the Ansi header.
constexpr PenChange Colour(std::int8_t fg) {
  return PenChange{false, false, fg, -1};
}
constexpr PenChange BoldColour(std::int8_t fg) {
  return PenChange{false, true, fg, -1};
}
constexpr PenChange PlainColour(std::int8_t fg) {
  return PenChange{true, false, fg, -1};
}
constexpr PenChange Bold = PenChange{false, true, -1, -1};
constexpr PenChange BoldOnBlack(std::int8_t fg) {
  return PenChange{true, true, fg, 0};
}

CellLine boxLineOf(char left, char fill, char middle, char right) {
  CellLine line;
  line.text(boxLine(left, fill, middle, right));
  return line;
}

}  // namespace

CellLine ansiTitleLine(const Text255& boardTitle) {
  Text255 title = titleText(boardTitle);
  long length = lengthOf(title);
  CellLine line;
  const std::string_view bar(&box::Vertical, 1);
  line.text(bar).pen(Colour(3));
  long before = std::max(0L, (AnsiTitleWidth - length) / 2);
  line.blanks(static_cast<std::size_t>(before));
  line.text(asChars(title.bytes()));
  line.blanks(static_cast<std::size_t>(std::max(0L, TitleWidth - before - length)));
  line.pen(Colour(4)).text(bar);
  // The line is one text of at most 255 bytes: a longer title loses the end,
  // its colour change and bar too.
  line.keepFirstBytes(Text255::Capacity);
  return line;
}

// Nine file lines that show as the eight lines of the Ibm header: the second
// line moves the cursor back up to finish the first.
std::vector<CellLine> ansiHeader(const Text255& boardTitle, const RunStamp& stamp) {
  std::vector<CellLine> lines(9);
  CellLine& first = lines[0];
  first.pen(BoldOnBlack(6));
  drawSkippingBlanks(first, boxArtRow(0));
  first.pen(PlainColour(7)).text("As of:    ").pen(PlainColour(2)).text(CompiledBy);
  first.pen(BoldColour(3)).text(ProgramName.substr(0, 1));
  first.pen(Colour(5)).text(ProgramName.substr(1, 1));
  first.pen(Colour(1)).text(ProgramName.substr(2, 2));

  // Up one line and on to column 70, right after the fourth letter.
  CellLine& second = lines[1];
  second.up().skip(69).pen(Colour(6)).text(ProgramName.substr(4, 1));
  second.pen(Colour(2)).text(ProgramName.substr(5, 1));
  second.pen(Colour(4)).text(ProgramName.substr(6, 1));
  second.pen(PlainColour(2)).text(VersionTail);

  CellLine& third = lines[2];
  third.text(" ").pen(BoldColour(6));
  drawSkippingBlanks(third, boxArtRow(1).substr(1));
  third.pen(PlainColour(7)).text(stamp.date).text("  ").pen(PlainColour(6)).text(authorCredit);

  CellLine& fourth = lines[3];
  fourth.text(" ").pen(Bold);
  drawSkippingBlanks(fourth, boxArtRow(2).substr(1));
  fourth.pen(PlainColour(7)).text(stamp.time).text("  ");
  fourth.pen(PlainColour(5)).text(boardCredit.substr(0, BoardRun1));
  fourth.pen(Colour(3)).text(boardCredit.substr(BoardRun1, BoardRun2));
  fourth.pen(Colour(2)).text(boardCredit.substr(BoardRun1 + BoardRun2, BoardRun3));

  lines[4].pen(BoldOnBlack(4));
  lines[4].text(boxLine(box::TopLeft, box::Horizontal, box::Horizontal, box::TopRight));
  lines[5] = ansiTitleLine(boardTitle);
  lines[6] = boxLineOf(box::LeftTee, box::Horizontal, box::TopTee, box::RightTee);
  CellLine& headings = lines[7];
  const std::string_view bar(&box::Vertical, 1);
  for (int column = 0; column < 2; ++column) {
    headings.text(bar).text("  ").pen(Colour(5)).text("Num. ").pen(Colour(2)).text("Name");
    headings.skip(HeadingGap).pen(Colour(4));
  }
  headings.text(bar);
  lines[8] = boxLineOf(box::LeftTee, box::Horizontal, box::Cross, box::RightTee);
  return lines;
}

std::string boxLine(char left, char fill, char middle, char right) {
  std::string half(ColumnWidth, fill);
  return left + half + middle + half + right;
}

std::string titleLine(BulletinStyle style, const Text255& boardTitle) {
  Text255 title = titleText(boardTitle);
  long length = lengthOf(title);
  Text255 line;
  if (style == BulletinStyle::Ansi)
    return ansiBytes(ansiTitleLine(boardTitle));
  unsigned char bar =
      static_cast<unsigned char>(style == BulletinStyle::Ascii ? '|' : box::Vertical);
  line.push_back(bar);
  appendBlanks(line, (TitleWidth - length) / 2);
  line.append(title);
  appendBlanks(line, TitleRightBar - lengthOf(line));
  line.push_back(bar);
  return line.str();
}

std::vector<std::string> headerLines(BulletinStyle style, const Text255& boardTitle,
                                     const RunStamp& stamp) {
  switch (style) {
    case BulletinStyle::Ascii:
      return asciiHeader(boardTitle, stamp);
    case BulletinStyle::Ibm:
      return ibmHeader(boardTitle, stamp);
    case BulletinStyle::Ansi:
      break;
  }
  std::vector<std::string> lines;
  for (const CellLine& line : ansiHeader(boardTitle, stamp)) {
    lines.emplace_back();
    appendAnsi(line, lines.back());
  }
  return lines;
}

void writeHeader(BulletinStyle style, const Text255& boardTitle, const RunStamp& stamp,
                 TextWriter& out) {
  for (const std::string& line : headerLines(style, boardTitle, stamp))
    out.line(line);
}

}  // namespace quarlen
