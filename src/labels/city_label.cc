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
constexpr unsigned char Blank = ' ';

Text25 stripLeading(Bytes text, unsigned char last) {
  std::size_t start = 0;
  while (start < text.size() && text[start] <= last)
    ++start;
  return Text25(text.substr(start));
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

Text25 stripTrailing(Bytes text) {
  Text25 result(text);
  std::size_t end = result.size();
  while (end > 0 && result[end - 1] <= LastNonName)
    --end;
  result.truncate(end);
  return result;
}

Text25 stripLeadingState(Bytes text) {
  return stripLeading(text, LastNonName);
}

Text25 stripLeadingPhone(Bytes text) {
  return stripLeading(text, LastNonAreaCode);
}

CityLabel buildCityLabel(const UserRecord& record, const Text255& defaultState) {
  // Worked on in place in the record: this runs once per user of the board.
  const Bytes field = record.city();
  std::size_t end = field.size();
  while (end > 0 && field[end - 1] <= LastNonName)
    --end;
  const Bytes full = field.substr(0, end);
  CityLabel label;
  if (full.empty()) {
    label.append(Separator);
    return label;
  }

  const std::size_t p = splitPosition(full);
  if (p != Bytes::npos) {
    std::size_t cityEnd = p;
    while (cityEnd > 0 && full[cityEnd - 1] <= LastNonName)
      --cityEnd;
    std::size_t stateStart = p + 1;
    while (stateStart < full.size() && full[stateStart] <= LastNonName)
      ++stateStart;
    const Bytes state = full.substr(stateStart);
    label.append(full.substr(0, cityEnd));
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
  const Bytes phoneField = record.phone();
  std::size_t phoneStart = 0;
  while (phoneStart < phoneField.size() && phoneField[phoneStart] <= LastNonAreaCode)
    ++phoneStart;
  const Bytes phone = phoneField.substr(phoneStart);
  if (phone.size() >= 2 && (phone[1] == '0' || phone[1] == '1')) {
    const std::string_view state = stateOfAreaCode(phone.substr(0, 3));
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
