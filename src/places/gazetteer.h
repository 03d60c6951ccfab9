// The gazetteer: the places a label may name, the countries and divisions a
// label's second part may name, their middles and the outlines of the land,
// as data/places.txt holds them (tools/gazetteer/build.mjs writes that file
// and describes its lines).
//
// The file is read whole, once, and kept: every name below is a view of its
// bytes.

#ifndef QUARLEN_PLACES_GAZETTEER_H_
#define QUARLEN_PLACES_GAZETTEER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quarlen::places {

// A point in hundredths of a degree.
struct Point {
  std::int32_t lat = 0;
  std::int32_t lon = 0;
};

struct Place {
  std::string_view country;   // ISO 3166-1 alpha-2
  std::string_view division;  // a US state's or Canadian province's code, GeoNames' elsewhere
  std::string_view key;       // the name folded (see fold.h)
  std::string_view name;      // its own name, UTF-8; empty when it is the key capitalised
  std::uint32_t population = 0;
  Point at;
};

struct Country {
  std::string_view code;
  std::string_view name;
  std::vector<std::string_view> keys;
};

struct Division {
  std::string_view country;
  std::string_view code;
  std::string_view name;
  std::vector<std::string_view> keys;
};

struct Middle {
  std::string_view country;
  std::string_view division;
  Point at;
};

// A closed ring of points in tenths of a degree (lon, lat order in the file).
struct Ring {
  std::string_view division;  // a US state's code, or empty for land
  std::vector<Point> points;  // in tenths of a degree
};

struct Gazetteer {
  std::string bytes;
  std::vector<std::string_view> sources;  // the file's comment lines, "# " gone
  std::vector<Country> countries;
  std::vector<Division> divisions;
  std::vector<Middle> middles;
  // Sorted by country, division and key, one place to each three.
  std::vector<Place> places;
  std::vector<Ring> land;
  std::vector<Ring> states;
};

// The file's first line.
inline constexpr std::string_view GazetteerMagic = "QUARLEN-PLACES 1";

// Reads a gazetteer from its bytes. Result: empty, or what is wrong and at
// which line ("line 12: a place needs 8 fields").
std::string parseGazetteer(std::string bytes, Gazetteer& out);

// Reads the file at `path` (a system path) as the run reads its own files
// (openToRead, a regular file only) and parses it. Result: 0, minus an
// error number of the open or the read, or 1 for a file that is no
// gazetteer, with what is wrong in `problem`.
// `id`, when given, is set to the file read.
int loadGazetteer(const std::string& path, Gazetteer& out, std::string& problem,
                  platform::FileId* id = nullptr);

}  // namespace quarlen::places

#endif  // QUARLEN_PLACES_GAZETTEER_H_
