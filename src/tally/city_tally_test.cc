#include "tally/city_tally.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "platform/fake.h"
#include "platform/test_support.h"
#include "tally/tally_test_support.h"

namespace quarlen {
namespace {

using namespace tally_test;

// The invariants every tally keeps, whatever was counted: empty counts go with
// empty slots, the slots in use are 1 to cityCount once each, and the counts
// add up to the number of labels counted.
void expectInvariants(const CityTally& tally, std::int64_t calls) {
  std::vector<int> uses(tally.cityCount + 1, 0);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < BucketCount; ++i) {
    ASSERT_EQ(tally.counts[i] == 0, tally.slots[i] == 0) << "entry " << i;
    if (tally.counts[i] == 0)
      continue;
    ASSERT_GE(tally.slots[i], 1u) << "entry " << i;
    ASSERT_LE(tally.slots[i], tally.cityCount) << "entry " << i;
    ++uses[tally.slots[i]];
    sum += tally.counts[i];
  }
  EXPECT_EQ(sum, calls);
  for (std::size_t slot = 1; slot <= tally.cityCount; ++slot) {
    EXPECT_EQ(uses[slot], 1) << "slot " << slot;
  }
}

class CityTallyTest : public TallyFixture {};

TEST_F(CityTallyTest, ClearedTallyIsEmpty) {
  EXPECT_EQ(tally.cityCount, 0u);
  expectInvariants(tally, 0);
}

TEST_F(CityTallyTest, ClearEmptiesEveryEntry) {
  for (int n = 0; n < 500; ++n)
    count(numbered(n));
  clearTally(tally);
  for (std::size_t i = 0; i < BucketCount; ++i) {
    ASSERT_EQ(tally.counts[i], 0) << "entry " << i;
    ASSERT_EQ(tally.slots[i], 0) << "entry " << i;
  }
}

TEST_F(CityTallyTest, BucketIsTheLowFifteenBitsOfTheCrc) {
  // CRC-16/ARC of the nine digits is 0xBB3D.
  EXPECT_EQ(bucketOf(CityLabel(std::string_view("123456789"))), 0x3B3D);
  EXPECT_EQ(bucketOf(CityLabel(std::string_view("123456789"))), 15165);
  EXPECT_EQ(bucketOf(CityLabel()), 0);
}

TEST_F(CityTallyTest, SameLabelThreeTimes) {
  const CityLabel worcester("WORCESTER, MA");
  count(worcester, 3);
  const std::uint16_t b = bucketOf(worcester);
  EXPECT_EQ(tally.counts[b], 3);
  EXPECT_EQ(tally.slots[b], 1);
  EXPECT_EQ(tally.cityCount, 1u);
  EXPECT_EQ(tally.labels[1], worcester);
  expectInvariants(tally, 3);
}

TEST_F(CityTallyTest, LabelsSharingABucketAreCountedApart) {
  const CityLabel worcester("WORCESTER, MA");
  const std::uint16_t home = bucketOf(worcester);
  ASSERT_NE(home, LastBucket);
  std::vector<CityLabel> partners = labelsInBucket(home, 1);
  ASSERT_EQ(partners.size(), 1u);
  const CityLabel other = partners[0];
  ASSERT_NE(other, worcester);

  struct Arrival {
    CityLabel first;
    CityLabel second;
  };
  for (const Arrival& arrival : {Arrival{worcester, other}, Arrival{other, worcester}}) {
    SCOPED_TRACE("first " + arrival.first.str());
    clearTally(tally);
    tally.cityCount = 0;
    count(arrival.first, 2);
    count(arrival.second);
    count(arrival.first);
    count(arrival.second, 3);
    // The first to arrive holds the home bucket, the second the next one.
    EXPECT_EQ(tally.cityCount, 2u);
    EXPECT_EQ(tally.counts[home], 3);
    EXPECT_EQ(tally.slots[home], 1);
    EXPECT_EQ(tally.labels[1], arrival.first);
    EXPECT_EQ(tally.counts[home + 1], 4);
    EXPECT_EQ(tally.slots[home + 1], 2);
    EXPECT_EQ(tally.labels[2], arrival.second);
    expectInvariants(tally, 7);
  }
}

TEST_F(CityTallyTest, SlotsFollowFirstAppearanceNotBucketNumber) {
  const std::uint16_t buckets[] = {30000, 200, 10, LastBucket, 0};
  std::vector<CityLabel> labels;
  for (std::uint16_t b : buckets) {
    std::vector<CityLabel> found = labelsInBucket(b, 1);
    ASSERT_EQ(found.size(), 1u) << "bucket " << b;
    labels.push_back(found[0]);
  }
  for (const CityLabel& label : labels)
    count(label);
  for (const CityLabel& label : labels)
    count(label);
  ASSERT_EQ(tally.cityCount, labels.size());
  for (std::size_t k = 0; k < labels.size(); ++k) {
    EXPECT_EQ(tally.slots[buckets[k]], k + 1) << "bucket " << buckets[k];
    EXPECT_EQ(tally.counts[buckets[k]], 2) << "bucket " << buckets[k];
    EXPECT_EQ(tally.labels[k + 1], labels[k]);
  }
  expectInvariants(tally, 2 * static_cast<std::int64_t>(labels.size()));
}

TEST_F(CityTallyTest, LastBucketIsCountedAndGoesOnToBucketZero) {
  std::vector<CityLabel> last = labelsInBucket(LastBucket, 2);
  std::vector<CityLabel> zero = labelsInBucket(0, 1);
  ASSERT_EQ(last.size(), 2u);
  ASSERT_EQ(zero.size(), 1u);

  count(last[0], 2);
  EXPECT_EQ(tally.counts[LastBucket], 2);
  EXPECT_EQ(labelAt(LastBucket), last[0]);

  count(last[1]);
  EXPECT_EQ(tally.counts[0], 1);
  EXPECT_EQ(labelAt(0), last[1]);

  // Bucket 0 now holds a label from the last bucket, so its own label moves on.
  count(zero[0], 5);
  EXPECT_EQ(tally.counts[1], 5);
  EXPECT_EQ(labelAt(1), zero[0]);

  count(last[1]);
  EXPECT_EQ(tally.counts[0], 2);
  EXPECT_EQ(tally.cityCount, 3u);
  expectInvariants(tally, 9);
}

TEST_F(CityTallyTest, EveryCityKeepsItsOwnCount) {
  // 3000 cities: well past a thousand, and enough that
  // dozens share a bucket with another.
  constexpr int Cities = 3000;
  std::set<std::uint16_t> buckets;
  for (int n = 0; n < Cities; ++n)
    buckets.insert(bucketOf(numbered(n)));
  ASSERT_LT(buckets.size(), static_cast<std::size_t>(Cities));

  std::map<std::string, std::int64_t> expected;
  std::int64_t calls = 0;
  for (int round = 1; round <= 4; ++round) {
    for (int n = 0; n < Cities; n += round) {
      count(numbered(n));
      ++expected[numbered(n).str()];
      ++calls;
    }
  }
  ASSERT_EQ(tally.cityCount, static_cast<std::uint32_t>(Cities));
  for (int n = 0; n < Cities; ++n)
    EXPECT_EQ(tally.labels[n + 1], numbered(n));
  expectInvariants(tally, calls);
  for (std::size_t i = 0; i < BucketCount; ++i) {
    if (tally.counts[i] == 0)
      continue;
    EXPECT_EQ(tally.counts[i], expected[labelAt(i).str()]) << labelAt(i).str();
  }
}

TEST_F(CityTallyTest, CountsGoPastSixteenBits) {
  const CityLabel big("NEW YORK, NY");
  count(big, 70000);
  EXPECT_EQ(tally.counts[bucketOf(big)], 70000);
}

TEST_F(CityTallyTest, FullTableCountsANewLabelInItsOwnBucket) {
  for (int n = 0; n < static_cast<int>(BucketCount); ++n)
    count(numbered(n));
  ASSERT_EQ(tally.cityCount, BucketCount);
  for (std::size_t i = 0; i < BucketCount; ++i)
    ASSERT_EQ(tally.counts[i], 1) << "entry " << i;

  const CityLabel stranger = numbered(900000);
  const std::uint16_t home = bucketOf(stranger);
  count(stranger);
  EXPECT_EQ(tally.counts[home], 2);
  EXPECT_EQ(tally.cityCount, BucketCount);
  EXPECT_NE(labelAt(home), stranger);
  for (std::size_t slot = 1; slot <= LabelCapacity; ++slot) {
    ASSERT_NE(tally.labels[slot], stranger) << "slot " << slot;
  }

  // A city already in the table is still found in its own entry.
  const CityLabel known = numbered(12345);
  count(known);
  std::size_t found = 0;
  for (std::size_t i = 0; i < BucketCount; ++i) {
    if (labelAt(i) == known)
      found = i;
  }
  EXPECT_EQ(labelAt(found), known);
  EXPECT_EQ(tally.counts[found], 2);
  expectInvariants(tally, static_cast<std::int64_t>(BucketCount) + 2);
}

TEST(CityTallyStorage, NoMemoryIsRuntimeError203) {
  fake::reset();
  fake::failMemory();
  CityTally tally;
  std::optional<RuntimeError> error = runtimeErrorOf([&] { createTally(tally); });
  EXPECT_TRUE(error) << "createTally succeeded without memory";
  if (error) {
    EXPECT_EQ(error->code, 203);
  }
  EXPECT_EQ(tally.tables, nullptr);
  releaseTally(tally);
  fake::reset();
}

TEST(CityTallyStorage, ReleaseIsSafeOnATallyNeverCreatedAndTwice) {
  fake::reset();
  CityTally never;
  releaseTally(never);
  EXPECT_EQ(never.tables, nullptr);

  CityTally tally;
  createTally(tally);
  EXPECT_NE(tally.tables, nullptr);
  EXPECT_EQ(tally.cityCount, 0u);
  releaseTally(tally);
  releaseTally(tally);
  EXPECT_EQ(tally.tables, nullptr);
  EXPECT_EQ(tally.counts, nullptr);
}

// A copy would release the block a second time; a tally stays where it was made.
static_assert(!std::is_copy_constructible_v<CityTally>);
static_assert(!std::is_copy_assignable_v<CityTally>);
static_assert(!std::is_move_constructible_v<CityTally>);
static_assert(!std::is_move_assignable_v<CityTally>);

TEST(CityTallyStorage, TablesLieInTheOneBlock) {
  fake::reset();
  CityTally tally;
  createTally(tally);
  ASSERT_NE(tally.tables, nullptr);
  EXPECT_EQ(tally.counts, tally.tables->counts.data());
  EXPECT_EQ(tally.slots, tally.tables->slots.data());
  EXPECT_EQ(tally.labels, tally.tables->labels.data());
  EXPECT_EQ(tally.labels[0], CityLabel());
  EXPECT_EQ(tally.labels[LabelCapacity], CityLabel());
  releaseTally(tally);
}

TEST(CityTallyStorage, ATallyThatEndsGivesItsBlockBack) {
  fake::reset();
  // Created twice and never released: the leak check of the sanitizer build
  // fails the run if either block is kept.
  CityTally tally;
  createTally(tally);
  clearTally(tally);
  countLabel(tally, CityLabel(std::string_view("WORCESTER, MA")));
  createTally(tally);
  EXPECT_EQ(tally.cityCount, 0u);
}

}  // namespace
}  // namespace quarlen
