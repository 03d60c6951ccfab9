#include "io/text_reader.h"

#include <algorithm>

#include "io/errors.h"

namespace quarlen {

namespace {
constexpr int EndOfFileMark = 26;
}  // namespace

TextReader::~TextReader() {
  close();
}

int TextReader::open(const std::string& path) {
  close();
  return take(platform::openRead(path));
}

int TextReader::openNoWait(const std::string& path) {
  close();
  return take(platform::openReadNoWait(path));
}

void TextReader::adopt(platform::Handle h) {
  close();
  take(h);
}

int TextReader::take(platform::Handle h) {
  if (h < 0)
    return h;
  handle_ = h;
  position_ = length_ = 0;
  physicalEnd_ = false;
  afterLoneCarriageReturn_ = false;
  doubledLineEnds_ = 0;
  return 0;
}

void TextReader::close() {
  if (handle_ >= 0)
    platform::closeFile(handle_);
  handle_ = -1;
}

void TextReader::fill() {
  if (position_ < length_ || physicalEnd_ || handle_ < 0)
    return;
  long got = platform::readFile(handle_, buffer_.data(), buffer_.size());
  if (got < 0)
    failIo(got, IoKind::Read, stage_);
  position_ = 0;
  length_ = static_cast<std::size_t>(got);
  if (got == 0)
    physicalEnd_ = true;
}

int TextReader::peek() {
  fill();
  if (position_ == length_)
    return EndOfText;
  int c = buffer_[position_];
  return c == EndOfFileMark ? EndOfText : c;
}

bool TextReader::atEnd() {
  return peek() == EndOfText;
}

int TextReader::get() {
  int c = peek();
  if (c != EndOfText)
    ++position_;
  return c;
}

bool TextReader::skipOpening(Bytes prefix) {
  // The first read holds the opening whole: a read is short only at the end.
  fill();
  if (position_ != 0 || length_ < prefix.size() ||
      !std::equal(prefix.begin(), prefix.end(), buffer_.begin()))
    return false;
  position_ = prefix.size();
  return true;
}

int TextReader::nextInLine() {
  int c = get();
  if (c == CarriageReturn) {
    const bool lineFeed = peek() == LineFeed;
    if (lineFeed) {
      get();
      if (afterLoneCarriageReturn_)
        ++doubledLineEnds_;
    }
    afterLoneCarriageReturn_ = !lineFeed;
    return EndOfLine;
  }
  afterLoneCarriageReturn_ = false;
  return c == EndOfText ? EndOfLine : c;
}

bool TextReader::readLine(Text255& line) {
  line.clear();
  lineCut_ = false;
  if (atEnd())
    return false;
  for (int c = nextInLine(); c != EndOfLine; c = nextInLine()) {
    if (line.full())
      lineCut_ = true;
    line.push_back(static_cast<unsigned char>(c));
  }
  return true;
}

void TextReader::skipLine() {
  while (nextInLine() != EndOfLine) {
  }
}

}  // namespace quarlen
