// The built-in state-name and area-code tables.
//
// Both lookups give what a walk of their table from the first entry, stopping
// at the first match, gives, so entry order is part of the data: an earlier
// prefix hides every longer one it begins, and of two entries with one area
// code only the first is found. Unreachable entries are kept in their places.
// The area-code lookup reads one entry of a 1,000-entry table built from the
// list at compile time.

#ifndef QUARLEN_LABELS_STATE_TABLES_H_
#define QUARLEN_LABELS_STATE_TABLES_H_

#include <array>
#include <string_view>

#include "labels/city_label.h"

namespace quarlen {

struct StateNameEntry {
  std::string_view prefix;
  std::string_view abbreviation;
};

struct AreaCodeEntry {
  std::string_view areaCode;
  std::string_view abbreviation;
};

extern const std::array<StateNameEntry, 72> StateNameTable;
extern const std::array<AreaCodeEntry, 127> AreaCodeTable;

// The abbreviation of the first entry whose prefix begins `state`, or `state`
// itself when none does: a view of the table's text or of `state`, which the
// label builder copies once, into the label.
Bytes abbreviateState(Bytes state);

// The abbreviation of the first entry whose area code equals `code` exactly,
// or an empty view when none does.
std::string_view stateOfAreaCode(Bytes code);

}  // namespace quarlen

#endif  // QUARLEN_LABELS_STATE_TABLES_H_
