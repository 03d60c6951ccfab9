// What the two twins that read databases through SQLite share (the file's
// and the fake's): the connection and its query, the guard's findings, and
// how SQLite's result codes become DatabaseStatus. Each twin opens the
// connection its own way and hands it over here.

#ifndef QUARLEN_USERS_ENIGMA_SQLITE_H_
#define QUARLEN_USERS_ENIGMA_SQLITE_H_

#include <sqlite3.h>

#include <string>

#include "users/enigma_database.h"

namespace quarlen {

struct EnigmaDatabase::State {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  // What the database was opened by and with, and what the guard saw: the
  // base's status when it first opened, and a file it refused.
  std::string path;
  DatabaseGuard guard;
  bool baseSeen = false;
  platform::NameStatus base;
  DatabaseRefusal refusal;

  // What an open starts from: the path and the guard, nothing seen yet.
  void begin(const std::string& opened, const DatabaseGuard& with) {
    path = opened;
    guard = with;
    baseSeen = false;
    base = {};
    refusal = {};
  }
};

namespace sqlite {

// The status of one of SQLite's result codes.
DatabaseStatus statusOf(int code);

// Makes `db` the state's open database, with the settings every connection
// gets: the busy wait, and a schema trusted to run no function that has
// effects.
void adopt(EnigmaDatabase::State& state, sqlite3* db);

// Each twin's own: a query was prepared; and a fault the step reports in
// place of SQLite's answer, or Ok for none (the fake's injected ones; none on
// a real system).
void prepared(EnigmaDatabase::State& state);
// The database closes.
void closing(EnigmaDatabase::State& state);
DatabaseStatus stepFault(EnigmaDatabase::State& state);
// A failure as the twin sees it: Refused where its guard refused a file
// SQLite opened meanwhile.
DatabaseStatus refusedOr(const EnigmaDatabase::State& state, DatabaseStatus status);

}  // namespace sqlite

}  // namespace quarlen

#endif  // QUARLEN_USERS_ENIGMA_SQLITE_H_
