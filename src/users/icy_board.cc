#include "users/icy_board.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

#include "base/cp437.h"

namespace quarlen {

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

// The text as the parser will read it, walked to each table header at the
// top level, and refused where the parser may not have it.
// A key's dots are counted from the last '=', ',', bracket, brace or line
// end, so that numbers like 1.5 in a list count one each.
class TextWalk {
 public:
  explicit TextWalk(std::string_view toml)
      : toml_(toml), i_(toml.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0), columnsFrom_(i_) {}

  // Goes on to the next header of a table at the top level: true, with the
  // place of the first byte of its line and the line's number; false at the
  // end of the text, or where the text is refused.
  bool nextHeader(std::size_t& lineStart, std::size_t& line);
  // Empty when the parser may have the text walked so far; else why not, and
  // where.
  const std::string& refusal() const { return refusal_; }

 private:
  enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };

  std::size_t quotesFrom(std::size_t i, char quote) const {
    std::size_t n = 0;
    while (i + n < toml_.size() && toml_[i + n] == quote)
      ++n;
    return n;
  }
  // The place of the byte at `i` on this line, counted in characters (a
  // byte-order mark is none).
  Place placeOf(std::size_t i) const {
    Place place{line_, skippedColumns_};
    for (std::size_t j = columnsFrom_; j <= i && j < toml_.size(); ++j) {
      if ((static_cast<unsigned char>(toml_[j]) & 0xC0) != 0x80)
        ++place.column;
    }
    return place;
  }
  void skipEscaped() {
    ++i_;
    if ((static_cast<unsigned char>(toml_[i_]) & 0xC0) == 0x80)
      ++skippedColumns_;
  }
  bool refuse(std::string why) {
    refusal_ = std::move(why);
    i_ = toml_.size();
    return false;
  }
  void skipInside();
  void endLine();
  bool multiLineByte(char c);

  std::string_view toml_;
  std::size_t i_;
  std::size_t columnsFrom_;
  // A byte after a backslash in a text, skipped as one character even where
  // it is none, on this line.
  std::size_t skippedColumns_ = 0;
  State state_ = State::Normal;
  std::size_t dots_ = 0;
  std::size_t line_ = 1;
  // The last byte outside texts that was no blank, a text's closing quote,
  // or a line end: a quote opens a text only where one may start.
  char previous_ = '\n';
  // The lists and inline tables open, innermost last; whether this line is
  // a table's header.
  std::string open_;
  bool header_ = false;
  std::size_t lineStart_ = 0;
  std::string refusal_;
};

bool pastAscii(char c) {
  return (static_cast<unsigned char>(c) & 0x80) != 0;
}
bool isOneOf(char c, std::string_view set) {
  for (char in : set) {
    if (c == in)
      return true;
  }
  return false;
}
std::string pastAsciiAt(const Place& where) {
  return "does not parse as TOML at line " + std::to_string(where.line) + ", column " +
         std::to_string(where.column) + ": a character past ASCII outside a text";
}

// Inside a text or a comment, on to the next byte that may end it.
void TextWalk::skipInside() {
  const std::string_view toml = toml_;
  const std::size_t size = toml.size();
  switch (state_) {
    case State::Comment:
      while (i_ < size && toml[i_] != '\n')
        ++i_;
      break;
    case State::Basic:
      while (i_ < size && toml[i_] != '"' && toml[i_] != '\\' && toml[i_] != '\n')
        ++i_;
      break;
    case State::Literal:
      while (i_ < size && toml[i_] != '\'' && toml[i_] != '\n')
        ++i_;
      break;
    case State::MultiBasic:
      while (i_ < size && toml[i_] != '"' && toml[i_] != '\\' && toml[i_] != '\n')
        ++i_;
      break;
    case State::MultiLiteral:
      while (i_ < size && toml[i_] != '\'' && toml[i_] != '\n')
        ++i_;
      break;
    case State::Normal:
      break;
  }
}

