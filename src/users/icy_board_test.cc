#include "users/icy_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../../fuzz/icy_board_model.h"
#include "base/cp437.h"
#include "support/bulletin_text.h"

namespace quarlen {
namespace {

using icy_board_model::callersOf;
using icy_board_model::Read;
using icy_board_model::wholeFile;
using icy_board_model::WholeFile;

// Tables as Icy Board writes them: the keys it requires, the address keys it
// leaves out when empty, and [users.flags] only with a flag set.
std::string user(const std::string& keys) {
  return "[[users]]\nname = \"A CALLER\"\npassword = { password = \"\\\"secret\\\"\" }\n" + keys +
         "exp_security_level = 10\nprotocol = \"Z\"\npage_len = 23\n[users.stats]\n"
         "num_times_on = 4\n";
}

TEST(IcyBoard, EachTableIsACaller) {
  struct Case {
    const char* what;
    std::string keys;
    std::string location;
    std::string phone;
    int level;
    bool counts;
  };
  const Case cases[] = {
      {"city_or_state", "city_or_state = \"Worcester, Ma\"\nsecurity_level = 20\n", "WORCESTER, MA",
       "", 20, true},
      {"city_or_state before the address",
       "city_or_state = \"Reno, NV\"\ncity = \"Sparks\"\nstate = \"NV\"\n"
       "home_voice_phone = \"775-555-0100\"\nsecurity_level = 110\n",
       "RENO, NV", "775-555-0100", 110, true},
      {"no city_or_state: city and state",
       "city = \"San Francisco\"\nstate = \"CA\"\nsecurity_level = 20\n", "SAN FRANCISCO, CA", "",
       20, true},
      {"an empty city_or_state",
       "city_or_state = \"\"\ncity = \"Cary\"\nstate = \"NC\"\n"
       "security_level = 20\n",
       "CARY, NC", "", 20, true},
      {"a city alone", "city = \"Springfield\"\nsecurity_level = 20\n", "SPRINGFIELD", "", 20,
       true},
      {"no address at all", "security_level = 20\n", "", "", 20, true},
      {"UTF-8 made code page 437",
       "city_or_state = \"Montr\xC3\xA9"
       "al, QC\"\nsecurity_level = 20\n",
       "MONTR\x82"
       "AL, QC",
       "", 20, true},
      {"a character code page 437 lacks",
       "city_or_state = \"S\xC3\xA3o Paulo\"\nsecurity_level = 20\n", "S?O PAULO", "", 20, true},
      {"deleted",
       "city_or_state = \"Reno, NV\"\nsecurity_level = 20\n[users.flags]\n"
       "delete_flag = true\n",
       "RENO, NV", "", 20, false},
      {"disabled",
       "city_or_state = \"Reno, NV\"\nsecurity_level = 20\n[users.flags]\n"
       "disabled_flag = true\n",
       "RENO, NV", "", 20, false},
      {"a false flag",
       "city_or_state = \"Reno, NV\"\nsecurity_level = 20\n[users.flags]\n"
       "delete_flag = false\n",
       "RENO, NV", "", 20, true},
      {"locked out at level 0", "city_or_state = \"Reno, NV\"\nsecurity_level = 0\n", "RENO, NV",
       "", 0, false},
      {"a location filling the 64 bytes held",
       "city_or_state = \"" + std::string(60, 'x') +
           ", MA\"\n"
           "home_voice_phone = \"+1 508 555 0100\"\nsecurity_level = 20\n",
       std::string(60, 'X') + ", MA", "+1 508 555 0100", 20, true},
      {"a longer location keeps its first 64 bytes",
       "city_or_state = \"" + std::string(62, 'x') +
           ", MA\"\n"
           "home_voice_phone = \"+1 508 555 0100 x12\"\nsecurity_level = 20\n",
       std::string(62, 'X') + ", ", "+1 508 555 0100 ", 20, true},
      {"a location past 24 characters",
       "city_or_state = \"Truth or Consequences, NM\"\nsecurity_level = 20\n",
       "TRUTH OR CONSEQUENCES, NM", "", 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string toml = user(c.keys);
    IcyBoardUsers users(toml);
    ASSERT_EQ(users.refusal(), "");
    ASSERT_EQ(users.size(), 1u);
    const std::vector<Read> read = callersOf(users);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].problem, "");
    const BaseCaller& caller = read[0].caller;
    EXPECT_EQ(caller.location.str(), c.location);
    EXPECT_EQ(caller.phone.str(), c.phone);
    EXPECT_EQ(caller.level, c.level);
    EXPECT_EQ(caller.counts, c.counts);
  }
}

TEST(IcyBoard, CallersInFileOrder) {
  const std::string toml = user("city_or_state = \"Reno, NV\"\nsecurity_level = 20\n") +
                           user("city_or_state = \"Cary, NC\"\nsecurity_level = 30\n") +
                           user("city_or_state = \"Boise, ID\"\nsecurity_level = 40\n");
  IcyBoardUsers users(toml);
  ASSERT_EQ(users.size(), 3u);
  const std::vector<Read> read = callersOf(users);
  ASSERT_EQ(read.size(), 3u);
  const char* expected[] = {"RENO, NV", "CARY, NC", "BOISE, ID"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].problem, "");
    EXPECT_EQ(read[i].caller.location.str(), expected[i]);
    EXPECT_EQ(read[i].caller.level, static_cast<int>(20 + 10 * i));
  }
}

