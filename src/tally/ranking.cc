#include "tally/ranking.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quarlen {

namespace {

// Half the largest power of two that does not exceed the number of entries.
constexpr std::size_t FirstGap = std::bit_floor(BucketCount) / 2;
static_assert(FirstGap == 16384);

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

// Each step of a pass takes entry i + gap and walks it back in steps of gap
// while it ranks before the entry in front of it: more users, or as many and
// a label that comes first. The entry that walks is held aside and the ones
// it passes move up behind it, so that each step writes it once, where it
// stops; an empty entry ranks before none and stays where it is.
void rankCities(CityTally& tally) {
  std::int64_t* const counts = tally.counts;
  std::uint16_t* const slots = tally.slots;
  for (std::size_t gap = FirstGap; gap >= 1; gap /= 2) {
    for (std::size_t i = 0; i + gap < BucketCount; ++i) {
      const std::int64_t count = counts[i + gap];
      if (count == 0)
        continue;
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
