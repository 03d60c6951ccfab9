// What /M adds to a run: the gazetteer read once, the cities placed, and the
// map bulletins checked with the others before anything is written, then
// written after them.
//
// The gazetteer is places.txt in the configuration file's folder, where the
// Windows zip puts it beside the program, or else the one the package
// installs (/usr/share/quarlen/places.txt on Debian). A run without /M opens
// neither.

#ifndef QUARLEN_DRIVER_MAP_RUN_H_
#define QUARLEN_DRIVER_MAP_RUN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "bulletin/web_map.h"
#include "places/gazetteer.h"
#include "places/placer.h"
#include "places/run_places.h"

namespace quarlen {

struct MapRun {
  places::Gazetteer gazetteer;
  std::unique_ptr<places::Placer> placer;
  places::RunPlaces placed;
  BulletinStyle plain = BulletinStyle::Ibm;
  bool ansi = false;
  // What the web page and the data are handed (BulletinRun::places).
  std::unique_ptr<WebPlaces> web;
};

// The paths the gazetteer is looked for at, in order, for the configuration
// file `configPath`.
std::vector<std::string> gazetteerPaths(const std::string& configPath);

// What a run with /M says, and goes on without maps, when no gazetteer
// reads, with a line for each path tried and why it did not read.
inline constexpr std::string_view GazetteerNotFound =
    "WARNING:  Gazetteer not found: /M writes no map.";

// Reads the gazetteer, places the ranked tally, registers the gazetteer
// with the files no bulletin replaces and hands the places to the web files
// (`run.places`, valid while the result lives). None (after the warning)
// when the gazetteer does not read.
std::unique_ptr<MapRun> prepareMaps(const std::string& configPath, BulletinStyle plain, bool ansi,
                                    std::uint32_t fewest, BulletinRun& run);

// The map bulletins' names checked, as the others' are, before anything is
// written; then written.
void checkMaps(const MapRun& maps, const BulletinRun& run);
void writeMaps(const MapRun& maps, BulletinRun& run);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_MAP_RUN_H_
