#include "bulletin/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarlen {
namespace {

struct KeptCase {
  std::size_t limit;
  std::string kept;
};

// "abc", a change to red (ESC [ 3 1 m, five bytes), "def": each limit keeps
// exactly its first bytes, whether it falls inside a piece or at the end of
// one.
TEST(CellLine, KeepsExactlyTheFirstBytes) {
  const std::vector<KeptCase> cases = {
      {0, ""},
      {2, "ab"},
      {3, "abc"},
      {5, "abc\x1b["},
      {8, "abc\x1b[31m"},
      {9, "abc\x1b[31md"},
      {11, "abc\x1b[31mdef"},
      {12, "abc\x1b[31mdef"},
  };
  for (const KeptCase& c : cases) {
    CellLine line;
    PenChange red;
    red.fg = 1;
    line.text("abc").pen(red).text("def");
    line.keepFirstBytes(c.limit);
    EXPECT_EQ(ansiBytes(line), c.kept) << c.limit;
  }
}

// A colour change that ends exactly at the limit is kept as a colour change:
// the next line a terminal shows is drawn in it. A cut one changes nothing.
TEST(CellLine, AChangeOfColourThatJustFitsStillChangesTheColour) {
  for (const std::size_t limit : {8u, 7u}) {
    CellLine line;
    PenChange red;
    red.fg = 1;
    line.text("abc").pen(red);
    line.keepFirstBytes(limit);
    CellLine next;
    next.text("x");
    Screen screen;
    screen.play(line);
    screen.play(next);
    ASSERT_EQ(screen.rows().size(), 2u);
    EXPECT_EQ(screen.rows()[1][0].character, 'x');
    EXPECT_EQ(screen.rows()[1][0].fg, limit == 8 ? 1 : 7) << limit;
  }
}

// The last column: a character there leaves the cursor on it until the next
// character, which starts a new row; a move of the cursor, right or up,
// drops that pending wrap, as a terminal does, and a move right stops at
// the last column.
TEST(Screen, TheLastColumnWrapsOnlyOnTheNextCharacter) {
  struct Case {
    const char* name;
    std::size_t before;  // characters written first
    bool up;             // then a move up, else a move right of `skip`
    std::size_t skip;
    std::size_t row;  // where the 'Z' after them stands
    std::size_t column;
  };
  const std::vector<Case> cases = {
      {"79 characters, then Z in the last column", 79, false, 0, 1, 79},
      {"80 characters, then Z on the next row", 80, false, 0, 2, 0},
      {"79 characters, a move right of 5 stops at the last column", 79, false, 5, 1, 79},
      {"80 characters, a move right drops the wrap", 80, false, 1, 1, 79},
      {"80 characters, a move up drops the wrap", 80, true, 0, 0, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    CellLine first;
    first.text("a");
    screen.play(first);
    CellLine line;
    line.text(std::string(c.before, 'b'));
    if (c.up)
      line.up();
    else if (c.skip > 0)
      line.skip(c.skip);
    line.text("Z");
    screen.play(line);
    ASSERT_GT(screen.rows().size(), c.row);
    EXPECT_EQ(screen.rows()[c.row][c.column].character, 'Z');
    for (const auto& row : screen.rows())
      EXPECT_EQ(row.size(), ScreenColumns);
  }
}

// Every byte that a terminal or the board would obey, at every place of
// texts of 1 to 40 bytes (a word's steps, the overlapping last step and the
// bytes after a first one found), is shown as '?', and every other byte is
// left: against a plain model written out here.
TEST(ShowCallersBytes, EachObeyedByteAtEachPlaceIsShownInstead) {
  const auto obeyed = [](unsigned c) { return c < 32 || c == 127 || c == '@'; };
  for (std::size_t n = 1; n <= 40; ++n) {
    for (std::size_t place = 0; place < n; ++place) {
      for (unsigned c = 0; c <= 0xFF; ++c) {
        std::string text(n, 'A');
        for (std::size_t i = 0; i < n; ++i)
          text[i] = static_cast<char>("SPRINGFIELD, MA \x80\xFF"[i % 18]);
        text[place] = static_cast<char>(c);
        std::string expected = text;
        expected[place] = obeyed(c) ? '?' : static_cast<char>(c);
        showCallersBytes(text.data(), text.data() + text.size());
        ASSERT_EQ(text, expected) << "length " << n << ", byte " << c << " at " << place;
      }
    }
  }
  // Two of them, one in a step that holds none before it.
  std::string text = "WORCESTER, MA\x01 BOSTON @ HOME";
  showCallersBytes(text.data(), text.data() + text.size());
  EXPECT_EQ(text, "WORCESTER, MA? BOSTON ? HOME");
  std::string empty;
  showCallersBytes(empty.data(), empty.data());
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace quarlen
