// Which user base a file is: by its name, then by its shape.
//
// The name is the last part of line 1 of the configuration as written, after
// its last slash or backslash, before any link is followed; case does not
// matter. user.tab, user.dat, user.lst, users.dat, user.sqlite3 and
// users.toml name the other packages' bases; any other name is a PCBoard
// USERS file. Two of those names are also PCBoard's own: users.dat is
// Mystic's only with mystic.dat beside it or one folder up, and user.dat is
// Synchronet's only when its first record has Synchronet's CR LF pairs and
// ETX padding; otherwise each is read as PCBoard's.
//
// The shape is judged on the first record (and the version file), never on
// the file's length. A file of no whole record has no shape to judge. A file
// read as PCBoard's that starts like another base (an SQLite database, a TOML
// [[users]] table, a tab-separated 1000-byte line) is refused, naming what it
// looks like, rather than counted as garbage.

#ifndef QUARLEN_USERS_BASE_FORMAT_H_
#define QUARLEN_USERS_BASE_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "users/base_record.h"

namespace quarlen {

// The base a name points at, before its shape is seen.
BaseFormat formatOfName(std::string_view pathAsWritten);

// The part of the path that names the file: what follows the last slash or
// backslash.
std::string_view lastPathPart(std::string_view pathAsWritten);

// The format's name for the console: "Synchronet user.tab", "WWIV user.lst".
std::string_view formatTitle(BaseFormat format);

// How many bytes of the file's start judgeShape wants: a PCBoard file's
// look-alikes need the first 1000, the others their first record (WWIV its
// first real one, after the dummy).
std::size_t headSizeFor(BaseFormat byName, std::size_t wwivRecordSize);

struct ShapeVerdict {
  BaseFormat format = BaseFormat::PCBoard;
  // Empty when the file has the shape; else why not, as words that follow
  // the file's name: "is not a Synchronet user.tab: ...".
  std::string refusal;
};

// `head` holds the file's first bytes, headSizeFor of them or all of a
// shorter file. `mysticDatNearby`: mystic.dat stands beside the file or one
// folder up (only asked for the name users.dat).
ShapeVerdict judgeShape(BaseFormat byName, Bytes head, bool mysticDatNearby,
                        std::size_t wwivRecordSize);

// Mystic's mystic.dat: the only layout known is the one whose DataChanged
// string (a Pascal string at byte 0) reads "1.10 A11", in a file of 5282
// bytes. `found` gets the version text the file holds; false for any other.
inline constexpr std::string_view MysticKnownVersion = "1.10 A11";
inline constexpr std::size_t MysticDatSize = 5282;
bool mysticVersionKnown(Bytes mysticDat, std::string& found);

// WWIV's old binary config.dat: userreclen, a little-endian 16-bit number at
// byte 5313. False when the file is too short for it or the value is too
// small for the fields read (a record must hold wwiv::MinRecordSize bytes).
inline constexpr std::size_t WwivConfigDatRecordSizeOffset = 5313;
bool wwivRecordSizeOfConfigDat(Bytes configDat, std::size_t& recordSize);

// WWIV 5.6's config.json, {"version": 1, "config": {"userreclen": 1024, ...}}:
// userreclen, read with a JSON parser. False, with `why` telling, when the
// file is no JSON, lacks the number, or gives one below wwiv::MinRecordSize or
// past 65535.
bool wwivRecordSizeOfConfigJson(Bytes configJson, std::size_t& recordSize, std::string& why);

}  // namespace quarlen

#endif  // QUARLEN_USERS_BASE_FORMAT_H_
