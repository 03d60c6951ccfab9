// Any bytes as Icy Board's users.toml: the file is refused whole, or parsed
// into as many callers as it says; the refusal and the callers are those of
// the whole file parsed at once (icy_board_model.h); each table decodes to a
// caller or to the words of its fault; the same bytes give the same callers;
// a location has no lower-case ASCII letter and its label is at most 25
// bytes; a level is 0 to 255.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "icy_board_model.h"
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
  const icy_board_model::WholeFile model = icy_board_model::wholeFile(toml);
  const std::vector<icy_board_model::Read> read = icy_board_model::callersOf(users);
  if (users.refusal() != model.refusal || read.size() != model.callers.size())
    std::abort();
  for (std::size_t i = 0; i < read.size(); ++i) {
    const BaseCaller& a = read[i].caller;
    const BaseCaller& b = model.callers[i].caller;
    if (read[i].problem != model.callers[i].problem || !(a.location == b.location) ||
        !(a.phone == b.phone) || a.level != b.level || a.counts != b.counts)
      std::abort();
  }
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
