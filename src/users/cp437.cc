#include "users/cp437.h"

#include <array>

namespace quarlen {

namespace {

constexpr unsigned char Unmapped = '?';

// The code points of code page 437's bytes 0x80 to 0xFF, in byte order.
constexpr std::array<std::uint16_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
static_assert(UpperHalf.size() == 128);
static_assert(UpperHalf[0x82 - 0x80] == 0x00E9 && UpperHalf[0xB0 - 0x80] == 0x2591 &&
              UpperHalf[0xFF - 0x80] == 0x00A0);

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

unsigned char cp437OfCodePoint(std::uint32_t codePoint) {
  if (codePoint < 0x80)
    return static_cast<unsigned char>(codePoint);
  for (std::size_t i = 0; i < UpperHalf.size(); ++i) {
    if (UpperHalf[i] == codePoint)
      return static_cast<unsigned char>(0x80 + i);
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
