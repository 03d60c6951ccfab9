// Ranking the tally: most users first, equal counts in label order.
//
// An in-place Shell sort of the cities, which are first gathered at the front
// of the table with the empty entries behind them, with Ciura's gaps down to 1.
// Pairs of count and slot move together; label texts never move. Label order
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
