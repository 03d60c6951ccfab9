// The database twin over the fake platform: SQLite over the bytes of the
// file, read whole through the platform at the open. A build without
// SQLite has none (enigma_no_database.cc), and only the faults a test sets.

#include "users/enigma_database_fake.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fake_machine.h"

#if QUARLEN_HAVE_SQLITE
#include "users/enigma_sqlite.h"
#endif

namespace quarlen {

namespace fake {

void failDatabaseStep(int query, long steps, DatabaseStatus status) {
  detail::Machine& m = detail::machine();
  m.databaseFaultQuery = m.databaseQueries + query;
  m.databaseFaultAfter = steps;
  m.databaseFault = static_cast<int>(status);
}

long databaseOpens() {
  return detail::machine().databaseOpens;
}

bool databaseImmutable() {
  return detail::machine().databaseImmutable;
}

}  // namespace fake

#if QUARLEN_HAVE_SQLITE

namespace {

using State = EnigmaDatabase::State;

// The file's bytes from its start to its end, or false where a read fails.
bool readWhole(platform::Handle h, std::string& bytes) {
  unsigned char block[65536];
  for (;;) {
    const long got = platform::readAt(h, bytes.size(), block, sizeof block);
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    bytes.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
  }
}

}  // namespace

namespace sqlite {

void prepared(State& /*state*/) {
  fake::detail::Machine& m = fake::detail::machine();
  ++m.databaseQueries;
  m.databaseSteps = 0;
}

void closing(State& /*state*/) {}

DatabaseStatus refusedOr(const State& /*state*/, DatabaseStatus status) {
  return status;
}

DatabaseStatus stepFault(State& /*state*/) {
  fake::detail::Machine& m = fake::detail::machine();
  const long step = m.databaseSteps++;
  const bool faulty = m.databaseFaultQuery >= 0 && m.databaseQueries - 1 == m.databaseFaultQuery &&
                      step >= m.databaseFaultAfter;
  return faulty ? static_cast<DatabaseStatus>(m.databaseFault) : DatabaseStatus::Ok;
}

}  // namespace sqlite

DatabaseStatus EnigmaDatabase::open(const std::string& path, const DatabaseGuard& guard) {
  close();
  State& s = *state_;
  s.begin(path, guard);
  fake::detail::Machine& m = fake::detail::machine();
  ++m.databaseOpens;
  m.databaseImmutable = guard.immutable;
  // As SQLITE_OPEN_NOFOLLOW: a link at the name is not followed.
  platform::NameStatus file;
  const platform::Handle h = platform::openJudged(path, file);
  if (h < 0)
    return DatabaseStatus::CannotOpen;
  std::string bytes;
  const bool read = file.kind == platform::FileKind::Regular && readWhole(h, bytes);
  platform::closeFile(h);
  if (file.kind != platform::FileKind::Regular) {
    s.refusal = DatabaseRefusal{path, "is not a regular file"};
    return DatabaseStatus::Refused;
  }
  // The guard, as far as the fake has it: the file judged, and no other.
  if (guard.base.valid && file.id != guard.base)
    return DatabaseStatus::CannotOpen;
  if (!read)
    return DatabaseStatus::Failed;
  s.baseSeen = true;
  s.base = file;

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
    sqlite::adopt(s, db);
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
  // isStill tells.
  fake::detail::swapAfterLook(fake::detail::canonical(path));
  return sqlite::statusOf(code);
}

DatabaseStill EnigmaDatabase::isStill(const platform::FileId& judged) const {
  const State& s = *state_;
  if (s.db == nullptr || !s.baseSeen)
    return DatabaseStill::Replaced;
  platform::NameStatus now;
  const bool same = platform::statusOfPath(s.path, now) == 0 &&
                    now.kind == platform::FileKind::Regular && now.id == s.base.id &&
                    judged == s.base.id;
  return same ? DatabaseStill::Same : DatabaseStill::Replaced;
}

#endif

}  // namespace quarlen
