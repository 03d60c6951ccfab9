#include "users/icy_board.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarlen {
namespace {

// Tables as Icy Board writes them: the keys it requires, the address keys it
// leaves out when empty, and [users.flags] only with a flag set.
std::string user(const std::string& keys) {
  return "[[users]]\nname = \"A CALLER\"\npassword = { password = \"\\\"secret\\\"\" }\n" + keys +
         "exp_security_level = 10\nprotocol = \"Z\"\npage_len = 23\n[users.stats]\n"
         "num_times_on = 4\n";
}

// The callers of a file as the reader gives them, with the words of each
// table's fault.
struct Read {
  std::string problem;
  BaseCaller caller;
};

std::vector<Read> callersOf(const IcyBoardUsers& users) {
  std::vector<Read> out;
  IcyBoardCallers callers(users);
  Read read;
  std::string_view problem;
  while (callers.next(read.caller, problem)) {
    read.problem = std::string(problem);
    out.push_back(read);
  }
  return out;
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

}  // namespace
}  // namespace quarlen
