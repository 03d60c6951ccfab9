// The fake's databases: SQLite over a file's bytes in memory. A build
// without SQLite has none (enigma_no_database.cc).

#include <cstring>
#include <string>
#include <string_view>

#include "platform/fake.h"
#include "platform/fake_machine.h"
#include "platform/platform.h"

#if QUARLEN_HAVE_SQLITE
#include "users/enigma_sqlite.h"
#endif

namespace quarlen {

using platform::DatabaseStatus;

namespace fake {

void failDatabaseStep(int query, long steps, DatabaseStatus status) {
  detail::Machine& m = detail::machine();
  m.databaseFaultQuery = m.databaseQueries + query;
  m.databaseFaultAfter = steps;
  m.databaseFault = status;
}

long databaseOpens() {
  return detail::machine().databaseOpens;
}

bool databaseImmutable() {
  return detail::machine().databaseImmutable;
}

}  // namespace fake

#if QUARLEN_HAVE_SQLITE

namespace platform {

namespace sqlite {

void prepared() {
  fake::detail::Machine& m = fake::detail::machine();
  ++m.databaseQueries;
  m.databaseSteps = 0;
}

DatabaseStatus refusedOr(DatabaseStatus status) {
  return status;
}

DatabaseStatus stepFault() {
  fake::detail::Machine& m = fake::detail::machine();
  const long step = m.databaseSteps++;
  const bool faulty = m.databaseFaultQuery >= 0 && m.databaseQueries - 1 == m.databaseFaultQuery &&
                      step >= m.databaseFaultAfter;
  return faulty ? m.databaseFault : DatabaseStatus::Ok;
}

}  // namespace sqlite

DatabaseRefusal& refusal() {
  static DatabaseRefusal r;
  return r;
}

DatabaseStatus openDatabase(const std::string& given, const DatabaseGuard& guard) {
  using namespace fake::detail;
  closeDatabase();
  refusal() = {};
  Machine& m = machine();
  noteOpen();
  ++m.databaseOpens;
  m.databaseImmutable = guard.immutable;
  const std::string path = canonical(given);
  // As SQLITE_OPEN_NOFOLLOW: a link at the name is not followed.
  if (!passable(path) || endsInSeparator(path) || m.symlinks.count(path) != 0 || openFault(path))
    return DatabaseStatus::CannotOpen;
  auto found = m.files.find(path);
  if (found == m.files.end())
    return DatabaseStatus::CannotOpen;
  if (found->second->kind != FileKind::Regular) {
    refusal() = DatabaseRefusal{path, "is not a regular file"};
    return DatabaseStatus::Refused;
  }
  // The guard, as far as the fake has it: the file judged, and no other.
  if (guard.base.valid && !(guard.base == FileId{1, found->second->inode, true}))
    return DatabaseStatus::CannotOpen;
  m.databaseFile = found->second;
  m.databasePath = path;

  std::string bytes = found->second->bytes;
  // A database in WAL mode says so at bytes 18 and 19 (2, 2); one in memory
  // takes it as a database of the rollback journal, which reads the same.
  constexpr std::size_t VersionBytes = 18;
  if (bytes.size() > VersionBytes + 1 &&
      bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) {
    bytes[VersionBytes] = 1;
    bytes[VersionBytes + 1] = 1;
  }
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
  if (db != nullptr)
    sqlite::adopt(db);
  if (code != SQLITE_OK)
    return sqlite::statusOf(code);
  if (bytes.empty())
    return DatabaseStatus::Ok;  // an empty file is an empty database
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
  if (copy == nullptr)
    return DatabaseStatus::Failed;
  std::memcpy(copy, bytes.data(), bytes.size());
  code = sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                             static_cast<sqlite3_int64>(bytes.size()),
                             SQLITE_DESERIALIZE_READONLY | SQLITE_DESERIALIZE_FREEONCLOSE);
  // A file put at the name once SQLite holds the base open is not read, and
  // databaseIsStill tells.
  swapAfterLook(path);
  return sqlite::statusOf(code);
}

DatabaseStill databaseIsStill(const FileId& judged) {
  using namespace fake::detail;
  Machine& m = machine();
  if (!m.databaseFile || sqlite::current() == nullptr)
    return DatabaseStill::Replaced;
  auto found = m.files.find(m.databasePath);
  const bool same = m.symlinks.count(m.databasePath) == 0 && found != m.files.end() &&
                    found->second == m.databaseFile &&
                    judged == FileId{1, m.databaseFile->inode, true};
  return same ? DatabaseStill::Same : DatabaseStill::Replaced;
}

DatabaseRefusal databaseRefusal() {
  return refusal();
}

}  // namespace platform

#endif

}  // namespace quarlen
