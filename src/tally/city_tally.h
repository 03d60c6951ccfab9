// The city tally: users counted per label while the USERS file is scanned.
//
// A table of 32768 buckets addressed by the low 15 bits of the label's
// CRC-16. A label whose bucket is taken by another label goes on to the next
// bucket (after the last comes bucket 0), so two cities never share a count.
// The first label of every bucket is kept in a label table in order of first
// appearance, and each bucket refers to its label by number (its slot).
// Entry i is the pair (counts[i], slots[i]); the two always move together.
// Until rankCities runs, entry i is bucket i; afterwards it is rank position i.
//
// A label that did not get its own bucket is listed in a small index keyed by
// a second hash of its bytes, so that finding it never walks the buckets: a
// user costs about the same whether the table is empty or full. Once every
// bucket holds a city, the users of any further city are counted under none
// of them, only in `uncounted`.
//
// All storage is one TallyTables in a block the run obtains once and hands to
// createTally; nothing is allocated per label, and the tally itself never asks
// the system for memory.

#ifndef QUARLEN_TALLY_CITY_TALLY_H_
#define QUARLEN_TALLY_CITY_TALLY_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "labels/city_label.h"

namespace quarlen {

// Every bucket number bucketOf can give, 0 to 32767, has its entry.
inline constexpr std::size_t BucketCount = 32768;
// One label per bucket; labels are numbered from 1, entry 0 is never used.
inline constexpr std::size_t LabelCapacity = BucketCount;
// Room for every label twice over, so the index is never more than half full
// and a search ends after a probe or two.
inline constexpr std::size_t IndexSize = 2 * LabelCapacity;

// One label kept away from its home bucket: where it is, and bits of its
// second hash that rule out most other labels without reading them. An
// unused entry holds a bucket number no bucket has.
struct IndexEntry {
  std::uint16_t bucket;
  std::uint16_t tag;
};

// A city field of PCBoard's 24 bytes whose label is a function of the field
// alone (see buildCityLabel), and the bucket its label was counted in, or
// NotCounted for a label too short to count. Buckets never move while a scan
// counts, so the next user with the same field is counted there without its
// label being built again. Kept in a table of FieldCacheSize entries, in
// sets of FieldWays: each field in the set its hash gives, a new field taking
// an empty entry of the set, else the one that further bits of its hash name
// (sets kept in order of last use cost more in moving entries than they
// saved); an entry whose bucket is NoField is empty.
inline constexpr std::size_t FieldBytes = 24;
inline constexpr std::size_t FieldCacheSize = 65536;
inline constexpr std::size_t FieldWays = 4;
static_assert(FieldCacheSize % FieldWays == 0);
struct FieldEntry {
  std::array<std::uint64_t, FieldBytes / 8> field;
  std::uint32_t bucket;
};

// The tally's storage, obtained in one piece.
struct TallyTables {
  std::array<std::int64_t, BucketCount> counts;
  std::array<std::uint16_t, BucketCount> slots;
  std::array<CityLabel, LabelCapacity + 1> labels;
  std::array<IndexEntry, IndexSize> index;
  // The ranking's working list: each city's count and slot in one number,
  // and the first sixteen bytes of its label as two more.
  struct RankEntry {
    std::uint64_t countAndSlot;
    std::uint64_t head;
    std::uint64_t next;
  };
  std::array<RankEntry, LabelCapacity> order;
  // The bucket each recent PCBoard city field was counted in.
  std::array<FieldEntry, FieldCacheSize> fields;
};

// Lives where it was made, over tables it was handed: it cannot be copied or
// moved.
struct CityTally {
  CityTally() = default;
  CityTally(const CityTally&) = delete;
  CityTally& operator=(const CityTally&) = delete;

  // These three point into `tables` (a test may point them at tables of its
  // own to hand a ranked tally to the bulletin writer).
  //
  // Users counted into the entry; 0 means empty. Wide enough for any file.
  std::int64_t* counts = nullptr;
  // Number of the entry's label in `labels`, 1 to cityCount; 0 while empty.
  std::uint16_t* slots = nullptr;
  // LabelCapacity + 1 labels; entries 1 to cityCount hold cities.
  CityLabel* labels = nullptr;
  // Number of non-empty entries, which is the number of labels stored.
  std::uint32_t cityCount = 0;
  // Users whose city found every bucket taken by others: counted nowhere else.
  std::uint64_t uncounted = 0;
  // The tables createTally laid out; nullptr before it and after releaseTally.
  TallyTables* tables = nullptr;
};

// Lays the tables out in `block`: at least sizeof(TallyTables) bytes, aligned
// for any type, that outlive the tally (until releaseTally).
void createTally(CityTally& tally, void* block);
// Empties every entry, the index and the field table, and sets `uncounted` to
// 0; labels and cityCount stay as they are.
void clearTally(CityTally& tally);
void countLabel(CityTally& tally, const CityLabel& label);
// Counts the label buildCityLabel gives the fields, when it has at least
// MinLabelLength characters; a 24-byte city field seen before, whose label
// is its own alone, is counted where it was without its label being built.
void countCityField(CityTally& tally, Bytes city, Bytes phone, const Text255& defaultState);
// 0 to 32767: the low 15 bits of the CRC-16 of the label's bytes.
std::uint16_t bucketOf(const CityLabel& label);
// Lets go of the tables, whose block the caller then gives back; safe on a
// tally never created and to call twice.
void releaseTally(CityTally& tally);

}  // namespace quarlen

#endif  // QUARLEN_TALLY_CITY_TALLY_H_
