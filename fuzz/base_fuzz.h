// What every fuzz target over another package's user base holds, for any
// bytes as the file: its shape is judged without reading past them, and each
// whole record decodes to a caller or to the words of its fault, within the
// texts' capacities, the same caller twice for the same bytes; a record's
// proof says the same twice too, and a file the shape does not refuse holds
// the proof in its first records.

#ifndef QUARLEN_FUZZ_BASE_FUZZ_H_
#define QUARLEN_FUZZ_BASE_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/fixed_text.h"
#include "labels/city_label.h"
#include "users/base_format.h"
#include "users/base_proof.h"
#include "users/base_record.h"

namespace quarlen {

inline int fuzzBase(BaseFormat format, std::size_t recordSize, std::size_t firstRecord,
                    const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, size);
  const ShapeVerdict verdict =
      judgeShape(format, file.substr(0, headSizeFor(format, recordSize)), true, recordSize);
  if (verdict.format != format && verdict.format != BaseFormat::PCBoard)
    std::abort();
  const Text255 defaultState(std::string_view("MA"));
  for (std::size_t at = firstRecord * recordSize; at <= size && size - at >= recordSize;
       at += recordSize) {
    const Bytes record = file.substr(at, recordSize);
    const std::string proof = proofFailure(format, record);
    if (proof != proofFailure(format, record))
      std::abort();
    if (!proof.empty() && verdict.refusal.empty() && verdict.format == format &&
        at < (firstRecord + ProvenRecords) * recordSize)
      std::abort();
    BaseCaller caller;
    const std::string_view problem = decodeRecord(format, record, caller);
    if (!problem.empty())
      break;
    BaseCaller again;
    if (!decodeRecord(format, record, again).empty() || !(again.location == caller.location) ||
        !(again.phone == caller.phone) || again.level != caller.level ||
        again.counts != caller.counts)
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
  return 0;
}

}  // namespace quarlen

#endif  // QUARLEN_FUZZ_BASE_FUZZ_H_
