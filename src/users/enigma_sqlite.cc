#include "users/enigma_sqlite.h"

#include <string_view>

namespace quarlen {

namespace sqlite {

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

void adopt(EnigmaDatabase::State& state, sqlite3* db) {
  state.db = db;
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

}  // namespace sqlite

EnigmaDatabase::EnigmaDatabase() : state_(std::make_unique<State>()) {}

EnigmaDatabase::~EnigmaDatabase() {
  close();
}

bool EnigmaDatabase::available() {
  return true;
}

DatabaseStatus EnigmaDatabase::prepare(std::string_view sql) {
  finish();
  if (state_->db == nullptr)
    return DatabaseStatus::Failed;
  sqlite::prepared(*state_);
  const int code = sqlite3_prepare_v2(state_->db, sql.data(), static_cast<int>(sql.size()),
                                      &state_->query, nullptr);
  return sqlite::refusedOr(*state_, sqlite::statusOf(code));
}

DatabaseStatus EnigmaDatabase::step() {
  if (state_->query == nullptr)
    return DatabaseStatus::Failed;
  const DatabaseStatus fault = sqlite::stepFault(*state_);
  if (fault != DatabaseStatus::Ok)
    return fault;
  return sqlite::refusedOr(*state_, sqlite::statusOf(sqlite3_step(state_->query)));
}

std::string_view EnigmaDatabase::columnText(int column) const {
  sqlite3_stmt* query = state_->query;
  if (query == nullptr || column < 0 || column >= sqlite3_column_count(query))
    return {};
  const unsigned char* text = sqlite3_column_text(query, column);
  const int size = sqlite3_column_bytes(query, column);
  if (text == nullptr || size <= 0)
    return {};
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool EnigmaDatabase::columnIsNull(int column) const {
  sqlite3_stmt* query = state_->query;
  return query == nullptr || column < 0 || column >= sqlite3_column_count(query) ||
         sqlite3_column_type(query, column) == SQLITE_NULL;
}

void EnigmaDatabase::finish() {
  if (state_->query != nullptr)
    sqlite3_finalize(state_->query);
  state_->query = nullptr;
}

DatabaseRefusal EnigmaDatabase::refusal() const {
  return state_->refusal;
}

std::string EnigmaDatabase::words() const {
  return state_->db == nullptr ? std::string("no database is open")
                               : std::string(sqlite3_errmsg(state_->db));
}

void EnigmaDatabase::close() {
  finish();
  sqlite::closing(*state_);
  if (state_->db != nullptr)
    sqlite3_close(state_->db);
  state_->db = nullptr;
}

}  // namespace quarlen