// A line ends: a one-line string or a comment ends with it (a string that
// does not is the parser's to refuse).
void TextWalk::endLine() {
  ++line_;
  lineStart_ = i_ + 1;
  columnsFrom_ = i_ + 1;
  skippedColumns_ = 0;
  if (state_ == State::Normal || state_ == State::Comment || state_ == State::Basic ||
      state_ == State::Literal) {
    state_ = State::Normal;
    dots_ = 0;
    previous_ = '\n';
    header_ = false;
  }
}

// A byte of a multi-line text; false where the text is refused.
bool TextWalk::multiLineByte(char c) {
  const std::string_view toml = toml_;
  const std::size_t size = toml.size();
  const char quote = state_ == State::MultiBasic ? '"' : '\'';
  if (state_ == State::MultiBasic && c == '\\') {
    std::size_t next = i_ + 1;
    while (next < size &&
           (toml[next] == ' ' || toml[next] == '\t' || toml[next] == '\r' || toml[next] == '\n'))
      ++next;
    if (next < size && pastAscii(toml[next])) {
      const Place place = placeOf(i_);
      return refuse("has a character past ASCII after a backslash in a multi-line text at line " +
                    std::to_string(place.line) + ", column " + std::to_string(place.column));
    }
    if (i_ + 1 < size && toml[i_ + 1] != '\n')
      skipEscaped();
  } else if (c == quote) {
    // Up to two quotes before the closing three belong to the text.
    const std::size_t n = quotesFrom(i_, quote);
    if (n >= 3)
      state_ = State::Normal;
    i_ += n - 1;
  }
  return true;
}

bool TextWalk::nextHeader(std::size_t& lineStart, std::size_t& line) {
  const std::string_view toml = toml_;
  const std::size_t size = toml.size();
  for (; i_ < size; ++i_) {
    skipInside();
    if (i_ >= size)
      break;
    const char c = toml[i_];
    if (c == '\n') {
      endLine();
      continue;
    }
    bool found = false;
    switch (state_) {
      case State::Normal: {
        // Within a bare key or value, a letter, digit, '_' or '-' after
        // another changes nothing here.
        const auto bare = [](char b) {
          return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 b == '_' || b == '-';
        };
        if (bare(c) && bare(previous_) && i_ > 0 && toml[i_ - 1] == previous_)
          break;
        if (pastAscii(c))
          return refuse(pastAsciiAt(placeOf(i_)));
        if (c == ' ' || c == '\t' || c == '\r')
          break;
        const char before = previous_;
        previous_ = c;
        // What a ',' or '[' starts: a value in a list, a key in an inline
        // table or a header.
        const bool inList = !open_.empty() && open_.back() == '[';
        const bool valueNext = before == '=' || (isOneOf(before, "[,") && inList);
        if (c == '[' && before == '\n' && open_.empty()) {
          header_ = true;
          found = true;
        } else if (c == '{' || (c == '[' && !header_)) {
          open_.push_back(c);
        } else if ((c == ']' && inList) || (c == '}' && !open_.empty() && open_.back() == '{')) {
          open_.pop_back();
        }
        if (valueNext && !isOneOf(c, "\"'#=[]{},.")) {
          // A value that is no text: the parser looks over it to its end
          // before it knows what it is, quotes and all.
          for (std::size_t j = i_; j < size && !isOneOf(toml[j], " \t\r\n]},#"); ++j) {
            if (pastAscii(toml[j]))
              return refuse(pastAsciiAt(placeOf(j)));
          }
        }
        if (c == '#') {
          state_ = State::Comment;
        } else if ((c == '"' || c == '\'') && isOneOf(before, "\n=[{,.")) {
          const std::size_t n = quotesFrom(i_, c);
          if (n >= 3) {
            state_ = c == '"' ? State::MultiBasic : State::MultiLiteral;
            i_ += 2;
          } else {
            state_ = c == '"' ? State::Basic : State::Literal;
          }
        } else if (c == '.') {
          if (++dots_ > MaxKeyDots) {
            const Place place = placeOf(i_);
            return refuse("has a key of more than " + std::to_string(MaxKeyDots + 1) +
                          " dotted parts at line " + std::to_string(place.line) + ", column " +
                          std::to_string(place.column));
          }
        } else if (c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
          dots_ = 0;
        }
        break;
      }
      case State::Comment:
        break;
      case State::Basic:
        if (c == '\\' && i_ + 1 < size && toml[i_ + 1] != '\n')
          skipEscaped();
        else if (c == '"')
          state_ = State::Normal;
        break;
      case State::Literal:
        if (c == '\'')
          state_ = State::Normal;
        break;
      case State::MultiBasic:
      case State::MultiLiteral:
        if (!multiLineByte(c))
          return false;
        break;
    }
    if (found) {
      lineStart = lineStart_;
      line = line_;
      ++i_;
      return true;
    }
  }
  return false;
}

