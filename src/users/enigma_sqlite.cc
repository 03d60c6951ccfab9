#include "users/enigma_sqlite.h"

#include <string_view>

namespace quarlen::platform {

namespace sqlite {

namespace {

struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
};

Connection& connection() {
  static Connection c;
  return c;
}

}  // namespace

DatabaseStatus statusOf(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
      return DatabaseStatus::Ok;
    case SQLITE_ROW:
      return DatabaseStatus::Row;
    case SQLITE_DONE:
      return DatabaseStatus::Done;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DatabaseStatus::Busy;
    case SQLITE_NOTADB:
      return DatabaseStatus::NotADatabase;
    case SQLITE_CORRUPT:
      return DatabaseStatus::Corrupt;
    case SQLITE_CANTOPEN:
      return DatabaseStatus::CannotOpen;
    default:
      return DatabaseStatus::Failed;
  }
}

void adopt(sqlite3* db) {
  closeDatabase();
  connection().db = db;
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, BusyWaitMilliseconds);
  // Whatever a base holds or its schema computes, SQLite's memory stays
  // bounded: a query past the heap fails, and so does a longer text.
  sqlite3_hard_heap_limit64(DatabaseHeapBytes);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, DatabaseLengthBytes);
  // A database's schema is its writer's: nothing in it may call a function
  // with effects, and nothing here may change it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // What a query needs beyond the base (the index it builds to group the
  // callers' facts) is kept in memory: no run makes a file anywhere for it.
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
}

sqlite3* current() {
  return connection().db;
}

}  // namespace sqlite

bool databasesAvailable() {
  return true;
}

DatabaseStatus prepareQuery(std::string_view sql) {
  finishQuery();
  sqlite::Connection& c = sqlite::connection();
  if (c.db == nullptr)
    return DatabaseStatus::Failed;
  sqlite::prepared();
  const int code =
      sqlite3_prepare_v2(c.db, sql.data(), static_cast<int>(sql.size()), &c.query, nullptr);
  return sqlite::refusedOr(sqlite::statusOf(code));
}

DatabaseStatus stepQuery() {
  sqlite::Connection& c = sqlite::connection();
  if (c.query == nullptr)
    return DatabaseStatus::Failed;
  const DatabaseStatus fault = sqlite::stepFault();
  if (fault != DatabaseStatus::Ok)
    return fault;
  return sqlite::refusedOr(sqlite::statusOf(sqlite3_step(c.query)));
}

std::string_view columnText(int column) {
  sqlite3_stmt* query = sqlite::connection().query;
  if (query == nullptr || column < 0 || column >= sqlite3_column_count(query))
    return {};
  const unsigned char* text = sqlite3_column_text(query, column);
  const int size = sqlite3_column_bytes(query, column);
  if (text == nullptr || size <= 0)
    return {};
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool columnIsNull(int column) {
  sqlite3_stmt* query = sqlite::connection().query;
  return query == nullptr || column < 0 || column >= sqlite3_column_count(query) ||
         sqlite3_column_type(query, column) == SQLITE_NULL;
}

void finishQuery() {
  sqlite::Connection& c = sqlite::connection();
  if (c.query != nullptr)
    sqlite3_finalize(c.query);
  c.query = nullptr;
}

std::string databaseWords() {
  sqlite3* db = sqlite::connection().db;
  return db == nullptr ? std::string("no database is open") : std::string(sqlite3_errmsg(db));
}

void closeDatabase() {
  finishQuery();
  sqlite::Connection& c = sqlite::connection();
  if (c.db != nullptr)
    sqlite3_close(c.db);
  c.db = nullptr;
}

}  // namespace quarlen::platform
