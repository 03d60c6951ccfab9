/*
 * Runs SQL in a private in-memory database and returns its serialized image, so no file is
 * touched.
 */
#include "support/databases.h"

#include <sqlite3.h>

namespace quarlen::test {

std::string databaseBytes(const std::string& sql) {
  sqlite3* db = nullptr;
  std::string bytes;
  if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_int64 size = 0;
    // With flags 0 SQLite hands over a copy that the caller must free.
    unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
    if (data != nullptr)
      bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    sqlite3_free(data);
  }
  // Closed on the failure paths too, since a failed open can still leave a handle; closing a null
  // one does nothing.
  sqlite3_close(db);
  return bytes;
}

std::string enigmaSchema() {
  return "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
         "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
         " prop_value VARCHAR, UNIQUE(user_id, prop_name));"
         "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL,"
         " UNIQUE(group_name, user_id));";
}

}  // namespace quarlen::test
