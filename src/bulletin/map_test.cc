// The map bulletin: its lines against the golden files, the region it
// chooses, where it puts a place, and the places it never shows.

#include "bulletin/map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bulletin/bulletin_test_support.h"
#include "places/placer.h"
#include "places/run_places.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

const places::Gazetteer& shipped() {
  static const places::Gazetteer g = [] {
    std::ifstream in(test::sourcePath("data/places.txt"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    places::Gazetteer out;
    EXPECT_EQ(places::parseGazetteer(bytes.str(), out), "");
    return out;
  }();
  return g;
}

class MapTest : public BulletinTest {
 protected:
  places::RunPlaces placed(const HandTally& cities, std::uint32_t fewest = 3) {
    const places::Placer placer(shipped(), Bytes());
    return places::placeRun(cities.tally, shipped(), placer, fewest);
  }

  std::string written(BulletinStyle style, const HandTally& cities, std::uint32_t fewest = 3) {
    BulletinRun run = runOf(cities);
    const places::RunPlaces p = placed(cities, fewest);
    std::vector<std::string> lines;
    if (style == BulletinStyle::Ansi) {
      for (const CellLine& line : ansiMapLines(config, shipped(), p, cities.tally))
        lines.push_back(ansiBytes(line));
    } else {
      lines = mapLines(style, config, shipped(), p, cities.tally);
    }
    writeSideBulletin(mapName(style, config), "map bulletin", style, run, lines);
    return fake::fileBytes(mapName(style, config));
  }
};

struct GoldenCase {
  BulletinStyle style;
  const char* file;
};

TEST_F(MapTest, MatchesTheGoldenFiles) {
  HandTally cities(GoldenCities);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  const GoldenCase cases[] = {{BulletinStyle::Ascii, "map_ascii.txt"},
                              {BulletinStyle::Ibm, "map_ibm.txt"},
                              {BulletinStyle::Ansi, "map_ansi.txt"}};
  for (const GoldenCase& c : cases)
    EXPECT_TRUE(sameBytes(written(c.style, cities), goldenBytes(c.file))) << c.file;
  EXPECT_EQ(mapName(BulletinStyle::Ibm, config), "BLTM");
  EXPECT_EQ(mapName(BulletinStyle::Ansi, config), "BLTMg");
}

// 80 columns at most, 23 rows at most, every line ended by CR LF, on a board
// of none, one or many callers.
TEST_F(MapTest, FitsOneScreenWhateverTheBoard) {
  const std::vector<std::vector<RankedCity>> boards = {
      {},
      {{1, "WORCESTER, MA"}},
      GoldenCities,
      {{500, "LONDON, UK"}, {400, "TOKYO, JAPAN"}, {300, "SYDNEY, AUSTRALIA"}},
  };
  for (const auto& board : boards) {
    HandTally cities(board);
    for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm}) {
      const std::vector<std::string> lines = linesOf(written(style, cities));
      EXPECT_LE(lines.size(), 23u);
      for (const std::string& line : lines)
        EXPECT_LE(line.size(), 80u) << visible(line);
    }
  }
}

TEST_F(MapTest, ABoardOfOneCallerShowsNobody) {
  HandTally cities({{1, "WORCESTER, MA"}});
  const places::RunPlaces p = placed(cities);
  EXPECT_EQ(p.placedCallers, 1u);
  EXPECT_TRUE(p.shown.empty());
  EXPECT_EQ(p.leftOut, 1u);
  const std::string map = written(BulletinStyle::Ascii, cities);
  for (char mark : {':', '*', '#'})
    EXPECT_EQ(linesOf(map)[5].find(mark), std::string::npos);
  EXPECT_NE(map.find("0 callers in 0 places; 0 not placed"), std::string::npos);
}

TEST_F(MapTest, ABoardOfNoneIsTheWorld) {
  HandTally cities({});
  const std::vector<std::string> lines = linesOf(written(BulletinStyle::Ascii, cities));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[22], "The world: 0 callers in 0 places; 0 not placed");
}

