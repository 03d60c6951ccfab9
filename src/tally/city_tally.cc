#include "tally/city_tally.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "tally/crc16.h"

namespace quarlen {

namespace {

constexpr std::size_t BucketMask = BucketCount - 1;
static_assert((BucketCount & BucketMask) == 0, "bucket numbers wrap by masking");
static_assert(BucketMask == 0x7FFF, "a bucket is the low 15 bits of the CRC");
// Slots run from 1 to LabelCapacity.
static_assert(LabelCapacity <= 0xFFFF);

// An index position is the high 16 bits of the second hash, the tag its low 16.
constexpr std::size_t IndexMask = IndexSize - 1;
static_assert(IndexSize == 0x10000, "an index position is 16 bits of the hash");
// Marks an unused index entry: no bucket has this number.
constexpr std::uint16_t NoBucket = 0xFFFF;
static_assert(NoBucket >= BucketCount);
// A field table entry's bucket for a label too short to count, and for none.
constexpr std::uint32_t NotCounted = BucketCount;
constexpr std::uint32_t NoField = BucketCount + 1;

// The block holds nothing that needs its destructor run, and blocks are
// aligned for anything.
static_assert(std::is_trivially_destructible_v<TallyTables>);
static_assert(alignof(TallyTables) <= alignof(std::max_align_t));

// The label's bytes eight at a time (the first byte lowest): whole words
// from the start, then, for the rest, the eight bytes that end the label,
// overlapping the word before. A label's 25 bytes hold every word read.
std::uint64_t wordAt(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether two labels hold the same bytes, a word at a time.
bool sameLabel(const CityLabel& a, const CityLabel& b) {
  const std::size_t n = a.size();
  if (n != b.size())
    return false;
  if (n < 8)
    return std::memcmp(a.data(), b.data(), n) == 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (wordAt(a.data() + i) != wordAt(b.data() + i))
      return false;
  }
  return i == n || wordAt(a.data() + n - 8) == wordAt(b.data() + n - 8);
}

// A multiplicative hash of the label's words and length, unrelated to the
// CRC, so that labels that share a home bucket scatter over the index. It
// decides only where the index keeps a label, never which bucket counts it.
std::uint32_t secondHash(const CityLabel& label) {
  constexpr std::uint64_t Odd = 0x9E3779B97F4A7C15ull;
  const std::size_t n = label.size();
  std::uint64_t hash = n * Odd;
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      hash = (hash ^ label[i]) * Odd;
  } else {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      hash = (hash ^ wordAt(label.data() + i)) * Odd;
    if (i != n)
      hash = (hash ^ wordAt(label.data() + n - 8)) * Odd;
  }
  return static_cast<std::uint32_t>(hash >> 32);
}

// Stores a label not seen before in entry b.
void storeAt(CityTally& tally, std::size_t b, const CityLabel& label) {
  tally.counts[b] = 1;
  ++tally.cityCount;
  tally.slots[b] = static_cast<std::uint16_t>(tally.cityCount);
  tally.labels[tally.cityCount] = label;
}

}  // namespace

void createTally(CityTally& tally, void* block) {
  // Default-initialised: the labels are made empty, counts, slots and index
  // are left for clearTally.
  TallyTables* tables = new (block) TallyTables;
  tally.tables = tables;
  tally.counts = tables->counts.data();
  tally.slots = tables->slots.data();
  tally.labels = tables->labels.data();
  tally.cityCount = 0;
  tally.uncounted = 0;
}

void clearTally(CityTally& tally) {
  std::fill_n(tally.counts, BucketCount, 0);
  std::fill_n(tally.slots, BucketCount, 0);
  tally.tables->index.fill(IndexEntry{NoBucket, 0});
  tally.tables->fields.fill(FieldEntry{{}, NoField});
  tally.uncounted = 0;
}

std::uint16_t bucketOf(const CityLabel& label) {
  return static_cast<std::uint16_t>(crc16(label.bytes()) & BucketMask);
}

