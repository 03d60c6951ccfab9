#include "bulletin/map.h"

#include <algorithm>
#include <array>

#include "bulletin/bulletin.h"

namespace quarlen {
namespace {

constexpr int HalfRows = static_cast<int>(2 * MapRows);
constexpr int Columns = static_cast<int>(MapColumns);

// The levels of a cell that holds callers: 0 for none.
int levelOf(std::uint64_t callers) {
  if (callers == 0)
    return 0;
  if (callers < 10)
    return 1;
  if (callers < 100)
    return 2;
  return 3;
}

struct Grid {
  // Land at each half-row and column.
  std::array<std::array<bool, MapColumns>, 2 * MapRows> land{};
  // The callers of the shown places in each cell.
  std::array<std::array<std::uint64_t, MapColumns>, MapRows> callers{};
  std::uint64_t shownCallers = 0;
  std::uint32_t shownPlaces = 0;
};

// Division rounding down and up, for a positive divisor.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
  return n / d - (n % d != 0 && n < 0 ? 1 : 0);
}
std::int64_t ceilDiv(std::int64_t n, std::int64_t d) {
  return -floorDiv(-n, d);
}

// A crossing of a scan line with an edge, at the longitude p / q tenths of
// a degree (q > 0).
struct Crossing {
  std::int64_t p;
  std::int64_t q;
};

// The land by scan lines: at the middle of each half-row, the crossings of
// every ring's edges, and the points whose middles lie between pairs of
// them (even-odd), all in exact integers.
void fillLand(const MapRegion& region, const places::Gazetteer& gazetteer, Grid& grid) {
  const std::int64_t width = region.east - region.west;
  const std::int64_t height = region.north - region.south;
  std::vector<Crossing> crossings;
  for (int y = 0; y < HalfRows; ++y) {
    // The half-row's middle, in tenths of a degree times 2 * HalfRows.
    const std::int64_t middle = 2 * HalfRows * region.north - (2 * y + 1) * height;
    crossings.clear();
    for (const places::Ring& ring : gazetteer.land) {
      const std::size_t n = ring.points.size();
      for (std::size_t i = 0; i < n; ++i) {
        const places::Point& a = ring.points[i];
        const places::Point& b = ring.points[(i + 1) % n];
        const std::int64_t alat = 2 * HalfRows * std::int64_t{a.lat};
        const std::int64_t blat = 2 * HalfRows * std::int64_t{b.lat};
        if ((alat > middle) == (blat > middle))
          continue;
        // lon = a.lon + (middle - alat) * (b.lon - a.lon) / (blat - alat)
        std::int64_t q = blat - alat;
        std::int64_t p = std::int64_t{a.lon} * q + (middle - alat) * (b.lon - a.lon);
        if (q < 0)
          p = -p, q = -q;
        crossings.push_back({p, q});
      }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.p * r.q < r.p * l.q; });
    // Column x's middle is at west + (2x + 1) * width / (2 * Columns).
    const auto firstAtOrAfter = [&](const Crossing& c) {
      return ceilDiv(2 * Columns * (c.p - region.west * c.q) - c.q * width, 2 * c.q * width);
    };
    const auto lastAtOrBefore = [&](const Crossing& c) {
      return floorDiv(2 * Columns * (c.p - region.west * c.q) - c.q * width, 2 * c.q * width);
    };
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const std::int64_t from = std::max<std::int64_t>(firstAtOrAfter(crossings[i]), 0);
      const std::int64_t to = std::min<std::int64_t>(lastAtOrBefore(crossings[i + 1]), Columns - 1);
      for (std::int64_t x = from; x <= to; ++x)
        grid.land[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
    }
  }
}

Grid gridOf(const MapRegion& region, const places::Gazetteer& gazetteer,
            const places::RunPlaces& run) {
  Grid grid;
  fillLand(region, gazetteer, grid);
  for (const places::ShownPlace& shown : run.shown) {
    MapPoint p = project(region, shown.at);
    if (p.column < 0)
      continue;
    grid.callers[static_cast<std::size_t>(p.halfRow / 2)][static_cast<std::size_t>(p.column)] +=
        shown.callers;
    grid.shownCallers += shown.callers;
    ++grid.shownPlaces;
  }
  return grid;
}

