// City labels: one user's free-text city field made into WORCESTER, MA.
//
// The city field is split at its first comma, or else at its last blank; the
// part after the split is the state, abbreviated through the state-name table
// unless it already has two characters. A one-word city takes its state from
// the area code of the phone number, or else from the configured default
// state. Bytes are compared as unsigned codes and nothing is case-folded.
// Every text is cut to 25 characters.

#ifndef QUARLEN_LABELS_CITY_LABEL_H_
#define QUARLEN_LABELS_CITY_LABEL_H_

#include <cstddef>

#include "base/fixed_text.h"

namespace quarlen {

using Text25 = FixedText<25>;
using CityLabel = Text25;

// Labels shorter than this are not counted.
inline constexpr std::size_t MinLabelLength = 8;

// The label of one user: `city` is the record's city field and `phone` its
// phone number, as they stand in the record.
CityLabel buildCityLabel(Bytes city, Bytes phone, const Text255& defaultState);

// Keeps the first 25 characters of `text`, then removes characters of code 0
// to 64 from the end, so the result is empty or ends in a code of 65 or more.
Text25 stripTrailing(Bytes text);
// Removes characters of code 0 to 64 from the start and keeps the first 25 of
// the rest.
Text25 stripLeadingState(Bytes text);
// Removes characters of code 0 to 48 from the start (a leading 0 goes, 1
// stays) and keeps the first 25 of the rest.
Text25 stripLeadingPhone(Bytes text);

}  // namespace quarlen

#endif  // QUARLEN_LABELS_CITY_LABEL_H_
