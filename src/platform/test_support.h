// For tests: the run-time error a call ends with, if any.

#ifndef QUARLEN_PLATFORM_TEST_SUPPORT_H_
#define QUARLEN_PLATFORM_TEST_SUPPORT_H_

#include <optional>
#include <utility>

#include "base/run_error.h"

namespace quarlen {

template <typename Call>
std::optional<RuntimeError> runtimeErrorOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace quarlen

#endif  // QUARLEN_PLATFORM_TEST_SUPPORT_H_
