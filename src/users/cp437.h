// UTF-8 texts made into code page 437, the program's only character set.
//
// Some user bases store a caller's text as UTF-8. Each character that code
// page 437 has becomes its one byte there (U+00E9 is 0x82, U+2591 is 0xB0);
// ASCII stays as it is. A character that code page 437 lacks, and every byte
// that does not belong to a well-formed UTF-8 sequence, becomes `?`, one `?`
// for each character or stray byte.

#ifndef QUARLEN_USERS_CP437_H_
#define QUARLEN_USERS_CP437_H_

#include <cstdint>

#include "base/fixed_text.h"

namespace quarlen {

// The code page 437 byte of a Unicode code point, or `?` where it has none.
unsigned char cp437OfCodePoint(std::uint32_t codePoint);

// Appends `utf8`, made into code page 437, to `out`; what passes out's
// capacity is dropped.
template <std::size_t N>
void appendUtf8AsCp437(Bytes utf8, FixedText<N>& out);

// One step of the decoding: the code page 437 byte of the character that
// starts at utf8[at], and how many bytes it took (1 for a stray byte).
struct Cp437Step {
  unsigned char byte;
  std::size_t length;
};
Cp437Step cp437StepAt(Bytes utf8, std::size_t at);

template <std::size_t N>
void appendUtf8AsCp437(Bytes utf8, FixedText<N>& out) {
  std::size_t at = 0;
  while (at < utf8.size() && !out.full()) {
    Cp437Step step = cp437StepAt(utf8, at);
    out.push_back(step.byte);
    at += step.length;
  }
}

}  // namespace quarlen

#endif  // QUARLEN_USERS_CP437_H_
