// City labels: one user's free-text city field made into WORCESTER, MA.
//
// The city field is split at its first comma, or else at its last blank; the
// part after the split is the state, abbreviated through the state-name table
// unless it already has two characters. A one-word city takes its state from
// the area code of the phone number, or else from the configured default
// state. Bytes are compared as unsigned codes and nothing is case-folded.
// The split is made on the whole field, however long (another package's
// location may run past 24 bytes); the city text, the state text and the
// label are each cut to 25 characters after their strip.
//
// Three strip rules trim the parts: the city field loses codes 0 to 64
// (control characters, blanks, punctuation, digits) at its end; a state loses
// them at its start; a phone number loses codes 0 to 48 at its start, so that
// a leading 0 goes and a 1 stays.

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
// The same label; `fromCityAlone` says whether it is a function of `city`
// alone (a split field, or one with no name at all), or whether the phone or
// the default state decided it too.
CityLabel buildCityLabel(Bytes city, Bytes phone, const Text255& defaultState, bool& fromCityAlone);

}  // namespace quarlen

#endif  // QUARLEN_LABELS_CITY_LABEL_H_
