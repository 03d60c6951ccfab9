#include "tally/city_tally.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "base/run_error.h"
#include "platform/platform.h"
#include "tally/crc16.h"

namespace quarlen {

namespace {

constexpr std::size_t BucketMask = BucketCount - 1;
static_assert((BucketCount & BucketMask) == 0, "bucket numbers wrap by masking");
static_assert(BucketMask == 0x7FFF, "a bucket is the low 15 bits of the CRC");
// Slots run from 1 to LabelCapacity.
static_assert(LabelCapacity <= 0xFFFF);

// The block holds nothing that needs its destructor run, and the platform's
// memory is aligned for anything.
static_assert(std::is_trivially_destructible_v<TallyTables>);
static_assert(alignof(TallyTables) <= alignof(std::max_align_t));

}  // namespace

CityTally::~CityTally() {
  releaseTally(*this);
}

void createTally(CityTally& tally) {
  releaseTally(tally);
  void* block = platform::obtainMemory(sizeof(TallyTables));
  if (block == nullptr)
    throw RuntimeError{runtime_code::OutOfMemory, OutOfMemoryStage};
  // Default-initialised: the labels are made empty, counts and slots are left
  // for clearTally.
  TallyTables* tables = new (block) TallyTables;
  tally.tables = tables;
  tally.counts = tables->counts.data();
  tally.slots = tables->slots.data();
  tally.labels = tables->labels.data();
  tally.cityCount = 0;
}

void clearTally(CityTally& tally) {
  std::fill_n(tally.counts, BucketCount, 0);
  std::fill_n(tally.slots, BucketCount, 0);
}

std::uint16_t bucketOf(const CityLabel& label) {
  return static_cast<std::uint16_t>(crc16(label.bytes()) & BucketMask);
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
    b = (b + 1) & BucketMask;
  } while (b != home);
  // Every bucket holds another city: the label is counted under its home's.
  ++tally.counts[home];
}

void releaseTally(CityTally& tally) {
  if (tally.tables != nullptr)
    platform::releaseMemory(tally.tables);
  tally.tables = nullptr;
  tally.counts = nullptr;
  tally.slots = nullptr;
  tally.labels = nullptr;
  tally.cityCount = 0;
}

}  // namespace quarlen
