// Ranking the tally: most users first, equal counts in label order.
//
// An in-place Shell sort over every entry of the tally, empty ones included,
// with gaps from half the largest power of two that does not exceed the
// table's size down to 1. Pairs of count and slot move together; label texts
// never move. Label order compares unsigned bytes over the shorter length, and
// a label that begins another comes first.

#ifndef QUARLEN_TALLY_RANKING_H_
#define QUARLEN_TALLY_RANKING_H_

#include "tally/city_tally.h"

namespace quarlen {

// True when label a comes before label b.
bool labelBefore(Bytes a, Bytes b);

void rankCities(CityTally& tally);

}  // namespace quarlen

#endif  // QUARLEN_TALLY_RANKING_H_
