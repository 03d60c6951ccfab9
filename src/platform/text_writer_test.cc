#include "platform/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/fake.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

// The code of the run-time error a call ends with, or 0.
template <typename Call>
int runtimeCodeOfCall(Call&& call) {
  std::optional<RuntimeError> error = runtimeErrorOf(std::forward<Call>(call));
  return error ? error->code : 0;
}

TEST(TextWriter, LinesEndInCrLfWithNoEndOfFileMark) {
  fake::reset();
  TextWriter out;
  out.create("b");
  out.line("one");
  out.write(std::string_view("two"));
  out.endLine();
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), "one\r\ntwo\r\n");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST(TextWriter, CreateTruncatesAnExistingFile) {
  fake::reset();
  fake::addFile("b", "old contents");
  TextWriter out;
  out.create("b");
  out.line("new");
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), "new\r\n");
}

TEST(TextWriter, Failures) {
  fake::reset();
  fake::failCreate("b", ENOENT);
  EXPECT_EQ(runtimeCodeOfCall([] {
              TextWriter out;
              out.create("b");
            }),
            2);

  fake::reset();
  fake::failCreate("b", EACCES);
  EXPECT_EQ(runtimeCodeOfCall([] {
              TextWriter out;
              out.create("b");
            }),
            5);

  // A disk that fills in the middle of a large file.
  fake::reset();
  fake::diskFullAfter("b", 50000);
  EXPECT_EQ(runtimeCodeOfCall([] {
              TextWriter out;
              out.create("b");
              for (int i = 0; i < 2000; ++i)
                out.line(std::string(78, 'x'));
              out.close();
            }),
            101);
  EXPECT_EQ(fake::fileBytes("b").size(), 50000u);

  // A disk that fills with the last buffered bytes, found at close.
  fake::reset();
  fake::diskFullAfter("b", 3);
  EXPECT_EQ(runtimeCodeOfCall([] {
              TextWriter out;
              out.create("b");
              out.line("hello");
              out.close();
            }),
            101);
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST(TextWriter, FailedCloseIsARuntimeError) {
  fake::reset();
  TextWriter out;
  out.create("b");
  out.line("x");
  fake::failClose("b", EIO);
  std::optional<RuntimeError> error = runtimeErrorOf([&] { out.close(); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 101);
  EXPECT_EQ(error->stage, "bulletin close");
}

}  // namespace
}  // namespace quarlen
