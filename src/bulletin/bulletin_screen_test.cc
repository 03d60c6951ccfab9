// The ANSI bulletin as a caller's terminal shows it.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bulletin/bulletin_test_support.h"
#include "bulletin/header.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// One Ansi bulletin on a screen.
class AnsiScreen : public BulletinTest {};

// What a caller's terminal shows: each screen cell's character and the
// rendition it was drawn in. It knows exactly the sequences a bulletin
// writes: select graphic rendition, cursor up and cursor forward.
class Screen {
 public:
  struct Cell {
    char ch = ' ';
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool bold = false;
  };

  // Replays the bytes in order from the top left corner. Carriage return and line feed act
  // separately, so "\r\n" starts the next row at column 0, while a lone line feed keeps the
  // column. A character takes the rendition in force when it is drawn, so a later colour change
  // leaves it as it is unless a new character is drawn over it.
  explicit Screen(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        ++row_;
      } else if (c == '\x1b') {
        // The result is the index of the sequence's final byte, and the loop's ++i then steps past
        // it. A "\x1b[1;34m" starting at index 10 gives 16, so reading goes on at 17.
        i = control(bytes, i);
      } else {
        cellAt(row_, column_) = Cell{c, foreground_, background_, bold_};
        ++column_;
      }
    }
  }

  // A line feed moves row_ without making a cell, so the line end after the last line adds no row
  // to this count.
  std::size_t rows() const { return cells_.size(); }
  std::string text(std::size_t row) const {
    std::string line;
    if (row < cells_.size()) {
      for (const Cell& cell : cells_[row])
        line += cell.ch;
    }
    return line;
  }
  const Cell& at(std::size_t row, std::size_t column) { return cellAt(row, column); }

 private:
  // Grows the grid on demand, so positions the cursor skipped exist as blanks in the default
  // colours. A later call may resize the vectors, so the reference holds only until then.
  Cell& cellAt(std::size_t row, std::size_t column) {
    if (cells_.size() <= row)
      cells_.resize(row + 1);
    if (cells_[row].size() <= column)
      cells_[row].resize(column + 1);
    return cells_[row][column];
  }

  std::size_t control(const std::string& bytes, std::size_t escape) {
    std::size_t end = bytes.find_first_of("mAC", escape);
    EXPECT_EQ(bytes[escape + 1], '[');
    std::string params = bytes.substr(escape + 2, end - escape - 2);
    // std::stoi stops at the first character that is no digit, so the "1;34" of a rendition gives
    // 1 here, which the default branch ignores. A cursor sequence without a number moves by one.
    int n = params.empty() ? 1 : std::stoi(params);
    switch (bytes[end]) {
      case 'A':
        row_ -= static_cast<std::size_t>(n);
        break;
      case 'C':
        column_ += static_cast<std::size_t>(n);
        break;
      default:
        rendition(params);
        break;
    }
    return end;
  }

  void rendition(const std::string& params) {
    std::stringstream list(params);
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

constexpr int Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7, Black = 0;

TEST_F(AnsiScreen, AnsiShowsTheIbmBulletinOnTheScreen) {
  HandTally cities(GoldenCities);
  // No FOOTERg exists, so the Ansi bulletin falls back on this file and both screens end in the
  // same line.
  fake::addFile("FOOTER", "the same footer\r\n");
  Screen ibm(written(BulletinStyle::Ibm, cities));
  Screen ansi(written(BulletinStyle::Ansi, cities));
  // Must hold before the rows are compared, since the loop counts only the rows of the Ibm screen.
  ASSERT_EQ(ansi.rows(), ibm.rows());
  for (std::size_t r = 0; r < ibm.rows(); ++r) {
    EXPECT_EQ(visible(ansi.text(r)), visible(ibm.text(r))) << "screen line " << r + 1;
  }
}

TEST_F(AnsiScreen, AnsiShiftsAnOddLengthTitleOneColumnLeft) {
  HandTally cities(GoldenCities);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  // The title "What Cities Harbor Town Users Live In" has 37 characters. The expected Ansi line
  // drops the Ibm line's column 20, moves columns 21 to 77 one place left, puts a blank in column
  // 77 and keeps the bar in column 78: 20 + 57 + 1 + 1 = 79 columns.
  std::string ibm = Screen(written(BulletinStyle::Ibm, cities)).text(4);
  std::string ansi = Screen(written(BulletinStyle::Ansi, cities)).text(4);
  EXPECT_EQ(ansi, ibm.substr(0, 20) + ibm.substr(21, 57) + " " + ibm.substr(78));
}

struct ColourCase {
  std::size_t row, column;  // from 0
  char ch;                  // the character expected there, as a check
  int foreground;
  bool bold;
};

TEST_F(AnsiScreen, AnsiDrawsInTheColoursOfItsStyle) {
  HandTally cities(GoldenCities);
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
    // A position outside the drawn screen yields a fresh blank cell, so a misplaced layout fails
    // on the character check below instead of reading past the end.
    const Screen::Cell& cell = screen.at(c.row, c.column);
    EXPECT_EQ(cell.ch, c.ch) << "at " << c.row << "," << c.column;
    EXPECT_EQ(cell.foreground, c.foreground) << "at " << c.row << "," << c.column;
    EXPECT_EQ(cell.bold, c.bold) << "at " << c.row << "," << c.column;
  }
  // Every cell from the box on is drawn on black.
  EXPECT_EQ(screen.at(3, 0).background, Black);
  EXPECT_EQ(screen.at(12, 78).background, Black);
}

}  // namespace
}  // namespace quarlen
