// Whole runs with /M over the in-memory platform: the gazetteer read only
// then, the map bulletins checked with the others and written after them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/map_run.h"
#include "driver/run.h"
#include "platform/fake.h"
#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "support/records.h"

namespace quarlen {
namespace {

using test::userRecord;

const std::string& shippedBytes() {
  static const std::string bytes = [] {
    std::ifstream in(test::sourcePath("data/places.txt"), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }();
  return bytes;
}

class MapRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    fake::setClock({2026, 12, 25, 17, 21, 18});
    std::string users;
    for (const char* city : {"WORCESTER, MA", "NASHUA, NH", "SAN JOSE CA", "NOWHERE, XX"}) {
      for (int i = 0; i < 3; ++i)
        users += userRecord(city, "", 10);
    }
    fake::addFile("board/USERS", users);
    fake::addFile("board/q.cnf",
                  "board/USERS\r\nboard/BLT\r\nNUL\r\n0\r\n5\r\nTest Board\r\nNH\r\n");
  }
};

TEST(MapSwitch, SlashMWithTheFewestShown) {
  struct Case {
    const char* arg;
    bool map;
    std::uint32_t fewest;
  };
  const Case cases[] = {
      {"/M", true, 3},    {"/m", true, 3},
      {"-M", true, 3},    {"/M5", true, 5},
      {"/m12", true, 12}, {"/M0", true, 3},
      {"/M5X", true, 3},  {"/MAP", true, 3},
      {"/M1", true, 1},   {"/M123456", true, 123456},
      {"/G", false, 3},
  };
  for (const Case& c : cases) {
    Switches s = readSwitches({"q.cnf", c.arg});
    EXPECT_EQ(s.mapSwitch, c.map) << c.arg;
    EXPECT_EQ(s.fewestShown, c.fewest) << c.arg;
  }
}

TEST_F(MapRunTest, WritesTheMapsBesideTheBulletins) {
  fake::addFile("board/places.txt", shippedBytes());
  EXPECT_EQ(runQuarlen({"board/q.cnf", "/G", "/M"}), 0);
  EXPECT_EQ(fake::fileNames(),
            (std::vector<std::string>{"board/BLT", "board/BLTM", "board/BLTMg", "board/BLTg",
                                      "board/USERS", "board/places.txt", "board/q.cnf"}));
  const std::vector<std::string> lines = test::linesOf(fake::fileBytes("board/BLTM"));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "                     Where the callers of Test Board live");
  // San Jose's three callers are a third of those placed; NOWHERE is not
  // placed.
  EXPECT_EQ(lines[22], "The United States: 9 callers in 3 places; 3 not placed");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(MapRunTest, WithoutTheSwitchTheGazetteerIsNeverOpened) {
  EXPECT_EQ(runQuarlen({"board/q.cnf", "/G"}), 0);
  const std::string plain = fake::fileBytes("board/BLT");
  const long opensWithout = fake::openCalls();
  SetUp();
  fake::addFile("board/places.txt", shippedBytes());
  EXPECT_EQ(runQuarlen({"board/q.cnf", "/G"}), 0);
  EXPECT_EQ(fake::openCalls(), opensWithout);
  EXPECT_EQ(fake::fileBytes("board/BLT"), plain);
  EXPECT_FALSE(fake::fileExists("board/BLTM"));
}

TEST_F(MapRunTest, WithoutAGazetteerTheRunGoesOnWithoutMaps) {
  struct Case {
    const char* what;
    void (*make)();
    std::string cause;
  };
  const Case cases[] = {
      {"none", [] {}, "not found"},
      {"a folder", [] { fake::addFolder("board/places.txt"); },
       "not a regular file (a folder, a FIFO or a device)"},
      {"no gazetteer", [] { fake::addFile("board/places.txt", "hello\n"); },
       "line 1: not a QUARLEN gazetteer (it does not begin \"QUARLEN-PLACES 1\")"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.make();
    EXPECT_EQ(runQuarlen({"board/q.cnf", "/M"}), 0) << c.what;
    EXPECT_FALSE(fake::fileExists("board/BLTM")) << c.what;
    EXPECT_TRUE(fake::fileExists("board/BLT")) << c.what;
    const std::string console = fake::console();
    EXPECT_NE(console.find(std::string(GazetteerNotFound)), std::string::npos) << console;
    EXPECT_NE(console.find("gazetteer board/places.txt: " + c.cause), std::string::npos) << console;
  }
}

TEST_F(MapRunTest, TheMapNeverReplacesTheGazetteer) {
  fake::addFile("board/places.txt", shippedBytes());
  fake::addFile("board/q.cnf",
                "board/USERS\r\nboard/places.tx\r\nNUL\r\n0\r\n5\r\nTest Board\r\nNH\r\n");
  fake::linkFile("board/places.txM", "board/places.txt");
  EXPECT_NE(runQuarlen({"board/q.cnf", "/M"}), 0);
  EXPECT_EQ(fake::fileBytes("board/places.txt"), shippedBytes());
  EXPECT_FALSE(fake::fileExists("board/places.tx"));
}

TEST_F(MapRunTest, TheCheckTellsWhatTheMapWouldPlace) {
  fake::addFile("board/places.txt", shippedBytes());
  EXPECT_EQ(runQuarlen({"--check", "board/q.cnf", "/M"}), 0);
  const std::string said = fake::console();
  EXPECT_NE(said.find("(nothing is written; /M scans the user base)."), std::string::npos) << said;
  EXPECT_NE(said.find("Map bulletin (/M):\n"
                      "  The gazetteer board/places.txt reads: "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("  It would place 3 of 4 labels, 9 of 12 callers.\n"
                      "  The largest it would not place:\n"
                      "        3  NOWHERE, XX\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(fake::fileNames(),
            (std::vector<std::string>{"board/USERS", "board/places.txt", "board/q.cnf"}));
}

TEST_F(MapRunTest, TheCheckSaysWhenTheGazetteerDoesNotRead) {
  EXPECT_EQ(runQuarlen({"--check", "board/q.cnf", "/M"}), 0);
  const std::string said = fake::console();
  EXPECT_NE(said.find("  The gazetteer "), std::string::npos) << said;
  EXPECT_NE(said.find(" does not read: not found. The run says " + std::string(GazetteerNotFound) +
                      " and writes no map."),
            std::string::npos)
      << said;
}

// The page maps the places shown and the data lists them; a place of fewer
// than the fewest callers has no circle and no coordinates.
TEST_F(MapRunTest, ThePageAndTheDataGainThePlaces) {
  fake::addFile("board/places.txt", shippedBytes());
  std::string users = fake::fileBytes("board/USERS");
  users += userRecord("AYER, MA", "", 10) + userRecord("AYER, MA", "", 10);
  fake::addFile("board/USERS", users);
  EXPECT_EQ(runQuarlen({"board/q.cnf", "/W", "/M"}), 0);
  const std::string page = fake::fileBytes("board/BLT.html");
  EXPECT_NE(page.find("<svg class=\"map\""), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
                      "form-action 'none'\""),
            std::string::npos);
  EXPECT_NE(page.find("<title>Worcester, MA: 3 callers</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<title>San Jose, CA: 3 callers</title>"), std::string::npos);
  EXPECT_EQ(page.find("Ayer"), page.find("<td>Ayer, MA, US</td>") + 4);  // no circle, no title
  EXPECT_NE(page.find("<th scope=\"col\">Place</th>"), std::string::npos);
  EXPECT_NE(page.find("<td>NOWHERE, XX</td><td>3</td><td>unplaced</td>"), std::string::npos);
  std::size_t circles = 0;
  for (std::size_t at = page.find("<circle"); at != std::string::npos;
       at = page.find("<circle", at + 1))
    ++circles;
  EXPECT_EQ(circles, 3u);  // Worcester, Nashua, San Jose; not Ayer

  const std::string data = fake::fileBytes("board/BLT.json");
  EXPECT_NE(data.find("\"city\": \"WORCESTER, MA\",\n      \"callers\": 3,\n      \"place\": "
                      "{\"name\": \"Worcester\", \"division\": \"MA\", \"country\": \"US\", "
                      "\"lat\": 42.26, \"lon\": -71.80}"),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("\"place\": {\"name\": \"Ayer\", \"division\": \"MA\", "
                      "\"country\": \"US\"}"),
            std::string::npos);
  EXPECT_NE(data.find("\"city\": \"NOWHERE, XX\",\n      \"callers\": 3,\n      \"place\": null"),
            std::string::npos);
  EXPECT_NE(data.find("  \"version\": 2,\n  \"fewest shown\": 3,\n  \"places\": [\n"),
            std::string::npos);
  EXPECT_TRUE(data.ends_with("\"callers\": 3}\n  ]\n}\n")) << data;
}

TEST(GazetteerPaths, TheConfigurationsFolderFirst) {
  const std::vector<std::string> paths = gazetteerPaths("/srv/bbs/quarlen.cnf");
  ASSERT_GE(paths.size(), 1u);
  EXPECT_EQ(paths[0], "/srv/bbs/places.txt");
  EXPECT_EQ(gazetteerPaths("quarlen.cnf")[0], "places.txt");
}

}  // namespace
}  // namespace quarlen
