#include "users/cp437.h"

#include "base/cp437_table.h"

namespace quarlen {

namespace {

constexpr unsigned char Unmapped = '?';

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

unsigned char cp437OfCodePoint(std::uint32_t codePoint) {
  if (codePoint < 0x80)
    return static_cast<unsigned char>(codePoint);
  for (std::size_t byte = 0x80; byte < Cp437ToUnicode.size(); ++byte) {
    if (Cp437ToUnicode[byte] == codePoint)
      return static_cast<unsigned char>(byte);
  }
  return Unmapped;
}

Cp437Step cp437StepAt(Bytes utf8, std::size_t at) {
  const unsigned char lead = utf8[at];
  if (lead < 0x80)
    return {lead, 1};
  // The well-formed sequences: the lead byte fixes the length and the range
  // of the second byte; later bytes are 0x80 to 0xBF. Overlong forms,
  // surrogates and code points past U+10FFFF have no well-formed sequence.
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  std::uint32_t codePoint = 0;
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0)
      secondLow = 0xA0;
    if (lead == 0xED)
      secondHigh = 0x9F;
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0)
      secondLow = 0x90;
    if (lead == 0xF4)
      secondHigh = 0x8F;
  } else {
    return {Unmapped, 1};
  }
  if (utf8.size() - at < length)
    return {Unmapped, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = utf8[at + i];
    const bool fits = i == 1 ? inRange(c, secondLow, secondHigh) : inRange(c, 0x80, 0xBF);
    if (!fits)
      return {Unmapped, 1};
    codePoint = (codePoint << 6) | (c & 0x3Fu);
  }
  return {cp437OfCodePoint(codePoint), length};
}

}  // namespace quarlen
