// Where a label is: the place of the gazetteer a caller's city label names,
// or none.
//
// A label is "CITY, REGION" (or "CITY" alone), as the label rules made it.
// Both parts are folded (fold.h). REGION is read as a US state or Canadian
// province (by code, old code or name) and then as a country (by English
// name or ISO code), each in turn: the first that holds a place of CITY's
// name places it, the most populous of the places that bear the name
// there. Where none does, one edit (a letter left out, added, changed, or
// two swapped) is allowed, and only where exactly one place of at least
// 5,000 inhabitants there is that close. A REGION that is none of these
// ("NEW, YORK") is read as part of the name: "NEW YORK" is sought in the
// board's default state and then anywhere, the most populous of its name.
// Nothing else is tried: a label the rules do not place stays unplaced.

#ifndef QUARLEN_PLACES_PLACER_H_
#define QUARLEN_PLACES_PLACER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fixed_text.h"
#include "places/gazetteer.h"

namespace quarlen::places {

// The population a place needs to be reached by an edit.
inline constexpr std::uint32_t EditPopulation = 5000;

class Placer {
 public:
  // `defaultState` is the board's configured default state, as typed.
  Placer(const Gazetteer& gazetteer, Bytes defaultState);

  // The place `label` names, or nullptr.
  const Place* place(Bytes label) const;

  // A place's name as shown: its own (UTF-8), or its key capitalised.
  static std::string nameOf(const Place& place);

 private:
  // Where a REGION may point: a division's places (a range of the sorted
  // places) or a country's.
  struct Region {
    std::string_view country;
    std::string_view division;  // empty for a whole country
  };
  std::vector<Region> regionsOf(const std::string& folded) const;
  const Place* exactIn(const Region& region, std::string_view key) const;
  const Place* closeIn(const Region& region, std::string_view key) const;

  const Gazetteer& gazetteer_;
  std::unordered_map<std::string_view, std::vector<Region>> regions_;
  // The most populous place of a key in a country ("US\tWORCESTER"), and
  // anywhere.
  std::unordered_map<std::string, const Place*> inCountry_;
  std::unordered_map<std::string_view, const Place*> anywhere_;
  std::vector<Region> defaultRegions_;
};

}  // namespace quarlen::places

#endif  // QUARLEN_PLACES_PLACER_H_
