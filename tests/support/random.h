// The generator the tests draw their many made-up fields from: splitmix64,
// which gives the same numbers on every machine and in every build.

#ifndef QUARLEN_TESTS_SUPPORT_RANDOM_H_
#define QUARLEN_TESTS_SUPPORT_RANDOM_H_

#include <cstdint>

namespace quarlen::test {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  // A number from 0 to bound - 1.
  std::uint64_t operator()(std::uint64_t bound) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) % bound;
  }

 private:
  std::uint64_t state_;
};

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_RANDOM_H_
