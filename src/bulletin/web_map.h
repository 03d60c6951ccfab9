// What /W /M adds to the web page and its data: the map of the places shown
// (places/run_places.h), as inline SVG above the art, a "place" column in
// the page's table, and each listed city's place and the places shown in
// the data. Without /M, none of it is there and both files are as before.

#ifndef QUARLEN_BULLETIN_WEB_MAP_H_
#define QUARLEN_BULLETIN_WEB_MAP_H_

#include <cstdint>
#include <string>

#include "bulletin/bulletin.h"
#include "places/gazetteer.h"
#include "places/run_places.h"

namespace quarlen {

struct WebPlaces {
  const places::Gazetteer& gazetteer;
  const places::RunPlaces& placed;
};

// The SVG map's size in pixels: 800 wide, and as high as the terminal map's
// 79 columns and 40 half-rows make it.
inline constexpr double SvgWidth = 800.0;
inline constexpr double SvgHeight = 800.0 * 40.0 / 79.0;

// The map, one <svg> element: the land of the region (bulletin/map.h's
// regionOf), one circle per place shown, its area in proportion to its
// callers and its <title> ("Worcester, MA: 98 callers"), and the credit.
std::string svgMap(const BulletinRun& run, const WebPlaces& web);

// The "place" cell's text of the listed city at rank position `i`: "Worcester,
// MA, US", or "unplaced"; UTF-8, escaped for HTML.
std::string placeCell(const WebPlaces& web, std::uint32_t i);

// The data's "place" value of the listed city at rank position `i`.
std::string placeJson(const WebPlaces& web, std::uint32_t i);

// The data's top-level additions, each line starting ",\n": "version" and
// "places".
std::string placesJson(const WebPlaces& web);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_WEB_MAP_H_
