// What only the database twin on real files does (enigma_sqlite_file.cc):
// the behaviours both twins share are in enigma_database_test.cc.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_test.h"
#include "support/databases.h"
#include "users/enigma_database.h"

namespace quarlen {
namespace {

using Scratch = contract::Scratch;

// Every file SQLite opens for a database is judged on its handle, after
// any look the caller made: a hard link at the index or the log is refused,
// naming it, and the file it leads to keeps its owner, mode and bytes.
TEST(EnigmaSqliteFile, EveryFileOfADatabaseIsJudgedOnItsHandle) {
  // A database of the write-ahead log's mode (2 and 2 at bytes 18 and 19).
  std::string base = test::databaseBytes("CREATE TABLE t (a);");
  base[18] = 2;
  base[19] = 2;
  for (const char* at : {"user.sqlite3-shm", "user.sqlite3-wal"}) {
    SCOPED_TRACE(at);
    Scratch dir;
    dir.writeFile("user.sqlite3", base);
    dir.writeFile("user.sqlite3-wal", "");
    dir.writeFile("user.sqlite3-shm", "");
    ASSERT_EQ(::unlink((dir / at).c_str()), 0);
    dir.writeFile("victim", std::string(100, 'v'));
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 0660), 0);
    dir.makeHardLink(at, "victim");
    struct stat before;
    ASSERT_EQ(::stat((dir / "victim").c_str(), &before), 0);
    EnigmaDatabase db;
    DatabaseGuard guard;
    guard.base = platform::idOfPath(dir / "user.sqlite3");
    ASSERT_EQ(db.open(dir / "user.sqlite3", guard), DatabaseStatus::Ok);
    DatabaseStatus status = db.prepare("SELECT count(*) FROM t");
    if (status == DatabaseStatus::Ok)
      status = db.step();
    EXPECT_EQ(status, DatabaseStatus::Refused);
    EXPECT_EQ(db.refusal().path, dir / at);
    EXPECT_EQ(db.refusal().why, "has 2 links, not one");
    db.close();
    struct stat after;
    ASSERT_EQ(::stat((dir / "victim").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(dir.readFile("victim"), std::string(100, 'v'));
  }
}

// Read unlocked (immutable), a base must stay as it was from the open to
// the last read: the same size and modification time, and no log or
// journal come beside it.
TEST(EnigmaSqliteFile, ADatabaseReadUnlockedTellsWhetherItChanged) {
  struct Case {
    const char* what;
    void (*change)(const Scratch& dir);
    DatabaseStill still;
  };
  const Case cases[] = {
      {"untouched", [](const Scratch&) {}, DatabaseStill::Same},
      {"its time moved",
       [](const Scratch& dir) {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "user.sqlite3").c_str(), times, 0), 0);
       },
       DatabaseStill::Changed},
      {"grown",
       [](const Scratch& dir) {
         const int fd = ::open((dir / "user.sqlite3").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "x", 1), 1);
         ::close(fd);
       },
       DatabaseStill::Changed},
      {"a log came", [](const Scratch& dir) { dir.writeFile("user.sqlite3-wal", ""); },
       DatabaseStill::Changed},
      {"a journal came", [](const Scratch& dir) { dir.writeFile("user.sqlite3-journal", ""); },
       DatabaseStill::Changed},
      {"replaced",
       [](const Scratch& dir) {
         dir.writeFile("other", dir.readFile("user.sqlite3"));
         ASSERT_EQ(::rename((dir / "other").c_str(), (dir / "user.sqlite3").c_str()), 0);
       },
       DatabaseStill::Replaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    std::string base = test::databaseBytes("CREATE TABLE t (a); INSERT INTO t VALUES (1);");
    base[18] = 2;
    base[19] = 2;
    dir.writeFile("user.sqlite3", base);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "user.sqlite3").c_str(), times, 0), 0);
    EnigmaDatabase db;
    DatabaseGuard guard;
    guard.base = platform::idOfPath(dir / "user.sqlite3");
    guard.immutable = true;
    ASSERT_EQ(db.open(dir / "user.sqlite3", guard), DatabaseStatus::Ok);
    // random() seeds SQLite's numbers afresh from the system's source, which
    // is no file of the database's and is not judged as one.
    sqlite3_randomness(0, nullptr);
    ASSERT_EQ(db.prepare("SELECT a, random() FROM t"), DatabaseStatus::Ok);
    EXPECT_EQ(db.step(), DatabaseStatus::Row);
    c.change(dir);
    EXPECT_EQ(db.step(), DatabaseStatus::Done);
    EXPECT_EQ(db.isStill(guard.base), c.still);
    EXPECT_EQ(db.refusal().path, "");
    db.close();
    // Nothing was made beside it.
    EXPECT_EQ(dir.exists("user.sqlite3-shm"), false);
  }
}

}  // namespace
}  // namespace quarlen
