#include "tally/ranking.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quarlen {

namespace {

// The gaps of the passes, largest first; a sort of n cities starts at the
// first gap below n. Ciura's sequence (1 to 701, found by experiment to need
// the fewest comparisons), extended by factors of 2.25 to cover a full table.
// No two cities rank equal, so the order the sort ends in does not depend on
// the gaps; they decide only how many steps it takes.
constexpr std::array<std::size_t, 12> Gaps = {17961, 7983, 3548, 1577, 701, 301,
                                              132,   57,   23,   10,   4,   1};
static_assert(Gaps.back() == 1, "the last pass is an insertion sort");
static_assert(Gaps.front() * 2 >= BucketCount, "a full table starts with a wide gap");

// The eight bytes from p as one number whose order is theirs (the first byte
// the most significant).
std::uint64_t eightBytes(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int k = 0; k < 8; ++k)
    value = value << 8 | p[k];
  return value;
}

// labelBefore(label, other), where `head` is eightBytes of `label` when it
// has eight bytes: the label that walks back is read once for all the labels
// it meets.
bool comesBefore(Bytes label, std::uint64_t head, Bytes other) {
  if (label.size() >= 8 && other.size() >= 8) {
    const std::uint64_t otherHead = eightBytes(other.data());
    if (head != otherHead)
      return head < otherHead;
  }
  return labelBefore(label, other);
}

// A count below this and a slot fit one number, the count above the slot:
// every count of a board of fewer than 2^47 users. With the label's first
// sixteen bytes beside it as two numbers (zero after a shorter label's end,
// which orders as labelBefore does: a label that begins another comes
// first), most comparisons read neither the label nor its table; many labels
// share their first eight bytes (PORT SAN, NORTH SP).
constexpr std::int64_t PairedCounts = std::int64_t{1} << 47;
constexpr unsigned SlotBits = 16;
constexpr std::uint64_t SlotMask = (std::uint64_t{1} << SlotBits) - 1;
static_assert(LabelCapacity <= SlotMask);

// The eight bytes of the label from `from`, as eightBytes reads them, each
// past the label's end taken as zero. A label's storage holds every byte
// read, whatever its length.
static_assert(CityLabel::Capacity >= 16, "a label's storage holds its first sixteen bytes");
std::uint64_t headOf(const CityLabel& label, std::size_t from) {
  const std::size_t n = label.size() > from ? std::min<std::size_t>(label.size() - from, 8) : 0;
  if (n == 0)
    return 0;
  const std::uint64_t word = eightBytes(label.data() + from);
  return n == 8 ? word : word & ~(~std::uint64_t{0} >> (8 * n));
}

bool sortedAsPairs(CityTally& tally, std::size_t cities) {
  TallyTables::RankEntry* const order = tally.tables->order.data();
  const CityLabel* const labels = tally.labels;
  for (std::size_t i = 0; i < cities; ++i) {
    if (tally.counts[i] >= PairedCounts)
      return false;
    const CityLabel& label = labels[tally.slots[i]];
    order[i] = {static_cast<std::uint64_t>(tally.counts[i]) << SlotBits | tally.slots[i],
                headOf(label, 0), headOf(label, 8)};
  }
  std::sort(order, order + cities,
            [labels](const TallyTables::RankEntry& a, const TallyTables::RankEntry& b) {
              if ((a.countAndSlot >> SlotBits) != (b.countAndSlot >> SlotBits))
                return (a.countAndSlot >> SlotBits) > (b.countAndSlot >> SlotBits);
              if (a.head != b.head)
                return a.head < b.head;
              if (a.next != b.next)
                return a.next < b.next;
              return labelBefore(labels[a.countAndSlot & SlotMask].bytes(),
                                 labels[b.countAndSlot & SlotMask].bytes());
            });
  for (std::size_t i = 0; i < cities; ++i) {
    tally.counts[i] = static_cast<std::int64_t>(order[i].countAndSlot >> SlotBits);
    tally.slots[i] = static_cast<std::uint16_t>(order[i].countAndSlot & SlotMask);
  }
  return true;
}

}  // namespace

bool labelBefore(Bytes a, Bytes b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  // Eight bytes at a time while both have them: a city label has at least
  // eight, so most comparisons end in the first step.
  std::size_t i = 0;
  for (; i + 8 <= shorter; i += 8) {
    const std::uint64_t x = eightBytes(a.data() + i);
    const std::uint64_t y = eightBytes(b.data() + i);
    if (x != y)
      return x < y;
  }
  for (; i < shorter; ++i) {
    if (a[i] != b[i])
      return a[i] < b[i];
  }
  return a.size() < b.size();
}

// The Shell sort, where the cities are not sorted as numbers: each step of a
// pass takes entry i + gap and walks it back in steps of gap
// while it ranks before the entry in front of it: more users, or as many and
// a label that comes first. The entry that walks is held aside and the ones
// it passes move up behind it, so that each step writes it once, where it
// stops.
//
// Empty entries rank after every city and are all alike (count 0, slot 0), so
// the cities are first gathered at the front, in the order they stand, and
// only they are sorted. No two cities are equal, so their order is the one
// any sort of the whole table gives, and the table ends exactly as sorting
// every entry would leave it, at a cost that follows the number of cities
// rather than the size of the table.
void rankCities(CityTally& tally) {
  std::int64_t* const counts = tally.counts;
  std::uint16_t* const slots = tally.slots;
  std::size_t cities = 0;
  for (std::size_t i = 0; i < BucketCount; ++i) {
    if (counts[i] != 0) {
      counts[cities] = counts[i];
      slots[cities] = slots[i];
      ++cities;
    }
  }
  std::fill(counts + cities, counts + BucketCount, 0);
  std::fill(slots + cities, slots + BucketCount, 0);
  if (tally.tables != nullptr && sortedAsPairs(tally, cities))
    return;

  for (std::size_t gap : Gaps) {
    for (std::size_t i = 0; i + gap < cities; ++i) {
      const std::int64_t count = counts[i + gap];
      const std::uint16_t slot = slots[i + gap];
      const Bytes label = tally.labels[slot].bytes();
      const std::uint64_t head = label.size() >= 8 ? eightBytes(label.data()) : 0;
      std::size_t hole = i + gap;
      std::size_t j = i;
      for (;;) {
        const std::int64_t other = counts[j];
        if (other > count ||
            (other == count && !comesBefore(label, head, tally.labels[slots[j]].bytes())))
          break;
        counts[hole] = other;
        slots[hole] = slots[j];
        hole = j;
        if (j < gap)
          break;
        j -= gap;
      }
      counts[hole] = count;
      slots[hole] = slot;
    }
  }
}

}  // namespace quarlen
