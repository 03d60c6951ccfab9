#include "driver/check_map.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "bulletin/bulletin.h"
#include "driver/map_run.h"
#include "io/console.h"
#include "io/errors.h"
#include "places/gazetteer.h"
#include "places/placer.h"
#include "places/run_places.h"
#include "tally/city_tally.h"
#include "tally/ranking.h"
#include "users/base_scan.h"
#include "users/pcboard.h"

namespace quarlen {

std::vector<std::string> checkMapLines(const Config& config, const std::string& configPath) {
  std::vector<std::string> lines{"Map bulletin (/M):"};
  places::Gazetteer gazetteer;
  std::string problem;
  int result = -ENOENT;
  std::string readFrom;
  for (const std::string& path : gazetteerPaths(configPath)) {
    readFrom = path;
    result = places::loadGazetteer(path, gazetteer, problem);
    if (result != -ENOENT)
      break;
  }
  if (result != 0) {
    lines.push_back("  The gazetteer " + visibleText(readFrom) + " does not read: " +
                    (result == 1             ? problem
                     : result == RefusedKind ? "not a regular file"
                                             : errorWords(-result)) +
                    ". The run says " + std::string(GazetteerNotFound) + " and writes no map.");
    return lines;
  }
  lines.push_back("  The gazetteer " + visibleText(readFrom) +
                  " reads: " + std::to_string(gazetteer.places.size()) + " places.");

  auto tables = std::make_unique<TallyTables>();
  CityTally tally;
  createTally(tally, tables.get());
  clearTally(tally);
  const BaseChoice base = chooseBase(config);
  std::optional<ScanResult> scan;
  if (base.refusal.empty())
    scan = base.format == BaseFormat::PCBoard ? scanUsers(config, tally)
                                              : scanBase(config, base, tally);
  if (!scan || !scan->refusal.empty()) {
    releaseTally(tally);
    lines.push_back("  The user base does not read: no label is placed.");
    return lines;
  }
  rankCities(tally);
  const places::Placer placer(gazetteer, config.defaultState.bytes());
  const places::RunPlaces placed =
      places::placeRun(tally, gazetteer, placer, places::DefaultFewest);
  lines.push_back("  It would place " + std::to_string(placed.placedCities) + " of " +
                  std::to_string(tally.cityCount) + " labels, " +
                  std::to_string(placed.placedCallers) + " of " +
                  std::to_string(placed.placedCallers + placed.unplacedCallers) + " callers.");
  std::size_t told = 0;
  for (std::uint32_t i = 0; i < tally.cityCount && told < 10; ++i) {
    if (placed.ofCity[i] != nullptr)
      continue;
    if (told++ == 0)
      lines.push_back("  The largest it would not place:");
    std::string count = std::to_string(tally.counts[i]);
    if (count.size() < 7)
      count.insert(0, 7 - count.size(), ' ');
    lines.push_back("  " + count + "  " + shownLabel(tally.labels[tally.slots[i]]));
  }
  releaseTally(tally);
  return lines;
}

}  // namespace quarlen
