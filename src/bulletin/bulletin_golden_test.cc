// The three bulletins and their headers, byte for byte against the golden
// files.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bulletin/bulletin_test_support.h"
#include "bulletin/header.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

struct GoldenCase {
  BulletinStyle style;
  const char* file;
};
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.file;
}

class GoldenBulletinTest : public BulletinTest, public ::testing::WithParamInterface<GoldenCase> {};

// Both footers are present: the plain bulletins take the plain one, the Ansi
// bulletin only its own.
TEST_P(GoldenBulletinTest, MatchesTheExpectedBytes) {
  HandTally cities(GoldenCities);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  adjustListSize(config, cities.tally);
  fake::addFile("FOOTER", GoldenFooter);
  fake::addFile("FOOTERg", GoldenAnsiFooter);
  EXPECT_TRUE(sameBytes(written(GetParam().style, cities), goldenBytes(GetParam().file)));
  EXPECT_EQ(fake::console(), "");
}

INSTANTIATE_TEST_SUITE_P(Styles, GoldenBulletinTest,
                         ::testing::Values(GoldenCase{BulletinStyle::Ascii, "ascii.txt"},
                                           GoldenCase{BulletinStyle::Ibm, "ibm.txt"},
                                           GoldenCase{BulletinStyle::Ansi, "ansi.txt"}));

class GoldenHeaderTest : public ::testing::TestWithParam<GoldenCase> {};

// A run before 2000 has an 8-character date.
TEST_P(GoldenHeaderTest, MatchesTheExpectedBytesFor1995) {
  fake::reset();
  TextWriter out(BulletinStages);
  out.open("HEADER");
  writeHeader(GetParam().style, Text255(std::string_view("Quiet Cove")), {"12/31/95", "23:59:58"},
              out);
  out.close();
  EXPECT_TRUE(sameBytes(fake::fileBytes("HEADER"), goldenBytes(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, GoldenHeaderTest,
    ::testing::Values(GoldenCase{BulletinStyle::Ascii, "header_ascii_1995.txt"},
                      GoldenCase{BulletinStyle::Ibm, "header_ibm_1995.txt"},
                      GoldenCase{BulletinStyle::Ansi, "header_ansi_1995.txt"}));

}  // namespace
}  // namespace quarlen
