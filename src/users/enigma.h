// ENiGMA's user base, user.sqlite3, read through SQLite.
//
// The callers are the rows of table `user` (id INTEGER PRIMARY KEY), in id
// order; a removed caller's row is gone, and so is the caller. Each caller's
// facts are rows of `user_property` (user_id, prop_name, prop_value), of
// which two are read: `location`, free UTF-8 text, and `account_status`, a
// number kept as text (0 disabled, 1 inactive, 2 active, 3 locked; some
// boards wrote "2.0" for a while). Only an active caller counts. ENiGMA has
// no security level: its groups (`user_group_member`: group_name, user_id)
// give the legacy level it hands to doors, 100 for user 1 and the group
// `sysops`, 30 for the group `users`, 10 for anyone else. A base without
// that table has no groups, and so gives 100 to user 1 and 10 to the rest.
//
// The file is judged before SQLite opens it, as every base is: a regular
// file, reached as the run reaches the files it reads; a symbolic link at
// its name is refused, since SQLite opens the name itself. The log, index
// and rollback journal beside it, user.sqlite3-wal, -shm and -journal,
// where they stand, must be regular files of the database's owner, and no
// links; and every file SQLite opens is judged again on its handle by the
// database's guard (DatabaseGuard, users/enigma_database.h). Nothing is written or made
// beside a base: where no log and no journal stand (a board closed it
// cleanly), SQLite reads the base alone, unlocked, and the base must then
// keep its size and modification time through the reads; a log is read
// through the index a running board keeps, never written, and one without
// its index is refused. After the reads, the file SQLite read must still be
// the file judged, or the run ends. A generated column in user or
// user_property, which SQLite would compute at every read, is refused.

#ifndef QUARLEN_USERS_ENIGMA_H_
#define QUARLEN_USERS_ENIGMA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "users/base_record.h"
#include "users/enigma_database.h"

namespace quarlen {

struct BaseChoice;
struct BaseDescription;

namespace enigma {
// The legacy levels.
inline constexpr int SysopLevel = 100;
inline constexpr int UserLevel = 30;
inline constexpr int OtherLevel = 10;
inline constexpr std::int64_t RootId = 1;
// The account_status of an active caller.
inline constexpr int Active = 2;
// A location is taken up to this many characters, the REST API's own
// bound; SQLite hands over no more, whatever a row holds.
inline constexpr std::size_t LocationCharacters = 64;
static_assert(LocationCharacters == LocationText::Capacity);
// SQLite's header: 16 bytes, and at byte 96 the version of the SQLite that
// last wrote the file, as a 4-byte big-endian number (3040001 is 3.40.1).
inline constexpr std::size_t HeaderSize = 100;
inline constexpr std::size_t WriterVersionOffset = 96;
}  // namespace enigma

// The connection chooseEnigma leaves open on the base it judged, for the
// scan or --check to go on with: the database, and the base it was opened
// on, while its first read went well.
struct EnigmaConnection {
  EnigmaDatabase database;
  bool open = false;
  platform::FileId base;
};

// Whether `status` (the account_status text) is active as ENiGMA itself
// reads it, with JavaScript's parseInt(status, 10) === 2: after white space
// (JavaScript's: blanks, TAB, CR, LF, VT, FF, no-break and other Unicode
// spaces, the byte-order mark), an optional '+', then zeros and one 2, and
// no digit after it; anything may follow ("2", "02", " 2", "+2", "2.0",
// "2.5", "2x", "2e9"). "-2", "20", "0x2" and "" are not.
bool enigmaStatusActive(std::string_view status);

// One caller from the fields of its row: the location's UTF-8 made into code
// page 437 (`?` for what it lacks) and its ASCII letters upper-cased; the
// level from the groups; whether the status is active.
void decodeEnigmaCaller(std::int64_t id, std::string_view location, std::string_view status,
                        bool sysop, bool user, BaseCaller& caller);

// chooseBase's part for a user.sqlite3 at `path` (a system path): judges the
// file and the two beside it, reads SQLite's header, and opens the database
// to find its tables. Sets the choice's refusal where the run must end;
// leaves databaseFile unset, with `trouble`, where the file does not open.
void chooseEnigma(const std::string& path, BaseChoice& choice);

// The callers of a database chooseEnigma judged, one at a time, on the
// connection the choice left open (or a new one). One stands at a time; the
// database closes with it.
class EnigmaCallers {
 public:
  EnigmaCallers(const std::string& path, const BaseChoice& choice);
  ~EnigmaCallers();
  EnigmaCallers(const EnigmaCallers&) = delete;
  EnigmaCallers& operator=(const EnigmaCallers&) = delete;

  // Ok when the query stands; else why not.
  DatabaseStatus opened() const { return opened_; }
  // Row with the next caller in `caller`, Done after the last, or why the
  // reads end.
  DatabaseStatus next(BaseCaller& caller);
  // The words for a status the reads ended with (enigmaTroubleWords).
  std::string troubleWords(DatabaseStatus status) const;
  // After the reads: the line that ends the run, when a file SQLite opened
  // failed the guard (next gave Refused), or the file read is no longer the
  // file judged, as it was; else nothing.
  std::string refusal() const;

 private:
  DatabaseStatus opened_ = DatabaseStatus::Failed;
  std::string fileName_;
  platform::FileId judged_;
  std::shared_ptr<EnigmaConnection> connection_;
};

// What a log ("-wal"), an index ("-shm") or a journal ("-journal") beside
// the base is, for the line that refuses it as a bulletin or a footer.
std::string besideWhat(std::string_view suffix);

// What `--check` says of it: the callers counted with one query, no scan.
BaseDescription describeEnigma(const std::string& path, const BaseChoice& choice);

// The line's words for a database that would not read: "held by another
// program past 3 seconds", "SQLite: database disk image is malformed".
std::string enigmaTroubleWords(DatabaseStatus status, const EnigmaDatabase& database);

}  // namespace quarlen

#endif  // QUARLEN_USERS_ENIGMA_H_
