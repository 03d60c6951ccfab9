// SQLite databases for the tests, made by SQLite itself from SQL the test
// writes: the bytes of a whole database file, for the fake or a real file.
// Only in builds with SQLite (QUARLEN_HAVE_SQLITE).

#ifndef QUARLEN_TESTS_SUPPORT_DATABASES_H_
#define QUARLEN_TESTS_SUPPORT_DATABASES_H_

#include <string>

namespace quarlen::test {

// The file SQLite writes for a database made by `sql` (empty on a failure,
// which the test then sees).
std::string databaseBytes(const std::string& sql);

// ENiGMA's three user tables, as its board creates them.
std::string enigmaSchema();

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_DATABASES_H_
