#include "places/run_places.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace quarlen::places {

std::string divisionName(const Gazetteer& gazetteer, std::string_view country,
                         std::string_view division) {
  for (const Division& d : gazetteer.divisions)
    if (d.country == country && d.code == division)
      return std::string(d.name);
  return std::string(division);
}

RunPlaces placeRun(const CityTally& tally, const Gazetteer& gazetteer, const Placer& placer,
                   std::uint32_t fewest) {
  RunPlaces run;
  run.fewest = fewest;
  run.ofCity.assign(tally.cityCount, nullptr);
  std::map<const Place*, std::uint64_t> callersOf;
  for (std::uint32_t i = 0; i < tally.cityCount; ++i) {
    const CityLabel& label = tally.labels[tally.slots[i]];
    const auto callers = static_cast<std::uint64_t>(tally.counts[i]);
    const Place* p = placer.place(label.bytes());
    run.ofCity[i] = p;
    if (p == nullptr) {
      run.unplacedCallers += callers;
      continue;
    }
    ++run.placedCities;
    run.placedCallers += callers;
    callersOf[p] += callers;
  }
  run.callersOfPlace.assign(tally.cityCount, 0);
  for (std::uint32_t i = 0; i < tally.cityCount; ++i)
    if (run.ofCity[i] != nullptr)
      run.callersOfPlace[i] = callersOf[run.ofCity[i]];
  std::map<std::pair<std::string_view, std::string_view>, std::uint64_t> intoMiddle;
  for (const auto& [p, callers] : callersOf) {
    if (callers >= fewest) {
      run.shown.push_back({Placer::nameOf(*p), p->division, p->country, p->at, callers, false});
      continue;
    }
    intoMiddle[{p->country, p->division}] += callers;
  }
  for (const auto& [where, callers] : intoMiddle) {
    const Middle* middle = nullptr;
    for (const Middle& m : gazetteer.middles)
      if (m.country == where.first && m.division == where.second)
        middle = &m;
    if (callers < fewest || middle == nullptr) {
      run.leftOut += callers;
      continue;
    }
    run.shown.push_back({divisionName(gazetteer, where.first, where.second), where.second,
                         where.first, middle->at, callers, true});
  }
  std::sort(run.shown.begin(), run.shown.end(), [](const ShownPlace& a, const ShownPlace& b) {
    if (a.callers != b.callers)
      return a.callers > b.callers;
    return std::tie(a.country, a.division, a.middle, a.name) <
           std::tie(b.country, b.division, b.middle, b.name);
  });
  return run;
}

}  // namespace quarlen::places
