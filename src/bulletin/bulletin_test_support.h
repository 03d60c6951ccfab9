// What the bulletin writer's tests share: a ranked tally built by hand, the
// golden cities, the cells and closing lines a bulletin is checked against,
// and the fixture that writes one bulletin over the in-memory platform.

#ifndef QUARLEN_BULLETIN_BULLETIN_TEST_SUPPORT_H_
#define QUARLEN_BULLETIN_BULLETIN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "bulletin/bulletin.h"
#include "platform/fake.h"
#include "support/bulletin_text.h"
#include "support/run_error.h"

namespace quarlen::bulletin_test {

using test::GoldenAnsiFooter;
using test::goldenBytes;
using test::GoldenFooter;
using test::linesOf;
using test::sameBytes;
using test::visible;

using RankedCity = std::pair<std::int64_t, std::string>;

// A ranked tally built by hand, holding exactly its cities: reading past the
// last one is caught by the sanitizers. Labels are stored in the reverse of
// rank order, so a city's slot is never its position.
class HandTally {
 public:
  explicit HandTally(const std::vector<RankedCity>& ranked)
      : counts_(ranked.size()), slots_(ranked.size()), labels_(ranked.size() + 1) {
    std::size_t n = ranked.size();
    for (std::size_t i = 0; i < n; ++i) {
      counts_[i] = ranked[i].first;
      slots_[i] = static_cast<std::uint16_t>(n - i);
      labels_[n - i] = CityLabel(std::string_view(ranked[i].second));
    }
    tally.counts = counts_.data();
    tally.slots = slots_.data();
    tally.labels = labels_.data();
    tally.cityCount = static_cast<std::uint32_t>(n);
  }
  HandTally(const HandTally&) = delete;
  HandTally& operator=(const HandTally&) = delete;

  CityTally tally;

 private:
  std::vector<std::int64_t> counts_;
  std::vector<std::uint16_t> slots_;
  std::vector<CityLabel> labels_;
};

// Cities TOWN 01, NH, TOWN 02, NH, ... with the given counts.
inline std::vector<RankedCity> townsWithCounts(const std::vector<std::int64_t>& counts) {
  std::vector<RankedCity> towns;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::string number = std::to_string(i + 1);
    if (number.size() < 2)
      number = "0" + number;
    towns.emplace_back(counts[i], "TOWN " + number + ", NH");
  }
  return towns;
}

inline constexpr std::size_t HeaderLines(BulletinStyle style) {
  return style == BulletinStyle::Ascii ? 10 : style == BulletinStyle::Ibm ? 8 : 9;
}

inline const std::string Blanks38(38, ' ');

// The 38-column cell of TOWN NN, NH with its count (below 100000): the count
// right-aligned in five columns, two blanks, the 11-character label and 20
// blanks.
inline std::string townCell(std::int64_t count, std::size_t number) {
  char cell[64];
  std::snprintf(cell, sizeof cell, "%5lld  TOWN %02zu, NH%20s", static_cast<long long>(count),
                number, "");
  return cell;
}
inline const std::string& AsciiClosing = test::AsciiClosingLine;
inline const std::string& IbmClosing = test::IbmClosingLine;
inline const std::string WarningText = "\n\nWARNING:  Footer file not found.\n";

class BulletinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    config.bulletinPath = Text255(std::string_view("BLT"));
    config.footerPath = Text255(std::string_view("FOOTER"));
    config.boardTitle = Text255(std::string_view("Quiet Cove"));
  }

  // One run's bulletins, with the run's one footer warning flag. The list
  // size is settled first, as a run does.
  BulletinRun runOf(const HandTally& cities) {
    adjustListSize(config, cities.tally);
    return BulletinRun{config, stamp, cities.tally, usersFile};
  }

  // Writes one bulletin in a run of its own and returns its bytes.
  std::string written(BulletinStyle style, const HandTally& cities) {
    BulletinRun run = runOf(cities);
    writeBulletin(style, run);
    return fake::fileBytes(style == BulletinStyle::Ansi ? "BLTg" : "BLT");
  }

  // The lines between the header and the closing line.
  std::vector<std::string> rowsOf(BulletinStyle style, const HandTally& cities) {
    std::vector<std::string> lines = linesOf(written(style, cities));
    std::vector<std::string> rows;
    const std::string& closing = style == BulletinStyle::Ascii ? AsciiClosing : IbmClosing;
    for (std::size_t i = HeaderLines(style); i < lines.size() && lines[i] != closing; ++i) {
      rows.push_back(lines[i]);
    }
    return rows;
  }

  Config config;
  RunStamp stamp{"01/09/104", "07:05:03"};
  platform::FileId usersFile;
};

// The fixture behind the golden bulletins: seven cities, one tie, labels of 8
// and 25 characters, and the two golden footers.
inline const std::vector<RankedCity> GoldenCities = {
    {120, "WORCESTER, MA"}, {45, "NORTH WILLIAMSBOROUGH, NH"},
    {9, "AYER, MA"},        {9, "BANGOR, ME"},
    {3, "SAN JOSE, CA"},    {1, "NASHUA, NH"},
    {1, "PORTSMOUTH, NH"},
};

// Writes one bulletin and expects it to end the run with `code`.
inline void expectRuntimeError(BulletinStyle style, BulletinRun& run, int code) {
  std::optional<RuntimeError> error = runtimeErrorOf([&] { writeBulletin(style, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, code) << error->stage;
}

// Every temporary file of the current folder, as the README names them.
inline const std::string Temporaries = ".quarlen-*";

}  // namespace quarlen::bulletin_test

#endif  // QUARLEN_BULLETIN_BULLETIN_TEST_SUPPORT_H_
