// Any bytes as Icy Board's users.toml: the file is refused whole, or parsed
// into as many callers as it says, each decoding to a caller or to the words of its fault; the
// same bytes give the same callers; a location has no lower-case ASCII
// letter and its label is at most 25 bytes; a level is 0 to 255.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/fixed_text.h"
#include "labels/city_label.h"
#include "users/icy_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  const std::string_view toml(reinterpret_cast<const char*>(data), size);
  const IcyBoardUsers users(toml);
  if (!users.refusal().empty() && users.size() != 0)
    std::abort();
  const IcyBoardUsers again(toml);
  if (again.refusal() != users.refusal() || again.size() != users.size())
    std::abort();
  const Text255 defaultState(std::string_view("MA"));
  IcyBoardCallers callers(users);
  IcyBoardCallers twins(again);
  std::size_t tables = 0;
  BaseCaller caller;
  BaseCaller twin;
  std::string_view problem;
  std::string_view twinProblem;
  for (; callers.next(caller, problem); ++tables) {
    if (!twins.next(twin, twinProblem) || problem != twinProblem)
      std::abort();
    if (!problem.empty())
      continue;
    if (!(twin.location == caller.location) || !(twin.phone == caller.phone) ||
        twin.level != caller.level || twin.counts != caller.counts)
      std::abort();
    if (caller.level < 0 || caller.level > 255)
      std::abort();
    for (unsigned char c : caller.location.bytes()) {
      if (c >= 'a' && c <= 'z')
        std::abort();
    }
    const CityLabel label =
        buildCityLabel(caller.location.bytes(), caller.phone.bytes(), defaultState);
    if (label.size() > CityLabel::Capacity)
      std::abort();
  }
  if (tables != users.size() || twins.next(twin, twinProblem))
    std::abort();
  return 0;
}
