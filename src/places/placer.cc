#include "places/placer.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "places/fold.h"

namespace quarlen::places {
namespace {

Bytes bytesOf(std::string_view text) {
  return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Whether `a` and `b` are one edit apart: a letter left out, added or
// changed, or two neighbours swapped. Equal texts are not.
bool oneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size())
    std::swap(a, b);
  if (b.size() - a.size() > 1)
    return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i])
    ++i;
  if (a.size() == b.size()) {
    if (i == a.size())
      return false;
    if (a.substr(i + 1) == b.substr(i + 1))
      return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.substr(i + 2) == b.substr(i + 2);
  }
  return a.substr(i) == b.substr(i + 1);
}

}  // namespace

Placer::Placer(const Gazetteer& gazetteer, Bytes defaultState) : gazetteer_(gazetteer) {
  for (const Division& d : gazetteer.divisions)
    for (std::string_view key : d.keys)
      regions_[key].push_back({d.country, d.code});
  for (const Country& c : gazetteer.countries)
    for (std::string_view key : c.keys)
      regions_[key].push_back({c.code, {}});
  const auto& places = gazetteer.places;
  for (std::uint32_t i = 0; i < places.size(); ++i) {
    if (ranges_.empty() || ranges_.back().division != places[i].division ||
        ranges_.back().country != places[i].country)
      ranges_.push_back({places[i].country, places[i].division, i, i});
    ranges_.back().end = i + 1;
  }
  for (const Region& r : regionsOf(fold(defaultState, false)))
    if (!r.division.empty())
      defaultRegions_.push_back(r);
}

std::vector<Placer::Region> Placer::regionsOf(const std::string& folded) const {
  auto found = regions_.find(folded);
  return found == regions_.end() ? std::vector<Region>{} : found->second;
}

std::pair<const Placer::Range*, const Placer::Range*> Placer::rangesOf(const Region& region) const {
  const Range* first = ranges_.data();
  const Range* last = first + ranges_.size();
  if (region.division.empty()) {
    const auto before = [](const Range& r, std::string_view c) { return r.country < c; };
    const auto after = [](std::string_view c, const Range& r) { return c < r.country; };
    return {std::lower_bound(first, last, region.country, before),
            std::upper_bound(first, last, region.country, after)};
  }
  const Range* at = std::lower_bound(first, last, region, [](const Range& r, const Region& g) {
    return std::tie(r.country, r.division) < std::tie(g.country, g.division);
  });
  if (at == last || at->country != region.country || at->division != region.division)
    return {last, last};
  return {at, at + 1};
}

const Place* Placer::exactIn(const Region& region, std::string_view key) const {
  const auto& places = gazetteer_.places;
  const Place* best = nullptr;
  const auto [first, last] = rangesOf(region);
  for (const Range* r = first; r != last; ++r) {
    auto at = std::lower_bound(places.begin() + r->begin, places.begin() + r->end, key,
                               [](const Place& p, std::string_view k) { return p.key < k; });
    if (at != places.begin() + r->end && at->key == key &&
        (best == nullptr || at->population > best->population))
      best = &*at;
  }
  return best;
}

const std::vector<const Place*>& Placer::editableIn(const Range& range) const {
  const auto number = static_cast<std::uint32_t>(&range - ranges_.data());
  auto [it, made] = editable_.try_emplace(number);
  if (made) {
    for (std::uint32_t i = range.begin; i < range.end; ++i)
      if (gazetteer_.places[i].population >= EditPopulation)
        it->second.push_back(&gazetteer_.places[i]);
    std::stable_sort(it->second.begin(), it->second.end(),
                     [](const Place* a, const Place* b) { return a->key.size() < b->key.size(); });
  }
  return it->second;
}

const Place* Placer::closeIn(const Region& region, std::string_view key) const {
  const Place* only = nullptr;
  const auto [first, last] = rangesOf(region);
  for (const Range* r = first; r != last; ++r) {
    const std::vector<const Place*>& list = editableIn(*r);
    auto from = std::lower_bound(list.begin(), list.end(), key.size() - 1,
                                 [](const Place* p, std::size_t n) { return p->key.size() < n; });
    for (auto it = from; it != list.end() && (*it)->key.size() <= key.size() + 1; ++it) {
      const Place* p = *it;
      if (!oneEditApart(p->key, key))
        continue;
      if (only != nullptr && only->key != p->key)
        return nullptr;
      if (only == nullptr || p->population > only->population)
        only = p;
    }
  }
  return only;
}

const Place* Placer::anywhere(std::string_view key) const {
  const auto& places = gazetteer_.places;
  const std::hash<std::string_view> hash;
  if (anywhereSlots_.empty()) {
    std::size_t size = 1;
    while (size < 2 * places.size() + 2)
      size *= 2;
    anywhereSlots_.assign(size, None);
    anywhereHashes_.assign(size, 0);
    for (std::uint32_t i = 0; i < places.size(); ++i) {
      const std::size_t h = hash(places[i].key);
      std::size_t at = h & (size - 1);
      while (anywhereSlots_[at] != None && (anywhereHashes_[at] != static_cast<std::uint32_t>(h) ||
                                            places[anywhereSlots_[at]].key != places[i].key))
        at = (at + 1) & (size - 1);
      if (anywhereSlots_[at] == None ||
          places[i].population > places[anywhereSlots_[at]].population)
        anywhereSlots_[at] = i;
      anywhereHashes_[at] = static_cast<std::uint32_t>(h);
    }
  }
  const std::size_t mask = anywhereSlots_.size() - 1;
  const std::size_t h = hash(key);
  for (std::size_t at = h & mask; anywhereSlots_[at] != None; at = (at + 1) & mask)
    if (anywhereHashes_[at] == static_cast<std::uint32_t>(h) &&
        places[anywhereSlots_[at]].key == key)
      return &places[anywhereSlots_[at]];
  return nullptr;
}

const Place* Placer::place(Bytes label) const {
  const unsigned char separator[] = {',', ' '};
  std::size_t split = label.find(Bytes(separator, 2));
  Bytes cityPart = split == Bytes::npos ? label : label.substr(0, split);
  Bytes regionPart = split == Bytes::npos ? Bytes() : label.substr(split + 2);
  const std::string city = fold(cityPart);
  const std::string region = fold(regionPart);
  if (city.empty())
    return nullptr;

  std::vector<Region> regions =
      region.empty() ? defaultRegions_ : regionsOf(fold(regionPart, false));
  if (regions.empty() && !region.empty())
    regions = regionsOf(region);
  if (!regions.empty()) {
    for (const Region& r : regions)
      if (const Place* p = exactIn(r, city))
        return p;
    for (const Region& r : regions)
      if (const Place* p = closeIn(r, city))
        return p;
    return nullptr;
  }
  // No region: the whole label is the name, in the default state, then
  // anywhere.
  const std::string whole = region.empty() ? city : fold(bytesOf(city + " " + region));
  for (const Region& r : defaultRegions_)
    if (const Place* p = exactIn(r, whole))
      return p;
  return anywhere(whole);
}

std::string Placer::nameOf(const Place& place) {
  if (!place.name.empty())
    return std::string(place.name);
  std::string name(place.key);
  bool start = true;
  for (char& c : name) {
    if (!start && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    start = c == ' ';
  }
  return name;
}

}  // namespace quarlen::places
