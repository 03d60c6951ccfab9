// Any bytes as a footer or configuration text: every line is at most 255
// bytes, holds no CR and no end-of-file mark, and the reading ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/text_reader.h"
#include "platform/fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlen;
  fake::reset();
  fake::addFile("footer", std::string(reinterpret_cast<const char*>(data), size));
  TextReader in("footer read");
  if (in.open("footer") != 0)
    std::abort();
  Text255 line;
  std::size_t lines = 0;
  while (in.readLine(line)) {
    if (++lines > size)
      std::abort();  // every line takes at least one byte
    for (unsigned char c : line.bytes()) {
      if (c == 13 || c == 26)
        std::abort();
    }
  }
  if (in.readLine(line) || !line.empty())
    std::abort();
  in.close();
  return 0;
}
