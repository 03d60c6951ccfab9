// USERS files whose reads fail at one record, for the scan's test and the
// whole run's: reads that fail, whatever their length, wherever they cover
// the failing record, and what a plain loop of one 400-byte read per record
// does with the same file.

#ifndef QUARLEN_TESTS_SUPPORT_FAILING_READS_H_
#define QUARLEN_TESTS_SUPPORT_FAILING_READS_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/fake.h"
#include "support/records.h"

namespace quarlen::test {

// A town name for each number, in letters: digits at the end of a city are
// stripped from its label.
inline std::string townName(int i) {
  std::string name = "TOWN";
  do {
    name += static_cast<char>('A' + i % 26);
    i /= 26;
  } while (i > 0);
  return name;
}

// n records of distinct cities, each at security level 10.
inline std::string townRecords(int n) {
  std::string all;
  for (int i = 0; i < n; ++i)
    all += userRecord(townName(i) + ", MA", "", 10);
  return all;
}

struct FailingRead {
  const char* name;
  int records;
  std::size_t extraBytes;      // a partial record at the end
  std::optional<int> failing;  // the record whose reads fail
};
inline void PrintTo(const FailingRead& c, std::ostream* os) {
  *os << c.name;
}

inline const FailingRead FailingReads[] = {
    {"FirstRecord", 300, 0, 0},
    {"InsideABlock", 300, 0, 100},
    {"LastOfABlock", 300, 0, 162},
    {"FirstOfTheNextBlock", 300, 0, 163},
    {"InAShortBlock", 400, 0, 350},
    {"LastWholeRecord", 300, 0, 299},
    {"ExactlyOneBlock", 163, 0, std::nullopt},
    {"ExactlyOneBlockItsLastRecord", 163, 0, 162},
    {"ExactlyOneBlockPastItsEnd", 163, 0, 163},
    {"OneBlockAndAPiece", 163, 100, std::nullopt},
    {"OneBlockAndAPieceThePiece", 163, 100, 163},
    {"OneBlockAndAPieceInTheBlock", 163, 100, 100},
    {"Empty", 0, 0, std::nullopt},
    {"EmptyItsFirstRecord", 0, 0, 0},
};

// How the failure covers its record: only the record's bytes, as a range
// another node holds locked (EAGAIN, DOS error 33); or every byte from the
// record's first on (EIO, DOS error 30).
enum class FailureKind { LockedRecord, FromTheRecordOn };

using FailingCase = std::tuple<FailingRead, FailureKind>;

inline std::string failingCaseName(const ::testing::TestParamInfo<FailingCase>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == FailureKind::LockedRecord ? "Locked" : "FromThereOn");
}

// The USERS file of the case, its reads failing as the case says.
inline void addFailingUsers(const FailingCase& param) {
  const auto& [c, kind] = param;
  fake::addFile("USERS", townRecords(c.records) + std::string(c.extraBytes, 'x'));
  if (!c.failing)
    return;
  const std::uint64_t at = static_cast<std::uint64_t>(*c.failing) * UsersRecordSize;
  if (kind == FailureKind::LockedRecord)
    fake::failReadsOf("USERS", at, UsersRecordSize, EAGAIN);
  else
    fake::failReadAt("USERS", at, EIO);
}

// The DOS error and the line after it, which names the USERS file as
// configured.
inline std::string failingDosLine(const FailingCase& param) {
  return std::get<1>(param) == FailureKind::LockedRecord
             ? "DOS error [33]\nquarlen: USERS file USERS: locked by another program\n"
             : "DOS error [30]\nquarlen: USERS file USERS: an input or output error\n";
}

// Whether a loop of one 400-byte read per record meets the failing record,
// and the records it handles: up to the failing one when it meets it, else
// all the whole ones.
inline bool modelFails(const FailingCase& param) {
  const FailingRead& c = std::get<0>(param);
  return c.failing && *c.failing <= c.records;
}
inline int modelRecords(const FailingCase& param) {
  const FailingRead& c = std::get<0>(param);
  return modelFails(param) ? *c.failing : c.records;
}

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_FAILING_READS_H_
