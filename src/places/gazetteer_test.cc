#include "places/gazetteer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io/file_place.h"
#include "platform/fake.h"

namespace quarlen::places {
namespace {

const std::string Small =
    "QUARLEN-PLACES 1\n"
    "# places: a test\n"
    "C\tUS\tUnited States\tUS|USA|UNITED STATES\n"
    "D\tUS\tMA\tMassachusetts\tMA|MASS|MASSACHUSETTS\n"
    "M\tUS\tMA\t4227\t-7182\n"
    "P\tUS\tMA\tAYER\t\t7427\t4256\t-7159\n"
    "P\tUS\tMA\tWORCESTER\t\t184815\t4226\t-7180\n"
    "L\t-700,420 -710,430 -720,420\n"
    "S\tMA\t-700,420 -710,430 -720,420 -715,410\n";

TEST(Gazetteer, ReadsEveryKindOfLine) {
  Gazetteer g;
  ASSERT_EQ(parseGazetteer(Small, g), "");
  ASSERT_EQ(g.sources.size(), 1u);
  EXPECT_EQ(g.sources[0], "places: a test");
  ASSERT_EQ(g.countries.size(), 1u);
  EXPECT_EQ(g.countries[0].code, "US");
  EXPECT_EQ(g.countries[0].keys.size(), 3u);
  ASSERT_EQ(g.divisions.size(), 1u);
  EXPECT_EQ(g.divisions[0].keys[1], "MASS");
  ASSERT_EQ(g.middles.size(), 1u);
  EXPECT_EQ(g.middles[0].at.lat, 4227);
  EXPECT_EQ(g.middles[0].at.lon, -7182);
  ASSERT_EQ(g.places.size(), 2u);
  EXPECT_EQ(g.places[1].key, "WORCESTER");
  EXPECT_EQ(g.places[1].population, 184815u);
  EXPECT_EQ(g.places[1].at.lat, 4226);
  ASSERT_EQ(g.land.size(), 1u);
  EXPECT_EQ(g.land[0].points.size(), 3u);
  EXPECT_EQ(g.land[0].points[1].lon, -710);
  ASSERT_EQ(g.states.size(), 1u);
  EXPECT_EQ(g.states[0].division, "MA");
}

TEST(Gazetteer, SaysWhatIsWrongAndWhere) {
  struct Case {
    std::string bytes;
    std::string problem;
  };
  const std::string head = "QUARLEN-PLACES 1\n";
  const Case cases[] = {
      {"", "the file is empty"},
      {"QUARLEN-PLACES 2\n",
       "line 1: not a QUARLEN gazetteer (it does not begin \"QUARLEN-PLACES 1\")"},
      {head + "P\tUS\tMA\tAYER\t\t7427\t4256\n",
       "line 2: a place needs 8 fields: P, country, "
       "division, key, name, population, latitude, longitude"},
      {head + "P\tUS\tMA\tAYER\t\tmany\t4256\t-7159\n",
       "line 2: a place needs 8 fields: P, country, "
       "division, key, name, population, latitude, longitude"},
      {head + "P\tUS\tMA\tB\t\t1\t1\t1\nP\tUS\tMA\tA\t\t1\t1\t1\n",
       "line 3: the places are not sorted by country, division and key"},
      {head + "P\tUS\tMA\tA\t\t1\t1\t1\nP\tUS\tMA\tA\t\t2\t1\t1\n",
       "line 3: the places are not sorted by country, division and key"},
      {head + "L\t1,1 2,2\n", "line 2: a ring of land needs at least 3 points"},
      {head + "L\t1,1 2,2 3\n", "line 2: a ring of land needs at least 3 points"},
      {head + "X\tsomething\n", "line 2: unknown kind of line"},
      {head + "C\tUS\tUnited States\n", "line 2: a country needs 4 fields: C, code, name, keys"},
  };
  for (const Case& c : cases) {
    Gazetteer g;
    EXPECT_EQ(parseGazetteer(c.bytes, g), c.problem) << c.bytes;
  }
}

TEST(Gazetteer, TakesCrLfLines) {
  std::string crlf;
  for (char c : Small) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  Gazetteer g;
  ASSERT_EQ(parseGazetteer(crlf, g), "");
  EXPECT_EQ(g.places.size(), 2u);
  EXPECT_EQ(g.places[1].at.lon, -7180);
}

TEST(Gazetteer, LoadsThroughTheRunsOwnReads) {
  fake::reset();
  fake::addFile("share/places.txt", Small);
  Gazetteer g;
  std::string problem;
  EXPECT_EQ(loadGazetteer("share/places.txt", g, problem), 0);
  EXPECT_EQ(g.places.size(), 2u);
  EXPECT_EQ(fake::openHandles(), 0);

  EXPECT_EQ(loadGazetteer("share/none.txt", g, problem), -ENOENT);
  fake::addFolder("share/folder.txt");
  EXPECT_EQ(loadGazetteer("share/folder.txt", g, problem), RefusedKind);
  fake::addFifo("share/fifo.txt");
  EXPECT_EQ(loadGazetteer("share/fifo.txt", g, problem), RefusedKind);
  fake::addFile("share/bad.txt", "QUARLEN-PLACES 9\n");
  EXPECT_EQ(loadGazetteer("share/bad.txt", g, problem), 1);
  EXPECT_EQ(problem, "line 1: not a QUARLEN gazetteer (it does not begin \"QUARLEN-PLACES 1\")");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST(Gazetteer, LoadsAFileLargerThanOneRead) {
  std::string big = "QUARLEN-PLACES 1\n";
  for (int i = 0; i < 100000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "P\tUS\tMA\tP%06d\t\t%d\t4200\t-7100\n", i, i);
    big += line;
  }
  fake::reset();
  fake::addFile("places.txt", big);
  Gazetteer g;
  std::string problem;
  ASSERT_EQ(loadGazetteer("places.txt", g, problem), 0) << problem;
  ASSERT_EQ(g.places.size(), 100000u);
  EXPECT_EQ(g.places.back().key, "P099999");
  EXPECT_EQ(g.places.back().population, 99999u);
}

}  // namespace
}  // namespace quarlen::places