// A place of fewer than the fewest callers is counted into its division's
// middle, shown only when the division holds that many; the sysop may ask
// for fewer or more.
TEST_F(MapTest, ShowsNoPlaceOfFewerCallersThanAllowed) {
  HandTally cities({{5, "WORCESTER, MA"},
                    {2, "BOSTON, MA"},
                    {1, "SPRINGFIELD, MA"},
                    {2, "NASHUA, NH"},
                    {4, "GIBBERISH, XX"}});
  struct Case {
    std::uint32_t fewest;
    std::vector<std::pair<std::string, std::uint64_t>> shown;
    std::uint64_t leftOut;
  };
  const Case cases[] = {
      {3, {{"Worcester", 5}, {"Massachusetts", 3}}, 2},
      {1, {{"Worcester", 5}, {"Boston", 2}, {"Nashua", 2}, {"Springfield", 1}}, 0},
      {6, {{"Massachusetts", 8}}, 2},
      {9, {}, 10},
  };
  for (const Case& c : cases) {
    const places::RunPlaces p = placed(cities, c.fewest);
    EXPECT_EQ(p.placedCallers, 10u);
    EXPECT_EQ(p.unplacedCallers, 4u);
    std::vector<std::pair<std::string, std::uint64_t>> shown;
    for (const places::ShownPlace& s : p.shown)
      shown.emplace_back(s.name, s.callers);
    EXPECT_EQ(shown, c.shown) << c.fewest;
    EXPECT_EQ(p.leftOut, c.leftOut) << c.fewest;
  }
}

TEST_F(MapTest, ChoosesTheSmallestRegionOfNinetyFivePercent) {
  struct Case {
    std::vector<RankedCity> board;
    std::string region;
  };
  const Case cases[] = {
      {{{100, "WORCESTER, MA"}, {5, "SAN JOSE, CA"}}, "New England and its neighbours"},
      {{{100, "WORCESTER, MA"}, {6, "SAN JOSE, CA"}}, "The United States"},
      {{{100, "WORCESTER, MA"}, {6, "CLEVELAND, OH"}}, "The northeast of North America"},
      {{{100, "WORCESTER, MA"}, {50, "TORONTO, ON"}, {9, "SEATTLE, WA"}}, "The United States"},
      {{{100, "WORCESTER, MA"}, {50, "TORONTO, ON"}, {9, "DETROIT, MI"}},
       "The northeast of North America"},
      {{{100, "WORCESTER, MA"}, {50, "EDMONTON, AB"}}, "North America"},
      {{{100, "LONDON, UK"}, {50, "BERLIN, GERMANY"}}, "Europe"},
      {{{100, "LONDON, UK"}, {50, "BOSTON, MA"}}, "The world"},
      {{{100, "NOWHERE, XX"}}, "The world"},
  };
  for (const Case& c : cases) {
    HandTally cities(c.board);
    EXPECT_EQ(regionOf(placed(cities), cities.tally).name, c.region) << c.board[0].second;
  }
}

TEST(MapProjection, PutsAPointInItsCell) {
  const MapRegion world{"The world", -1800, 1800, -580, 840};
  struct Case {
    places::Point at;
    int column, halfRow;
  };
  const Case cases[] = {
      {{8400, -18000}, 0, 0},    // the top left corner
      {{-5800, 18000}, 78, 39},  // the bottom right, kept inside
      {{1300, 0}, 39, 20},       // 0 E: 180/360 of 79; 71/142 of 40
      {{8401, 0}, -1, -1},       // north of the region
      {{0, -18001}, -1, -1},     // west of it
  };
  for (const Case& c : cases) {
    const MapPoint p = project(world, c.at);
    EXPECT_EQ(p.column, c.column) << c.at.lat << " " << c.at.lon;
    EXPECT_EQ(p.halfRow, c.halfRow) << c.at.lat << " " << c.at.lon;
  }
}

}  // namespace
}  // namespace quarlen
