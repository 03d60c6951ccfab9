#include "users/record_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake.h"

namespace quarlen {
namespace {

// Records of any size: here 7 bytes, four to a 30-byte buffer, each record
// its number's letter seven times.
constexpr std::size_t Size = 7;

std::string recordsOf(int n) {
  std::string all;
  for (int i = 0; i < n; ++i)
    all += std::string(Size, static_cast<char>('a' + i));
  return all;
}

// Every record the reader hands out, in order, as one text.
std::string readAll(std::size_t bufferSize, std::uint64_t firstRecord = 0) {
  platform::Handle h = platform::openReadWrite("DATA");
  EXPECT_GE(h, 0);
  std::vector<unsigned char> buffer(bufferSize);
  RecordReader reader(h, Size, buffer.data(), buffer.size(), "C:\\PCB\\DATA", firstRecord);
  std::string got;
  while (const unsigned char* record = reader.next())
    got.append(reinterpret_cast<const char*>(record), Size);
  EXPECT_EQ(reader.next(), nullptr);  // and the end stays the end
  platform::closeFile(h);
  return got;
}

class Reader : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_F(Reader, RecordsOfAnySizeInBlocksOfWhatTheBufferHolds) {
  struct Case {
    int records;
    std::size_t piece;
    long reads;
  };
  for (Case c : {Case{0, 0, 1}, Case{3, 0, 2}, Case{4, 0, 2}, Case{10, 3, 4}, Case{12, 6, 4}}) {
    SCOPED_TRACE(c.records);
    fake::reset();
    fake::addFile("DATA", recordsOf(c.records) + std::string(c.piece, '#'));
    EXPECT_EQ(readAll(30), recordsOf(c.records));
    EXPECT_EQ(fake::positionedReads(), c.reads);
  }
}

// A block whose read fails is read one record at a time: up to a record that
// fails, which ends the reading with its DOS error; or, when each reads,
// through to the block's end, after which whole blocks are read again.
TEST_F(Reader, AFailedBlockFallsBackToOneRecordARead) {
  fake::addFile("DATA", recordsOf(10));
  fake::failReadsOf("DATA", 5 * Size + 3, 1, EAGAIN);
  EXPECT_EQ(readAll(30), recordsOf(5));
  EXPECT_EQ(fake::console(),
            "DOS error [33]\nquarlen: USERS file C:\\PCB\\DATA: locked by another program\n");
  // Block 0-3, block 4-7 failed, record 4, record 5 failed.
  EXPECT_EQ(fake::positionedReads(), 4);

  fake::reset();
  fake::addFile("DATA", recordsOf(10));
  fake::failReadsOf("DATA", 5 * Size, Size, EAGAIN, 1);
  EXPECT_EQ(readAll(30), recordsOf(10));
  EXPECT_EQ(fake::console(), "");
  // Block 0-3, block 4-7 failed, records 4 to 7, block 8-9, the end.
  EXPECT_EQ(fake::positionedReads(), 1 + 1 + 4 + 1 + 1);
}

// Read one record at a time after a failed block, the file's end is the
// end, not a failure: whether it falls between records or in a part record.
TEST_F(Reader, AFailedBlockOverTheEndOfTheFileEndsAsTheFileDoes) {
  for (const std::size_t piece : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(piece);
    fake::reset();
    fake::addFile("DATA", recordsOf(6) + std::string(piece, '#'));
    fake::failReadsOf("DATA", 4 * Size, 1, EAGAIN, 1);
    platform::Handle h = platform::openReadWrite("DATA");
    ASSERT_GE(h, 0);
    std::vector<unsigned char> buffer(30);
    RecordReader reader(h, Size, buffer.data(), buffer.size(), "C:\\PCB\\DATA");
    std::string got;
    while (const unsigned char* record = reader.next())
      got.append(reinterpret_cast<const char*>(record), Size);
    platform::closeFile(h);
    EXPECT_EQ(got, recordsOf(6));
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(fake::console(), "");
  }
}

// A reader that starts past a header record never asks for the header's
// bytes: a read of them that would fail changes nothing.
TEST_F(Reader, RecordsBeforeTheFirstAreNeverRead) {
  for (const std::size_t bufferSize : {std::size_t{7}, std::size_t{30}}) {
    SCOPED_TRACE(bufferSize);
    fake::reset();
    fake::addFile("DATA", recordsOf(10));
    fake::failReadsOf("DATA", 0, Size, EIO);
    EXPECT_EQ(readAll(bufferSize, 1), recordsOf(10).substr(Size));
    EXPECT_EQ(fake::console(), "");
  }
}

// The records of each read in one run: as many as the read brought, each
// the one after the last; one at a time where a failed block is read a
// record a read; none at the end, and none after it.
TEST_F(Reader, EachReadsRecordsAreHandedOutInOneRun) {
  struct Case {
    std::size_t failAt;  // 0: no read fails
    std::vector<std::size_t> runs;
  };
  for (const Case& c : {Case{0, {4, 4, 2}}, Case{5 * Size, {4, 1, 1, 1, 1, 2}}}) {
    SCOPED_TRACE(c.failAt);
    fake::reset();
    fake::addFile("DATA", recordsOf(10) + "###");
    if (c.failAt != 0)
      fake::failReadsOf("DATA", c.failAt, Size, EAGAIN, 1);
    platform::Handle h = platform::openReadWrite("DATA");
    ASSERT_GE(h, 0);
    std::vector<unsigned char> buffer(30);
    RecordReader reader(h, Size, buffer.data(), buffer.size(), "C:\\PCB\\DATA");
    std::vector<std::size_t> runs;
    std::string got;
    const unsigned char* first = nullptr;
    while (const std::size_t count = reader.nextRecords(first)) {
      runs.push_back(count);
      got.append(reinterpret_cast<const char*>(first), count * Size);
    }
    EXPECT_EQ(reader.nextRecords(first), 0u);
    EXPECT_EQ(reader.next(), nullptr);
    platform::closeFile(h);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(got, recordsOf(10));
    EXPECT_FALSE(reader.failed());
  }
}

// A run and single records mixed: next() after a run hands out the record
// that follows it.
TEST_F(Reader, NextAfterARunGoesOnFromItsEnd) {
  fake::addFile("DATA", recordsOf(10));
  platform::Handle h = platform::openReadWrite("DATA");
  ASSERT_GE(h, 0);
  std::vector<unsigned char> buffer(30);
  RecordReader reader(h, Size, buffer.data(), buffer.size(), "C:\\PCB\\DATA");
  const unsigned char* record = reader.next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], 'a');
  const unsigned char* first = nullptr;
  ASSERT_EQ(reader.nextRecords(first), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 3 * Size), recordsOf(4).substr(Size));
  record = reader.next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], 'e');
  platform::closeFile(h);
}

}  // namespace
}  // namespace quarlen
