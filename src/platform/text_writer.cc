#include "platform/text_writer.h"

#include <cstring>

#include "platform/errors.h"

namespace quarlen {

namespace {
constexpr std::string_view kStageCreate = "bulletin create";
constexpr std::string_view kStageWrite = "bulletin write";
constexpr std::string_view kStageClose = "bulletin close";
}  // namespace

TextWriter::~TextWriter() {
  // Only reached without close() when the run is ending on an error: the file
  // is left as far as it got.
  if (handle_ >= 0)
    platform::closeFile(handle_);
}

void TextWriter::create(const std::string& path) {
  platform::Handle h = platform::createFile(path);
  if (h < 0)
    failIo(h, IoKind::Open, kStageCreate);
  handle_ = h;
  used_ = 0;
}

void TextWriter::write(Bytes bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size())
      flush();
    std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void TextWriter::write(std::string_view text) {
  write(asBytes(text));
}

void TextWriter::endLine() {
  write(std::string_view("\r\n"));
}

void TextWriter::flush() {
  if (used_ == 0)
    return;
  int result = platform::writeFile(handle_, buffer_.data(), used_);
  used_ = 0;
  if (result < 0)
    failIo(result, IoKind::Write, kStageWrite);
}

void TextWriter::close() {
  flush();
  platform::Handle h = handle_;
  handle_ = -1;
  int result = platform::closeFile(h);
  if (result < 0)
    failIo(result, IoKind::Close, kStageClose);
}

}  // namespace quarlen
