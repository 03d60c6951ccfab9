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
#include <utility>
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
  // Where a REGION may point: a division or a whole country.
  struct Region {
    std::string_view country;
    std::string_view division;  // empty for a whole country
  };
  // The places of one division, a range of the sorted places.
  struct Range {
    std::string_view country;
    std::string_view division;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<Region> regionsOf(const std::string& folded) const;
  // The ranges of a region: one division's, or every division's of a country.
  std::pair<const Range*, const Range*> rangesOf(const Region& region) const;
  const Place* exactIn(const Region& region, std::string_view key) const;
  const Place* closeIn(const Region& region, std::string_view key) const;
  const Place* anywhere(std::string_view key) const;
  // A division's places an edit may reach (at least EditPopulation), by the
  // length of their keys; made the first time the division is asked.
  const std::vector<const Place*>& editableIn(const Range& range) const;

  const Gazetteer& gazetteer_;
  std::unordered_map<std::string_view, std::vector<Region>> regions_;
  std::vector<Range> ranges_;
  std::vector<Region> defaultRegions_;
  // Made when first needed: the editable places of each division asked
  // (by range number), and the most populous place of each key anywhere.
  mutable std::unordered_map<std::uint32_t, std::vector<const Place*>> editable_;
  // An open-addressed table of places by key, the most populous of each
  // key; each slot a place's number (None for an empty slot) and its key's
  // hash.
  static constexpr std::uint32_t None = 0xFFFFFFFF;
  mutable std::vector<std::uint32_t> anywhereSlots_;
  mutable std::vector<std::uint32_t> anywhereHashes_;
};

}  // namespace quarlen::places

#endif  // QUARLEN_PLACES_PLACER_H_