TEST(IcyBoard, AMalformedTableSaysWhy) {
  struct Case {
    std::string keys;
    std::string problem;
  };
  const Case cases[] = {
      {"city_or_state = \"Reno, NV\"\n", "has no whole number as security_level"},
      {"security_level = \"20\"\n", "has no whole number as security_level"},
      {"security_level = 256\n", "has a security_level past 0 to 255"},
      {"security_level = -1\n", "has a security_level past 0 to 255"},
      {"city_or_state = 12\nsecurity_level = 20\n", "has a text key that is no string"},
      {"security_level = 20\nflags = 3\n", "has flags that are no table"},
      {"security_level = 20\n[users.flags]\ndelete_flag = 1\n",
       "has a flag that is no true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string toml = user(c.keys);
    IcyBoardUsers users(toml);
    ASSERT_EQ(users.refusal(), "");
    const std::vector<Read> read = callersOf(users);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].problem, c.problem);
  }
}

// A file that does not parse is refused whole, where it fails.
TEST(IcyBoard, AFileThatDoesNotParseIsRefusedWhole) {
  struct Case {
    std::string toml;
    std::string refusal;
  };
  const Case cases[] = {
      {"[[users]]\nname = \"A\"\nsecurity_level = 2 0\n",
       "does not parse as TOML at line 3, column 20: "},
      {"[[users]]\nname = \"A\n", "does not parse as TOML at line 2, column "},
      {"[[users]]\ncity_or_state = \"\xFF\"\n", "does not parse as TOML at line 2, column "},
      {"", "is not an Icy Board users.toml: it holds no [[users]] tables"},
      {"users = 3\n", "is not an Icy Board users.toml: it holds no [[users]] tables"},
      {"users = [1, 2]\n", "is not an Icy Board users.toml: it holds no [[users]] tables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    IcyBoardUsers users(c.toml);
    EXPECT_EQ(users.refusal().substr(0, c.refusal.size()), c.refusal);
    EXPECT_EQ(users.size(), 0u);
  }
}

// The parser nests a table per dotted part of a key, by recursion: a key of
// a hundred thousand parts would run the stack out, so a key of more than 9
// parts is refused at the dot before its tenth part. Dots in texts, comments and
// numbers are no key's.
TEST(IcyBoard, AKeyOfTooManyPartsIsRefusedWhereItStands) {
  std::string deepKey = "q";
  for (int i = 0; i < 100000; ++i)
    deepKey += ".q";
  std::string deepHeader = "[users";
  for (int i = 0; i < 100000; ++i)
    deepHeader += ".q";
  deepHeader += "]\n";
  struct Case {
    const char* what;
    std::string toml;
    std::string refusal;
  };
  const Case cases[] = {
      {"a key of 100001 parts", user("security_level = 20\n") + deepKey + " = 1\n",
       "has a key of more than 9 dotted parts at line 10, column 18"},
      {"a table header of 100001 parts", user("security_level = 20\n") + deepHeader,
       "has a key of more than 9 dotted parts at line 10, column 23"},
      {"a header spelt otherwise of 100001 parts",
       user("security_level = 20\n") + "[ " + deepHeader.substr(1),
       "has a key of more than 9 dotted parts at line 10, column 24"},
      {"10 parts, spaced", user("security_level = 20\na . b.c.d.e.f.g.h.i.j = 1\n"),
       "has a key of more than 9 dotted parts at line 5, column 20"},
      {"10 parts in an inline table",
       user("security_level = 20\nx = { a = 1, b.c.d.e.f.g.h.i.j.k = 2 }\n"),
       "has a key of more than 9 dotted parts at line 5, column 31"},
      {"9 parts", user("security_level = 20\na.b.c.d.e.f.g.h.i = 1\n"), ""},
      {"dots in texts, comments and numbers",
       user("security_level = 20\n"
            "city_or_state = \"St. ...........Louis\"\n"
            "comment1 = '..........'\n"
            "comment2 = \"\\\"..........\"\n"
            "# ..........\n"
            "m = \"\"\"\n..........\n\"\"\"\"\n"
            "n = '''..........'''\n"
            "x = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5]\n"
            "t = 1979-05-27T00:32:00.999999Z\n"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IcyBoardUsers users(c.toml);
    EXPECT_EQ(users.refusal(), c.refusal);
    EXPECT_EQ(users.size(), c.refusal.empty() ? 1u : 0u);
  }
}

// Where the parser looks for blanks, a character past ASCII (Latin, Greek,
// Cyrillic) is refused before it looks; so are the bytes its debug build
// would stop at, a header or a list that starts with what no key or value
// starts with. Such characters in texts and comments are read.
TEST(IcyBoard, BytesThatAreNoTomlAreRefusedWhereTheyStand) {
  struct Case {
    const char* what;
    std::string toml;
    std::string refusal;  // its start; empty: the file reads, one caller
  };
  const Case cases[] = {
      {"a key past ASCII", "[[users]]\nsecurity_level = 20\n\xC3\xA9 = 1\n",
       "does not parse as TOML at line 3, column 1: a character past ASCII outside a text"},
      {"Cyrillic after a value", "[[users]]\nsecurity_level = 20 \xD0\x96\n",
       "does not parse as TOML at line 2, column 21: a character past ASCII outside a text"},
      {"past ASCII after a backslash and a line end",
       "[[users]]\nsecurity_level = 20\ncomment1 = \"\"\"a \\\n   \xC3\xA9\"\"\"\n",
       "has a character past ASCII after a backslash in a multi-line text at line 3, column 17"},
      {"past ASCII right after a backslash",
       "[[users]]\nsecurity_level = 20\ncomment1 = \"\"\"\\\xC3\xA9\"\"\"\n",
       "has a character past ASCII after a backslash in a multi-line text at line 3, column 15"},
      {"a value looked over, quotes and all", "[[users]]\nsecurity_level = 20\nx = 0x'$\xD1\x94\n",
       "does not parse as TOML at line 3, column 9: a character past ASCII outside a text"},
      {"a value and a text run together", "[[users]]\nsecurity_level = 20\nx = 1=\"\xC3\xA9\"\n",
       "does not parse as TOML at line 3, column 8: a character past ASCII outside a text"},
      {"a quote after a date and a blank",
       "[[users]]\nsecurity_level = 20\nd = 1979-05-27 \"\xC3\xA9\"\n",
       "does not parse as TOML at line 3, column 17: a character past ASCII outside a text"},
      {"a header of a control byte", "[\x13users]\n", "does not parse as TOML at line 1, column "},
      {"a list closed by a brace", "[[users]]\nsecurity_level = 20\nx = [}\n",
       "does not parse as TOML at line 3, column "},
      {"past ASCII in texts and comments",
       "\xEF\xBB\xBF# Montr\xC3\xA9"
       "al\n[[users]]\nsecurity_level = 20 # \xD0\x96\n"
       "city_or_state = \"\xD0\x96\"\ncomment1 = '\xC3\xA9'\n"
       "comment2 = \"\"\"\n\xC3\xA9 \\\n  x\xC3\xA9\"\"\"\n",
       ""},
      {"past ASCII in texts with no blanks around",
       "[[users]]\nsecurity_level=20\ncity_or_state=\"Montr\xC3\xA9"
       "al\"\n"
       "x=[\"\xC3\xA9\",'\xC3\xA9']\ny={a=\"\xC3\xA9\",b.c='\xC3\xA9'}\nz.\"\xC3\xA9\"=1\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IcyBoardUsers users(c.toml);
    EXPECT_EQ(users.refusal().substr(0, c.refusal.size()), c.refusal);
    EXPECT_EQ(users.refusal().empty(), c.refusal.empty());
    EXPECT_EQ(users.size(), c.refusal.empty() ? 1u : 0u);
  }
}

// A caller's table is read with its own tables wherever they stand, and what
// the parser refuses across the cuts, at the place the whole file's parse
// refuses it.
TEST(IcyBoard, TablesAreReadAsTheWholeFile) {
  struct Caller {
    std::string location;
    int level;
    bool counts;
  };
  struct Case {
    const char* what;
    std::string toml;
    std::string refusal;  // its start
    std::vector<Caller> callers;
  };
  const Case cases[] = {
      {"a caller's flags after another table",
       "title = \"board\"\n[meta]\nv = 1\n[[users]]\ncity_or_state = \"Reno, NV\"\n"
       "security_level = 20\n[other]\nx = 1\n[users.flags]\ndelete_flag = true\n"
       "[[other_list]]\ny = 2\n[[users]]\ncity_or_state = \"Cary, NC\"\nsecurity_level = 30\n"
       "[meta.more]\nz = 3\n",
       "",
       {{"RENO, NV", 20, false}, {"CARY, NC", 30, true}}},
      {"headers in texts, lists and comments",
       "[[users]]\nsecurity_level = 20\ncomment1 = \"\"\"\n[[users]]\nsecurity_level = 99\n"
       "\"\"\"\ncomment2 = '''\n[[users]]\n'''\nlist = [\n[1, 2],\n[3]\n]\n# [[users]]\n"
       "city_or_state = \"Boise, ID\"\n[[users]]\nsecurity_level = 30\n",
       "",
       {{"BOISE, ID", 20, true}, {"", 30, true}}},
      {"headers spelt otherwise",
       "[[ \"users\" ]]\nsecurity_level = 20\n[ 'users' . flags ]\ndelete_flag = true\n"
       "[[users]]   # a comment\nsecurity_level = 30\n[[users.tpa_records]]\na = 1\n",
       "",
       {{"", 20, false}, {"", 30, true}}},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBF[[users]]\r\ncity_or_state = \"Montr\xC3\xA9"
       "al, QC\"\r\nsecurity_level = 20\r\n[users.flags]\r\ndelete_flag = true\r\n"
       "[[users]]\r\nsecurity_level = 10\r\n",
       "",
       {{"MONTR\x82"
         "AL, QC",
         20, false},
        {"", 10, true}}},
      {"users = [] is a board without callers", "users = []\n", "", {}},
      {"users written as one value",
       "users = [ { city_or_state = \"Reno, NV\", security_level = 20 },\n"
       "          { security_level = 30, flags = { delete_flag = true } } ]\n",
       "",
       {{"RENO, NV", 20, true}, {"", 30, false}}},
      {"Icy Board's FidoNet placeholder, in any case",
       "[[users]]\nname = \"~FIDO~\"\nsecurity_level = 10\n[[users]]\nname = \"~fido~\"\n"
       "security_level = 10\n[[users]]\nname = \"~FIDO~ 2\"\nsecurity_level = 10\n",
       "",
       {{"", 10, false}, {"", 10, false}, {"", 10, true}}},
      {"no users key",
       "title = \"no callers\"\n[meta]\nx = 1\n",
       "is not an Icy Board users.toml: it holds no [[users]] tables",
       {}},
      {"users = [] before [[users]]",
       "users = []\n[[users]]\nsecurity_level = 20\n",
       "does not parse as TOML at line 2, column 1: ",
       {}},
      {"a dotted users key before [[users]]",
       "users.x = 1\n[[users]]\nsecurity_level = 20\n",
       "does not parse as TOML at line 2, column 1: ",
       {}},
      {"[users.flags] before [[users]]",
       "[users.flags]\ndelete_flag = true\n[[users]]\nsecurity_level = 20\n",
       "does not parse as TOML at line 3, column 1: ",
       {}},
      {"[users] after [[users]]",
       "[[users]]\nsecurity_level = 20\n[[users]]\nsecurity_level = 20\n[users]\nx = 1\n",
       "does not parse as TOML at line 5, column 1: ",
       {}},
      {"a caller's flags twice, apart",
       "[[users]]\nsecurity_level = 20\n[users.flags]\n[[users]]\nsecurity_level = 20\n"
       "[users.flags]\n[other]\n[users.flags]\n",
       "does not parse as TOML at line 8, column 1: ",
       {}},
      {"a key twice in the second table",
       "[[users]]\nsecurity_level = 20\n[[users]]\nsecurity_level = 20\nsecurity_level = 30\n",
       "does not parse as TOML at line 5, column 18: ",
       {}},
      {"the first of two failures, in another table",
       "[[users]]\nsecurity_level = 20\n[other]\nbad = \n[[users]]\nsecurity_level = 2 0\n",
       "does not parse as TOML at line 4, column 7: ",
       {}},
      {"the first of two failures, in a caller's table",
       "[[users]]\nsecurity_level = 2 0\n[other]\nbad = \n",
       "does not parse as TOML at line 2, column 20: ",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IcyBoardUsers users(c.toml);
    EXPECT_EQ(users.refusal().substr(0, c.refusal.size()), c.refusal);
    EXPECT_EQ(users.refusal().empty(), c.refusal.empty());
    EXPECT_EQ(users.refusal(), wholeFile(c.toml).refusal);
    EXPECT_EQ(users.size(), c.callers.size());
    const std::vector<Read> read = callersOf(users);
    ASSERT_EQ(read.size(), c.callers.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].problem, "");
      EXPECT_EQ(read[i].caller.location.str(), c.callers[i].location);
      EXPECT_EQ(read[i].caller.level, c.callers[i].level);
      EXPECT_EQ(read[i].caller.counts, c.callers[i].counts);
    }
  }
}

// A file whose parse would take more than the bound, its own bytes
// included, is refused before it is parsed: here a list of 16 MiB of 0s
// (the parser's own peak is some 37 bytes a byte for it).
TEST(IcyBoard, AFileTooLargeToParseIsRefusedUnparsed) {
  std::string zeros = "[[users]]\nsecurity_level = 20\nx = [";
  for (std::size_t i = 0; i < (std::size_t{8} << 20); ++i)
    zeros += "0,";
  zeros += "]\n";
  const IcyBoardUsers users(zeros);
  const std::string bound = sizeof(void*) >= 8 ? "1 GiB" : "256 MiB";
  EXPECT_EQ(users.refusal().substr(0, 100),
            ("would take more memory to parse than QUARLEN allows (" + bound +
             "): the part that begins at line 1 alone may take ")
                .substr(0, 100));
  EXPECT_EQ(users.size(), 0u);
}

// The files of the fuzz corpus and the kept findings, and from each the
// files one edit away: a line left out or doubled, the text cut after a
// line, or a line put in before each line from the list below (headers of
// every kind, redefinitions, texts and lists that span lines).
std::vector<std::string> corpusAndEdits() {
  std::vector<std::string> files;
  for (const char* folder : {"fuzz/corpus/icy_board", "fuzz/regressions/icy_board"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test::sourcePath(folder))) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  const char* const insertions[] = {
      "[[users]]\n",
      "[[users]]\nsecurity_level = 5\n",
      "[users.flags]\n",
      "[users.flags]\ndelete_flag = true\n",
      "[users]\n",
      "[other]\n",
      "[[other]]\n",
      "users = []\n",
      "users.x = 1\n",
      "[[ \"users\" ]]\n",
      "[users.stats.more]\n",
      "[[users.list]]\n",
      "x = \"\"\"\n",
      "\"\"\"\n",
      "x = '''\n",
      "'''\n",
      "x = [\n",
      "]\n",
      "# [[users]]\n",
      "security_level = 7\n",
      "name = \"~fido~\"\n",
      "bad = \n",
      "[users.flags] x\n",
  };
  std::vector<std::string> out;
  for (const std::string& file : files) {
    out.push_back(file);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (file[i] == '\n')
        starts.push_back(i + 1);
    }
    for (std::size_t l = 0; l < starts.size(); ++l) {
      const std::size_t begin = starts[l];
      const std::size_t end = l + 1 < starts.size() ? starts[l + 1] : file.size();
      const std::string line = file.substr(begin, end - begin);
      out.push_back(file.substr(0, begin) + file.substr(end));
      out.push_back(file.substr(0, end) + line + file.substr(end));
      out.push_back(file.substr(0, end));
      for (const char* insertion : insertions)
        out.push_back(file.substr(0, begin) + insertion + file.substr(begin));
    }
  }
  return out;
}

// Parsed a table at a time, every file gives the callers and the refusal,
// at the same line and column, that the whole file parsed at once gives.
TEST(IcyBoard, ReadATableAtATimeAsTheWholeFileParsedAtOnce) {
  const std::vector<std::string> files = corpusAndEdits();
  ASSERT_GT(files.size(), 1000u);
  std::size_t refused = 0;
  for (const std::string& toml : files) {
    SCOPED_TRACE(toml);
    const WholeFile model = wholeFile(toml);
    const IcyBoardUsers users(toml);
    ASSERT_EQ(users.refusal(), model.refusal);
    refused += !model.refusal.empty();
    ASSERT_EQ(users.size(), model.callers.size());
    const std::vector<Read> read = callersOf(users);
    ASSERT_EQ(read.size(), model.callers.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i].problem, model.callers[i].problem);
      EXPECT_EQ(read[i].caller.location.str(), model.callers[i].caller.location.str());
      EXPECT_EQ(read[i].caller.phone.str(), model.callers[i].caller.phone.str());
      EXPECT_EQ(read[i].caller.level, model.callers[i].caller.level);
      EXPECT_EQ(read[i].caller.counts, model.callers[i].caller.counts);
    }
  }
  // Both kinds are many among them.
  EXPECT_GT(refused, files.size() / 10);
  EXPECT_LT(refused, files.size() - files.size() / 10);
}

}  // namespace
}  // namespace quarlen
