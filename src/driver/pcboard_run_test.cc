#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "platform/fake.h"
#include "support/failing_reads.h"

namespace quarlen {
namespace {

using test::FailingCase;

// A USERS file whose reads fail at one record, whatever their length,
// wherever they cover it: the whole run against a run over the records a
// plain loop of one read per record reads, with nothing failing. The same
// exit status and bulletins, and the same console but for the DOS error
// line and the line after it.
class PcboardRunFailingRead : public ::testing::TestWithParam<FailingCase> {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_P(PcboardRunFailingRead, WritesTheBulletinsOfTheRecordsBeforeTheFailure) {
  const std::string cnf = "USERS\r\nBLT\r\nNUL\r\n0\r\n10\r\nTest Board\r\nNH\r\n";
  fake::addFile("q.cnf", cnf);
  test::addFailingUsers(GetParam());
  const int status = runQuarlen({"q.cnf", "/g"});
  const std::string console = fake::console();
  const std::string plain = fake::fileBytes("BLT");
  const std::string ansi = fake::fileBytes("BLTg");

  const bool wrote = fake::fileExists("BLT") || fake::fileExists("BLTg");

  const bool fails = test::modelFails(GetParam());
  const int records = test::modelRecords(GetParam());
  fake::reset();
  fake::addFile("q.cnf", cnf);
  fake::addFile("USERS", test::townRecords(records));
  const int modelStatus = runQuarlen({"q.cnf", "/g"});
  std::string expected = fake::console();
  if (fails) {
    std::string last = "\r# ";
    last += std::to_string(records);
    last += '\n';
    expected.insert(expected.find(last), test::failingDosLine(GetParam()));
  }
  if (fails && records == 0) {
    // No record read: a failed night, its lines up to the counter's, then
    // the run-time error; nothing written.
    EXPECT_EQ(status, 100);
    expected =
        expected.substr(0, expected.rfind("\r# 0\n") + 5) + "Runtime error 100 at users read.\n";
    EXPECT_FALSE(wrote);
  } else {
    EXPECT_EQ(status, modelStatus);
    EXPECT_EQ(plain, fake::fileBytes("BLT"));
    EXPECT_EQ(ansi, fake::fileBytes("BLTg"));
  }
  EXPECT_EQ(console, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PcboardRunFailingRead,
                         ::testing::Combine(::testing::ValuesIn(test::FailingReads),
                                            ::testing::Values(test::FailureKind::LockedRecord,
                                                              test::FailureKind::FromTheRecordOn)),
                         test::failingCaseName);

}  // namespace
}  // namespace quarlen
