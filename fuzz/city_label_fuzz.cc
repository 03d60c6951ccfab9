// Any 400-byte record (and any default state after it): a label of at most 25
// bytes that depends only on the city, the phone and the default state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "labels/city_label.h"
#include "users/pcboard_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  UserRecord record;
  std::memcpy(record.bytes.data(), data, size < RecordSize ? size : RecordSize);
  Text255 defaultState;
  if (size > RecordSize)
    defaultState.append(Bytes(data + RecordSize, size - RecordSize));

  CityLabel label = buildCityLabel(record.city(), record.phone(), defaultState);
  if (label.size() > 25)
    std::abort();

  // Bytes outside the city and phone fields change nothing.
  UserRecord other = record;
  for (std::size_t i = 0; i < RecordSize; ++i) {
    bool inCity = i >= CityOffset && i < CityOffset + CityWidth;
    bool inPhone = i >= PhoneOffset && i < PhoneOffset + PhoneWidth;
    if (!inCity && !inPhone)
      other.bytes[i] = static_cast<unsigned char>(~other.bytes[i]);
  }
  if (!(buildCityLabel(other.city(), other.phone(), defaultState) == label))
    std::abort();
  return 0;
}
