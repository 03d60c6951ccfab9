#include "users/record_reader.h"

#include "users/users_file.h"

namespace quarlen {

RecordReader::RecordReader(platform::Handle handle, std::size_t recordSize, unsigned char* buffer,
                           std::size_t bufferSize, std::string_view path, std::uint64_t firstRecord)
    : handle_(handle),
      path_(path),
      recordSize_(recordSize),
      buffer_(buffer),
      blockRecords_(bufferSize / recordSize),
      record_(firstRecord),
      aloneUntil_(firstRecord) {}

// The block read, or a record alone, once the records read are handed out.
const unsigned char* RecordReader::nextRead() {
  if (ended_)
    return nullptr;
  if (record_ < aloneUntil_)
    return readAlone();

  long got = platform::readAt(handle_, record_ * recordSize_, buffer_, blockRecords_ * recordSize_);
  if (got < 0) {
    aloneUntil_ = record_ + blockRecords_;
    return readAlone();
  }
  const std::size_t whole = static_cast<std::size_t>(got) / recordSize_;
  if (whole == 0) {
    ended_ = true;
    return nullptr;
  }
  left_ = whole - 1;
  at_ = buffer_ + recordSize_;
  ++record_;
  return buffer_;
}

const unsigned char* RecordReader::readAlone() {
  const long got = readRecord(handle_, record_, buffer_, recordSize_, path_);
  if (got != static_cast<long>(recordSize_)) {
    ended_ = true;
    failed_ = got < 0;
    return nullptr;
  }
  ++record_;
  return buffer_;
}

}  // namespace quarlen
