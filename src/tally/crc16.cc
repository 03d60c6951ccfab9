#include "tally/crc16.h"

namespace quarlen {

const std::array<std::uint16_t, 256> Crc16Table{};
std::uint16_t crc16(Bytes) {
  return 0;
}

}  // namespace quarlen
