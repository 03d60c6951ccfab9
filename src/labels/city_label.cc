#include "labels/city_label.h"

#include <cstddef>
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
  std::size_t p = full.find(Comma);
  if (p == Bytes::npos)
    p = full.rfind(Blank);
  return p;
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
  const Text25 full = stripTrailing(record.city());
  CityLabel label;
  if (full.empty()) {
    label.append(Separator);
    return label;
  }

  const std::size_t p = splitPosition(full.bytes());
  if (p != Bytes::npos) {
    const Text25 city = stripTrailing(full.bytes().substr(0, p));
    const Text25 state = stripLeadingState(full.bytes().substr(p + 1));
    // A two-character state is taken as already abbreviated, so ON stays ON
    // although the table turns ONT and ONTARIO into ONT.
    const Text25 abbreviation = state.size() == 2 ? state : abbreviateState(state.bytes());
    label.append(city);
    label.append(Separator);
    label.append(abbreviation);
    return label;
  }

  // One word and no state: try the area code, whose second digit is always 0
  // or 1, and fall back on the board's own state for a local number.
  label.append(full);
  const Text25 phone = stripLeadingPhone(record.phone());
  if (phone.size() >= 2 && (phone[1] == '0' || phone[1] == '1')) {
    const std::string_view state = stateOfAreaCode(phone.bytes().substr(0, 3));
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
