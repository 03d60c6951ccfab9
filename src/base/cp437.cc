#include "base/cp437.h"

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

Utf8Step utf8StepAt(Bytes utf8, std::size_t at) {
  const unsigned char lead = utf8[at];
  if (lead < 0x80)
    return {lead, 1, true};
  // The well-formed sequences (the Unicode Standard's table 3-7): the lead
  // byte fixes the length and the range of the second byte; later bytes are
  // 0x80 to 0xBF. The narrower second ranges keep out the overlong forms
  // (after E0 and F0), the surrogates (after ED) and the code points past
  // U+10FFFF (after F4); C0, C1 and F5 to FF lead no sequence at all.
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
    return {0, 1, false};
  }
  // A byte that does not continue the sequence, or the end of the text,
  // ends the maximal subpart before it; that byte starts the next step.
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= utf8.size())
      return {0, i, false};
    const unsigned char c = utf8[at + i];
    const bool fits = i == 1 ? inRange(c, secondLow, secondHigh) : inRange(c, 0x80, 0xBF);
    if (!fits)
      return {0, i, false};
    codePoint = (codePoint << 6) | (c & 0x3Fu);
  }
  return {codePoint, length, true};
}

Cp437Step cp437StepAt(Bytes utf8, std::size_t at) {
  const Utf8Step step = utf8StepAt(utf8, at);
  return {step.wellFormed ? cp437OfCodePoint(step.codePoint) : Unmapped, step.length};
}

void fromCp437(unsigned char byte, std::string& out) {
  const char32_t code = Cp437ToUnicode[byte];
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace quarlen
