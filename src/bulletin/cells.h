// The Ansi bulletin as drawn: each file line is a run of pieces (a colour
// change, characters, a move of the cursor), from which both its bytes and
// the screen a caller's terminal shows are made. The header art, the city
// rows and the closing line are drawn once, as pieces; the Ansi writer turns
// them into bytes, the web page paints them into cells.

#ifndef QUARLEN_BULLETIN_CELLS_H_
#define QUARLEN_BULLETIN_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// A change of colour as the bulletin writes it: one select-graphic-rendition
// sequence whose parameters stand in this order, each there or not: 0 (back
// to the terminal's colours), 1 (bold), 30 + fg, 40 + bg.
struct PenChange {
  bool reset = false;
  bool bold = false;
  std::int8_t fg = -1;  // 0 to 7, or -1 for none
  std::int8_t bg = -1;  // 0 to 7, or -1 for none
};

enum class PieceKind : std::uint8_t {
  Pen,   // a colour change
  Text,  // code page 437 characters, painted at the cursor
  Skip,  // the cursor moves right over `count` cells, painting none
  Up,    // the cursor moves up one row
  Cut,   // the first bytes of a colour change that did not fit the line
};

struct Piece {
  PieceKind kind;
  PenChange pen{};
  // Text and Cut: where their bytes stand in the line's bytes. Skip: the
  // cells skipped.
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// One file line of the Ansi bulletin, without its line end.
class CellLine {
 public:
  void clear() {
    pieces_.clear();
    bytes_.clear();
  }
  CellLine& pen(PenChange change);
  CellLine& text(std::string_view characters);
  // A caller's bytes as text, each one obeyedByTerminalOrBoard as
  // ShownInstead.
  CellLine& callerText(std::string_view bytes);
  // `count` blanks as text.
  CellLine& blanks(std::size_t count);
  CellLine& skip(std::size_t count);
  CellLine& up();
  // Keeps the first `limit` bytes of what appendAnsi would write: a line held
  // in a text of fixed capacity loses its end, a colour change too.
  void keepFirstBytes(std::size_t limit);

  const std::vector<Piece>& pieces() const { return pieces_; }
  std::string_view bytesOf(const Piece& piece) const {
    return std::string_view(bytes_).substr(piece.start, piece.count);
  }

 private:
  std::vector<Piece> pieces_;
  std::string bytes_;
};

// Appends the line's bytes as the Ansi bulletin holds them.
void appendAnsi(const CellLine& line, std::string& out);
std::string ansiBytes(const CellLine& line);

// The 16 colours of a caller's terminal: 0 to 7 as the SGR codes number
// them, and 8 to 15 their bright twins, which bold gives the characters.
struct Cell {
  unsigned char character = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr std::size_t ScreenColumns = 80;

// The screen of an 80-column terminal that the lines are played into, from
// the top left with its own colours (7 on 0), as many rows as they reach.
// A character in the last column leaves the cursor there until the next
// one, which starts a new row; a line end goes to the start of the next row.
// Control characters and DEL are not painted: none is among the program's
// own, a caller's are shown as '?', and the sysop's title has its dropped.
class Screen {
 public:
  void play(const CellLine& line);
  const std::vector<std::vector<Cell>>& rows() const { return rows_; }

 private:
  void put(unsigned char character);
  std::vector<Cell>& row(std::size_t r);

  std::vector<std::vector<Cell>> rows_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool bold_ = false;
};

// What a caller typed is shown, never obeyed: a control byte or DEL would
// move the cursor, clear the screen or redefine keys on the caller's
// terminal, and the board expands its @ codes (colours, macros, hang-up) in
// every file it shows. Each such byte of a label is shown as ShownInstead, in
// the bulletins, the page and the data alike; the label's own bytes still
// count, rank and set the width.
inline constexpr char ShownInstead = '?';

constexpr bool obeyedByTerminalOrBoard(unsigned char c) {
  return c < 32 || c == 127 || c == '@';
}

// Whether any of the eight bytes of `word` is obeyedByTerminalOrBoard, by
// carry-free byte tests: a byte's high bit is set in `below32` where the byte
// is below 32, and in equalTo(c) where it is c.
constexpr bool anyObeyed(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101ull;
  constexpr std::uint64_t Low7 = 0x7F * Ones;
  constexpr std::uint64_t High = 0x80 * Ones;
  const std::uint64_t below32 = ~(((word & Low7) + (0x80 - 32) * Ones) | word);
  const auto equalTo = [&](unsigned char c) {
    const std::uint64_t y = word ^ (c * Ones);
    return ~(((y & Low7) + Low7) | y);
  };
  return ((below32 | equalTo(127) | equalTo('@')) & High) != 0;
}

// anyObeyed agrees with obeyedByTerminalOrBoard for every byte, at every
// place of the word, among bytes that are not.
constexpr bool anyObeyedAgrees() {
  for (unsigned place = 0; place < 8; ++place) {
    for (unsigned c = 0; c <= 0xFF; ++c) {
      const std::uint64_t word =
          (0x4141414141414141ull & ~(0xFFull << (8 * place))) | (std::uint64_t{c} << (8 * place));
      if (anyObeyed(word) != obeyedByTerminalOrBoard(static_cast<unsigned char>(c)))
        return false;
    }
  }
  return true;
}
static_assert(anyObeyedAgrees());

// Writes each byte of a caller's text in [first, last) that is
// obeyedByTerminalOrBoard as ShownInstead, in place: the one rule of every
// bulletin, the page and the data. Eight bytes are looked at a step (the
// last step overlapping the one before) while none of them needs showing
// otherwise, which is the usual case; the bytes from the first step that has
// one are looked at one by one.
inline void showCallersBytes(char* first, char* last) {
  const auto wordAt = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  if (last - first >= 8) {
    while (last - first >= 8 && !anyObeyed(wordAt(first)))
      first += 8;
    if (last - first < 8 && (first == last || !anyObeyed(wordAt(last - 8))))
      return;
  }
  for (; first != last; ++first) {
    if (obeyedByTerminalOrBoard(static_cast<unsigned char>(*first)))
      *first = ShownInstead;
  }
}

// Whether a byte of the sysop's own texts (the title, the footer) is dropped
// from the page and the data: a control byte or DEL.
constexpr bool isControl(unsigned char c) {
  return c < 32 || c == 127;
}

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_CELLS_H_
