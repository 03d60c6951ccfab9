// Fixed-capacity byte texts.
//
// Every text the program handles (configuration values, city labels, footer
// lines) is a run of code page 437 bytes with an explicit length and a fixed
// capacity. Storing more than the capacity keeps the first bytes and drops the
// rest, silently. Bytes compare as unsigned codes; nothing is case-folded.

#ifndef QUARLEN_BASE_FIXED_TEXT_H_
#define QUARLEN_BASE_FIXED_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quarlen {

using Bytes = std::basic_string_view<unsigned char>;

// The blank, code 32: the separator and padding of the texts a sysop writes.
inline constexpr unsigned char Blank = ' ';

// The control bytes that frame the lines of text files.
inline constexpr unsigned char Tab = 0x09;
inline constexpr unsigned char LineFeed = 0x0A;
inline constexpr unsigned char CarriageReturn = 0x0D;

// The bytes of a text, as they stand.
inline Bytes bytesOf(std::string_view text) {
  return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t Capacity = N;

  constexpr FixedText() = default;
  constexpr explicit FixedText(std::string_view text) { append(text); }
  constexpr explicit FixedText(Bytes bytes) { append(bytes); }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr bool full() const { return size_ == Capacity; }
  constexpr const unsigned char* data() const { return bytes_.data(); }
  constexpr unsigned char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr Bytes bytes() const { return Bytes(bytes_.data(), size_); }

  // The text as a std::string of the same bytes, for paths and console output.
  std::string str() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()), size_);
  }

  constexpr void clear() { size_ = 0; }

  // Appending past the capacity drops the excess.
  constexpr void push_back(unsigned char c) {
    if (size_ < Capacity)
      bytes_[size_++] = c;
  }
  constexpr void append(Bytes more) {
    std::size_t n = std::min(more.size(), Capacity - size_);
    std::copy_n(more.data(), n, bytes_.data() + size_);
    size_ = static_cast<Size>(size_ + n);
  }
  constexpr void append(std::string_view more) {
    std::size_t n = std::min(more.size(), Capacity - size_);
    std::transform(more.data(), more.data() + n, bytes_.data() + size_,
                   [](char c) { return static_cast<unsigned char>(c); });
    size_ = static_cast<Size>(size_ + n);
  }
  template <std::size_t Other>
  constexpr void append(const FixedText<Other>& more) {
    append(more.bytes());
  }

  // Keeps the first n bytes (n larger than the size changes nothing).
  constexpr void truncate(std::size_t n) {
    if (n < size_)
      size_ = static_cast<Size>(n);
  }

  friend constexpr bool operator==(const FixedText& a, const FixedText& b) {
    return a.size_ == b.size_ &&
           std::equal(a.bytes_.data(), a.bytes_.data() + a.size_, b.bytes_.data());
  }
  friend constexpr bool operator==(const FixedText& a, std::string_view b) {
    return a.size_ == b.size() &&
           std::equal(a.bytes_.data(), a.bytes_.data() + a.size_, b.data(),
                      [](unsigned char x, char y) { return x == static_cast<unsigned char>(y); });
  }

 private:
  // The smallest width that holds the capacity keeps tables of texts (the
  // tally's labels) dense.
  using Size = std::conditional_t<(Capacity < 256), std::uint8_t, std::size_t>;

  std::array<unsigned char, Capacity> bytes_{};
  Size size_ = 0;
};

// Capacity of configuration values, footer lines and working lines.
using Text255 = FixedText<255>;

inline Bytes asBytes(std::string_view s) {
  return Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

inline std::string_view asChars(Bytes b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace quarlen

#endif  // QUARLEN_BASE_FIXED_TEXT_H_
