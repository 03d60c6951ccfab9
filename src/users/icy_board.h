// Icy Board's users.toml: every caller a [[users]] table of one TOML file.
//
// The file is parsed whole with a TOML parser, from the bytes the run read
// (never from a path of its own), and a file that does not parse is refused
// whole, with the line and column where it fails. Each table gives a caller:
//
//     key                        meaning
//     city_or_state              "City, ST", PCBoard's city field
//     city, state                the separate address, joined as "city,
//                                state" where city_or_state is missing or
//                                empty
//     home_voice_phone           the phone
//     security_level             0 to 255; 0 is PCBoard's "locked out"
//     [users.flags] delete_flag  deleted, until the sysop packs the file
//     [users.flags] disabled_flag
//
// Texts are UTF-8 and become code page 437 (base/cp437.h). The older
// layout of one home/NAME/user.toml per caller is not read.

#ifndef QUARLEN_USERS_ICY_BOARD_H_
#define QUARLEN_USERS_ICY_BOARD_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "users/base_record.h"

namespace quarlen {

class IcyBoardUsers {
 public:
  // Parses `toml`, which must outlive this object.
  explicit IcyBoardUsers(std::string_view toml);
  ~IcyBoardUsers();
  IcyBoardUsers(const IcyBoardUsers&) = delete;
  IcyBoardUsers& operator=(const IcyBoardUsers&) = delete;

  // Empty when the file parsed and holds a users array of tables; else why
  // not, as words after the file's name ("does not parse as TOML at line 3,
  // column 7: ...").
  const std::string& refusal() const;
  // The [[users]] tables, in file order.
  std::size_t size() const;
  // Caller `i`: empty, or the words that say why the table is malformed (no
  // whole-number security_level, a key of the wrong type).
  std::string_view caller(std::size_t i, BaseCaller& out) const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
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
