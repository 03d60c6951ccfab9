#include "tally/city_tally.h"

namespace quarlen {

void createTally(CityTally&) {}
void clearTally(CityTally&) {}
void countLabel(CityTally&, const CityLabel&) {}
std::uint16_t bucketOf(const CityLabel&) {
  return 0;
}
void releaseTally(CityTally&) {}

}  // namespace quarlen
