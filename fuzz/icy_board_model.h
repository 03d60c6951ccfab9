// The model of Icy Board's users.toml reader: the whole file parsed at once,
// after the same walk over its bytes, as the reader did before it parsed a
// table at a time. Its callers and refusals, lines and columns included, are
// what the reader's must be (src/users/icy_board_test.cc over the corpus
// here, and icy_board_fuzz.cc over any bytes).

#ifndef QUARLEN_FUZZ_ICY_BOARD_MODEL_H_
#define QUARLEN_FUZZ_ICY_BOARD_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

#include "base/cp437.h"
#include "users/base_record.h"
#include "users/icy_board.h"

namespace quarlen::icy_board_model {

// The callers of a file as the reader gives them, with the words of each
// table's fault.
struct Read {
  std::string problem;
  BaseCaller caller;
};

inline std::vector<Read> callersOf(const IcyBoardUsers& users) {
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

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};
constexpr std::size_t MaxKeyDots = 8;

inline std::string modelUnparsable(std::string_view toml) {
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

inline std::string modelPrintable(std::string_view text) {
  std::string out;
  for (char c : text)
    out.push_back(c >= 32 && c < 127 ? c : '?');
  return out;
}

struct WholeFile {
  std::string refusal;
  std::vector<Read> callers;
};

inline WholeFile wholeFile(std::string_view toml) {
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
        toCp437(bytes(cityOrState), read.caller.location);
      } else {
        toCp437(bytes(city), read.caller.location);
        if (!city.empty() && !state.empty()) {
          read.caller.location.append(std::string_view(", "));
          toCp437(bytes(state), read.caller.location);
        }
      }
      upperCaseAscii(read.caller.location);
      toCp437(bytes(phone), read.caller.phone);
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

}  // namespace quarlen::icy_board_model

#endif  // QUARLEN_FUZZ_ICY_BOARD_MODEL_H_
