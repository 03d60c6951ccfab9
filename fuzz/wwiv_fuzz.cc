// Any bytes as WWIV's user.lst, after its dummy record 0: see base_fuzz.h.

#include "base_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  return fuzzBase(BaseFormat::Wwiv, wwiv::DefaultRecordSize, 1, data, size);
}
