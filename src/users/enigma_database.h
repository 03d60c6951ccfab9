// ENiGMA's user.sqlite3 as its reader sees it: an SQLite database, read
// only, held by the reader as an object, with one query on it at a time.
//
// The twins are chosen at link time, as the platform's are, and held to one
// contract (enigma_database_test.cc): SQLite on the file itself, its log and
// index read as a running board left them (enigma_sqlite_file.cc, with the
// POSIX platform); SQLite over the bytes of the fake platform's file
// (enigma_database_fake.cc); and none in a build without SQLite, the Windows
// ones (enigma_no_database.cc). Every file SQLite opens is opened through
// the platform, judged on its handle; none is opened for writing or made,
// and no owner or mode is ever changed.

#ifndef QUARLEN_USERS_ENIGMA_DATABASE_H_
#define QUARLEN_USERS_ENIGMA_DATABASE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quarlen {

enum class DatabaseStatus {
  Ok,
  Row,           // step: a row stands
  Done,          // step: no more rows
  Busy,          // another program holds a lock past BusyWaitMilliseconds
  NotADatabase,  // the file is no SQLite database, or is encrypted
  Corrupt,       // a database whose pages do not hold together
  CannotOpen,    // missing, a link at its name, not a regular file, or a
                 // log or index beside it that does not open
  Refused,       // a file SQLite opened failed the guard (refusal())
  Failed,        // a read that failed, or another failure
  NotAvailable,  // this build reads no databases
};

// How long a lock another program holds is waited for, in all.
inline constexpr int BusyWaitMilliseconds = 3000;

// The bounds of a connection: SQLite's heap in all (a query past it fails,
// NOMEM), and the longest text or blob it makes or hands over (TOOBIG).
inline constexpr long long DatabaseHeapBytes =
    sizeof(void*) >= 8 ? 256LL * 1024 * 1024 : 128LL * 1024 * 1024;
inline constexpr int DatabaseLengthBytes = 1024 * 1024;

// What every file SQLite opens for the database must be: a regular file with
// exactly one link, opened for reading only; the first (the base itself)
// the file `base` where that is valid; every other one of the base's owner,
// neither the base nor any of `others` (files the run reads or writes for
// another purpose). With `immutable`, SQLite reads the base alone, with no
// lock, and opens nothing beside it: for a base with no log and no journal
// beside it, which a folder the run may not write then still reads.
struct DatabaseGuard {
  platform::FileId base;
  std::vector<platform::FileId> others;
  bool immutable = false;
};

// Whether the file the database reads is the file judged (see isStill).
enum class DatabaseStill { Same, Replaced, Changed };

// The file the guard refused (the path SQLite gave) and why, in words after
// its name ("has 2 links, not one"); both empty for none.
struct DatabaseRefusal {
  std::string path;
  std::string why;
};

class EnigmaDatabase {
 public:
  EnigmaDatabase();
  ~EnigmaDatabase();
  EnigmaDatabase(const EnigmaDatabase&) = delete;
  EnigmaDatabase& operator=(const EnigmaDatabase&) = delete;

  // Whether this build reads SQLite databases at all: false on Windows,
  // whose builds have no SQLite.
  static bool available();

  // Opens the SQLite database at `path` for reading only, closing the one
  // open before. A symbolic link at its name is not followed. A -shm index
  // beside it is read, never written; where no board holds it, SQLite
  // builds its own in memory from the log. Nothing is read until the first
  // query.
  DatabaseStatus open(const std::string& path, const DatabaseGuard& guard = {});
  // Prepares the one query (SQL text), a previous one finished first.
  DatabaseStatus prepare(std::string_view sql);
  // The query's next row: Row, Done, or why not.
  DatabaseStatus step();
  // The row's column as text (a number as SQLite spells it, a text's bytes
  // as stored), valid until the next step; empty for NULL.
  std::string_view columnText(int column) const;
  bool columnIsNull(int column) const;
  void finish();
  // Whether the file the open database reads is the file `judged`, and
  // still stands at the path it was opened by; opened immutable, also
  // whether it kept its size and its modification time to the nanosecond
  // since the open, with no log or journal come beside it.
  DatabaseStill isStill(const platform::FileId& judged) const;
  // The file the guard refused since the open, or none.
  DatabaseRefusal refusal() const;
  // SQLite's own words for the last failure, for a line that names it.
  std::string words() const;
  // Closes the database, a query finished first; nothing happens without
  // one.
  void close();

  // Each twin's own.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quarlen

#endif  // QUARLEN_USERS_ENIGMA_DATABASE_H_
