#include "io/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/errors.h"
#include "platform/fake.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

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
  struct Case {
    const char* what;
    int createError;                        // 0: the create succeeds
    std::optional<std::uint64_t> diskFull;  // bytes that fit on the disk
    int lines;                              // lines of `lineLength` x's written
    std::size_t lineLength;
    int code;
    std::string_view stage;
    std::size_t kept;  // bytes the file holds afterwards
  };
  const Case cases[] = {
      {"no such folder", ENOENT, std::nullopt, 0, 0, 2, "bulletin create", 0},
      {"access denied", EACCES, std::nullopt, 0, 0, 5, "bulletin create", 0},
      {"the disk fills in the middle of a large file", 0, 50000, 2000, 78, 101, "bulletin write",
       50000},
      {"the disk fills with the last buffered bytes, found at close", 0, 3, 1, 5, 101,
       "bulletin write", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    if (c.createError != 0)
      fake::failCreate("b", c.createError);
    if (c.diskFull)
      fake::diskFullAfter("b", *c.diskFull);
    std::optional<RuntimeError> error = runtimeErrorOf([&] {
      TextWriter out;
      out.create("b");
      for (int i = 0; i < c.lines; ++i)
        out.line(std::string(c.lineLength, 'x'));
      out.close();
    });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes("b").size(), c.kept);
    EXPECT_EQ(fake::openHandles(), 0);
  }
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
      {"close", [] { fake::failClose("b.quarlen-tmp", ENOSPC); }, 101, "bulletin close"},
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
