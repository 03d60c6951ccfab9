// The run-time error a call ends with, for tests that expect one. It sits
// beside RuntimeError in the program's namespace, so a test names it as it
// names the error.

#ifndef QUARLEN_TESTS_SUPPORT_RUN_ERROR_H_
#define QUARLEN_TESTS_SUPPORT_RUN_ERROR_H_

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

#endif  // QUARLEN_TESTS_SUPPORT_RUN_ERROR_H_
