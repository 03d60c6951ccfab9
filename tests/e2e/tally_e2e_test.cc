// The real binary on boards with many cities and one very large city: every
// city is listed apart with its true count.

#include <gtest/gtest.h>

#include <map>

#include "support/bulletin_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

// PLACEA, VT, PLACEB, VT, ...: distinct for every k, and letters only, since
// digits at the end of a city are stripped from its label.
std::string placeName(int k) {
  std::string city = "PLACE";
  for (int n = k; n > 0 || city.size() == 5; n /= 26)
    city += static_cast<char>('A' + n % 26);
  return city + ", VT";
}

TEST(TallyEndToEnd, ThousandsOfCitiesEachWithItsTrueCount) {
  TempDir dir;
  // 5000 distinct cities, city k with (k % 5) + 1 users: far more labels than
  // 15-bit buckets hold without sharing.
  std::map<std::string, long long> expected;
  std::string users;
  for (int k = 0; k < 5000; ++k) {
    const std::string city = placeName(k);
    for (int u = 0; u <= k % 5; ++u) {
      users += userRecord(city, "", 10);
      ++expected[city];
    }
  }
  writeFile(dir / "USERS", users);
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "0", "Big", "VT"}));
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("5000 cities found."), std::string::npos);

  std::vector<ListedCity> listed = listedCities(readFile(dir / "BLT"));
  ASSERT_EQ(listed.size(), expected.size());
  std::map<std::string, long long> got;
  for (const ListedCity& city : listed)
    got[city.label] = city.count;
  EXPECT_EQ(got, expected);
  // Count descending, then label order.
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const ListedCity& a = listed[i - 1];
    const ListedCity& b = listed[i];
    EXPECT_TRUE(a.count > b.count || (a.count == b.count && a.label < b.label))
        << a.label << " before " << b.label;
  }
}

TEST(TallyEndToEnd, ACityOfFortyThousandUsers) {
  TempDir dir;
  std::string users;
  std::string record = userRecord("WORCESTER, MA", "", 10);
  for (int i = 0; i < 40000; ++i)
    users += record;
  users += userRecord("AYER, MA", "", 10);
  writeFile(dir / "USERS", users);
  writeFile(dir / "quarlen.cnf", configLines({"USERS", "BLT", "NUL", "0", "0", "Big", "MA"}));
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  std::vector<ListedCity> listed = listedCities(readFile(dir / "BLT"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].label, "WORCESTER, MA");
  EXPECT_EQ(listed[0].count, 40000);
  EXPECT_EQ(listed[1].count, 1);
}

// More distinct cities than the tally holds: 34,000 cities, city k with
// 1 + k % 3 users who come in three rounds, so the first 32,768 cities are
// listed with all their users and the users of the rest are reported.
TEST(TallyEndToEnd, CitiesBeyondTheTallyAreReportedAndNoListedCountIsRaised) {
  TempDir dir;
  constexpr int Cities = 34000;
  constexpr int Kept = 32768;
  std::map<std::string, long long> expected;
  long long notCounted = 0;
  std::string users;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < Cities; ++k) {
      if (k % 3 < round)
        continue;
      users += userRecord(placeName(k), "", 10);
      if (k < Kept)
        ++expected[placeName(k)];
      else
        ++notCounted;
    }
  }
  const std::string config = configLines({"USERS", "BLT", "NUL", "0", "0", "Big", "VT"});
  writeFile(dir / "USERS", users);
  writeFile(dir / "quarlen.cnf", config);
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  const std::string report = "\n32768 cities found.\nWARNING:  " + std::to_string(notCounted) +
                             " callers of further cities were not counted.\nquarlen: USERS file "
                             "USERS: the tally has no room for more cities (at most 32768)\n"
                             "Sorting...\n";
  EXPECT_NE(outcome.console.find(report), std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.console.find("WARNING"), outcome.console.rfind("WARNING"));

  std::vector<ListedCity> listed = listedCities(readFile(dir / "BLT"));
  std::map<std::string, long long> got;
  for (const ListedCity& city : listed)
    got[city.label] = city.count;
  EXPECT_EQ(listed.size(), got.size()) << "a city listed twice";
  EXPECT_EQ(got, expected);
  EXPECT_EQ(readFile(dir / "USERS"), users);
  EXPECT_EQ(readFile(dir / "quarlen.cnf"), config);
}

}  // namespace
}  // namespace quarlen::test
