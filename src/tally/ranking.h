// Ranking the tally: most users first, equal counts in label order.
//
// The cities are first gathered at the front of the table with the empty
// entries behind them, then sorted: as one number each (count and slot) with
// the library's sort in the tally's own working list, or, for a tally without
// its tables or a count too large for the number, by an in-place Shell sort
// with Ciura's gaps down to 1. No two cities rank equal, so both give one
// order. Pairs of count and slot move together; label texts never move. Label order
// compares unsigned bytes over the shorter length, and a label that begins
// another comes first.

#ifndef QUARLEN_TALLY_RANKING_H_
#define QUARLEN_TALLY_RANKING_H_

#include "tally/city_tally.h"

namespace quarlen {

// True when label a comes before label b.
bool labelBefore(Bytes a, Bytes b);

void rankCities(CityTally& tally);

}  // namespace quarlen

#endif  // QUARLEN_TALLY_RANKING_H_