namespace {

// A label sits in the first bucket from its home on that was empty when it
// first came. Most labels sit at home and are found there; the others are in
// the index, which is searched only when the home bucket holds another label.
// Gives the bucket that counted the label, or NoField when the full table has
// no room for it.
std::uint32_t countedAt(CityTally& tally, const CityLabel& label) {
  const std::size_t home = bucketOf(label);
  if (tally.counts[home] == 0) {
    storeAt(tally, home, label);
    return static_cast<std::uint32_t>(home);
  }
  if (sameLabel(tally.labels[tally.slots[home]], label)) {
    ++tally.counts[home];
    return static_cast<std::uint32_t>(home);
  }

  const std::uint32_t hash = secondHash(label);
  const auto tag = static_cast<std::uint16_t>(hash);
  std::array<IndexEntry, IndexSize>& index = tally.tables->index;
  std::size_t at = hash >> 16;
  for (; index[at].bucket != NoBucket; at = (at + 1) & IndexMask) {
    const IndexEntry& entry = index[at];
    if (entry.tag == tag && sameLabel(tally.labels[tally.slots[entry.bucket]], label)) {
      ++tally.counts[entry.bucket];
      return entry.bucket;
    }
  }

  // A city not seen before. With every bucket taken it has no entry of its own,
  // and counting it under another city would show that city wrong.
  if (tally.cityCount == LabelCapacity) {
    ++tally.uncounted;
    return NoField;
  }
  std::size_t b = (home + 1) & BucketMask;
  while (tally.counts[b] != 0)
    b = (b + 1) & BucketMask;
  storeAt(tally, b, label);
  index[at] = IndexEntry{static_cast<std::uint16_t>(b), tag};
  return static_cast<std::uint32_t>(b);
}

}  // namespace

void countLabel(CityTally& tally, const CityLabel& label) {
  countedAt(tally, label);
}

namespace {

// The field was not in its set: its label is built and counted, and kept
// in entry `victim` of `set` when it is the field's own.
void countNewField(CityTally& tally, Bytes city, Bytes phone, const Text255& defaultState,
                   FieldEntry* set, std::size_t victim,
                   const std::array<std::uint64_t, FieldBytes / 8>& field) {
  bool fromCityAlone = false;
  const CityLabel label = buildCityLabel(city, phone, defaultState, fromCityAlone);
  std::uint32_t bucket = NotCounted;
  if (label.size() >= MinLabelLength) {
    bucket = countedAt(tally, label);
    // A city the full table has no room for is not kept: the next user of
    // it is counted in `uncounted` the same way.
    if (bucket == NoField)
      return;
  }
  if (fromCityAlone)
    set[victim] = FieldEntry{field, bucket};
}

}  // namespace

void countCityField(CityTally& tally, Bytes city, Bytes phone, const Text255& defaultState) {
  if (city.size() != FieldBytes || tally.tables == nullptr) {
    const CityLabel label = buildCityLabel(city, phone, defaultState);
    if (label.size() >= MinLabelLength)
      countLabel(tally, label);
    return;
  }
  std::array<std::uint64_t, FieldBytes / 8> field;
  std::memcpy(field.data(), city.data(), FieldBytes);
  constexpr std::uint64_t Odd = 0x9E3779B97F4A7C15ull;
  const std::uint64_t hash = ((field[0] * Odd ^ field[1]) * Odd ^ field[2]) * Odd;
  // The set is the hash's top bits.
  constexpr std::size_t Sets = FieldCacheSize / FieldWays;
  static_assert(Sets == std::size_t{1} << 14);
  FieldEntry* const set = tally.tables->fields.data() + (hash >> 50) * FieldWays;
  for (std::size_t way = 0; way < FieldWays; ++way) {
    const FieldEntry& entry = set[way];
    const bool same = ((entry.field[0] ^ field[0]) | (entry.field[1] ^ field[1]) |
                       (entry.field[2] ^ field[2])) == 0;
    if (same && entry.bucket != NoField) {
      if (entry.bucket != NotCounted)
        ++tally.counts[entry.bucket];
      return;
    }
  }
  // A new field takes an empty entry of the set, else the one the hash's
  // next bits name.
  std::size_t victim = (hash >> 48) & (FieldWays - 1);
  for (std::size_t way = 0; way < FieldWays; ++way) {
    if (set[way].bucket == NoField) {
      victim = way;
      break;
    }
  }
  countNewField(tally, city, phone, defaultState, set, victim, field);
}

void releaseTally(CityTally& tally) {
  tally.tables = nullptr;
  tally.counts = nullptr;
  tally.slots = nullptr;
  tally.labels = nullptr;
  tally.cityCount = 0;
  tally.uncounted = 0;
}

}  // namespace quarlen
