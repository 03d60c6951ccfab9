#include "tally/city_tally.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/random.h"
#include "tally/tally_test_support.h"

namespace quarlen {
namespace {

using namespace tally_test;

// The invariants every tally keeps, whatever was counted: empty counts go with
// empty slots, the slots in use are 1 to cityCount once each, and the counts
// add up to the number of labels counted but for the `uncounted` ones.
void expectInvariants(const CityTally& tally, std::int64_t calls, std::uint64_t uncounted = 0) {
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
  EXPECT_EQ(tally.uncounted, uncounted);
  EXPECT_EQ(sum, calls - static_cast<std::int64_t>(uncounted));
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

TEST_F(CityTallyTest, FullTableCountsANewCityUnderNoOther) {
  for (int n = 0; n < static_cast<int>(BucketCount); ++n)
    count(numbered(n));
  ASSERT_EQ(tally.cityCount, BucketCount);
  for (std::size_t i = 0; i < BucketCount; ++i)
    ASSERT_EQ(tally.counts[i], 1) << "entry " << i;

  const CityLabel stranger = numbered(900000);
  count(stranger, 3);
  EXPECT_EQ(tally.uncounted, 3u);
  EXPECT_EQ(tally.cityCount, BucketCount);
  for (std::size_t i = 0; i < BucketCount; ++i)
    ASSERT_EQ(tally.counts[i], 1) << "entry " << i;
  for (std::size_t slot = 1; slot <= LabelCapacity; ++slot) {
    ASSERT_NE(tally.labels[slot], stranger) << "slot " << slot;
  }

  // Cities already in the table are still found in their own entries, those
  // at home and those moved on alike.
  std::size_t atHome = BucketCount;
  std::size_t movedOn = BucketCount;
  for (std::size_t i = 0; i < BucketCount; ++i) {
    (bucketOf(labelAt(i)) == i ? atHome : movedOn) = i;
  }
  ASSERT_LT(atHome, BucketCount);
  ASSERT_LT(movedOn, BucketCount);
  count(labelAt(atHome), 2);
  count(labelAt(movedOn), 4);
  EXPECT_EQ(tally.counts[atHome], 3);
  EXPECT_EQ(tally.counts[movedOn], 5);
  expectInvariants(tally, static_cast<std::int64_t>(BucketCount) + 9, 3);
}

// More cities than buckets, arriving in rounds so that stored cities keep
// being counted after the table is full. The model: the first BucketCount
// distinct labels to arrive are kept, with every user of theirs; the users of
// every later label are the uncounted ones.
TEST_F(CityTallyTest, PastCapacityEveryStoredCityKeepsItsTrueCount) {
  constexpr int Cities = 40000;
  std::map<std::string, std::int64_t> kept;
  std::uint64_t dropped = 0;
  std::int64_t calls = 0;
  auto arrive = [&](int n) {
    const CityLabel label = numbered(n);
    count(label);
    ++calls;
    auto it = kept.find(label.str());
    if (it != kept.end())
      ++it->second;
    else if (kept.size() < BucketCount)
      kept.emplace(label.str(), 1);
    else
      ++dropped;
  };
  // 7919 is prime to 40000: each round visits the cities in a scattered order.
  for (int round = 1; round <= 3; ++round) {
    for (int k = 0; k < Cities; ++k) {
      const int n = k * 7919 % Cities;
      if (n % round == 0)
        arrive(n);
    }
  }
  ASSERT_EQ(kept.size(), BucketCount);
  ASSERT_GT(dropped, 0u);

  EXPECT_EQ(tally.cityCount, BucketCount);
  expectInvariants(tally, calls, dropped);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < BucketCount; ++i) {
    const std::string label = labelAt(i).str();
    ASSERT_EQ(kept.count(label), 1u) << label << " was never among the first";
    EXPECT_EQ(tally.counts[i], kept[label]) << label;
    listed.insert(label);
  }
  EXPECT_EQ(listed.size(), BucketCount);

  // Cleared, the tally starts over: nothing left over from the full table.
  clearTally(tally);
  tally.cityCount = 0;
  EXPECT_EQ(tally.uncounted, 0u);
  std::map<std::string, std::int64_t> again;
  for (int n = Cities - 1; n >= 0; n -= 7) {
    count(numbered(n), 1 + n % 3);
    again[numbered(n).str()] += 1 + n % 3;
  }
  ASSERT_EQ(tally.cityCount, again.size());
  EXPECT_EQ(tally.uncounted, 0u);
  for (std::size_t i = 0; i < BucketCount; ++i) {
    if (tally.counts[i] != 0) {
      EXPECT_EQ(tally.counts[i], again[labelAt(i).str()]) << labelAt(i).str();
    }
  }
}

// The labels kept away from their home bucket must spread over the index, so
// that finding one takes a probe or two, not a walk: a second hash that sent
// them all to a few hundred positions would make one long run of used
// entries, and every search would walk it. Counted, not timed: with all of
// the tally's 32,768 labels stored, a search that starts anywhere in a run
// walks at most the rest of it, and the runs stay short.
TEST_F(CityTallyTest, LabelsAwayFromHomeSpreadOverTheIndex) {
  for (int n = 0; n < static_cast<int>(LabelCapacity); ++n)
    count(numbered(n));
  ASSERT_EQ(tally.cityCount, LabelCapacity);
  const std::array<IndexEntry, IndexSize>& index = tally.tables->index;
  // Entries in use name a bucket; unused ones a number no bucket has.
  std::size_t used = 0;
  std::size_t longestRun = 0;
  std::uint64_t probes = 0;  // to reach every used entry from the start of its run
  std::size_t run = 0;
  // Once round from an unused entry, so that no run is cut at the end.
  std::size_t start = 0;
  while (index[start].bucket < BucketCount)
    ++start;
  for (std::size_t k = 1; k <= IndexSize; ++k) {
    if (index[(start + k) % IndexSize].bucket < BucketCount) {
      ++used;
      ++run;
      probes += run;
      longestRun = std::max(longestRun, run);
    } else {
      run = 0;
    }
  }
  // Every label not in its home bucket is in the index.
  std::size_t atHome = 0;
  for (std::size_t b = 0; b < BucketCount; ++b)
    atHome += bucketOf(labelAt(b)) == b;
  EXPECT_EQ(used, LabelCapacity - atHome);
  ASSERT_GT(used, LabelCapacity / 4);
  EXPECT_LE(longestRun, 64u);
  EXPECT_LE(probes, 3 * used);
}

// Counting a city field through the field table against building its label
// afresh, over a million generated PCBoard records: split fields (whose label
// is the field's own), one-word fields whose label the phone or the default
// state decides (the same field with another phone is another label), labels
// too short to count, empty fields, and enough towns to fill the table, so
// that the last of them find no room. Both tallies take the records in one
// order, so they must lie alike: after every record the entry of the fresh
// label holds the same count in both, and at the end every entry agrees.
TEST(CityTallyFields, EveryFieldIsCountedUnderTheLabelBuiltAfresh) {
  std::unique_ptr<TallyTables> cachedBlock = tallyBlock();
  std::unique_ptr<TallyTables> freshBlock = tallyBlock();
  CityTally cached;
  CityTally fresh;
  createTally(cached, cachedBlock.get());
  createTally(fresh, freshBlock.get());
  clearTally(cached);
  clearTally(fresh);
  const Text255 defaultState("NH");

  test::SplitMix64 next(0xF1E1D);
  const char* const forms[] = {"%s, MA",      "%s MASS",  " %s, ma", "%s",
                               "%s,NY 01604", "RYE %.1s", "%s\x01",  "%s, NEW HAMPSHIRE"};
  const char* const phones[] = {"508-555-01", "(212)555-0", "900-555-01", "555-0100  ",
                                "          ", "0000000010", "1-508-555-"};
  // Town n: a few towns take most of the records, a long tail the rest, and
  // 40,000 of them with their forms are more labels than the table holds.
  auto town = [&next]() {
    const std::uint64_t n = next(3) == 0 ? next(40000) : next(200) * next(200) / 200;
    // Its number in letters: digits at a city's end are stripped.
    std::string name = "TOWN";
    for (std::uint64_t k = n, i = 0; i < 4; ++i, k /= 26)
      name += static_cast<char>('A' + k % 26);
    return name;
  };
  auto find = [](const CityTally& tally, const CityLabel& label) -> std::size_t {
    for (std::size_t b = bucketOf(label), k = 0; k < BucketCount; ++k, b = (b + 1) % BucketCount) {
      if (tally.counts[b] != 0 && tally.labels[tally.slots[b]] == label)
        return b;
    }
    return BucketCount;
  };
  for (int record = 0; record < 1000000; ++record) {
    char field[64];
    const int form = static_cast<int>(next(std::size(forms) + 1));
    if (form == static_cast<int>(std::size(forms)))
      field[0] = '\0';
    else
      std::snprintf(field, sizeof field, forms[form], town().c_str());
    std::string city(field);
    city.resize(FieldBytes, ' ');
    const std::string phone = phones[next(std::size(phones))];
    const Bytes cityBytes = asBytes(city);
    const Bytes phoneBytes = asBytes(phone);

    const CityLabel label = buildCityLabel(cityBytes, phoneBytes, defaultState);
    const std::uint64_t uncounted = fresh.uncounted;
    if (label.size() >= MinLabelLength)
      countLabel(fresh, label);
    countCityField(cached, cityBytes, phoneBytes, defaultState);

    ASSERT_EQ(cached.cityCount, fresh.cityCount) << "record " << record;
    ASSERT_EQ(cached.uncounted, fresh.uncounted) << "record " << record;
    if (label.size() >= MinLabelLength && fresh.uncounted == uncounted) {
      const std::size_t b = find(fresh, label);
      ASSERT_LT(b, BucketCount) << "record " << record << " " << city;
      ASSERT_EQ(cached.counts[b], fresh.counts[b]) << "record " << record << " " << city;
    }
  }
  ASSERT_EQ(fresh.cityCount, LabelCapacity) << "the table should have filled";
  ASSERT_GT(fresh.uncounted, 0u);
  for (std::size_t b = 0; b < BucketCount; ++b) {
    ASSERT_EQ(cached.counts[b], fresh.counts[b]) << "bucket " << b;
    ASSERT_EQ(cached.slots[b], fresh.slots[b]) << "bucket " << b;
  }
  for (std::size_t n = 1; n <= LabelCapacity; ++n)
    ASSERT_EQ(cached.labels[n], fresh.labels[n]) << "label " << n;
  releaseTally(cached);
  releaseTally(fresh);
}

// A field of another width (another package's location) is never looked up
// in the field table, and a tally cleared between scans forgets its fields.
TEST(CityTallyFields, OtherWidthsAndAClearedTally) {
  std::unique_ptr<TallyTables> block = tallyBlock();
  CityTally tally;
  createTally(tally, block.get());
  clearTally(tally);
  const Text255 state("NH");
  const std::string city = "WORCESTER, MA" + std::string(11, ' ');
  countCityField(tally, asBytes(city), asBytes("          "), state);
  countCityField(tally, asBytes(city), asBytes("          "), state);
  countCityField(tally, asBytes(city + "      "), asBytes("          "), state);
  const std::size_t b = bucketOf(CityLabel(std::string_view("WORCESTER, MA")));
  EXPECT_EQ(tally.counts[b], 3);
  clearTally(tally);
  tally.cityCount = 0;
  countCityField(tally, asBytes(city), asBytes("          "), state);
  EXPECT_EQ(tally.counts[b], 1);
  EXPECT_EQ(tally.cityCount, 1u);
  releaseTally(tally);
}

TEST(CityTallyStorage, ReleaseIsSafeOnATallyNeverCreatedAndTwice) {
  CityTally never;
  releaseTally(never);
  EXPECT_EQ(never.tables, nullptr);

  std::unique_ptr<TallyTables> block = tallyBlock();
  CityTally tally;
  createTally(tally, block.get());
  EXPECT_NE(tally.tables, nullptr);
  EXPECT_EQ(tally.cityCount, 0u);
  releaseTally(tally);
  releaseTally(tally);
  EXPECT_EQ(tally.tables, nullptr);
  EXPECT_EQ(tally.counts, nullptr);
}

// A copy would share the tables and go on counting into them; a tally stays
// where it was made.
static_assert(!std::is_copy_constructible_v<CityTally>);
static_assert(!std::is_copy_assignable_v<CityTally>);
static_assert(!std::is_move_constructible_v<CityTally>);
static_assert(!std::is_move_assignable_v<CityTally>);

TEST(CityTallyStorage, TablesLieInTheOneBlock) {
  std::unique_ptr<TallyTables> block = tallyBlock();
  CityTally tally;
  createTally(tally, block.get());
  ASSERT_EQ(tally.tables, block.get());
  EXPECT_EQ(tally.counts, tally.tables->counts.data());
  EXPECT_EQ(tally.slots, tally.tables->slots.data());
  EXPECT_EQ(tally.labels, tally.tables->labels.data());
  EXPECT_EQ(tally.labels[0], CityLabel());
  EXPECT_EQ(tally.labels[LabelCapacity], CityLabel());
  releaseTally(tally);
}

}  // namespace
}  // namespace quarlen
