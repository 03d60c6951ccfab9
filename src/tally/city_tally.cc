#include "tally/city_tally.h"

#include <algorithm>
#include <memory>

#include "base/run_error.h"
#include "platform/platform.h"
#include "tally/crc16.h"

namespace quarlen {

namespace {

constexpr std::size_t kBucketMask = BucketCount - 1;
static_assert((BucketCount & kBucketMask) == 0, "bucket numbers wrap by masking");
static_assert(kBucketMask == 0x7FFF, "a bucket is the low 15 bits of the CRC");
// Slots run from 1 to LabelCapacity.
static_assert(LabelCapacity <= 0xFFFF);

constexpr std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// The one block: counts, then labels, then slots, each on its own alignment.
constexpr std::size_t kCountsOffset = 0;
constexpr std::size_t kLabelsOffset =
    alignUp(kCountsOffset + BucketCount * sizeof(std::int64_t), alignof(CityLabel));
constexpr std::size_t kSlotsOffset =
    alignUp(kLabelsOffset + (LabelCapacity + 1) * sizeof(CityLabel), alignof(std::uint16_t));
constexpr std::size_t kStorageBytes = kSlotsOffset + BucketCount * sizeof(std::uint16_t);
static_assert(alignof(std::int64_t) <= alignof(std::max_align_t));
static_assert(alignof(CityLabel) <= alignof(std::max_align_t));

unsigned char* at(void* block, std::size_t offset) {
  return static_cast<unsigned char*>(block) + offset;
}

}  // namespace

void createTally(CityTally& tally) {
  void* block = platform::obtainMemory(kStorageBytes);
  if (block == nullptr)
    throw RuntimeError{runtime_code::OutOfMemory, OutOfMemoryStage};
  tally.storage = block;
  tally.counts = reinterpret_cast<std::int64_t*>(at(block, kCountsOffset));
  tally.labels = reinterpret_cast<CityLabel*>(at(block, kLabelsOffset));
  tally.slots = reinterpret_cast<std::uint16_t*>(at(block, kSlotsOffset));
  // Begins the lifetime of the entries; only the labels get a value here.
  std::uninitialized_default_construct_n(tally.counts, BucketCount);
  std::uninitialized_default_construct_n(tally.labels, LabelCapacity + 1);
  std::uninitialized_default_construct_n(tally.slots, BucketCount);
  tally.cityCount = 0;
}

void clearTally(CityTally& tally) {
  std::fill_n(tally.counts, BucketCount, 0);
  std::fill_n(tally.slots, BucketCount, 0);
}

std::uint16_t bucketOf(const CityLabel& label) {
  return static_cast<std::uint16_t>(crc16(label.bytes()) & kBucketMask);
}

void countLabel(CityTally& tally, const CityLabel& label) {
  const std::size_t home = bucketOf(label);
  std::size_t b = home;
  // A label sits in the first bucket from its home on that is empty or already
  // holds it; with no empty bucket left, the search ends back at home.
  do {
    if (tally.counts[b] == 0) {
      tally.counts[b] = 1;
      ++tally.cityCount;
      tally.slots[b] = static_cast<std::uint16_t>(tally.cityCount);
      tally.labels[tally.cityCount] = label;
      return;
    }
    if (tally.labels[tally.slots[b]] == label) {
      ++tally.counts[b];
      return;
    }
    b = (b + 1) & kBucketMask;
  } while (b != home);
  // Every bucket holds another city: the label is counted under its home's.
  ++tally.counts[home];
}

void releaseTally(CityTally& tally) {
  if (tally.storage != nullptr)
    platform::releaseMemory(tally.storage);
  tally = CityTally{};
}

}  // namespace quarlen