// A run of the file's bytes that goes into one part, and the file's line
// its first byte stands on. Each begins at the start of a line.
struct Chunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t line = 1;
};

enum class HeaderKind {
  Caller,  // [[users]]: a caller's table begins
  Users,   // another header whose first key is users: [users.flags], [users]
  Other,   // any other, or one the parser refuses on its own
};

HeaderKind kindOfHeader(std::string_view toml, std::size_t headerLine) {
  const std::size_t bracket = toml.find('[', headerLine);
  std::size_t end = toml.find('\n', bracket);
  std::string_view header =
      toml.substr(bracket, end == std::string_view::npos ? end : end - bracket);
  if (!header.empty() && header.back() == '\r')
    header.remove_suffix(1);
  // Icy Board's own, told without the parser.
  if (header.substr(0, 9) == "[[users]]") {
    const std::size_t after = header.find_first_not_of(" \t", 9);
    if (after == std::string_view::npos || header[after] == '#')
      return HeaderKind::Caller;
  }
  if (header.substr(0, 7) == "[users." || header.substr(0, 8) == "[[users.")
    return HeaderKind::Users;
  // Any other spelling ([[ "users" ]], [ 'users'.x ]), from the header alone,
  // once the walk has found it fit for the parser (the file's own walk has
  // not yet been past the header's end).
  TextWalk walk(header);
  std::size_t lineStart = 0;
  std::size_t line = 0;
  while (walk.nextHeader(lineStart, line)) {
  }
  if (!walk.refusal().empty())
    return HeaderKind::Other;
  const toml::parse_result parsed = toml::parse(header);
  if (!parsed)
    return HeaderKind::Other;
  const toml::node* users = parsed.table().get("users");
  if (users == nullptr)
    return HeaderKind::Other;
  return users->is_array() ? HeaderKind::Caller : HeaderKind::Users;
}

// The parts of a users.toml, each as it is complete: every [[users]] table
// with the headers whose first key is users that follow it before the next
// (wherever other tables stand between), and last the rest, which holds all
// that stands before the first [[users]] header, that header's line, and
// every other table. The rest's copy of the first [[users]] header makes the
// parser refuse there what the whole file's parse refuses: a users key
// defined before it in any way. The headers whose first key is users and that
// come before any [[users]] header are the rest's.
class Parts {
 public:
  enum class Got { Caller, Rest, End, Refused };

  explicit Parts(std::string_view toml) : toml_(toml), walk_(toml) {}

  Got next(std::vector<Chunk>& chunks);
  const std::string& refusal() const { return walk_.refusal(); }

 private:
  enum class Into { Rest, Caller };

  void close(std::size_t end) {
    if (end > section_.begin)
      add(into_ == Into::Caller ? caller_ : rest_, Chunk{section_.begin, end, section_.line});
  }
  static void add(std::vector<Chunk>& chunks, const Chunk& chunk) {
    if (!chunks.empty() && chunks.back().end == chunk.begin)
      chunks.back().end = chunk.end;
    else
      chunks.push_back(chunk);
  }

  std::string_view toml_;
  TextWalk walk_;
  std::vector<Chunk> rest_;
  std::vector<Chunk> caller_;
  Chunk section_;
  Into into_ = Into::Rest;
  bool inCaller_ = false;
  bool seenCaller_ = false;
  bool walked_ = false;
  bool restGiven_ = false;
};

