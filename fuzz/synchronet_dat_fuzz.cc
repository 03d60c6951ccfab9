// Any bytes as Synchronet's user.dat: see base_fuzz.h.

#include "base_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  return fuzzBase(BaseFormat::SynchronetDat, synchronet_dat::RecordSize, 0, data, size);
}
