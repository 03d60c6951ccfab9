// The database calls of a build without SQLite: the Windows builds, whose
// cross compilers have no SQLite of Debian's, and the fake over them. No
// database is read; a base that is one is refused before any of these.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quarlen::platform {

bool databasesAvailable() {
  return false;
}

DatabaseStatus openDatabase(const std::string& /*path*/, const DatabaseGuard& /*guard*/) {
  return DatabaseStatus::NotAvailable;
}

DatabaseStatus prepareQuery(std::string_view /*sql*/) {
  return DatabaseStatus::NotAvailable;
}

DatabaseStatus stepQuery() {
  return DatabaseStatus::NotAvailable;
}

std::string_view columnText(int /*column*/) {
  return {};
}

bool columnIsNull(int /*column*/) {
  return true;
}

void finishQuery() {}

DatabaseStill databaseIsStill(const FileId& /*judged*/) {
  return DatabaseStill::Replaced;
}

DatabaseRefusal databaseRefusal() {
  return {};
}

std::string databaseWords() {
  return "this build reads no SQLite databases";
}

void closeDatabase() {}

}  // namespace quarlen::platform
