#include "users/icy_board.h"

#include <cstddef>
#include <cstdint>
#include <string>

// toml++ from its headers alone (Debian's libtomlplusplus-dev), with errors
// as values: a file that does not parse is an answer, not an exception.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
// The parser's own checks of what it expects to see next, which a debug
// build would make an abort: where one does not hold, the parser goes on to
// refuse the file with its line and column, as a release build does. Under
// NDEBUG the library would hand some of those checks to clang as
// assumptions (__builtin_assume), which a hostile file breaks: the header is
// read without NDEBUG, so that every check is the no-op below in every
// build. This is the one file that includes it.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

#include "users/cp437.h"

namespace quarlen {

struct IcyBoardUsers::Parsed {
  toml::parse_result result;
  const toml::array* users = nullptr;
  std::string refusal;
};

namespace {

// The parser's own words, which may quote the file's bytes, kept to
// printable ASCII for the console.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text)
    out.push_back(c >= 32 && c < 127 ? c : '?');
  return out;
}

// A string key: false when it is there with another type.
bool stringAt(const toml::table& table, std::string_view key, std::string_view& text) {
  text = {};
  const toml::node* node = table.get(key);
  if (node == nullptr)
    return true;
  const toml::value<std::string>* value = node->as_string();
  if (value == nullptr)
    return false;
  text = value->get();
  return true;
}

bool flagAt(const toml::table* flags, std::string_view key, bool& set) {
  set = false;
  if (flags == nullptr)
    return true;
  const toml::node* node = flags->get(key);
  if (node == nullptr)
    return true;
  const toml::value<bool>* value = node->as_boolean();
  if (value == nullptr)
    return false;
  set = value->get();
  return true;
}

// Bytes the TOML parser is not given, found before it parses. It builds and
// walks a file's tables by recursion, one call per level, so one key of some
// hundred thousand dotted parts would run the stack out; its values nest 256
// deep at most, so a key's parts are bounded here, and no file nests deeper
// than a few thousand levels (Icy Board's own keys have one or two parts).
// And where it looks for blanks it asks of a character past ASCII something
// it has no answer to for many (Latin, Greek, Cyrillic): outside a text or a
// comment (a value that is no text included, quotes and all, since it is
// looked over to its end) such a byte is no TOML anyway, and in a multi-line
// text the one after a backslash and any blanks and line ends is refused too.
constexpr std::size_t MaxKeyDots = 8;

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Empty when the parser may have `toml`; else why not, and where.
// A key's dots are counted from the last '=', ',', bracket, brace or line
// end, so that numbers like 1.5 in a list count one each.
std::string unparsable(std::string_view toml) {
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

}  // namespace

IcyBoardUsers::IcyBoardUsers(std::string_view toml) : parsed_(std::make_unique<Parsed>()) {
  parsed_->refusal = unparsable(toml);
  if (!parsed_->refusal.empty())
    return;
  parsed_->result = toml::parse(toml);
  if (!parsed_->result) {
    const toml::parse_error& error = parsed_->result.error();
    parsed_->refusal = "does not parse as TOML at line " +
                       std::to_string(error.source().begin.line) + ", column " +
                       std::to_string(error.source().begin.column) + ": " +
                       printable(error.description());
    return;
  }
  const toml::node* users = parsed_->result.table().get("users");
  const toml::array* array = users == nullptr ? nullptr : users->as_array();
  if (array == nullptr || !array->is_array_of_tables()) {
    parsed_->refusal = "is not an Icy Board users.toml: it holds no [[users]] tables";
    return;
  }
  parsed_->users = array;
}

IcyBoardUsers::~IcyBoardUsers() = default;

const std::string& IcyBoardUsers::refusal() const {
  return parsed_->refusal;
}

std::size_t IcyBoardUsers::size() const {
  return parsed_->users == nullptr ? 0 : parsed_->users->size();
}

std::string_view IcyBoardUsers::caller(std::size_t i, BaseCaller& out) const {
  out = BaseCaller{};
  const toml::table& user = *(*parsed_->users)[i].as_table();
  std::string_view cityOrState;
  std::string_view city;
  std::string_view state;
  std::string_view phone;
  if (!stringAt(user, "city_or_state", cityOrState) || !stringAt(user, "city", city) ||
      !stringAt(user, "state", state) || !stringAt(user, "home_voice_phone", phone))
    return "has a text key that is no string";
  const toml::node* levelNode = user.get("security_level");
  const toml::value<std::int64_t>* level = levelNode == nullptr ? nullptr : levelNode->as_integer();
  if (level == nullptr)
    return "has no whole number as security_level";
  if (level->get() < 0 || level->get() > 255)
    return "has a security_level past 0 to 255";
  const toml::node* flagsNode = user.get("flags");
  const toml::table* flags = flagsNode == nullptr ? nullptr : flagsNode->as_table();
  if (flagsNode != nullptr && flags == nullptr)
    return "has flags that are no table";
  bool deleted = false;
  bool disabled = false;
  if (!flagAt(flags, "delete_flag", deleted) || !flagAt(flags, "disabled_flag", disabled))
    return "has a flag that is no true or false";

  if (!cityOrState.empty()) {
    appendUtf8AsCp437(bytesOf(cityOrState), out.location);
  } else {
    appendUtf8AsCp437(bytesOf(city), out.location);
    if (!city.empty() && !state.empty()) {
      out.location.append(std::string_view(", "));
      appendUtf8AsCp437(bytesOf(state), out.location);
    }
  }
  appendUtf8AsCp437(bytesOf(phone), out.phone);
  out.level = static_cast<int>(level->get());
  // Level 0 is how PCBoard, and Icy Board after it, lock a caller out.
  out.counts = !deleted && !disabled && out.level != 0;
  upperCaseAscii(out.location);
  return {};
}

}  // namespace quarlen
