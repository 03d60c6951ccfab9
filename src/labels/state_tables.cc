#include "labels/state_tables.h"

namespace quarlen {

const std::array<StateNameEntry, 72> StateNameTable{};
const std::array<AreaCodeEntry, 127> AreaCodeTable{};
Text25 abbreviateState(Bytes state) {
  return Text25(state);
}
std::string_view stateOfAreaCode(Bytes) {
  return {};
}

}  // namespace quarlen
