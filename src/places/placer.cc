#include "places/placer.h"

#include <algorithm>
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
  for (const Place& p : gazetteer.places) {
    std::string id;
    id.reserve(p.country.size() + 1 + p.key.size());
    id.append(p.country).append(1, '\t').append(p.key);
    const Place*& best = inCountry_[id];
    if (best == nullptr || p.population > best->population)
      best = &p;
    const Place*& top = anywhere_[p.key];
    if (top == nullptr || p.population > top->population)
      top = &p;
  }
  for (const Region& r : regionsOf(fold(defaultState)))
    if (!r.division.empty())
      defaultRegions_.push_back(r);
}

std::vector<Placer::Region> Placer::regionsOf(const std::string& folded) const {
  auto found = regions_.find(folded);
  return found == regions_.end() ? std::vector<Region>{} : found->second;
}

const Place* Placer::exactIn(const Region& region, std::string_view key) const {
  if (region.division.empty()) {
    std::string id(region.country);
    id.append(1, '\t').append(key);
    auto found = inCountry_.find(id);
    return found == inCountry_.end() ? nullptr : found->second;
  }
  const auto& places = gazetteer_.places;
  auto at = std::lower_bound(
      places.begin(), places.end(), std::tie(region.country, region.division, key),
      [](const Place& p, const auto& k) { return std::tie(p.country, p.division, p.key) < k; });
  if (at != places.end() && at->country == region.country && at->division == region.division &&
      at->key == key)
    return &*at;
  return nullptr;
}

const Place* Placer::closeIn(const Region& region, std::string_view key) const {
  const auto& places = gazetteer_.places;
  const auto before = [&region](const Place& p, int) {
    return region.division.empty()
               ? p.country < region.country
               : std::tie(p.country, p.division) < std::tie(region.country, region.division);
  };
  auto at = std::lower_bound(places.begin(), places.end(), 0, before);
  const Place* only = nullptr;
  for (; at != places.end() && at->country == region.country &&
         (region.division.empty() || at->division == region.division);
       ++at) {
    if (at->population < EditPopulation || !oneEditApart(at->key, key))
      continue;
    if (only != nullptr && only->key != at->key)
      return nullptr;
    if (only == nullptr || at->population > only->population)
      only = &*at;
  }
  return only;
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
  auto found = anywhere_.find(whole);
  return found == anywhere_.end() ? nullptr : found->second;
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
