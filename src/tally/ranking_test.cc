#include "tally/ranking.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tally/tally_test_support.h"

namespace quarlen {
namespace {

using namespace tally_test;

// at() throws when the search finds no label for the bucket, so the test fails there instead of
// reading an empty vector.
CityLabel labelInBucket(std::uint16_t bucket) {
  return labelsInBucket(bucket, 1).at(0);
}

struct Ordered {
  std::string_view first;
  std::string_view second;
};

// Pairs in label order: unsigned bytes, no case folding, prefix first.
constexpr Ordered LabelOrder[] = {
    {"PORTLAND, ME", "PORTLAND, MEX"},  // a label that begins another
    {"", "A"},
    {"ST PAUL, MN", "ST,PAUL, MN"},      // blank before comma
    {"ST PAUL, MN", "ST.PAUL, MN"},      // blank before full stop
    {"ST,PAUL, MN", "ST.PAUL, MN"},      // comma before full stop
    {"100 MILE, BC", "ABBOTSFORD, BC"},  // digits before capitals
    {"SALEM, OR", "Salem, OR"},          // capitals before small letters
    {"Zzrich, ZH", "Z\x81rich, ZH"},     // codes above 127 after small letters
    {"Z\x80RICH, ZH", "Z\xFFRICH, ZH"},
    {"ZZZZZZZZZZ, ZZ", "\x80"},
    {"AYER, MA", "BOSTON, MA"},  // the first difference decides, not a later one
    // Labels alike in their first eight bytes, or sixteen, differ further on.
    {"SPRINGFIELD, IL", "SPRINGFIELD, MA"},
    {"WORCESTER, M\x7F", "WORCESTER, M\x80"},
    {"NORTH ANDOVER, MA", "NORTH ANDOVER, MAX"},
    {"NORTH ANDOVER, MA X", "NORTH ANDOVER, MA Y"},
    {"NORTH ANDOVER, MA \x01", "NORTH ANDOVER, MA \xFE"},
};

TEST(LabelOrder, ComparesUnsignedBytesAndPutsPrefixesFirst) {
  for (const Ordered& pair : LabelOrder) {
    SCOPED_TRACE(std::string(pair.first) + " | " + std::string(pair.second));
    EXPECT_TRUE(labelBefore(asBytes(pair.first), asBytes(pair.second)));
    // The reversed call must be false too; a comparison that said true both ways would pass the
    // first check alone.
    EXPECT_FALSE(labelBefore(asBytes(pair.second), asBytes(pair.first)));
  }
}

TEST(LabelOrder, EqualLabelsComeBeforeNeither) {
  EXPECT_FALSE(labelBefore(asBytes("SALEM, OR"), asBytes("SALEM, OR")));
  EXPECT_FALSE(labelBefore(asBytes(""), asBytes("")));
}

class RankingTest : public TallyFixture {
 protected:
  // Checks slots as well as counts, since rankCities clears the two arrays separately. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void expectEmptyFrom(std::size_t position) const {
    for (std::size_t i = position; i < BucketCount; ++i) {
      ASSERT_EQ(tally.counts[i], 0) << "entry " << i;
      ASSERT_EQ(tally.slots[i], 0) << "entry " << i;
    }
  }
};

TEST_F(RankingTest, EmptyTallyStaysEmpty) {
  rankCities(tally);
  EXPECT_EQ(tally.cityCount, 0u);
  expectEmptyFrom(0);
}

// With one city no sorting pass has a pair to compare, so this tests the gathering step alone: the
// entry moves from its bucket to position 0, and its old place must be emptied.
TEST_F(RankingTest, SingleCityComesFirstWhateverItsBucket) {
  for (std::uint16_t bucket :
       {std::uint16_t{0}, std::uint16_t{16384}, std::uint16_t{32766}, LastBucket}) {
    SCOPED_TRACE("bucket " + std::to_string(bucket));
    const CityLabel city = labelInBucket(bucket);
    ASSERT_EQ(bucketOf(city), bucket);
    clearTally(tally);
    tally.cityCount = 0;
    count(city, 3);
    rankCities(tally);
    EXPECT_EQ(tally.counts[0], 3);
    EXPECT_EQ(labelAt(0), city);
    expectEmptyFrom(1);
  }
}

TEST_F(RankingTest, EqualCountsGoByLabelWhicheverArrivedFirst) {
  for (const Ordered& pair : LabelOrder) {
    const CityLabel first(pair.first);
    const CityLabel second(pair.second);
    // Arrival decides the slot numbers, so an order that fell back on slots for equal counts would
    // fail in one of the two rounds.
    for (bool firstArrivesFirst : {true, false}) {
      SCOPED_TRACE(std::string(pair.first) + " | " + std::string(pair.second) +
                   (firstArrivesFirst ? " in order" : " reversed"));
      clearTally(tally);
      tally.cityCount = 0;
      count(firstArrivesFirst ? first : second, 2);
      count(firstArrivesFirst ? second : first, 2);
      rankCities(tally);
      EXPECT_EQ(labelAt(0), first);
      EXPECT_EQ(labelAt(1), second);
      EXPECT_EQ(tally.counts[0], 2);
      EXPECT_EQ(tally.counts[1], 2);
      expectEmptyFrom(2);
    }
  }
}

// Gathering leaves 5 then 7 at the front. The pass with gap 1 holds 7 aside, moves 5 to position 1
// and writes 7 at position 0, with the slots moving alongside.
TEST_F(RankingTest, MoreUsersInTheLastBucketComeFirst) {
  const CityLabel inZero = labelInBucket(0);
  const CityLabel inLast = labelInBucket(LastBucket);
  count(inZero, 5);
  count(inLast, 7);
  rankCities(tally);
  EXPECT_EQ(labelAt(0), inLast);
  EXPECT_EQ(tally.counts[0], 7);
  EXPECT_EQ(labelAt(1), inZero);
  EXPECT_EQ(tally.counts[1], 5);
  expectEmptyFrom(2);
}

// The two sorts, side by side: the tally's own (its working list) and the
// Shell sort that a tally without its tables, or with a count past what the
// list's numbers hold, is ranked by. 20,000 cities with counts from 1 to 7,
// many equal, and labels that share long beginnings.
TEST_F(RankingTest, BothSortsGiveOneOrder) {
  constexpr int Cities = 20000;
  for (int k = 0; k < Cities; ++k)
    count(numbered(k * 7919 % Cities), 1 + k * 31 % 7);
  auto apart = std::make_unique<TallyTables>();
  std::copy_n(tally.counts, BucketCount, apart->counts.data());
  std::copy_n(tally.slots, BucketCount, apart->slots.data());
  std::copy_n(tally.labels, LabelCapacity + 1, apart->labels.data());
  CityTally bare;
  bare.counts = apart->counts.data();
  bare.slots = apart->slots.data();
  bare.labels = apart->labels.data();
  bare.cityCount = tally.cityCount;
  rankCities(tally);
  rankCities(bare);
  for (std::size_t i = 0; i < BucketCount; ++i) {
    ASSERT_EQ(tally.counts[i], bare.counts[i]) << "position " << i;
    ASSERT_EQ(tally.labels[tally.slots[i]], bare.labels[bare.slots[i]]) << "position " << i;
  }
  // The most users first, and equal counts in label order.
  for (int i = 1; i < Cities; ++i) {
    ASSERT_TRUE(tally.counts[i - 1] > tally.counts[i] ||
                (tally.counts[i - 1] == tally.counts[i] &&
                 labelBefore(labelAt(i - 1).bytes(), labelAt(i).bytes())))
        << "position " << i;
  }
}

TEST_F(RankingTest, ACountPastTheListsNumbersIsRankedToo) {
  count(numbered(1), 2);
  count(numbered(2), 3);
  count(numbered(3), 3);
  for (std::size_t i = 0; i < BucketCount; ++i) {
    if (tally.counts[i] == 2)
      tally.counts[i] = std::int64_t{1} << 50;
  }
  rankCities(tally);
  EXPECT_EQ(tally.counts[0], std::int64_t{1} << 50);
  EXPECT_EQ(labelAt(0), numbered(1));
  EXPECT_EQ(labelAt(1), numbered(2));
  EXPECT_EQ(labelAt(2), numbered(3));
  expectEmptyFrom(3);
}

TEST_F(RankingTest, CitiesCountedOnceComeOutInLabelOrder) {
  constexpr int Cities = 3000;
  // 7919 is prime to 3000, so this visits every number once, out of order.
  for (int k = 0; k < Cities; ++k)
    count(numbered(k * 7919 % Cities));
  // These labels all begin with the eight bytes "PLACE 00", so every comparison has to look past
  // the first eight.
  rankCities(tally);
  for (int n = 0; n < Cities; ++n) {
    ASSERT_EQ(labelAt(n), numbered(n)) << "position " << n;
    ASSERT_EQ(tally.counts[n], 1) << "position " << n;
  }
  expectEmptyFrom(Cities);
}

TEST_F(RankingTest, FullTableRanksEveryEntry) {
  const int cities = static_cast<int>(BucketCount);
  // 7919 is odd and the table size a power of two, so k * 7919 % cities visits every number once.
  // The largest product, about 259 million, fits an int.
  for (int k = 0; k < cities; ++k)
    count(numbered(k * 7919 % cities));
  ASSERT_EQ(tally.cityCount, BucketCount);
  rankCities(tally);
  for (int n = 0; n < cities; ++n) {
    ASSERT_EQ(labelAt(n), numbered(n)) << "position " << n;
    ASSERT_EQ(tally.counts[n], 1) << "position " << n;
  }
}

TEST_F(RankingTest, MixedCountsRankByCountThenLabel) {
  std::vector<std::pair<std::int64_t, std::string>> expected;
  for (int n = 0; n < 2000; ++n) {
    // 37 is prime to 50, so the counts run over 1 to 50 and repeat every 50 cities: n = 0 gives 1,
    // n = 1 gives 38, n = 50 gives 1 again. Each count is shared by 40 cities, which the label
    // must then order.
    const int users = 1 + n * 37 % 50;
    count(numbered(n), users);
    expected.emplace_back(users, numbered(n).str());
  }
  // Counts past the 16-bit range still rank by size.
  const CityLabel big("CHICAGO, IL");
  const CityLabel bigger("BOSTON, MA");
  count(big, 33000);
  // Cut to 16 bits, 66000 would become 464 and rank behind 33000.
  count(bigger, 66000);
  expected.emplace_back(33000, big.str());
  expected.emplace_back(66000, bigger.str());
  // std::string compares its chars as unsigned bytes, which is label order.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });

  rankCities(tally);
  ASSERT_EQ(tally.cityCount, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(tally.counts[i], expected[i].first) << "position " << i;
    ASSERT_EQ(labelAt(i).str(), expected[i].second) << "position " << i;
  }
  expectEmptyFrom(expected.size());
}

}  // namespace
}  // namespace quarlen
