#include "labels/city_label.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "labels/state_tables.h"

namespace quarlen {

namespace {

// Codes up to here are control characters, the blank, punctuation and the
// digits: never part of a city or state name.
constexpr unsigned char LastNonName = 64;
// Codes up to here are control characters, the blank, the punctuation that
// surrounds an area code and the digit 0, which no area code begins with.
constexpr unsigned char LastNonAreaCode = 48;

constexpr unsigned char Comma = ',';

constexpr std::size_t LabelCapacity = CityLabel::Capacity;

// Where the parts of a location lie, as byte positions in it: the full text
// is [0, end); with a split at `split`, the city text is [0, cityEnd) and the
// state text [stateStart, end), each before its cut to 25.
struct Parts {
  std::size_t end = 0;
  bool hasSplit = false;
  std::size_t split = 0;
  std::size_t cityEnd = 0;
  std::size_t stateStart = 0;
};

// A location of up to 64 bytes is copied once into a buffer of whole words,
// zero after its end (a zero byte is neither a name character, a comma nor a
// blank), and looked through eight bytes a step: a PCBoard city field is
// three words. The label's parts are copied from the buffer in fixed sizes.
constexpr std::size_t WordBytes = 8;
constexpr std::size_t MaskedBytes = 64;
// The label copies the city text's 25 bytes from the first 32.
constexpr std::size_t CopiedBytes = 32;

constexpr std::uint64_t eachByte(unsigned char c) {
  return 0x0101010101010101ull * c;
}
constexpr std::uint64_t HighBits = eachByte(0x80);
constexpr std::uint64_t LowBits = eachByte(0x7F);

// The high bit of each byte of `word` above `last` (below 128). The sums
// never carry from one byte into the next.
constexpr std::uint64_t bytesAbove(std::uint64_t word, unsigned char last) {
  return (((word & LowBits) + eachByte(static_cast<unsigned char>(0x7F - last))) | word) & HighBits;
}

// The high bit of each byte of `word` that equals c.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t t = word ^ eachByte(c);
  return ~(((t & LowBits) + LowBits) | t) & HighBits;
}

static_assert(bytesAbove(0x4041'3F80'FF00'2C20ull, LastNonName) == 0x0080'0080'8000'0000ull);
static_assert(bytesEqual(0x2C2C'002D'2B2C'FF2Cull, Comma) == 0x8080'0000'0080'0080ull);

// In a word byte k of the text is bits 8k to 8k + 7, whatever the machine's
// byte order, so that the first byte is the lowest.
struct Words {
  alignas(8) unsigned char text[MaskedBytes + WordBytes];
  std::size_t count = 0;

  void fill(Bytes location) {
    const std::size_t whole = location.size() / WordBytes;
    for (std::size_t k = 0; k < whole; ++k)
      std::memcpy(text + k * WordBytes, location.data() + k * WordBytes, WordBytes);
    count = whole;
    if (const std::size_t rest = location.size() % WordBytes; rest != 0) {
      std::memset(text + whole * WordBytes, 0, WordBytes);
      std::memcpy(text + whole * WordBytes, location.data() + whole * WordBytes, rest);
      ++count;
    }
    for (std::size_t k = count; k * WordBytes < CopiedBytes; ++k)
      std::memset(text + k * WordBytes, 0, WordBytes);
  }

  std::uint64_t operator[](std::size_t k) const {
    std::uint64_t word;
    std::memcpy(&word, text + k * WordBytes, WordBytes);
    if constexpr (std::endian::native == std::endian::big) {
      std::uint64_t swapped = 0;
      for (int b = 0; b < 8; ++b)
        swapped |= ((word >> (8 * b)) & 0xFF) << (8 * (7 - b));
      word = swapped;
    }
    return word;
  }
};

// The byte a high bit of a mask stands for.
std::size_t firstByte(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}
std::size_t lastByte(std::uint64_t mask) {
  return static_cast<std::size_t>(63 - std::countl_zero(mask)) / 8;
}

// The split's neighbours are almost always a name byte and one blank away,
// so they are walked to a byte at a time.
void splitAt(const unsigned char* text, std::size_t split, Parts& parts) {
  parts.hasSplit = true;
  parts.split = split;
  std::size_t cityEnd = split;
  while (cityEnd > 0 && text[cityEnd - 1] <= LastNonName)
    --cityEnd;
  parts.cityEnd = cityEnd;
  // The full text's last byte is a name byte, and it lies after the split.
  std::size_t stateStart = split + 1;
  while (text[stateStart] <= LastNonName)
    ++stateStart;
  parts.stateStart = stateStart;
}

Parts wordParts(const Words& words) {
  Parts parts;
  std::size_t k = words.count;
  std::uint64_t names = 0;
  while (k > 0 && (names = bytesAbove(words[k - 1], LastNonName)) == 0)
    --k;
  if (k == 0)
    return parts;
  const std::size_t last = k - 1;
  parts.end = last * WordBytes + lastByte(names) + 1;
  for (std::size_t j = 0; j <= last; ++j) {
    if (const std::uint64_t commas = bytesEqual(words[j], Comma); commas != 0) {
      const std::size_t split = j * WordBytes + firstByte(commas);
      if (split < parts.end)
        splitAt(words.text, split, parts);
      break;
    }
  }
  if (parts.hasSplit)
    return parts;
  // The last blank before the end: in the end's own word only the bytes
  // before the end count.
  const std::size_t inLast = parts.end - last * WordBytes;
  std::uint64_t blanks = bytesEqual(words[last], Blank);
  if (inLast < WordBytes)
    blanks &= (std::uint64_t{1} << (8 * inLast)) - 1;
  for (std::size_t j = last + 1; j > 0; --j) {
    if (j <= last)
      blanks = bytesEqual(words[j - 1], Blank);
    if (blanks != 0) {
      splitAt(words.text, (j - 1) * WordBytes + lastByte(blanks), parts);
      break;
    }
  }
  return parts;
}

// The same positions a byte a step, for a location longer than the buffer.
Parts walkedParts(Bytes location) {
  Parts parts;
  parts.end = location.size();
  while (parts.end > 0 && location[parts.end - 1] <= LastNonName)
    --parts.end;
  const Bytes full = location.substr(0, parts.end);
  std::size_t split = full.find(Comma);
  if (split == Bytes::npos)
    split = full.rfind(Blank);
  if (split != Bytes::npos)
    splitAt(location.data(), split, parts);
  return parts;
}

// The label's bytes are gathered here and copied into the label once; past
// the 25 that count there is room for a part that begins within them.
struct Gathered {
  unsigned char bytes[2 * CopiedBytes];
  std::size_t size = 0;

  // The city text or the full text, from the first 32 bytes of `text`.
  void start(const unsigned char* text, std::size_t n) {
    std::memcpy(bytes, text, CopiedBytes);
    size = std::min(n, LabelCapacity);
  }
  // Appends up to the 25th byte.
  void append(const unsigned char* from, std::size_t n) {
    const std::size_t room = size < LabelCapacity ? LabelCapacity - size : 0;
    n = std::min(n, room);
    for (std::size_t i = 0; i < n; ++i)
      bytes[size + i] = from[i];
    size += n;
  }
  void separator() {
    bytes[size] = Comma;
    bytes[size + 1] = Blank;
    size += 2;
  }
  CityLabel label() const {
    CityLabel label(Bytes(bytes, LabelCapacity));
    label.truncate(size);
    return label;
  }
};

// A state from the area code at the start of the phone number: its second
// digit is always 0 or 1. No state when the number has no area code in
// front (`hasAreaCode` false), or none the table knows.
std::string_view stateOfPhone(Bytes phone, bool& hasAreaCode) {
  std::size_t start = 0;
  while (start < phone.size() && phone[start] <= LastNonAreaCode)
    ++start;
  const Bytes digits = phone.substr(start);
  hasAreaCode = digits.size() >= 2 && (digits[1] == '0' || digits[1] == '1');
  if (!hasAreaCode)
    return {};
  return stateOfAreaCode(digits.substr(0, 3));
}

}  // namespace

CityLabel buildCityLabel(Bytes city, Bytes phone, const Text255& defaultState) {
  bool fromCityAlone = false;
  return buildCityLabel(city, phone, defaultState, fromCityAlone);
}

CityLabel buildCityLabel(Bytes city, Bytes phone, const Text255& defaultState,
                         bool& fromCityAlone) {
  // Worked on in place in the caller's bytes: this runs once per user of the
  // board. The split is made on the whole location; only the texts it gives
  // are cut to 25.
  Words words;
  Parts parts;
  const unsigned char* text = city.data();
  if (city.size() <= MaskedBytes) {
    words.fill(city);
    text = words.text;
    parts = wordParts(words);
  } else {
    parts = walkedParts(city);
  }
  Gathered out;
  fromCityAlone = parts.end == 0 || parts.hasSplit;
  if (parts.end == 0) {
    out.start(text, 0);
    out.separator();
    return out.label();
  }

  if (parts.hasSplit) {
    out.start(text, parts.cityEnd);
    out.separator();
    const std::size_t stateSize = std::min(parts.end - parts.stateStart, LabelCapacity);
    // A two-character state is taken as already abbreviated, so ON stays ON
    // although the table turns ONT and ONTARIO into ONT.
    if (stateSize == 2) {
      out.bytes[out.size] = text[parts.stateStart];
      out.bytes[out.size + 1] = text[parts.stateStart + 1];
      out.size += 2;
    } else {
      const Bytes abbreviation = abbreviateState(Bytes(text + parts.stateStart, stateSize));
      out.append(abbreviation.data(), abbreviation.size());
    }
    return out.label();
  }

  // One word and no state: try the area code, and fall back on the board's
  // own state for a local number.
  out.start(text, parts.end);
  bool hasAreaCode = false;
  const std::string_view state = stateOfPhone(phone, hasAreaCode);
  if (hasAreaCode) {
    // An unknown area code leaves the bare city: the default state would
    // likely be wrong for a long-distance number.
    if (!state.empty() && out.size < LabelCapacity) {
      out.separator();
      out.append(asBytes(state).data(), state.size());
    }
    return out.label();
  }
  if (out.size < LabelCapacity) {
    out.separator();
    out.append(defaultState.data(), defaultState.size());
  }
  return out.label();
}

}  // namespace quarlen
