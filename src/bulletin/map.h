// The map bulletin, written with /M beside the others: where the callers
// live, on 79 columns and 23 rows, so that it shows on a caller's screen
// without scrolling.
//
//     Ascii or Ibm  bulletinPath + "M"    as the plain bulletin's style
//     Ansi          bulletinPath + "Mg"   with /G, in ANSI colour
//
// The first row is the board's title; 20 rows of map follow, each cell two
// points high (code page 437's half blocks draw the land in Ibm and Ansi;
// plain ASCII draws it as '.'); then the legend and the count. A cell that
// holds a shown place (places/run_places.h: never one of fewer callers than
// the sysop allows) is drawn by how many callers it holds: 3 to 9, 10 to 99,
// 100 or more (':' '*' '#' in ASCII, shades in Ibm, brighter colours in
// Ansi). The region is the smallest of a few fixed ones that holds at least
// 95 % of the placed callers.

#ifndef QUARLEN_BULLETIN_MAP_H_
#define QUARLEN_BULLETIN_MAP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "bulletin/bulletin.h"
#include "bulletin/cells.h"
#include "places/gazetteer.h"
#include "places/run_places.h"

namespace quarlen {

struct MapRegion {
  std::string_view name;
  // In tenths of a degree, as the gazetteer's outlines: every point of the
  // map is found in integers, the same on every machine.
  std::int32_t west, east, south, north;
};

// The fixed regions, smallest first; the last is the world.
const std::vector<MapRegion>& mapRegions();

// The smallest region that holds at least 95 % of the placed callers (the
// world when none is placed).
const MapRegion& regionOf(const places::RunPlaces& run, const CityTally& tally);

inline constexpr std::size_t MapColumns = 79;
inline constexpr std::size_t MapRows = 20;

// The name of the map bulletin of the style: bulletinPath + "M", and + "g"
// for Ansi.
std::string mapName(BulletinStyle style, const Config& config);

// The plain map's lines (Ascii or Ibm), code page 437, without line ends.
std::vector<std::string> mapLines(BulletinStyle style, const Config& config,
                                  const places::Gazetteer& gazetteer, const places::RunPlaces& run,
                                  const CityTally& tally);
// The Ansi map's lines, as drawn.
std::vector<CellLine> ansiMapLines(const Config& config, const places::Gazetteer& gazetteer,
                                   const places::RunPlaces& run, const CityTally& tally);

// Where a point stands on the region's map: its column (0 to 78) and its
// half-row (0 to 39), or -1 outside.
struct MapPoint {
  int column = -1;
  int halfRow = -1;
};
MapPoint project(const MapRegion& region, places::Point at);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_MAP_H_
