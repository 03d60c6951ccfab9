// What a test sets up for the database twin over the fake platform
// (enigma_database_fake.cc): SQLite over the bytes of the file at the path,
// as they stand at the open; the fake keeps no -wal or -shm beside them, so
// a database's bytes are its whole contents. Builds without SQLite have no
// databases (EnigmaDatabase::available() is false). fake::reset() clears
// all of it.

#ifndef QUARLEN_USERS_ENIGMA_DATABASE_FAKE_H_
#define QUARLEN_USERS_ENIGMA_DATABASE_FAKE_H_

#include "users/enigma_database.h"

namespace quarlen::fake {

// Of the queries prepared from now on, the one numbered `query` (0 the next)
// reports `status` at its step numbered `steps` (0 the first) and every
// step after it (Busy: another program holds a lock past the wait).
void failDatabaseStep(int query, long steps, DatabaseStatus status);
// Opens of databases so far; and whether the last one read the base alone
// (DatabaseGuard::immutable).
long databaseOpens();
bool databaseImmutable();

}  // namespace quarlen::fake

#endif  // QUARLEN_USERS_ENIGMA_DATABASE_FAKE_H_
