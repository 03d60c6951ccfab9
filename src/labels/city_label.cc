#include "labels/city_label.h"

#include <cstddef>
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

// The strip rules, on views of the bytes: buildCityLabel works in place in
// the record.
Bytes withoutTrailing(Bytes text, unsigned char last) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] <= last)
    --end;
  return Bytes(text.data(), end);
}

Bytes withoutLeading(Bytes text, unsigned char last) {
  std::size_t start = 0;
  while (start < text.size() && text[start] <= last)
    ++start;
  return Bytes(text.data() + start, text.size() - start);
}

// The split position: the first comma, or else the last blank, or else none.
std::size_t splitPosition(Bytes full) {
  if (const void* comma = std::memchr(full.data(), Comma, full.size()))
    return static_cast<std::size_t>(static_cast<const unsigned char*>(comma) - full.data());
  for (std::size_t i = full.size(); i > 0; --i) {
    if (full[i - 1] == Blank)
      return i - 1;
  }
  return Bytes::npos;
}

constexpr std::string_view Separator = ", ";

}  // namespace

CityLabel buildCityLabel(Bytes city, Bytes phone, const Text255& defaultState) {
  // Worked on in place in the caller's bytes: this runs once per user of the
  // board. Only the first 25 bytes of the city count.
  const Bytes full = withoutTrailing(city.substr(0, Text25::Capacity), LastNonName);
  CityLabel label;
  if (full.empty()) {
    label.append(Separator);
    return label;
  }

  const std::size_t p = splitPosition(full);
  if (p != Bytes::npos) {
    const Bytes state =
        withoutLeading(Bytes(full.data() + p + 1, full.size() - p - 1), LastNonName);
    label.append(withoutTrailing(Bytes(full.data(), p), LastNonName));
    label.append(Separator);
    // A two-character state is taken as already abbreviated, so ON stays ON
    // although the table turns ONT and ONTARIO into ONT.
    if (state.size() == 2) {
      label.append(state);
    } else {
      label.append(abbreviateState(state));
    }
    return label;
  }

  // One word and no state: try the area code, whose second digit is always 0
  // or 1, and fall back on the board's own state for a local number.
  label.append(full);
  const Bytes digits = withoutLeading(phone, LastNonAreaCode);
  if (digits.size() >= 2 && (digits[1] == '0' || digits[1] == '1')) {
    const std::string_view state = stateOfAreaCode(digits.substr(0, 3));
    // An unknown area code leaves the bare city: the default state would
    // likely be wrong for a long-distance number.
    if (!state.empty()) {
      label.append(Separator);
      label.append(state);
    }
    return label;
  }
  label.append(Separator);
  label.append(defaultState);
  return label;
}

}  // namespace quarlen
