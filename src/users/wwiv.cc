// WWIV's user.lst, decoded as base_record.h lays it out.

#include "users/base_record.h"

#include <algorithm>
#include <array>

namespace quarlen {

namespace {

constexpr std::array<unsigned char, 1> Nul = {0};

}  // namespace

std::string_view decodeWwiv(Bytes record, BaseCaller& caller) {
  using namespace wwiv;
  caller = BaseCaller{};
  if (record.size() < MinRecordSize)
    return "is too short for its fields";
  // The text stops at its NUL. One that fills its field without one ends a
  // byte before the field does, where WWIV's own User::FixUp puts a NUL on
  // every read (sdk/user.cpp:79-99 at 56dfa2381): a city of 30 bytes at
  // most, a state of 2, a phone number of 12.
  const Bytes city = fieldUpTo(record, CityOffset, CityWidth - 1, Nul);
  const Bytes state = fieldUpTo(record, StateOffset, StateWidth - 1, Nul);
  caller.location.append(city);
  const bool stateBlank =
      std::all_of(state.begin(), state.end(), [](unsigned char c) { return c == Blank; });
  if (!city.empty() && !stateBlank) {
    caller.location.append(std::string_view(", "));
    caller.location.append(state);
  }
  caller.phone.append(fieldUpTo(record, PhoneOffset, PhoneWidth - 1, Nul));
  caller.level = record[LevelOffset];
  caller.counts = (record[InactOffset] & (Deleted | Inactive)) == 0;
  return {};
}

}  // namespace quarlen
