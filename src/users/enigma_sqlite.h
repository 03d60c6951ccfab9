// What the twins that read databases through SQLite share (posix.cc and the
// fake): the one open connection and its query, and how SQLite's result
// codes become the platform's DatabaseStatus. Each twin opens the connection
// its own way and hands it over here.

#ifndef QUARLEN_USERS_ENIGMA_SQLITE_H_
#define QUARLEN_USERS_ENIGMA_SQLITE_H_

#include <sqlite3.h>

#include <string>

#include "platform/platform.h"

namespace quarlen::platform::sqlite {

// The status of one of SQLite's result codes.
DatabaseStatus statusOf(int code);

// Makes `db` the open database (closing any other), with the settings every
// connection gets: the busy wait, and a schema trusted to run no function
// that has effects.
void adopt(sqlite3* db);
sqlite3* current();

// Each twin's own: a query was prepared; and a fault the step reports in
// place of SQLite's answer, or Ok for none (the fake's injected ones; none on
// a real system).
void prepared();
DatabaseStatus stepFault();
// A failure as the twin sees it: Refused where its guard refused a file
// SQLite opened meanwhile.
DatabaseStatus refusedOr(DatabaseStatus status);

}  // namespace quarlen::platform::sqlite

#endif  // QUARLEN_USERS_ENIGMA_SQLITE_H_
