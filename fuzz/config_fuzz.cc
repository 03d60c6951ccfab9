// Any bytes as a configuration file: a Config or run-time error 106, never a
// crash, a hang or a read out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/run_error.h"
#include "driver/config.h"
#include "platform/fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  fake::reset();
  fake::addFile("q.cnf", std::string(reinterpret_cast<const char*>(data), size));
  try {
    if (!readConfig("q.cnf"))
      std::abort();
  } catch (const RuntimeError& e) {
    if (e.code != runtime_code::InvalidNumericFormat)
      std::abort();
  }
  if (fake::openHandles() != 0)
    std::abort();
  return 0;
}
