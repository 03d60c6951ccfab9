// Reads a file of fixed-size records in order, many records to a read call.
//
// Each positioned read asks for a whole block of records. Its whole records
// are handed out one by one; what was short of a whole block is asked for
// again from the first record not yet handed out, so records the board
// appends while the file is read are read too. The end is the first read that
// holds no whole record.
//
// A block read that fails prints nothing: that block is then read again one
// record a read from its first record, as readRecord reads (a failure prints
// "DOS error [...]" and is the end). Once each record of the block has read,
// block reads go on after it. So wherever a failure fails every read that
// covers a record (a range another node holds locked), the reader stops at
// the same record, having printed the same, as one read per record would.

#ifndef QUARLEN_USERS_RECORD_READER_H_
#define QUARLEN_USERS_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quarlen {

// 163 records of 400 bytes: 65,200 bytes, the most that fits 64 KiB.
inline constexpr std::size_t BlockBytes = 65536;

class RecordReader {
 public:
  // Reads `recordSize`-byte records from record `firstRecord` of the file
  // open at `handle` (which it neither owns nor closes; the records before
  // are never read) into `buffer`, `bufferSize` bytes of the caller's, at
  // least one record, at least BlockBytes for full speed. A failure names the
  // file by `path`, as configured.
  RecordReader(platform::Handle handle, std::size_t recordSize, unsigned char* buffer,
               std::size_t bufferSize, std::string_view path, std::uint64_t firstRecord = 0);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next record's recordSize bytes, valid until the next call; nullptr at
  // the end, and at every call after it.
  // Whether the end came at a read that failed (and was reported), rather
  // than at the end of the file.
  bool failed() const { return failed_; }

  // The next record and every record after it that the last read already
  // holds: their number, the first at `first`, each recordSize bytes after
  // the one before, valid until the next call; 0 at the end, and at every
  // call after it.
  std::size_t nextRecords(const unsigned char*& first) {
    first = next();
    if (first == nullptr)
      return 0;
    const std::size_t count = 1 + left_;
    at_ += left_ * recordSize_;
    record_ += left_;
    left_ = 0;
    return count;
  }

  const unsigned char* next() {
    if (left_ == 0)
      return nextRead();
    const unsigned char* record = at_;
    at_ += recordSize_;
    --left_;
    ++record_;
    return record;
  }

 private:
  const unsigned char* nextRead();
  const unsigned char* readAlone();

  platform::Handle handle_;
  std::string path_;
  std::size_t recordSize_;
  unsigned char* buffer_;
  std::size_t blockRecords_;
  // The record the next call hands out.
  std::uint64_t record_ = 0;
  // Records of the last block read not yet handed out, and where the next is.
  std::size_t left_ = 0;
  const unsigned char* at_ = nullptr;
  // Records before this one are read one at a time: their block read failed.
  std::uint64_t aloneUntil_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace quarlen

#endif  // QUARLEN_USERS_RECORD_READER_H_
