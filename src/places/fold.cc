#include "places/fold.h"

#include <array>
#include <string_view>

namespace quarlen::places {
namespace {

// Code page 437's letters from 128 on, as plain capitals; empty for a byte
// that is no letter.
constexpr std::array<std::string_view, 128> HighLetters = [] {
  std::array<std::string_view, 128> t{};
  const auto set = [&t](unsigned code, std::string_view plain) { t[code - 128] = plain; };
  set(0x80, "C"), set(0x81, "U"), set(0x82, "E"), set(0x83, "A"), set(0x84, "A");
  set(0x85, "A"), set(0x86, "A"), set(0x87, "C"), set(0x88, "E"), set(0x89, "E");
  set(0x8A, "E"), set(0x8B, "I"), set(0x8C, "I"), set(0x8D, "I"), set(0x8E, "A");
  set(0x8F, "A"), set(0x90, "E"), set(0x91, "AE"), set(0x92, "AE"), set(0x93, "O");
  set(0x94, "O"), set(0x95, "O"), set(0x96, "U"), set(0x97, "U"), set(0x98, "Y");
  set(0x99, "O"), set(0x9A, "U"), set(0xA0, "A"), set(0xA1, "I"), set(0xA2, "O");
  set(0xA3, "U"), set(0xA4, "N"), set(0xA5, "N"), set(0xE1, "SS");
  return t;
}();

std::string_view wordAsRead(std::string_view word) {
  if (word == "ST")
    return "SAINT";
  if (word == "MT")
    return "MOUNT";
  if (word == "FT")
    return "FORT";
  return word;
}

}  // namespace

std::string fold(Bytes text, bool readWords) {
  std::string plain;
  bool gap = false;
  for (unsigned char c : text) {
    if (c == '.' || c == '\'' || c == '`')
      continue;
    std::string_view letters;
    char one = 0;
    if (c >= 'a' && c <= 'z')
      one = static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      one = static_cast<char>(c);
    else if (c >= 128)
      letters = HighLetters[c - 128];
    if (one == 0 && letters.empty()) {
      gap = !plain.empty();
      continue;
    }
    if (gap)
      plain += ' ';
    gap = false;
    if (one != 0)
      plain += one;
    else
      plain += letters;
  }
  if (!readWords)
    return plain;
  std::string out;
  std::size_t start = 0;
  while (start < plain.size()) {
    std::size_t end = plain.find(' ', start);
    if (end == std::string::npos)
      end = plain.size();
    if (!out.empty())
      out += ' ';
    out += wordAsRead(std::string_view(plain).substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace quarlen::places
