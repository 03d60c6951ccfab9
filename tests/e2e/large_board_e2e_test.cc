// Large boards, end to end: generated USERS files of 100,000 and 1,000,000
// records, one of them with more than a thousand towns and a city of more
// than 32,767 callers. The bulletin must list every city with the count the
// labelling rules give it, in rank order, in rows of 79 columns.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "labels/city_label.h"
#include "support/bulletin_text.h"
#include "support/processes.h"
#include "support/records.h"
#include "tally/ranking.h"

namespace quarlen::test {
namespace {

// What the bulletin should say: every record's label, counted when long enough.
std::map<std::string, long long> expectedCounts(const std::string& users,
                                                const std::string& defaultState) {
  std::map<std::string, long long> counts;
  Text255 state{std::string_view(defaultState)};
  UserRecord record;
  for (std::size_t at = 0; at + RecordSize <= users.size(); at += RecordSize) {
    std::memcpy(record.bytes.data(), users.data() + at, RecordSize);
    CityLabel label = buildCityLabel(record, state);
    if (label.size() >= MinLabelLength)
      ++counts[label.str()];
  }
  return counts;
}

// Every city row is 79 columns, wider by the digits of a count past five.
void expectRowWidths(const std::string& bulletin) {
  std::istringstream in(bulletin);
  std::string line;
  int boxLines = 0;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    if (line.rfind("+-", 0) == 0) {
      if (++boxLines == 4)
        break;
      continue;
    }
    if (boxLines != 3)
      continue;
    std::size_t extra = 0;
    for (std::size_t cell = 1; cell < line.size();) {
      std::size_t digits =
          line.find("  ", line.find_first_not_of(' ', cell)) - line.find_first_not_of(' ', cell);
      if (line.substr(cell, 38) != std::string(38, ' ') && digits > 5)
        extra += digits - 5;
      cell = line.find('|', cell) + 1;
    }
    EXPECT_EQ(line.size(), 79 + extra) << line;
  }
}

struct Board {
  const char* name;
  std::vector<std::string> generatorOptions;
  std::size_t minimumCities;
};

void PrintTo(const Board& board, std::ostream* out) {
  *out << board.name;
}

class LargeBoard : public ::testing::TestWithParam<Board> {};

TEST_P(LargeBoard, EveryCityListedWithItsTrueCountInRankOrder) {
  const Board& board = GetParam();
  TempDir dir;
  std::vector<std::string> options = board.generatorOptions;
  options.insert(options.end(), {"--output", dir / "USERS"});
  ASSERT_EQ(runProgram(QUARLEN_MAKE_USERS, options, dir.path()).status, 0);
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "0", "Big", "MA"}));

  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;

  std::map<std::string, long long> expected = expectedCounts(readFile(dir / "USERS"), "MA");
  EXPECT_GE(expected.size(), board.minimumCities);
  EXPECT_NE(outcome.console.find("\n" + std::to_string(expected.size()) + " cities found.\n"),
            std::string::npos);

  std::string bulletin = readFile(dir / "BLT");
  std::vector<ListedCity> listed = listedCities(bulletin);
  std::map<std::string, long long> got;
  long long listedUsers = 0, countedUsers = 0;
  for (const ListedCity& city : listed) {
    got[city.label] = city.count;
    listedUsers += city.count;
  }
  for (const auto& [label, count] : expected)
    countedUsers += count;
  EXPECT_EQ(listed.size(), expected.size());
  EXPECT_EQ(listedUsers, countedUsers);
  EXPECT_TRUE(got == expected);

  for (std::size_t i = 1; i < listed.size(); ++i) {
    const ListedCity& a = listed[i - 1];
    const ListedCity& b = listed[i];
    ASSERT_TRUE(a.count > b.count ||
                (a.count == b.count && labelBefore(asBytes(a.label), asBytes(b.label))))
        << a.label << " (" << a.count << ") before " << b.label << " (" << b.count << ")";
  }
  expectRowWidths(bulletin);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LargeBoard,
    ::testing::Values(Board{"HundredThousand", {"--records", "100000", "--seed", "11"}, 1000},
                      Board{"MillionWithAMetropolis",
                            {"--records", "1000000", "--seed", "12", "--distinct", "20000",
                             "--big-city-users", "40000"},
                            5000}),
    [](const ::testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarlen::test
