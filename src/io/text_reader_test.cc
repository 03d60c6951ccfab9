#include "io/text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "io/errors.h"
#include "platform/fake.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

std::vector<std::string> linesOf(const std::string& bytes) {
  fake::reset();
  fake::addFile("t", bytes);
  TextReader in("test read");
  EXPECT_EQ(in.open("t"), 0);
  std::vector<std::string> lines;
  Text255 line;
  while (in.readLine(line))
    lines.push_back(line.str());
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, LineRule) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  // The \x1a literals are split because the hex escape would take a following a or c as another
  // digit. The zero-byte case gives its length, as a plain literal would end at the zero.
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},          // a last line without its line end
      {"a\rb\r", {"a", "b"}},          // CR alone ends a line
      {"a\nb\r\n", {"a\nb"}},          // LF alone is an ordinary character
      {"a\r\n\nb\r\n", {"a", "\nb"}},  // only the LF right after the CR goes
      {"\r\n\r\n", {"", ""}},
      {"a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},  // code 26 ends the text
      {"\x1a"
       "abc",
       {}},
      {"a\r\n\x1a", {"a"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf(c.bytes), c.lines) << "bytes: [" << c.bytes << "]";
  }
}

// A CR alone followed at once by CR LF is one doubled line end; the reader
// counts those it meets, across the buffer's end too.
TEST(TextReader, CountsDoubledLineEnds) {
  struct Case {
    std::string bytes;
    long doubled;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", 0},
      {"a\r\r\nb\r\r\n", 2},
      {"a\r\r\r\nb", 1},      // two CRs alone, then CR LF
      {"a\r\n\r\nb\r\n", 0},  // an empty line of its own
      {"a\rb\r\n", 0},        // CR alone, then a line
      {"a\r\rb\r\n", 0},      // two CRs alone
      {"a\r\r", 0},
      {"a\r\r\n", 1},
      {std::string(4095, 'x') + "\r\r\nnext", 1},
      {std::string(4094, 'x') + "\r\r\nnext", 1},
  };
  for (const Case& c : cases) {
    fake::reset();
    fake::addFile("t", c.bytes);
    TextReader in("test read");
    ASSERT_EQ(in.open("t"), 0);
    Text255 line;
    while (in.readLine(line)) {
    }
    EXPECT_EQ(in.doubledLineEnds(), c.doubled) << "bytes: [" << c.bytes << "]";
  }
}

TEST(TextReader, LongLineKeepsFirst255) {
  std::string longLine(300, 'a');
  // Index 254 is the 255th character, the last one kept; the q at 255 is the first dropped.
  longLine[254] = 'z';
  longLine[255] = 'q';
  Lines lines = linesOf(longLine + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'z');
  EXPECT_EQ(lines[1], "next");
}

TEST(TextReader, LinesAcrossBufferBoundaries) {
  // CR at the end of one buffer, LF at the start of the next.
  std::string text(4095, 'x');
  // 4095 letters and the CR make exactly 4096 bytes, the size of the reader's buffer.
  text += "\r\nnext";
  Lines lines = linesOf(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "next");
}

TEST(TextReader, ReadFailureIsARuntimeErrorOfItsStage) {
  fake::reset();
  fake::addFile("t", std::string(10000, 'x'));
  // Offset 5000 lies past the first 4096 bytes, so the error belongs to a later fill, not the
  // first.
  fake::failReadAt("t", 5000, EIO);
  TextReader in("footer read");
  ASSERT_EQ(in.open("t"), 0);
  Text255 line;
  std::optional<RuntimeError> error = runtimeErrorOf([&] {
    while (in.readLine(line)) {
    }
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 100);
  EXPECT_EQ(error->stage, "footer read");
}

TEST(TextReader, OpenFailureGivesTheErrorAndCloseReleasesTheHandle) {
  fake::reset();
  TextReader in("test read");
  EXPECT_EQ(in.open("missing"), -ENOENT);
  EXPECT_FALSE(in.isOpen());
  fake::addFile("t", "x");
  ASSERT_EQ(in.open("t"), 0);
  EXPECT_EQ(fake::openHandles(), 1);
  // Closing by hand lets the count be checked while the reader still lives; its destructor then
  // finds handle -1 and closes nothing.
  in.close();
  EXPECT_EQ(fake::openHandles(), 0);
}

}  // namespace
}  // namespace quarlen
