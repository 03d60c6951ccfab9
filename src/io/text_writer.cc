#include "io/text_writer.h"

#include <cstring>

#include "io/errors.h"

namespace quarlen {

namespace {
constexpr std::string_view CreateStage = "bulletin create";
constexpr std::string_view WriteStage = "bulletin write";
constexpr std::string_view CloseStage = "bulletin close";
}  // namespace

std::string temporaryNameFor(const std::string& path) {
  if (platform::isDevicePath(path))
    return std::string();
  platform::FileKind kind = platform::kindOfPath(path);
  if (kind != platform::FileKind::Regular && kind != platform::FileKind::Missing)
    return std::string();
  std::string target = platform::resolvedPath(path);
  if (target.empty())
    return std::string();
  return target + std::string(TemporarySuffix);
}

TextWriter::~TextWriter() {
  // Only reached without close() when the run is ending on an error: a file
  // written in place is left as far as it got, a replacing one removed.
  if (handle_ >= 0)
    platform::closeFile(handle_);
  discard();
}

void TextWriter::create(const std::string& path) {
  platform::Handle h = platform::createFile(path);
  if (h < 0)
    failIo(h, IoKind::Open, CreateStage);
  handle_ = h;
  used_ = 0;
}

void TextWriter::replace(const std::string& path) {
  std::string temporary = temporaryNameFor(path);
  if (temporary.empty()) {
    create(path);
    return;
  }
  std::string target = temporary.substr(0, temporary.size() - TemporarySuffix.size());
  platform::Handle h = platform::createTemporary(temporary, target);
  if (h < 0)
    failIo(h, IoKind::Open, CreateStage);
  handle_ = h;
  used_ = 0;
  temporary_ = temporary;
  target_ = target;
}

void TextWriter::discard() {
  if (!temporary_.empty())
    platform::removeFile(temporary_);
  temporary_.clear();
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
    failIo(result, IoKind::Write, WriteStage);
}

void TextWriter::close() {
  flush();
  if (!temporary_.empty()) {
    int result = platform::syncFile(handle_);
    if (result < 0)
      failIo(result, IoKind::Close, CloseStage);
  }
  platform::Handle h = handle_;
  handle_ = -1;
  int result = platform::closeFile(h);
  if (result < 0)
    failIo(result, IoKind::Close, CloseStage);
  if (!temporary_.empty()) {
    result = platform::replaceFile(temporary_, target_);
    if (result < 0)
      failIo(result, IoKind::Close, CloseStage);
    temporary_.clear();
  }
}

}  // namespace quarlen
