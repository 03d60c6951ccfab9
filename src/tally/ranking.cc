#include "tally/ranking.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace quarlen {

namespace {

// Half the largest power of two that does not exceed the number of entries.
constexpr std::size_t FirstGap = std::bit_floor(BucketCount) / 2;
static_assert(FirstGap == 16384);

// True when entry a ranks before entry b: more users, or as many and a label
// that comes first. Empty entries are all alike and need no label.
bool ranksBefore(const CityTally& tally, std::size_t a, std::size_t b) {
  const std::int64_t countA = tally.counts[a];
  const std::int64_t countB = tally.counts[b];
  if (countA != countB)
    return countA > countB;
  if (countA == 0)
    return false;
  return labelBefore(tally.labels[tally.slots[a]].bytes(), tally.labels[tally.slots[b]].bytes());
}

void swapEntries(CityTally& tally, std::size_t a, std::size_t b) {
  std::swap(tally.counts[a], tally.counts[b]);
  std::swap(tally.slots[a], tally.slots[b]);
}

}  // namespace

bool labelBefore(Bytes a, Bytes b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  if (shorter != 0) {
    // memcmp compares as unsigned char, which is the label order.
    const int order = std::memcmp(a.data(), b.data(), shorter);
    if (order != 0)
      return order < 0;
  }
  return a.size() < b.size();
}

void rankCities(CityTally& tally) {
  for (std::size_t gap = FirstGap; gap >= 1; gap /= 2) {
    for (std::size_t i = 0; i + gap < BucketCount; ++i) {
      // Walks entry i + gap back in steps of gap while it ranks before the
      // entry in front of it.
      std::size_t j = i;
      while (ranksBefore(tally, j + gap, j)) {
        swapEntries(tally, j, j + gap);
        if (j < gap)
          break;
        j -= gap;
      }
    }
  }
}

}  // namespace quarlen
