// The base generator against the readers: every whole record of each
// generated base decodes to what the generator's list says of it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "labels/city_label.h"
#include "support/processes.h"
#include "users/base_record.h"
#include "users/icy_board.h"

namespace quarlen::test {
namespace {

struct Listed {
  bool counts;
  int level;
  std::string label;
};

std::vector<Listed> listOf(const std::string& text) {
  std::vector<Listed> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Listed l;
    l.counts = line[0] == '1';
    const std::size_t blank = line.find(' ', 2);
    l.level = std::stoi(line.substr(2, blank - 2));
    l.label = line.substr(blank + 1);
    out.push_back(l);
  }
  return out;
}

TEST(MakeBases, EveryRecordDecodesAsListed) {
  struct Case {
    std::vector<std::string> args;
    std::string base;
    BaseFormat format;
    std::size_t recordSize;
    std::size_t skipped;  // dummy records at the start
  };
  const Case cases[] = {
      {{"tab"}, "data/user/user.tab", BaseFormat::SynchronetTab, 1000, 0},
      {{"tab", "--fields", "65"}, "data/user/user.tab", BaseFormat::SynchronetTab, 1000, 0},
      {{"tab", "--fields", "66"}, "data/user/user.tab", BaseFormat::SynchronetTab, 1000, 0},
      {{"dat"}, "data/user/user.dat", BaseFormat::SynchronetDat, 834, 0},
      {{"wwiv"}, "data/user.lst", BaseFormat::Wwiv, 1024, 1},
      {{"mystic"}, "data/users.dat", BaseFormat::Mystic, 1536, 0},
  };
  const Text255 defaultState(std::string_view("XX"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " " + std::to_string(c.args.size()));
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, dir.path());
    args.insert(args.end(), {"--callers", "300", "--partial-last"});
    ASSERT_EQ(runProgram(QUARLEN_MAKE_BASES, args, dir.path()).status, 0);
    const std::string base = readFile(dir / c.base);
    const std::vector<Listed> listed = listOf(readFile(dir / "COUNTS"));
    ASSERT_EQ(listed.size(), 300u);
    // The whole records, then half of one.
    EXPECT_EQ(base.size(), (300 + c.skipped) * c.recordSize + c.recordSize / 2);
    std::size_t counted = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + c.skipped));
      const Bytes record(
          reinterpret_cast<const unsigned char*>(base.data()) + (i + c.skipped) * c.recordSize,
          c.recordSize);
      BaseCaller caller;
      ASSERT_EQ(decodeRecord(c.format, record, caller), "");
      EXPECT_EQ(caller.counts, listed[i].counts);
      EXPECT_EQ(caller.level, listed[i].level);
      const CityLabel label =
          buildCityLabel(caller.location.bytes(), caller.phone.bytes(), defaultState);
      if (listed[i].label.empty()) {
        EXPECT_LT(label.size(), MinLabelLength);
      } else {
        EXPECT_EQ(label.str(), listed[i].label);
      }
      counted += listed[i].counts;
    }
    // Deleted and inactive callers are there to be left out.
    EXPECT_GT(counted, 150u);
    EXPECT_LT(counted, 290u);
  }
}

TEST(MakeBases, EveryIcyBoardTableDecodesAsListed) {
  TempDir dir;
  ASSERT_EQ(
      runProgram(QUARLEN_MAKE_BASES, {"icy", dir.path(), "--callers", "300"}, dir.path()).status,
      0);
  const std::string toml = readFile(dir / "main/users.toml");
  const std::vector<Listed> listed = listOf(readFile(dir / "COUNTS"));
  IcyBoardUsers users(toml);
  ASSERT_EQ(users.refusal(), "");
  ASSERT_EQ(users.size(), 300u);
  ASSERT_EQ(listed.size(), 300u);
  const Text255 defaultState(std::string_view("XX"));
  std::size_t counted = 0;
  IcyBoardCallers callers(users);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE("table " + std::to_string(i));
    BaseCaller caller;
    std::string_view problem;
    ASSERT_TRUE(callers.next(caller, problem));
    ASSERT_EQ(problem, "");
    EXPECT_EQ(caller.counts, listed[i].counts);
    EXPECT_EQ(caller.level, listed[i].level);
    const CityLabel label =
        buildCityLabel(caller.location.bytes(), caller.phone.bytes(), defaultState);
    if (listed[i].label.empty()) {
      EXPECT_LT(label.size(), MinLabelLength);
    } else {
      EXPECT_EQ(label.str(), listed[i].label);
    }
    counted += listed[i].counts;
  }
  EXPECT_GT(counted, 150u);
  EXPECT_LT(counted, 290u);
}

}  // namespace
}  // namespace quarlen::test
