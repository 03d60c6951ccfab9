// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, input
// and output reflected, no final XOR. Computed eight bytes a step from eight
// 256-entry tables held as constant data (the first of them Crc16Table), the
// last bytes four, two and one a step from the same tables. Check value: "123456789" -> 0xBB3D.

#ifndef QUARLEN_TALLY_CRC16_H_
#define QUARLEN_TALLY_CRC16_H_

#include <array>
#include <cstdint>

#include "base/fixed_text.h"

namespace quarlen {

extern const std::array<std::uint16_t, 256> Crc16Table;

std::uint16_t crc16(Bytes bytes);

}  // namespace quarlen

#endif  // QUARLEN_TALLY_CRC16_H_