Parts::Got Parts::next(std::vector<Chunk>& chunks) {
  chunks.clear();
  while (!walked_) {
    std::size_t lineStart = 0;
    std::size_t line = 0;
    if (!walk_.nextHeader(lineStart, line)) {
      if (!walk_.refusal().empty())
        return Got::Refused;
      walked_ = true;
      close(toml_.size());
      if (inCaller_) {
        chunks.swap(caller_);
        return Got::Caller;
      }
      break;
    }
    close(lineStart);
    section_ = Chunk{lineStart, 0, line};
    const HeaderKind kind = kindOfHeader(toml_, lineStart);
    if (kind == HeaderKind::Caller) {
      if (!seenCaller_) {
        const std::size_t end = toml_.find('\n', lineStart);
        add(rest_, Chunk{lineStart, end == std::string_view::npos ? toml_.size() : end + 1, line});
        seenCaller_ = true;
      }
      const bool completed = inCaller_;
      if (completed)
        chunks.swap(caller_);
      caller_.clear();
      inCaller_ = true;
      into_ = Into::Caller;
      if (completed)
        return Got::Caller;
    } else {
      into_ = kind == HeaderKind::Users && inCaller_ ? Into::Caller : Into::Rest;
    }
  }
  if (restGiven_)
    return Got::End;
  restGiven_ = true;
  chunks.swap(rest_);
  return Got::Rest;
}

// What a part may take to parse, at most: the parser's own measured peaks
// (toml++ 3.3, 64-bit) are up to 37 bytes a byte for a list of 0s, 102 for a
// list of [0], 205 a dotted key and 6 a byte of a long key, and a 32-bit
// build takes less. This allows 8 a byte, 128 more for each ',', '[' and
// '{', and 256 more for each '=' and '.' (in texts too), and the part's bytes
// once more where it is put together from several runs.
std::uint64_t parseCost(std::string_view toml, const std::vector<Chunk>& chunks) {
  std::uint64_t cost = 0;
  for (const Chunk& chunk : chunks) {
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
      const char c = toml[i];
      cost += 8;
      if (c == ',' || c == '[' || c == '{')
        cost += 128;
      else if (c == '=' || c == '.')
        cost += 256;
    }
    if (chunks.size() > 1)
      cost += chunk.end - chunk.begin + sizeof(Chunk);
  }
  return cost;
}

// Where a part's parse failed, in the whole file's lines.
struct Failure {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string description;
  bool before(const Failure& other) const {
    return line < other.line || (line == other.line && column < other.column);
  }
};

// A part that ends before the file does ends, in the file, at a line end
// followed by more; the parser is given a line end more after it, so that
// what it says of the part's last line is what it says in the file, where
// the end of the text would have it say something else (a text open at its
// line's end). A blank line changes nothing else in TOML.
toml::parse_result parsePart(std::string_view toml, const std::vector<Chunk>& chunks,
                             Failure* failure, bool asInTheFile = true) {
  std::string joined;
  std::string_view text;
  const bool more = asInTheFile && !chunks.empty() && chunks.back().end < toml.size();
  if (chunks.size() == 1 && !more) {
    text = toml.substr(chunks[0].begin, chunks[0].end - chunks[0].begin);
  } else {
    for (const Chunk& chunk : chunks)
      joined.append(toml.substr(chunk.begin, chunk.end - chunk.begin));
    if (more)
      joined.push_back('\n');
    text = joined;
  }
  toml::parse_result result = toml::parse(text);
  if (!result && failure != nullptr) {
    const toml::source_position at = result.error().source().begin;
    failure->column = at.column;
    failure->description = printable(result.error().description());
    // The part's line `at.line` stands in the chunk that holds it.
    std::size_t first = 1;
    failure->line = at.line;
    for (const Chunk& chunk : chunks) {
      const std::size_t lines = static_cast<std::size_t>(
          std::count(toml.begin() + static_cast<std::ptrdiff_t>(chunk.begin),
                     toml.begin() + static_cast<std::ptrdiff_t>(chunk.end), '\n'));
      failure->line = chunk.line + (at.line - first);
      if (at.line < first + lines || &chunk == &chunks.back())
        break;
      first += lines;
    }
  }
  return result;
}

