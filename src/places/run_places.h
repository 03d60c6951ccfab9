// The places of a run's cities: each ranked city of the tally placed (or
// not), and the places a map or the page may show.
//
// Nobody's home is shown: a place with fewer than `fewest` callers is never
// shown at its own coordinates. Its callers are counted into its division's
// middle, which is shown once it holds `fewest` callers (the places there
// that are shown on their own not among them), and are left out otherwise.

#ifndef QUARLEN_PLACES_RUN_PLACES_H_
#define QUARLEN_PLACES_RUN_PLACES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "places/gazetteer.h"
#include "places/placer.h"
#include "tally/city_tally.h"

namespace quarlen::places {

// The fewest callers a place needs to be shown on its own, unless the sysop
// says otherwise (/M followed by a number).
inline constexpr std::uint32_t DefaultFewest = 3;

struct ShownPlace {
  std::string name;           // UTF-8: the place's name, or the division's
  std::string_view division;  // a code
  std::string_view country;   // ISO code
  Point at;
  std::uint64_t callers = 0;
  bool middle = false;  // a division's middle, for the places too small to show
};

struct RunPlaces {
  // By rank position, as the tally ranks them: the place of each city, or
  // nullptr.
  std::vector<const Place*> ofCity;
  // By rank position: the callers of the city's place, of every label placed
  // there (0 for a city not placed).
  std::vector<std::uint64_t> callersOfPlace;
  std::uint32_t placedCities = 0;
  std::uint64_t placedCallers = 0;
  std::uint64_t unplacedCallers = 0;
  // Every place shown, most callers first (then by country, division and name).
  std::vector<ShownPlace> shown;
  // Callers placed but shown nowhere: in a division of fewer than `fewest`.
  std::uint64_t leftOut = 0;
  std::uint32_t fewest = DefaultFewest;
};

RunPlaces placeRun(const CityTally& tally, const Gazetteer& gazetteer, const Placer& placer,
                   std::uint32_t fewest);

// A place's division's name ("Massachusetts"), or its code where the
// gazetteer names none.
std::string divisionName(const Gazetteer& gazetteer, std::string_view country,
                         std::string_view division);

}  // namespace quarlen::places

#endif  // QUARLEN_PLACES_RUN_PLACES_H_
