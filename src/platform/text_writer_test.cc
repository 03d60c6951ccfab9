#include "platform/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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

// The temporary name sits beside the file a run replaces, after its links.
TEST(TextWriter, TemporaryNames) {
  fake::reset();
  fake::addFile("b", "old");
  fake::addFile("gen/BLT7", "old");
  fake::addSymlink("link", "gen/BLT7");
  fake::addSymlink("dangling", "gen/NEW");
  fake::addSymlink("loop", "loop");
  fake::addSymlink("out", "/proc/self/fd/1");
  fake::addDevice("/dev/full");
  fake::addFifo("pipe");
  fake::addDevice("tty");
  fake::addFolder("folder");
  struct Case {
    const char* path;
    const char* temporary;  // empty: written in place
  };
  const Case cases[] = {
      {"b", "b.quarlen-tmp"},
      {"new", "new.quarlen-tmp"},
      {"link", "gen/BLT7.quarlen-tmp"},
      {"dangling", "gen/NEW.quarlen-tmp"},
      {"/dev/full", ""},
      {"/dev/shm/file", ""},
      {"out", ""},
      {"pipe", ""},
      {"tty", ""},
      {"folder", ""},
      {"loop", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(temporaryNameFor(c.path), c.temporary) << c.path;
}

// Until close() the old file stands untouched under its name.
TEST(TextWriter, ReplaceTakesTheOldFilesPlaceOnlyAtClose) {
  fake::reset();
  fake::addFile("b", "old contents");
  fake::setMode("b", 0600);
  fake::addFile("b.quarlen-tmp", "left over from a killed run");
  TextWriter out;
  out.replace("b");
  out.line(std::string(20000, 'n'));
  EXPECT_EQ(fake::fileBytes("b"), "old contents");
  EXPECT_EQ(fake::fileBytes("b.quarlen-tmp").size(), 16384u);
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), std::string(20000, 'n') + "\r\n");
  EXPECT_EQ(fake::modeOf("b"), 0600u);
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
  EXPECT_EQ(fake::openHandles(), 0);
}

// Each step that can fail leaves the old file and removes the new one.
TEST(TextWriter, AFailedReplacementLeavesTheOldFile) {
  struct Case {
    const char* name;
    void (*fault)();
    int code;
    const char* stage;
  };
  const Case cases[] = {
      {"create", [] { fake::failCreate("b.quarlen-tmp", ENOSPC); }, 101, "bulletin create"},
      {"write", [] { fake::diskFullAfter("b.quarlen-tmp", 10); }, 101, "bulletin write"},
      {"sync", [] { fake::failSync("b.quarlen-tmp", EIO); }, 101, "bulletin close"},
      {"close", [] { fake::failClose("b.quarlen-tmp", EDQUOT); }, 101, "bulletin close"},
      {"rename", [] { fake::failReplace("b", EBUSY); }, 101, "bulletin close"},
      {"rename refused", [] { fake::failReplace("b", EPERM); }, 5, "bulletin close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFile("b", "old contents");
    c.fault();
    std::optional<RuntimeError> error = runtimeErrorOf([] {
      TextWriter out;
      out.replace("b");
      out.line("new contents");
      out.close();
    });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes("b"), "old contents");
    EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(fake::openHandles(), 0);
  }

  // A writer that ends without close(), as when a footer read fails.
  fake::reset();
  fake::addFile("b", "old contents");
  {
    TextWriter out;
    out.replace("b");
    out.line("new contents");
  }
  EXPECT_EQ(fake::fileBytes("b"), "old contents");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace quarlen
