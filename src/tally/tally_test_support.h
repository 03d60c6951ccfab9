// What the tally and ranking tests share: numbered labels, labels found by
// their bucket, tables of a tally's exact size, and a fixture holding one
// fresh tally.

#ifndef QUARLEN_TALLY_TALLY_TEST_SUPPORT_H_
#define QUARLEN_TALLY_TALLY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "tally/city_tally.h"

namespace quarlen::tally_test {

inline constexpr std::uint16_t LastBucket = BucketCount - 1;

// Distinct labels of a fixed shape, PLACE 000042, MA, numbered from 0; their
// label order is their numeric order.
inline CityLabel numbered(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "PLACE %06d, MA", n);
  return CityLabel(std::string_view(text));
}

// The first `wanted` numbered labels whose bucket is `bucket`.
inline std::vector<CityLabel> labelsInBucket(std::uint16_t bucket, std::size_t wanted) {
  std::vector<CityLabel> found;
  for (int n = 0; n < 1000000 && found.size() < wanted; ++n) {
    if (bucketOf(numbered(n)) == bucket)
      found.push_back(numbered(n));
  }
  return found;
}

// A block for one tally, exactly the tables' size, so that the sanitizer
// build catches a step past their end.
inline std::unique_ptr<TallyTables> tallyBlock() {
  return std::make_unique<TallyTables>();
}

class TallyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    createTally(tally, block.get());
    clearTally(tally);
  }
  void TearDown() override { releaseTally(tally); }

  void count(const CityLabel& label, int times = 1) {
    for (int i = 0; i < times; ++i)
      countLabel(tally, label);
  }
  const CityLabel& labelAt(std::size_t entry) const { return tally.labels[tally.slots[entry]]; }

  std::unique_ptr<TallyTables> block = tallyBlock();
  CityTally tally;
};

}  // namespace quarlen::tally_test

#endif  // QUARLEN_TALLY_TALLY_TEST_SUPPORT_H_
