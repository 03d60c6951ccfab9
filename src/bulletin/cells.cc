#include "bulletin/cells.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

namespace quarlen {

namespace {

// A control sequence is gathered here and appended once: the widest,
// ESC [ 0;1;37;47 m, takes 12 bytes.
class Sequence {
 public:
  Sequence() { add("\x1b["); }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  void add(std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), at_);
    at_ += bytes.size();
  }
  void number(std::uint32_t value) { at_ = std::to_chars(at_, std::end(bytes_), value).ptr; }
  void appendTo(std::string& out) const {
    out.append(bytes_, static_cast<std::size_t>(at_ - bytes_));
  }

 private:
  char bytes_[32];
  char* at_ = bytes_;
};

// The bytes one piece stands for in the file.
void appendPiece(const CellLine& line, const Piece& piece, std::string& out) {
  switch (piece.kind) {
    case PieceKind::Text:
    case PieceKind::Cut:
      out.append(line.bytesOf(piece));
      return;
    case PieceKind::Skip: {
      Sequence skip;
      skip.number(piece.count);
      skip.add("C");
      skip.appendTo(out);
      return;
    }
    case PieceKind::Up:
      out += "\x1b[A";
      return;
    case PieceKind::Pen:
      break;
  }
  Sequence pen;
  bool first = true;
  auto parameter = [&](std::uint32_t value) {
    if (!first)
      pen.add(";");
    pen.number(value);
    first = false;
  };
  if (piece.pen.reset)
    parameter(0);
  if (piece.pen.bold)
    parameter(1);
  if (piece.pen.fg >= 0)
    parameter(30 + static_cast<std::uint32_t>(piece.pen.fg));
  if (piece.pen.bg >= 0)
    parameter(40 + static_cast<std::uint32_t>(piece.pen.bg));
  pen.add("m");
  pen.appendTo(out);
}

}  // namespace

CellLine& CellLine::pen(PenChange change) {
  pieces_.push_back(Piece{PieceKind::Pen, change});
  return *this;
}

CellLine& CellLine::text(std::string_view characters) {
  if (!pieces_.empty() && pieces_.back().kind == PieceKind::Text) {
    pieces_.back().count += static_cast<std::uint32_t>(characters.size());
  } else {
    pieces_.push_back(Piece{PieceKind::Text,
                            {},
                            static_cast<std::uint32_t>(bytes_.size()),
                            static_cast<std::uint32_t>(characters.size())});
  }
  bytes_.append(characters);
  return *this;
}

CellLine& CellLine::callerText(std::string_view bytes) {
  const std::size_t start = bytes_.size();
  text(bytes);
  showCallersBytes(bytes_.data() + start, bytes_.data() + bytes_.size());
  return *this;
}

CellLine& CellLine::blanks(std::size_t count) {
  if (count == 0)
    return *this;
  if (!pieces_.empty() && pieces_.back().kind == PieceKind::Text) {
    pieces_.back().count += static_cast<std::uint32_t>(count);
  } else {
    pieces_.push_back(Piece{PieceKind::Text,
                            {},
                            static_cast<std::uint32_t>(bytes_.size()),
                            static_cast<std::uint32_t>(count)});
  }
  bytes_.append(count, ' ');
  return *this;
}

CellLine& CellLine::skip(std::size_t count) {
  pieces_.push_back(Piece{PieceKind::Skip, {}, 0, static_cast<std::uint32_t>(count)});
  return *this;
}

CellLine& CellLine::up() {
  pieces_.push_back(Piece{PieceKind::Up});
  return *this;
}

void CellLine::keepFirstBytes(std::size_t limit) {
  std::size_t used = 0;
  std::string piece;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    Piece& p = pieces_[i];
    piece.clear();
    appendPiece(*this, p, piece);
    if (used + piece.size() <= limit) {
      used += piece.size();
      continue;
    }
    std::size_t kept = limit - used;
    if (p.kind == PieceKind::Text || p.kind == PieceKind::Cut) {
      p.count = static_cast<std::uint32_t>(kept);
    } else {
      p = Piece{PieceKind::Cut,
                {},
                static_cast<std::uint32_t>(bytes_.size()),
                static_cast<std::uint32_t>(kept)};
      bytes_.append(piece, 0, kept);
    }
    pieces_.resize(kept > 0 ? i + 1 : i);
    return;
  }
}

void appendAnsi(const CellLine& line, std::string& out) {
  for (const Piece& piece : line.pieces())
    appendPiece(line, piece, out);
}

std::string ansiBytes(const CellLine& line) {
  std::string out;
  appendAnsi(line, out);
  return out;
}

std::vector<Cell>& Screen::row(std::size_t r) {
  while (rows_.size() <= r)
    rows_.emplace_back(ScreenColumns);
  return rows_[r];
}

void Screen::put(unsigned char character) {
  if (pendingWrap_) {
    ++row_;
    column_ = 0;
    pendingWrap_ = false;
  }
  Cell& cell = row(row_)[column_];
  cell.character = character;
  cell.fg = static_cast<std::uint8_t>(bold_ ? fg_ + 8 : fg_);
  cell.bg = bg_;
  if (column_ + 1 == ScreenColumns)
    pendingWrap_ = true;
  else
    ++column_;
}

void Screen::play(const CellLine& line) {
  // A line's row is on the screen even when nothing is painted in it.
  row(row_);
  for (const Piece& piece : line.pieces()) {
    switch (piece.kind) {
      case PieceKind::Text:
        for (char c : line.bytesOf(piece)) {
          auto character = static_cast<unsigned char>(c);
          if (!isControl(character))
            put(character);
        }
        break;
      case PieceKind::Skip:
        column_ = std::min(column_ + piece.count, ScreenColumns - 1);
        pendingWrap_ = false;
        break;
      case PieceKind::Up:
        if (row_ > 0)
          --row_;
        pendingWrap_ = false;
        break;
      case PieceKind::Pen:
        if (piece.pen.reset) {
          fg_ = 7;
          bg_ = 0;
          bold_ = false;
        }
        if (piece.pen.bold)
          bold_ = true;
        if (piece.pen.fg >= 0)
          fg_ = static_cast<std::uint8_t>(piece.pen.fg);
        if (piece.pen.bg >= 0)
          bg_ = static_cast<std::uint8_t>(piece.pen.bg);
        break;
      case PieceKind::Cut:
        // A colour change cut short paints nothing the page could show.
        break;
    }
  }
  ++row_;
  column_ = 0;
  pendingWrap_ = false;
}

}  // namespace quarlen
