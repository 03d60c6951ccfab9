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

// toml++ as the reader has it (users/icy_board.cc), for the model below.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

#include "support/bulletin_text.h"
#include "users/cp437.h"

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

// The model: the whole file parsed at once, after the same walk over its
// bytes, as the reader did before it parsed a table at a time. Its callers
// and refusals are what the reader's must be.
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};
constexpr std::size_t MaxKeyDots = 8;

std::string modelUnparsable(std::string_view toml) {
  enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  State state = State::Normal;
  std::size_t dots = 0;
  Place at;
  Place place;
  const auto quotesFrom = [&toml](std::size_t i, char quote) {
    std::size_t n = 0;
    while (i + n < toml.size() && toml[i + n] == quote)
      ++n;
    return n;
  };
  // The last byte outside texts that was no blank, a text's closing quote,
  // or a line end: a quote opens a text only where one may start.
  char previous = '\n';
  // The lists and inline tables open, innermost last; whether this line is
  // a table's header.
  std::string open;
  bool header = false;
  const auto pastAscii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; };
  const auto isOneOf = [](char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
  };
  const auto pastAsciiAt = [](const Place& where) {
    return "does not parse as TOML at line " + std::to_string(where.line) + ", column " +
           std::to_string(where.column) + ": a character past ASCII outside a text";
  };
  std::size_t i = toml.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (; i < toml.size(); ++i) {
    const char c = toml[i];
    if (c == '\n') {
      ++at.line;
      at.column = 1;
      // A one-line string or a comment ends with its line (a string that does
      // not is the parser's to refuse).
      if (state == State::Normal || state == State::Comment || state == State::Basic ||
          state == State::Literal) {
        state = State::Normal;
        dots = 0;
        previous = '\n';
        header = false;
      }
      continue;
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++at.column;
    place = at;
    --place.column;
    switch (state) {
      case State::Normal: {
        if (pastAscii(c))
          return pastAsciiAt(place);
        if (c == ' ' || c == '\t' || c == '\r')
          break;
        const char before = previous;
        previous = c;
        // What a ',' or '[' starts: a value in a list, a key in an inline
        // table or a header.
        const bool inList = !open.empty() && open.back() == '[';
        const bool valueNext = before == '=' || (isOneOf(before, "[,") && inList);
        if (c == '[' && before == '\n' && open.empty()) {
          header = true;
        } else if (c == '{' || (c == '[' && !header)) {
          open.push_back(c);
        } else if ((c == ']' && inList) || (c == '}' && !open.empty() && open.back() == '{')) {
          open.pop_back();
        }
        if (valueNext && !isOneOf(c, "\"'#=[]{},.")) {
          // A value that is no text: the parser looks over it to its end
          // before it knows what it is, quotes and all.
          Place in = place;
          for (std::size_t j = i; j < toml.size() && !isOneOf(toml[j], " \t\r\n]},#"); ++j) {
            if (j > i && (static_cast<unsigned char>(toml[j]) & 0xC0) != 0x80)
              ++in.column;
            if (pastAscii(toml[j]))
              return pastAsciiAt(in);
          }
        }
        if (c == '#') {
          state = State::Comment;
        } else if ((c == '"' || c == '\'') && isOneOf(before, "\n=[{,.")) {
          const std::size_t n = quotesFrom(i, c);
          if (n >= 3) {
            state = c == '"' ? State::MultiBasic : State::MultiLiteral;
            i += 2;
            at.column += 2;
          } else {
            state = c == '"' ? State::Basic : State::Literal;
          }
        } else if (c == '.') {
          if (++dots > MaxKeyDots)
            return "has a key of more than " + std::to_string(MaxKeyDots + 1) +
                   " dotted parts at line " + std::to_string(place.line) + ", column " +
                   std::to_string(place.column);
        } else if (c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
          dots = 0;
        }
        break;
      }
      case State::Comment:
        break;
      case State::Basic:
        if (c == '\\' && i + 1 < toml.size() && toml[i + 1] != '\n') {
          ++i;
          ++at.column;
        } else if (c == '"') {
          state = State::Normal;
        }
        break;
      case State::Literal:
        if (c == '\'')
          state = State::Normal;
        break;
      case State::MultiBasic:
      case State::MultiLiteral: {
        const char quote = state == State::MultiBasic ? '"' : '\'';
        if (state == State::MultiBasic && c == '\\') {
          std::size_t next = i + 1;
          while (next < toml.size() && (toml[next] == ' ' || toml[next] == '\t' ||
                                        toml[next] == '\r' || toml[next] == '\n'))
            ++next;
          if (next < toml.size() && pastAscii(toml[next]))
            return "has a character past ASCII after a backslash in a multi-line text at line " +
                   std::to_string(place.line) + ", column " + std::to_string(place.column);
          if (i + 1 < toml.size() && toml[i + 1] != '\n') {
            ++i;
            ++at.column;
          }
        } else if (c == quote) {
          // Up to two quotes before the closing three belong to the text.
          const std::size_t n = quotesFrom(i, quote);
          if (n >= 3)
            state = State::Normal;
          i += n - 1;
          at.column += n - 1;
        }
        break;
      }
    }
  }
  return {};
}

