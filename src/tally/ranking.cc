#include "tally/ranking.h"

namespace quarlen {

bool labelBefore(Bytes a, Bytes b) {
  return a < b;
}
void rankCities(CityTally&) {}

}  // namespace quarlen
