// Icy Board's users.toml: every caller a [[users]] table of one TOML file.
//
// The file is parsed with a TOML parser, from the bytes the run read (never
// from a path of its own), one [[users]] table at a time, so that memory
// follows the largest table and not the board: the text is cut before each
// table header at the top level, and every table with its own [users.*]
// tables is a document of its own, while the rest (what stands before the
// first [[users]] header, its header line, and every other table) is one
// more. What the parser refuses in any of them, the whole file would too, and
// the first such place in the file is where the file is refused whole, with
// its line and column (a file that is no UTF-8 is parsed whole up to its
// first fault, since the parser decodes ahead). A file whose largest part would take more memory to
// parse than MaxParseMemory, the bytes read included, is refused before it is
// parsed. Each table gives a caller:
//
//     key                        meaning
//     name                       "~FIDO~", in any case, is PCBoard's FidoNet
//                                placeholder account and no caller
//     city_or_state              "City, ST", PCBoard's city field
//     city, state                the separate address, joined as "city,
//                                state" where city_or_state is missing or
//                                empty
//     home_voice_phone           the phone
//     security_level             0 to 255; 0 is PCBoard's "locked out"
//     [users.flags] delete_flag  deleted, until the sysop packs the file
//     [users.flags] disabled_flag
//
// Texts are UTF-8 and become code page 437 (base/cp437.h). `users = []` is
// a board with no callers; a file without the users key is no users.toml.
// The older layout of one home/NAME/user.toml per caller is not read.

#ifndef QUARLEN_USERS_ICY_BOARD_H_
#define QUARLEN_USERS_ICY_BOARD_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "users/base_record.h"

namespace quarlen {

// The most a users.toml may take to parse, its own bytes included: on a
// 32-bit build a quarter of what a 64-bit one allows.
constexpr std::size_t MaxParseMemory =
    sizeof(void*) >= 8 ? std::size_t{1} << 30 : std::size_t{256} << 20;

class IcyBoardUsers {
 public:
  // Reads `toml` through, parsing each part once and keeping none; `toml`
  // must outlive this object.
  explicit IcyBoardUsers(std::string_view toml);
  ~IcyBoardUsers();
  IcyBoardUsers(const IcyBoardUsers&) = delete;
  IcyBoardUsers& operator=(const IcyBoardUsers&) = delete;

  // Empty when the file parsed and holds a users array of tables; else why
  // not, as words after the file's name ("does not parse as TOML at line 3,
  // column 7: ...").
  const std::string& refusal() const;
  // The [[users]] tables.
  std::size_t size() const;

 private:
  friend class IcyBoardCallers;
  std::string_view toml_;
  std::string refusal_;
  std::size_t size_ = 0;
  // The callers are the rest's users array, written as one value, and not
  // [[users]] tables.
  bool inline_ = false;
};

// The callers of a users.toml that was not refused, in file order, each
// table parsed again when it is reached.
class IcyBoardCallers {
 public:
  explicit IcyBoardCallers(const IcyBoardUsers& users);
  ~IcyBoardCallers();
  IcyBoardCallers(const IcyBoardCallers&) = delete;
  IcyBoardCallers& operator=(const IcyBoardCallers&) = delete;

  // The next table's caller into `out`, and in `problem` nothing, or the
  // words that say why the table is malformed (no whole-number
  // security_level, a key of the wrong type); false past the last table.
  bool next(BaseCaller& out, std::string_view& problem);

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
};

// A users.toml as the run read it, parsed once: the parse looks into these
// bytes, so the two are made and kept together.
struct IcyBoardFile {
  explicit IcyBoardFile(std::string read) : bytes(std::move(read)), users(bytes) {}
  const std::string bytes;
  const IcyBoardUsers users;
};

}  // namespace quarlen

#endif  // QUARLEN_USERS_ICY_BOARD_H_