std::string modelPrintable(std::string_view text) {
  std::string out;
  for (char c : text)
    out.push_back(c >= 32 && c < 127 ? c : '?');
  return out;
}

struct WholeFile {
  std::string refusal;
  std::vector<Read> callers;
};

WholeFile wholeFile(std::string_view toml) {
  WholeFile out;
  out.refusal = modelUnparsable(toml);
  if (!out.refusal.empty())
    return out;
  const toml::parse_result result = toml::parse(toml);
  if (!result) {
    out.refusal = "does not parse as TOML at line " +
                  std::to_string(result.error().source().begin.line) + ", column " +
                  std::to_string(result.error().source().begin.column) + ": " +
                  modelPrintable(result.error().description());
    return out;
  }
  const toml::array* users = result.table()["users"].as_array();
  if (users == nullptr || (!users->empty() && !users->is_array_of_tables())) {
    out.refusal = "is not an Icy Board users.toml: it holds no [[users]] tables";
    return out;
  }
  for (const toml::node& node : *users) {
    const toml::table& table = *node.as_table();
    Read read;
    const auto text = [&table, &read](const char* key, std::string_view& value) {
      const toml::node* at = table.get(key);
      if (at != nullptr && !at->is_string())
        read.problem = "has a text key that is no string";
      value = at != nullptr && at->is_string() ? std::string_view(at->as_string()->get()) : "";
    };
    std::string_view name, cityOrState, city, state, phone;
    text("name", name);
    text("city_or_state", cityOrState);
    text("city", city);
    text("state", state);
    text("home_voice_phone", phone);
    const toml::node* level = table.get("security_level");
    const toml::node* flags = table.get("flags");
    bool deleted = false;
    bool disabled = false;
    if (!read.problem.empty()) {
    } else if (level == nullptr || !level->is_integer()) {
      read.problem = "has no whole number as security_level";
    } else if (level->as_integer()->get() < 0 || level->as_integer()->get() > 255) {
      read.problem = "has a security_level past 0 to 255";
    } else if (flags != nullptr && !flags->is_table()) {
      read.problem = "has flags that are no table";
    } else if (flags != nullptr) {
      for (const auto& [key, flag] :
           {std::pair{"delete_flag", &deleted}, std::pair{"disabled_flag", &disabled}}) {
        const toml::node* at = flags->as_table()->get(key);
        if (at != nullptr && !at->is_boolean())
          read.problem = "has a flag that is no true or false";
        *flag = at != nullptr && at->is_boolean() && at->as_boolean()->get();
      }
    }
    if (read.problem.empty()) {
      const auto bytes = [](std::string_view t) {
        return Bytes(reinterpret_cast<const unsigned char*>(t.data()), t.size());
      };
      if (!cityOrState.empty()) {
        appendUtf8AsCp437(bytes(cityOrState), read.caller.location);
      } else {
        appendUtf8AsCp437(bytes(city), read.caller.location);
        if (!city.empty() && !state.empty()) {
          read.caller.location.append(std::string_view(", "));
          appendUtf8AsCp437(bytes(state), read.caller.location);
        }
      }
      upperCaseAscii(read.caller.location);
      appendUtf8AsCp437(bytes(phone), read.caller.phone);
      read.caller.level = static_cast<int>(level->as_integer()->get());
      std::string upper(name);
      for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      read.caller.counts = !deleted && !disabled && read.caller.level != 0 && upper != "~FIDO~";
    }
    out.callers.push_back(read);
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