std::string mebibytes(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

const char* const NoUsers = "is not an Icy Board users.toml: it holds no [[users]] tables";

// `users` as the whole file's users key, when it is written as one value:
// the callers, or none.
const toml::array* usersArray(const toml::table& root) {
  const toml::node* users = root.get("users");
  const toml::array* array = users == nullptr ? nullptr : users->as_array();
  if (array == nullptr || (!array->empty() && !array->is_array_of_tables()))
    return nullptr;
  return array;
}

// The name of PCBoard's FidoNet placeholder account, which Icy Board's own
// user list passes over as no caller, in any case of its ASCII letters
// (mkrueger/icy_board bdbb0ce85048, crates/icy_board_engine/src/icy_board/
// state/user_commands/pcb/user_show_user_list.rs:15-16, 68).
bool isFidoAccount(std::string_view name) {
  constexpr std::string_view Fido = "~FIDO~";
  if (name.size() != Fido.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != Fido[i])
      return false;
  }
  return true;
}

// The place of the first byte at which the text stops being UTF-8 (the byte
// that cannot follow what comes before it, or the end within a character),
// or npos when it is UTF-8 throughout.
std::size_t firstBadUtf8(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return i;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size())
        return text.size();
      const unsigned char next = byte(i + k);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
        return i + k;
    }
    i += length;
  }
  return std::string_view::npos;
}

std::string_view decodeCaller(const toml::table& user, BaseCaller& out) {
  out = BaseCaller{};
  std::string_view cityOrState;
  std::string_view city;
  std::string_view state;
  std::string_view phone;
  std::string_view name;
  if (!stringAt(user, "name", name) || !stringAt(user, "city_or_state", cityOrState) ||
      !stringAt(user, "city", city) || !stringAt(user, "state", state) ||
      !stringAt(user, "home_voice_phone", phone))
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
    toCp437(bytesOf(cityOrState), out.location);
  } else {
    toCp437(bytesOf(city), out.location);
    if (!city.empty() && !state.empty()) {
      out.location.append(std::string_view(", "));
      toCp437(bytesOf(state), out.location);
    }
  }
  toCp437(bytesOf(phone), out.phone);
  out.level = static_cast<int>(level->get());
  // Level 0 is how PCBoard, and Icy Board after it, lock a caller out.
  out.counts = !deleted && !disabled && out.level != 0 && !isFidoAccount(name);
  upperCaseAscii(out.location);
  return {};
}

}  // namespace

IcyBoardUsers::IcyBoardUsers(std::string_view toml) : toml_(toml) {
  // Through once, each part parsed as soon as the walk is past it, and let
  // go. A part the parser may have stands wholly before the walk's place, so
  // the walk has found the parser may have its bytes. A file the walk refuses
  // is refused as it says, wherever the parser failed before; else a file
  // with a part too large to parse is refused for that, where the parser
  // failed before or not. Else the file fails where its first failing place
  // stands; the rest, which holds all that stands before the first [[users]]
  // header, fails first where two fail at one place.
  //
  // Where the text is no UTF-8, the parser, which decodes it 32 bytes at a
  // time from its start, may refuse that before a fault in the bytes just
  // before it, or in another order in a part than in the whole file: such a
  // file is parsed whole instead, up to the end of the 32 bytes that hold
  // the first byte that is no UTF-8, where the parser fails at the latest.
  const std::size_t bad = firstBadUtf8(toml);
  const std::size_t from = toml.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  const std::vector<Chunk> whole{Chunk{
      0,
      bad >= toml.size() ? toml.size() : std::min(toml.size(), from + ((bad - from) / 32 + 1) * 32),
      1}};
  std::vector<Chunk> chunks;
  Parts parts(toml);
  std::uint64_t worst = bad == std::string_view::npos ? 0 : parseCost(toml, whole);
  std::size_t worstLine = 1;
  std::optional<Failure> first;
  std::size_t callers = 0;
  toml::parse_result rest;
  for (Parts::Got got = parts.next(chunks); got == Parts::Got::Caller || got == Parts::Got::Rest;
       got = parts.next(chunks)) {
    if (got == Parts::Got::Caller)
      ++callers;
    const std::uint64_t cost = parseCost(toml, chunks);
    if (cost > worst) {
      worst = cost;
      worstLine = chunks.empty() ? 1 : chunks.front().line;
    }
    // A table that begins past a failure has none before it.
    if (toml.size() + worst > MaxParseMemory || bad != std::string_view::npos ||
        (got == Parts::Got::Caller && first && chunks.front().line > first->line))
      continue;
    Failure failure;
    toml::parse_result parsed = parsePart(toml, chunks, &failure);
    if (!parsed) {
      if (!first || failure.before(*first) || (got == Parts::Got::Rest && !first->before(failure)))
        first = failure;
    } else if (got == Parts::Got::Rest) {
      rest = std::move(parsed);
    }
  }
  if (!parts.refusal().empty()) {
    refusal_ = parts.refusal();
    return;
  }
  if (toml.size() + worst > MaxParseMemory) {
    refusal_ = "would take more memory to parse than QUARLEN allows (" + mebibytes(MaxParseMemory) +
               "): the part that begins at line " + std::to_string(worstLine) + " alone may take " +
               mebibytes(worst) + ", beside the file's own " + mebibytes(toml.size());
    return;
  }
  if (bad != std::string_view::npos) {
    Failure failure;
    if (parsePart(toml, whole, &failure, false)) {
      refusal_ = "is no UTF-8 text";
      return;
    }
    first = failure;
  }
  if (first) {
    refusal_ = "does not parse as TOML at line " + std::to_string(first->line) + ", column " +
               std::to_string(first->column) + ": " + first->description;
    return;
  }
  if (callers > 0) {
    size_ = callers;
    return;
  }
  const toml::array* inlineUsers = usersArray(rest.table());
  if (inlineUsers == nullptr) {
    refusal_ = NoUsers;
    return;
  }
  inline_ = true;
  size_ = inlineUsers->size();
}