// The sysop's title without its control bytes, centred on the map's width.
std::string titleRow(const Config& config) {
  std::string title;
  for (unsigned char c : config.boardTitle.bytes())
    if (c >= 32 && c != 127)
      title += static_cast<char>(c);
  title = "Where the callers of " + title + " live";
  if (title.size() > MapColumns)
    title.resize(MapColumns);
  return std::string((MapColumns - title.size()) / 2, ' ') + title;
}

std::string countRow(const MapRegion& region, const places::RunPlaces& run, const Grid& grid) {
  std::string row = std::string(region.name) + ": " + std::to_string(grid.shownCallers) +
                    " callers in " + std::to_string(grid.shownPlaces) + " places; " +
                    std::to_string(run.unplacedCallers) + " not placed";
  if (row.size() > MapColumns)
    row.resize(MapColumns);
  return row;
}

constexpr std::string_view Credit = "Places: GeoNames (CC BY 4.0)";

// The legend row: the land's sign, each level's, and the credit at the right.
std::string legendRow(std::string_view land, const std::array<std::string_view, 3>& levels,
                      std::uint32_t fewest) {
  std::string row = std::string(land) + " land  ";
  const std::string from = std::to_string(std::max<std::uint32_t>(fewest, 1));
  const std::array<std::string, 3> ranges = {fewest < 10 ? from + "-9" : from, "10-99", "100+"};
  for (std::size_t i = 0; i < 3; ++i)
    row += std::string(levels[i]) + " " + ranges[i] + "  ";
  row += "callers";
  const std::size_t visible = row.size();
  const std::size_t pad =
      visible + Credit.size() < MapColumns ? MapColumns - visible - Credit.size() : 1;
  return row + std::string(pad, ' ') + std::string(Credit);
}

}  // namespace

const std::vector<MapRegion>& mapRegions() {
  static const std::vector<MapRegion> regions = {
      {"New England and its neighbours", -800, -625, 405, 475},
      {"The northeast of North America", -920, -570, 360, 490},
      {"Europe", -250, 500, 340, 710},
      {"The United States", -1270, -630, 240, 500},
      {"North America", -1700, -500, 120, 750},
      {"The world", -1800, 1800, -580, 840},
  };
  return regions;
}

MapPoint project(const MapRegion& region, places::Point at) {
  // The point in hundredths of a degree, the region in tenths.
  const std::int64_t lat = at.lat, lon = at.lon;
  if (lat < 10 * region.south || lat > 10 * region.north || lon < 10 * region.west ||
      lon > 10 * region.east)
    return {};
  const std::int64_t x =
      floorDiv((lon - 10 * region.west) * Columns, 10 * (region.east - region.west));
  const std::int64_t y =
      floorDiv((10 * region.north - lat) * HalfRows, 10 * (region.north - region.south));
  return {static_cast<int>(std::min<std::int64_t>(x, Columns - 1)),
          static_cast<int>(std::min<std::int64_t>(y, HalfRows - 1))};
}

const MapRegion& regionOf(const places::RunPlaces& run, const CityTally& tally) {
  const auto& regions = mapRegions();
  for (const MapRegion& region : regions) {
    std::uint64_t inside = 0;
    for (std::uint32_t i = 0; i < run.ofCity.size(); ++i)
      if (run.ofCity[i] != nullptr && project(region, run.ofCity[i]->at).column >= 0)
        inside += static_cast<std::uint64_t>(tally.counts[i]);
    if (run.placedCallers > 0 && inside * 100 >= run.placedCallers * 95)
      return region;
  }
  return regions.back();
}

std::string mapName(BulletinStyle style, const Config& config) {
  std::string name = systemPathOf(config.bulletinPath) + "M";
  if (style == BulletinStyle::Ansi)
    name += 'g';
  return name;
}

