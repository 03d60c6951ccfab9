// Code page 437, the program's only character set, to and from UTF-8.
//
// toCp437: some user bases store a caller's text as UTF-8. Each character that code
// page 437 has becomes its one byte there (U+00E9 is 0x82, U+2591 is 0xB0);
// ASCII stays as it is. A character that code page 437 lacks becomes `?`.
// So does each ill-formed part of the text, one `?` for each maximal
// subpart, as the Unicode Standard recommends (its section 3.9, "U+FFFD
// Substitution of Maximal Subparts") and as the WHATWG decoder of every
// browser does: a lead byte with the continuation bytes that could still
// follow it, cut short by the end or by a byte that cannot, is one `?`
// ("AB\xE2\x82CD" gives "AB?CD"); a byte that can start no well-formed
// sequence is one `?` by itself (0x80 to 0xC1, 0xF5 to 0xFF, and the second
// byte of an overlong form, a surrogate or a code point past U+10FFFF).

#ifndef QUARLEN_BASE_CP437_H_
#define QUARLEN_BASE_CP437_H_

#include <cstdint>
#include <string>

#include "base/cp437_table.h"
#include "base/fixed_text.h"

namespace quarlen {

// The code page 437 byte of a Unicode code point, or `?` where it has none.
unsigned char cp437OfCodePoint(std::uint32_t codePoint);

// One step of UTF-8 decoding: what starts at utf8[at] and how many bytes it
// takes (1 or more). Either a well-formed character, with its code point, or
// one maximal subpart of an ill-formed sequence.
struct Utf8Step {
  std::uint32_t codePoint;  // 0 for an ill-formed part
  std::size_t length;
  bool wellFormed;
};
Utf8Step utf8StepAt(Bytes utf8, std::size_t at);

// Appends `utf8`, made into code page 437, to `out`; what passes out's
// capacity is dropped.
template <std::size_t N>
void toCp437(Bytes utf8, FixedText<N>& out);

// fromCp437: the web page and the data file show code page 437 as Unicode,
// every byte a character of its own (base/cp437_table.h). Appends the
// byte's character, in UTF-8, to `out`.
void fromCp437(unsigned char byte, std::string& out);

// One step of the decoding into code page 437: the byte the step at
// utf8[at] becomes, and how many bytes of the text it took.
struct Cp437Step {
  unsigned char byte;
  std::size_t length;
};
Cp437Step cp437StepAt(Bytes utf8, std::size_t at);

template <std::size_t N>
void toCp437(Bytes utf8, FixedText<N>& out) {
  std::size_t at = 0;
  while (at < utf8.size() && !out.full()) {
    Cp437Step step = cp437StepAt(utf8, at);
    out.push_back(step.byte);
    at += step.length;
  }
}

}  // namespace quarlen

#endif  // QUARLEN_BASE_CP437_H_
