// Which user base a file is: by its name, then by what its bytes prove.
// base_format.cc holds the whole choice, chooseBase (users/base_scan.h)
// with the files it reads besides the base, as well as the judgments below.
//
// The name is the last part of line 1 of the configuration as written, after
// its last slash or backslash, before any link is followed; case does not
// matter. user.tab, user.dat, user.lst, users.dat, user.sqlite3 and
// users.toml name the other packages' bases; any other name is a PCBoard
// USERS file. Two of those names are also PCBoard's own: users.dat is
// Mystic's only with mystic.dat beside it or one folder up, and user.dat is
// Synchronet's only when its first record ends in CR LF; otherwise each is a
// PCBoard name.
//
// The name only says which proof is asked (users/base_proof.h): the first
// ProvenRecords whole records, or all of a shorter file, must hold it, and a
// file that fails it is refused, naming the record and what it holds. A file
// read as PCBoard's whose bytes prove another format (an SQLite database, a
// TOML [[users]] table, or records that hold another package's proof) is
// refused, naming that format and the name to give the file. A file of no
// whole record has nothing to judge.

#ifndef QUARLEN_USERS_BASE_FORMAT_H_
#define QUARLEN_USERS_BASE_FORMAT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "users/base_proof.h"
#include "users/base_record.h"

namespace quarlen {

// The base a name points at, before its shape is seen.
BaseFormat formatOfName(std::string_view pathAsWritten);

// The part of the path that names the file: what follows the last slash or
// backslash.
std::string_view lastPathPart(std::string_view pathAsWritten);

// The format's name for the console: "Synchronet user.tab", "WWIV user.lst".
std::string_view formatTitle(BaseFormat format);

// How many bytes of the file's start judgeShape wants: the records proven
// (WWIV's after its dummy record 0), and what formatProvenBy needs.
std::size_t headSizeFor(BaseFormat byName, std::size_t wwivRecordSize);

struct ShapeVerdict {
  BaseFormat format = BaseFormat::PCBoard;
  // Empty when the file holds the proof; else why not, as words that follow
  // the file's name: "is not a WWIV user.lst: its record 3 has ...".
  std::string refusal;
  // Another format the bytes prove, when the file is refused.
  std::optional<BaseFormat> proven;
};

// `head` holds the file's first bytes, headSizeFor of them or all of a
// shorter file. `mysticDatNearby`: mystic.dat stands beside the file or one
// folder up (only asked for the name users.dat); where it does not,
// `mysticDatLookedFor` names the places looked at.
ShapeVerdict judgeShape(BaseFormat byName, Bytes head, bool mysticDatNearby,
                        std::size_t wwivRecordSize, std::string_view mysticDatLookedFor = {});

// The words that refuse the file `fileName`: "NAME " and the
// verdict's words, and where its bytes prove another format, which and the
// name to give it.
std::string refusalLine(std::string_view fileName, const ShapeVerdict& verdict);

// The format that the bytes of a file's start prove, if any: an SQLite
// database (ENiGMA), a TOML [[users]] table first (Icy Board), or at least
// one whole record, and the first ProvenRecords or all of them holding the
// proof of Synchronet's user.tab or user.dat, WWIV's user.lst (at its
// 1024-byte records) or Mystic's users.dat. `head` holds ProvenHeadSize
// bytes, or all of a shorter file.
std::optional<BaseFormat> formatProvenBy(Bytes head);
inline constexpr std::size_t ProvenHeadSize = ProvenRecords * mystic::RecordSize;
static_assert(ProvenHeadSize >= (ProvenRecords + 1) * wwiv::DefaultRecordSize);

// The name to give a file of `format`, as the words after "give it":
// "the name user.lst".
std::string nameToGive(BaseFormat format);

// " Its bytes prove a WWIV user.lst: give it the name user.lst.", when the
// bytes of `head` prove a format other than `asked`; else nothing.
std::string provenSentence(Bytes head, BaseFormat asked);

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