std::vector<std::string> mapLines(BulletinStyle style, const Config& config,
                                  const places::Gazetteer& gazetteer, const places::RunPlaces& run,
                                  const CityTally& tally) {
  const MapRegion& region = regionOf(run, tally);
  const Grid grid = gridOf(region, gazetteer, run);
  const bool ascii = style == BulletinStyle::Ascii;
  // Ibm: the half blocks and the shades.
  const std::array<std::string_view, 4> halves = {" ", "\xdf", "\xdc", "\xdb"};
  const std::array<std::string_view, 3> levels =
      ascii ? std::array<std::string_view, 3>{":", "*", "#"}
            : std::array<std::string_view, 3>{"\xb0", "\xb1", "\xb2"};
  std::vector<std::string> lines;
  lines.push_back(titleRow(config));
  for (std::size_t r = 0; r < MapRows; ++r) {
    std::string row;
    for (std::size_t c = 0; c < MapColumns; ++c) {
      const int level = levelOf(grid.callers[r][c]);
      const bool top = grid.land[2 * r][c], bottom = grid.land[2 * r + 1][c];
      if (level > 0)
        row += levels[static_cast<std::size_t>(level - 1)];
      else if (ascii)
        row += top || bottom ? '.' : ' ';
      else
        row += halves[(top ? 1u : 0u) + (bottom ? 2u : 0u)];
    }
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    lines.push_back(row);
  }
  lines.push_back(legendRow(ascii ? "." : "\xdb", levels, run.fewest));
  lines.push_back(countRow(region, run, grid));
  return lines;
}

std::vector<CellLine> ansiMapLines(const Config& config, const places::Gazetteer& gazetteer,
                                   const places::RunPlaces& run, const CityTally& tally) {
  const MapRegion& region = regionOf(run, tally);
  const Grid grid = gridOf(region, gazetteer, run);
  // Land green on the black sea; callers as brighter cells: white, bright
  // yellow, bright red.
  const PenChange landPen{true, false, 2, 0};
  const std::array<PenChange, 3> levelPens = {
      PenChange{true, false, 7, 0}, PenChange{true, true, 3, 0}, PenChange{true, true, 1, 0}};
  const std::array<std::string_view, 4> halves = {" ", "\xdf", "\xdc", "\xdb"};
  std::vector<CellLine> lines;
  CellLine line;
  line.pen(PenChange{true, true, 7, 0}).text(titleRow(config)).pen(PenChange{true, false, -1, -1});
  lines.push_back(line);
  for (std::size_t r = 0; r < MapRows; ++r) {
    line.clear();
    int pen = -1;  // 0 land, 1 to 3 the levels
    std::string run_;
    const auto flush = [&] {
      if (!run_.empty())
        line.text(run_);
      run_.clear();
    };
    std::size_t end = MapColumns;
    while (end > 0 && levelOf(grid.callers[r][end - 1]) == 0 && !grid.land[2 * r][end - 1] &&
           !grid.land[2 * r + 1][end - 1])
      --end;
    for (std::size_t c = 0; c < end; ++c) {
      const int level = levelOf(grid.callers[r][c]);
      const bool top = grid.land[2 * r][c], bottom = grid.land[2 * r + 1][c];
      const int want = level;
      if (want != pen && (level > 0 || top || bottom)) {
        flush();
        line.pen(level > 0 ? levelPens[static_cast<std::size_t>(level - 1)] : landPen);
        pen = want;
      }
      run_ += level > 0 ? std::string_view("\xdb") : halves[(top ? 1u : 0u) + (bottom ? 2u : 0u)];
    }
    flush();
    if (pen != -1)
      line.pen(PenChange{true, false, -1, -1});
    lines.push_back(line);
  }
  line.clear();
  line.pen(landPen).text("\xdb").pen(PenChange{true, false, -1, -1}).text(" land  ");
  const std::string from = std::to_string(std::max<std::uint32_t>(run.fewest, 1));
  const std::array<std::string, 3> ranges = {run.fewest < 10 ? from + "-9" : from, "10-99", "100+"};
  std::size_t width = 7 + 1;
  for (std::size_t i = 0; i < 3; ++i) {
    line.pen(levelPens[i]).text("\xdb").pen(PenChange{true, false, -1, -1});
    const std::string text = " " + ranges[i] + "  ";
    line.text(text);
    width += 1 + text.size();
  }
  line.text("callers");
  width += 7;
  line.blanks(width + Credit.size() < MapColumns ? MapColumns - width - Credit.size() : 1);
  line.text(Credit);
  lines.push_back(line);
  line.clear();
  line.text(countRow(region, run, grid));
  lines.push_back(line);
  return lines;
}

}  // namespace quarlen
