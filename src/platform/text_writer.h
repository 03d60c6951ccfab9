// Writing a bulletin file: code page 437 bytes, every line ended by CR LF, no
// end-of-file mark. Output is gathered in a buffer and every write to the OS
// is checked; any failure ends the run with a run-time error (a full disk
// gives 101).

#ifndef QUARLEN_PLATFORM_TEXT_WRITER_H_
#define QUARLEN_PLATFORM_TEXT_WRITER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace quarlen {

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file, or truncates it; failure is a run-time error.
  void create(const std::string& path);
  platform::Handle handle() const { return handle_; }

  void write(std::string_view text);
  void write(Bytes bytes);
  void endLine();
  void line(std::string_view text) {
    write(text);
    endLine();
  }

  // Writes what is buffered and closes the file; failure is a run-time error.
  void close();

 private:
  void flush();

  platform::Handle handle_ = -1;
  std::array<unsigned char, 16384> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace quarlen

#endif  // QUARLEN_PLATFORM_TEXT_WRITER_H_
