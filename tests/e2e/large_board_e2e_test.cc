// Large boards, end to end: generated USERS files of 100,000 and 1,000,000
// records, one of them with more than a thousand towns and a city of more
// than 32,767 callers. The bulletin must list every city with its true count,
// in rank order, in rows of 79 columns.
//
// The expectations never come from the program's own rules: the generator
// says which label each record must get where it knows (--labels), the test
// adds a few cities of its own with their counts written out, and the rank
// order is a plain comparison written here.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "support/bulletin_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

constexpr int MinSecurity = 20;

// Callers the test appends to the generated file, and what the bulletin
// shows of their city.
struct KnownCity {
  const char* field;
  const char* phone;
  int securityLevel;
  int callers;
  const char* label;
  long long listed;  // 0: not listed at all
};
const KnownCity KnownCities[] = {
    {"AYER MA", "", 20, 3, "AYER, MA", 3},                 // 8 characters: counted
    {"RYE NY", "", 255, 4, "RYE, NY", 0},                  // 7 characters: too short
    {"BOXBOROUGH MASS", "", 30, 2, "BOXBOROUGH, MA", 2},   // the state written out
    {"LITTLETON", "555-0100", 20, 5, "LITTLETON, MA", 5},  // the board's own state
    {"NASHUA, NH", "", 19, 6, "NASHUA, NH", 0},            // below the security level
};

struct Expected {
  // Labels the generator vouches for, with the callers that qualify.
  std::map<std::string, long long> counts;
  // Labels that also messy forms of a town might give, whose count can only
  // be a lower bound: the messy town itself, or a first word of it.
  std::set<std::string> lowerBounds;
  long long qualifying = 0;  // records at or above the security level
};

Expected expectedOf(const std::string& users, const std::string& labelFile) {
  Expected expected;
  std::istringstream labels(labelFile);
  std::set<std::string> messyTowns;
  std::string label;
  for (std::size_t at = 0; at + UsersRecordSize <= users.size(); at += UsersRecordSize) {
    EXPECT_TRUE(std::getline(labels, label)) << "no label line for the record at " << at;
    if (label.starts_with("?"))
      messyTowns.insert(label.substr(1));
    const int level = static_cast<unsigned char>(users[at + 107]);
    if (level < MinSecurity)
      continue;
    ++expected.qualifying;
    if (!label.empty() && !label.starts_with("?"))
      ++expected.counts[label];
  }
  for (const auto& [known, count] : expected.counts) {
    const std::string town = known.substr(0, known.rfind(", "));
    for (const std::string& messy : messyTowns) {
      if (messy == town || messy.starts_with(town + " "))
        expected.lowerBounds.insert(known);
    }
  }
  return expected;
}

// Every city row is 79 columns, wider by the digits of a count past five.
void expectRowWidths(const std::string& bulletin) {
  for (const std::string& line : cityRowsOf(bulletin)) {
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
  long long metropolis;  // callers of METROPOLIS, NY
};

void PrintTo(const Board& board, std::ostream* out) {
  *out << board.name;
}

class LargeBoard : public ::testing::TestWithParam<Board> {};

TEST_P(LargeBoard, EveryCityListedWithItsTrueCountInRankOrder) {
  const Board& board = GetParam();
  TempDir dir;
  std::vector<std::string> options = board.generatorOptions;
  options.insert(options.end(), {"--output", dir / "USERS", "--labels", dir / "LABELS"});
  ASSERT_EQ(runProgram(QUARLEN_MAKE_USERS, options, dir.path()).status, 0);
  std::string users = readFile(dir / "USERS");
  Expected expected = expectedOf(users, readFile(dir / "LABELS"));
  for (const KnownCity& city : KnownCities) {
    for (int i = 0; i < city.callers; ++i)
      users += userRecord(city.field, city.phone, city.securityLevel);
    if (city.securityLevel >= MinSecurity)
      expected.qualifying += city.callers;
  }
  writeFile(dir / "USERS", users);
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", "BLT", "NUL", "0", std::to_string(MinSecurity), "Big", "MA"}));

  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  std::string bulletin = readFile(dir / "BLT");
  std::vector<ListedCity> listed = listedCities(bulletin);
  EXPECT_NE(outcome.console.find("\n" + std::to_string(listed.size()) + " cities found.\n"),
            std::string::npos);
  EXPECT_GE(listed.size(), board.minimumCities);

  std::map<std::string, long long> got;
  long long listedUsers = 0;
  for (const ListedCity& city : listed) {
    EXPECT_TRUE(got.emplace(city.label, city.count).second) << city.label << " listed twice";
    listedUsers += city.count;
  }
  EXPECT_LE(listedUsers, expected.qualifying);

  for (const KnownCity& city : KnownCities) {
    auto it = got.find(city.label);
    EXPECT_EQ(it == got.end() ? 0 : it->second, city.listed) << city.label;
  }
  EXPECT_EQ(got["METROPOLIS, NY"], board.metropolis);
  std::size_t exact = 0;
  for (const auto& [label, count] : expected.counts) {
    if (expected.lowerBounds.count(label)) {
      EXPECT_GE(got[label], count) << label;
    } else {
      EXPECT_EQ(got[label], count) << label;
      ++exact;
    }
  }
  EXPECT_GE(exact, board.minimumCities);

  // Most callers first; among equal counts, label order: bytes compared as
  // unsigned codes, a label that begins another first, which is the order
  // std::string gives.
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const ListedCity& a = listed[i - 1];
    const ListedCity& b = listed[i];
    ASSERT_TRUE(a.count > b.count || (a.count == b.count && a.label < b.label))
        << a.label << " (" << a.count << ") before " << b.label << " (" << b.count << ")";
  }
  expectRowWidths(bulletin);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LargeBoard,
    ::testing::Values(Board{"HundredThousand", {"--records", "100000", "--seed", "11"}, 1000, 0},
                      Board{"MillionWithAMetropolis",
                            {"--records", "1000000", "--seed", "12", "--distinct", "20000",
                             "--big-city-users", "40000"},
                            5000,
                            40000}),
    [](const ::testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarlen::test