IcyBoardUsers::~IcyBoardUsers() = default;

const std::string& IcyBoardUsers::refusal() const {
  return refusal_;
}

std::size_t IcyBoardUsers::size() const {
  return size_;
}

struct IcyBoardCallers::Walk {
  explicit Walk(std::string_view text) : toml(text), parts(text) {}
  std::string_view toml;
  Parts parts;
  std::vector<Chunk> chunks;
  // The rest, where the callers are its users array.
  toml::parse_result rest;
  const toml::array* inlineUsers = nullptr;
  std::size_t next = 0;
  bool done = false;
};

IcyBoardCallers::IcyBoardCallers(const IcyBoardUsers& users)
    : walk_(std::make_unique<Walk>(users.toml_)) {
  if (!users.refusal_.empty() || users.size_ == 0) {
    walk_->done = true;
    return;
  }
  if (users.inline_) {
    while (walk_->parts.next(walk_->chunks) == Parts::Got::Caller) {
    }
    walk_->rest = parsePart(walk_->toml, walk_->chunks, nullptr);
    walk_->inlineUsers = walk_->rest ? usersArray(walk_->rest.table()) : nullptr;
    walk_->done = walk_->inlineUsers == nullptr;
  }
}

IcyBoardCallers::~IcyBoardCallers() = default;

bool IcyBoardCallers::next(BaseCaller& out, std::string_view& problem) {
  Walk& walk = *walk_;
  out = BaseCaller{};
  problem = {};
  if (walk.done)
    return false;
  if (walk.inlineUsers != nullptr) {
    if (walk.next >= walk.inlineUsers->size()) {
      walk.done = true;
      return false;
    }
    problem = decodeCaller(*(*walk.inlineUsers)[walk.next++].as_table(), out);
    return true;
  }
  if (walk.parts.next(walk.chunks) != Parts::Got::Caller) {
    walk.done = true;
    return false;
  }
  // The bytes are those that parsed before, so this parse holds too.
  const toml::parse_result parsed = parsePart(walk.toml, walk.chunks, nullptr);
  const toml::array* users = parsed ? usersArray(parsed.table()) : nullptr;
  if (users == nullptr || users->empty()) {
    problem = "does not parse as TOML";
    return true;
  }
  problem = decodeCaller(*(*users)[0].as_table(), out);
  return true;
}

}  // namespace quarlen
