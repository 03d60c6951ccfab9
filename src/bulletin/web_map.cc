#include "bulletin/web_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "bulletin/map.h"
#include "places/placer.h"

namespace quarlen {
namespace {

// UTF-8 text (the gazetteer's) escaped for HTML and SVG.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// UTF-8 text as a JSON string.
void appendJson(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  out += '"';
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Degrees on the page: the region's bounds are in tenths.
double xOf(const MapRegion& r, double lon) {
  return (lon - r.west / 10.0) / ((r.east - r.west) / 10.0) * SvgWidth;
}
double yOf(const MapRegion& r, double lat) {
  return (r.north / 10.0 - lat) / ((r.north - r.south) / 10.0) * SvgHeight;
}

// Where the shown place's callers stand: its own place, or its division's
// middle.
std::string shownName(const places::ShownPlace& shown, std::uint32_t fewest) {
  std::string name = shown.name;
  if (shown.middle)
    name += " (places of fewer than " + std::to_string(fewest) + " callers)";
  else
    name += ", " + std::string(shown.division);
  return name;
}

}  // namespace

std::string svgMap(const BulletinRun& run, const WebPlaces& web) {
  const MapRegion& region = regionOf(web.placed, run.tally);
  std::string svg =
      "<svg class=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
      fixed(SvgWidth, 0) + " " + fixed(SvgHeight, 1) + "\" width=\"" + fixed(SvgWidth, 0) +
      "\" height=\"" + fixed(SvgHeight, 1) +
      "\" style=\"display:block;margin:0 auto 8px;max-width:100%;height:auto\" role=\"img\" "
      "aria-label=\"Where the callers live: ";
  appendEscaped(svg, region.name);
  svg += "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#000055\"/>\n";
  svg += "<path fill=\"#00AA00\" fill-rule=\"evenodd\" d=\"";
  for (const places::Ring& ring : web.gazetteer.land) {
    std::int32_t west = 1 << 20, east = -(1 << 20), south = 1 << 20, north = -(1 << 20);
    for (const places::Point& p : ring.points) {
      west = std::min(west, p.lon), east = std::max(east, p.lon);
      south = std::min(south, p.lat), north = std::max(north, p.lat);
    }
    if (east < region.west || west > region.east || north < region.south || south > region.north)
      continue;
    char step = 'M';
    for (const places::Point& p : ring.points) {
      svg += step;
      svg += fixed(xOf(region, p.lon / 10.0), 1) + "," + fixed(yOf(region, p.lat / 10.0), 1);
      step = 'L';
    }
    svg += 'Z';
  }
  svg += "\"/>\n";
  std::uint64_t most = 1;
  for (const places::ShownPlace& s : web.placed.shown)
    most = std::max(most, s.callers);
  for (const places::ShownPlace& s : web.placed.shown) {
    const double lat = s.at.lat / 100.0, lon = s.at.lon / 100.0;
    if (project(region, s.at).column < 0)
      continue;
    // The area in proportion to the callers, the largest 24 px across.
    const double r = 12.0 * std::sqrt(static_cast<double>(s.callers) / static_cast<double>(most));
    svg += "<circle cx=\"" + fixed(xOf(region, lon), 1) + "\" cy=\"" + fixed(yOf(region, lat), 1) +
           "\" r=\"" + fixed(std::max(r, 1.5), 1) +
           "\" fill=\"#FFFF55\" fill-opacity=\"0.8\" stroke=\"#AA5500\"><title>";
    appendEscaped(svg, shownName(s, web.placed.fewest));
    svg += ": " + std::to_string(s.callers) + (s.callers == 1 ? " caller" : " callers");
    svg += "</title></circle>\n";
  }
  svg += "<text x=\"6\" y=\"" + fixed(SvgHeight - 6, 1) +
         "\" fill=\"#AAAAAA\" font-size=\"12\" font-family=\"DejaVu Sans, sans-serif\">";
  appendEscaped(svg, region.name);
  svg += ". Places: GeoNames (CC BY 4.0)</text>\n</svg>\n";
  return svg;
}

std::string placeCell(const WebPlaces& web, std::uint32_t i) {
  const places::Place* p = i < web.placed.ofCity.size() ? web.placed.ofCity[i] : nullptr;
  if (p == nullptr)
    return "unplaced";
  std::string cell;
  appendEscaped(cell, places::Placer::nameOf(*p) + ", " + std::string(p->division) + ", " +
                          std::string(p->country));
  return cell;
}

std::string placeJson(const WebPlaces& web, std::uint32_t i) {
  const places::Place* p = i < web.placed.ofCity.size() ? web.placed.ofCity[i] : nullptr;
  if (p == nullptr)
    return "null";
  std::string out = "{\"name\": ";
  appendJson(out, places::Placer::nameOf(*p));
  out += ", \"division\": ";
  appendJson(out, p->division);
  out += ", \"country\": ";
  appendJson(out, p->country);
  // Coordinates only of a place shown on its own.
  if (web.placed.callersOfPlace[i] >= web.placed.fewest) {
    out += ", \"lat\": " + fixed(p->at.lat / 100.0, 2);
    out += ", \"lon\": " + fixed(p->at.lon / 100.0, 2);
  }
  out += "}";
  return out;
}

std::string placesJson(const WebPlaces& web) {
  std::string out =
      ",\n  \"version\": 2,\n  \"fewest shown\": " + std::to_string(web.placed.fewest) +
      ",\n  \"places\": [";
  bool first = true;
  for (const places::ShownPlace& s : web.placed.shown) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"name\": ";
    appendJson(out, s.name);
    out += ", \"division\": ";
    appendJson(out, s.division);
    out += ", \"country\": ";
    appendJson(out, s.country);
    out += ", \"middle\": ";
    out += s.middle ? "true" : "false";
    out += ", \"lat\": " + fixed(s.at.lat / 100.0, 2) + ", \"lon\": " + fixed(s.at.lon / 100.0, 2);
    out += ", \"callers\": " + std::to_string(s.callers) + "}";
  }
  out += first ? "]" : "\n  ]";
  return out;
}

}  // namespace quarlen
