#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/base_run_fixture.h"
#include "driver/run.h"
#include "platform/fake.h"
#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "users/enigma_database_fake.h"

#if QUARLEN_HAVE_SQLITE
#include "support/databases.h"
#endif

namespace quarlen {
namespace {

using test::Cities;

class EnigmaRun : public test::BaseRun {
 protected:
  void SetUp() override {
    BaseRun::SetUp();
    if (!EnigmaDatabase::available())
      GTEST_SKIP() << "this build has no SQLite";
  }
};

#if QUARLEN_HAVE_SQLITE

// Callers -1 and 1 to 10 with id 4 removed: who counts at minimum level 20, under
// which label; the counter counts the ten rows.
std::string board(bool groups = true, const std::string& schema = "") {
  std::string sql = !schema.empty() ? schema
                    : groups        ? test::enigmaSchema()
                             : "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR);"
                               "CREATE TABLE user_property (user_id INTEGER, prop_name VARCHAR,"
                               " prop_value VARCHAR);";
  const char* rows[][4] = {
      // id, location, status, group
      {"1", "Worcester, Ma", "2", ""},
      {"2", "worcester, ma", "2.0", "users"},
      {"3", "Cary, NC", "1", "users"},
      // Blanks before the number, however many, as ENiGMA's parseInt skips them.
      {"5", "Cary, NC", "                                        2", "users"},
      {"6", nullptr, "2", "users"},
      {"7", "Reno, NV", "2", ""},
      {"8", "Reno, NV", "x2", "users"},
      {"9",
       "Montr\xC3\xA9"
       "al, QC",
       "2", "sysops"},
      {"10", "Boise, ID", nullptr, "users"},
  };
  for (const auto& row : rows) {
    const std::string id = row[0];
    sql += "INSERT INTO user VALUES (" + id + ", 'caller" + id + "');";
    if (row[1] != nullptr)
      sql += "INSERT INTO user_property VALUES (" + id + ", 'location', '" + row[1] + "');";
    if (row[2] != nullptr)
      sql += "INSERT INTO user_property VALUES (" + id + ", 'account_status', '" + row[2] + "');";
    sql += "INSERT INTO user_property VALUES (" + id + ", 'real_name', 'X');";
    if (groups && row[3][0] != '\0')
      sql += "INSERT INTO user_group_member VALUES ('" + std::string(row[3]) + "', " + id + ");";
  }
  // An id that only looks like root's, first in id order: level 10.
  sql +=
      "INSERT INTO user VALUES (-1, 'minus');"
      "INSERT INTO user_property VALUES (-1, 'location', 'Salem, OR'),"
      " (-1, 'account_status', '2');";
  // A property of no caller (a base written with its foreign keys off).
  sql +=
      "INSERT INTO user_property VALUES (4, 'location', 'Salem, OR');"
      "INSERT INTO user_property VALUES (4, 'account_status', '2');";
  return test::databaseBytes(sql);
}

TEST_F(EnigmaRun, TheBaseGivesItsCallersCities) {
  fake::addFile("db/user.sqlite3", board());
  addConfig("db/user.sqlite3");
  ASSERT_EQ(run(), 0) << fake::console();
  // 1 (root, 100), 2 (users, "2.0"), 5, 9 (sysops) count; -1 and 7 are
  // level 10, 3 is inactive, 6 has no location, 8's status is no number, 10
  // has none.
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2},
                              {"CARY, NC", 1},
                              {"MONTR\x82"
                               "AL, QC",
                               1}}));
  EXPECT_TRUE(consoleHas("Checking user\n\r# 0\r# 10\n")) << fake::console();
  EXPECT_TRUE(fake::databaseImmutable());
  EXPECT_EQ(fake::openHandles(), 0);
}

// A base with its own index of the properties is read through it, and one
// without (or with an index of another shape) in one grouped pass: the
// same callers either way, at every level.
TEST_F(EnigmaRun, EveryShapeOfTheTablesGivesTheSameCallers) {
  const std::string user = "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR);";
  const std::string groups =
      "CREATE TABLE user_group_member (group_name VARCHAR, user_id INTEGER);";
  const std::string property =
      "CREATE TABLE user_property (user_id INTEGER, prop_name VARCHAR, prop_value VARCHAR";
  const std::pair<const char*, std::string> shapes[] = {
      {"ENiGMA's own", test::enigmaSchema()},
      {"no index", user + groups + property + ");"},
      {"the index the other way round",
       user + groups + property + ", UNIQUE(prop_name, user_id));"},
      {"an index that is not unique",
       user + groups + property + "); CREATE INDEX p ON user_property (user_id, prop_name);"},
      {"a partial index", user + groups + property +
                              "); CREATE UNIQUE INDEX p ON user_property (user_id, prop_name)"
                              " WHERE prop_name <> 'real_name';"},
      {"an index of its own",
       user + groups + property +
           "); CREATE UNIQUE INDEX p ON user_property (user_id, prop_name);"},
  };
  const Cities atTwenty{{"WORCESTER, MA", 2},
                        {"CARY, NC", 1},
                        {"MONTR\x82"
                         "AL, QC",
                         1}};
  const Cities atTen{{"WORCESTER, MA", 2},
                     {"CARY, NC", 1},
                     {"MONTR\x82"
                      "AL, QC",
                      1},
                     {"RENO, NV", 1},
                     {"SALEM, OR", 1}};
  for (const auto& [what, schema] : shapes) {
    SCOPED_TRACE(what);
    for (const auto& [level, expected] : {std::pair<std::string, Cities>{"20", atTwenty},
                                          std::pair<std::string, Cities>{"10", atTen}}) {
      fake::reset();
      fake::addFile("user.sqlite3", board(true, schema));
      addConfig("user.sqlite3", level);
      ASSERT_EQ(run(), 0) << fake::console();
      EXPECT_EQ(cities(), expected) << level;
    }
  }
}

TEST_F(EnigmaRun, WithoutGroupsOnlyUserOneReachesTheLevel) {
  fake::addFile("user.sqlite3", board(false));
  addConfig("user.sqlite3");
  ASSERT_EQ(run(), 0) << fake::console();
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 1}}));
  fake::reset();
  fake::addFile("user.sqlite3", board(false));
  addConfig("user.sqlite3", "10");
  ASSERT_EQ(run(), 0) << fake::console();
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2},
                              {"CARY, NC", 1},
                              {"MONTR\x82"
                               "AL, QC",
                               1},
                              {"RENO, NV", 1},
                              {"SALEM, OR", 1}}));
}

// A file that is not ENiGMA's base ends the run, naming what was found.
TEST_F(EnigmaRun, WhatIsNoEnigmaBaseEndsTheRun) {
  const std::pair<std::string, std::string> cases[] = {
      {test::databaseBytes("CREATE TABLE user (id INTEGER PRIMARY KEY);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: an SQLite database without the "
       "table user_property."},
      {test::databaseBytes("CREATE TABLE user_property (user_id INTEGER);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: an SQLite database without the "
       "table user."},
      {test::databaseBytes("CREATE TABLE other (id INTEGER);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: an SQLite database without the "
       "tables user and user_property."},
      {test::databaseBytes("CREATE VIEW user AS SELECT 1 AS id;"
                           "CREATE TABLE user_property (user_id INTEGER);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: an SQLite database without the "
       "table user."},
      {std::string("SQLite format 3\0", 16) + std::string(4000, '\x55'),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: SQLite does not read it as a "
       "database (file is not a database)."},
      {"ENiGMA!",
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: it does not start with the "
       "SQLite header."},
      // Columns SQLite computes at each read, in each table read.
      {test::databaseBytes("CREATE TABLE user (id INTEGER PRIMARY KEY,"
                           " n AS (hex(zeroblob(id))) VIRTUAL);"
                           "CREATE TABLE user_property (user_id INTEGER);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3 the run reads: its table user has a "
       "generated column, n, which SQLite would compute at each read. ENiGMA makes none."},
      {test::databaseBytes("CREATE TABLE user (id INTEGER PRIMARY KEY);"
                           "CREATE TABLE user_property (user_id INTEGER, prop_name VARCHAR,"
                           " prop_value VARCHAR AS (prop_name) STORED);"),
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3 the run reads: its table "
       "user_property has a generated column, prop_value, which SQLite would compute at each "
       "read. ENiGMA makes none."},
  };
  for (const auto& [bytes, line] : cases) {
    SCOPED_TRACE(line);
    fake::reset();
    fake::addFile("user.sqlite3", bytes);
    addConfig("user.sqlite3");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(test::lastLines(fake::console(), 2),
              line +
                  "\nquarlen: user base user.sqlite3: not a user base of a shape and version the "
                  "run reads");
    EXPECT_FALSE(fake::fileExists("BLT"));
    EXPECT_EQ(fake::fileBytes("user.sqlite3"), bytes);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// A lock another program holds past the wait ends the scan as a failed
// read: the callers read before it are counted.
TEST_F(EnigmaRun, ALockHeldPastTheWaitEndsTheScanAsAFailedRead) {
  fake::addFile("user.sqlite3", board());
  addConfig("user.sqlite3");
  // Query 0 begins the read, 1 finds the tables, 2 and 3 the columns and the
  // index, and query 4 reads the callers: five rows (-1, 1,
  // 2, 3, 5), then the lock.
  fake::failDatabaseStep(4, 5, DatabaseStatus::Busy);
  ASSERT_EQ(run(), 0) << fake::console();
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2}, {"CARY, NC", 1}}));
  EXPECT_TRUE(consoleHas("\r# 0\r# 5\nDOS error [access denied]\n")) << fake::console();
  EXPECT_TRUE(
      consoleHas("\nquarlen: user base user.sqlite3: held by another program past 3 "
                 "seconds\n"))
      << fake::console();
  EXPECT_TRUE(consoleHas("Complete"));
}

// A lock held past the wait before the first caller is a failed night:
// status 100, and yesterday's bulletin stays.
TEST_F(EnigmaRun, ALockHeldBeforeTheFirstCallerIsAFailedNight) {
  fake::addFile("user.sqlite3", board());
  fake::addFile("BLT", "yesterday's bulletin\r\n");
  addConfig("user.sqlite3");
  // Query 4 reads the callers (see above): locked at its first step.
  fake::failDatabaseStep(4, 0, DatabaseStatus::Busy);
  EXPECT_EQ(run(), 100) << fake::console();
  EXPECT_TRUE(
      consoleHas("\r# 0\nDOS error [access denied]\nquarlen: user base user.sqlite3: held by "
                 "another program past 3 seconds\nRuntime error 100 at users read.\n"))
      << fake::console();
  EXPECT_EQ(fake::fileBytes("BLT"), "yesterday's bulletin\r\n");
}

// A lock held while the tables are looked for, and gone by the scan: the
// scan takes the groups to stand, and reads them on a connection of its own.
TEST_F(EnigmaRun, ALockHeldAtTheChoiceStillGivesTheGroupsLevels) {
  fake::addFile("user.sqlite3", board());
  addConfig("user.sqlite3");
  fake::failDatabaseStep(1, 0, DatabaseStatus::Busy);
  ASSERT_EQ(run(), 0) << fake::console();
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2},
                              {"CARY, NC", 1},
                              {"MONTR\x82"
                               "AL, QC",
                               1}}));
  EXPECT_EQ(fake::databaseOpens(), 2);
}

TEST_F(EnigmaRun, ABrokenPageEndsTheScanAsAMalformedRecord) {
  fake::addFile("user.sqlite3", board());
  addConfig("user.sqlite3");
  fake::failDatabaseStep(4, 3, DatabaseStatus::Corrupt);
  ASSERT_EQ(run(), 0) << fake::console();
  EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2}}));
  EXPECT_TRUE(consoleHas("WARNING:  Record 4 of user.sqlite3 does not read (SQLite: "))
      << fake::console();
  EXPECT_TRUE(consoleHas("quarlen: user base user.sqlite3: a record that does not decode"));
}

// The log and the index beside the base: regular files of its owner, no
// links; the index, where it stands, is read only.
TEST_F(EnigmaRun, TheFilesBesideTheBaseAreJudged) {
  struct Case {
    const char* what;
    void (*make)();
    std::string line;  // empty: the run reads the base
  };
  const Case cases[] = {
      {"none", [] {}, ""},
      {"both, the base's owner's",
       [] {
         fake::addFile("db/user.sqlite3-wal", "");
         fake::addFile("db/user.sqlite3-shm", "");
       },
       ""},
      {"a linked log",
       [] {
         fake::addFile("db/mine", "");
         fake::addSymlink("db/user.sqlite3-wal", "mine");
       },
       "ERROR:  user.sqlite3-wal beside user.sqlite3 is a symbolic link, which is not "
       "followed. SQLite would read it as the base's own."},
      {"a linked index",
       [] {
         fake::addFile("db/mine", "");
         fake::addSymlink("db/user.sqlite3-shm", "mine");
       },
       "ERROR:  user.sqlite3-shm beside user.sqlite3 is a symbolic link, which is not "
       "followed. SQLite would read it as the base's own."},
      {"another's log",
       [] {
         fake::addFile("db/user.sqlite3-wal", "");
         fake::setOwner("db/user.sqlite3-wal", 1001, 1001);
       },
       "ERROR:  user.sqlite3-wal beside user.sqlite3 belongs to user 1001, not to the base's "
       "owner, user 0. SQLite would read it as the base's own."},
      {"an index that is a FIFO", [] { fake::addFifo("db/user.sqlite3-shm"); },
       "ERROR:  user.sqlite3-shm beside user.sqlite3 is not a regular file. SQLite would "
       "read it as the base's own."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::addFile("db/user.sqlite3", board());
    c.make();
    addConfig("db/user.sqlite3");
    if (c.line.empty()) {
      EXPECT_EQ(run(), 0) << fake::console();
      EXPECT_EQ(fake::databaseImmutable(), !fake::fileExists("db/user.sqlite3-wal"));
      // One connection for the choice and the scan.
      EXPECT_EQ(fake::databaseOpens(), 1);
    } else {
      EXPECT_EQ(run(), 2);
      EXPECT_EQ(test::lastLines(fake::console(), 2),
                c.line +
                    "\nquarlen: user base db/user.sqlite3: not a user base of a shape and version "
                    "the run reads");
      EXPECT_FALSE(fake::fileExists("BLT"));
      EXPECT_EQ(fake::databaseOpens(), 0);
      EXPECT_EQ(fake::specialReads(), 0);
    }
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// The log and the index beside the base are the base's: never a bulletin,
// never copied as a footer.
TEST_F(EnigmaRun, TheFilesBesideTheBaseNeverReachABulletin) {
  {
    for (const char* target : {"db/user.sqlite3-wal", "db/user.sqlite3-shm"}) {
      SCOPED_TRACE(target);
      fake::reset();
      fake::addFile("db/user.sqlite3", board());
      fake::addFile("db/user.sqlite3-wal", "log");
      fake::addFile("db/user.sqlite3-shm", "index");
      fake::addFile("q.cnf", std::string("db/user.sqlite3\r\n") + target +
                                 "\r\nNUL\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
      EXPECT_EQ(run(), 5) << fake::console();
      EXPECT_TRUE(consoleHas(std::string("quarlen: bulletin ") + target + ": it is the "));
      EXPECT_EQ(fake::fileBytes("db/user.sqlite3-wal"), "log");
      EXPECT_EQ(fake::fileBytes("db/user.sqlite3-shm"), "index");
      fake::addFile("q.cnf", std::string("db/user.sqlite3\r\nBLT\r\n") + target +
                                 "\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
      run();
      EXPECT_EQ(fake::fileBytes("BLT").find(fake::fileBytes(target)), std::string::npos);
    }
  }
}

TEST_F(EnigmaRun, ALinkAtTheBasesNameIsRefused) {
  fake::addFile("db/real.sqlite3", board());
  fake::addSymlink("db/user.sqlite3", "real.sqlite3");
  addConfig("db/user.sqlite3");
  EXPECT_EQ(run(), 2);
  EXPECT_TRUE(
      consoleHas("ERROR:  user.sqlite3 is a symbolic link. SQLite opens an ENiGMA base "
                 "by its name and follows no link there: name the file itself on line 1."))
      << fake::console();
  EXPECT_FALSE(fake::fileExists("BLT"));
}

TEST_F(EnigmaRun, AMissingBaseIsNotFound) {
  addConfig("db/user.sqlite3");
  EXPECT_EQ(run(), 2);
  EXPECT_TRUE(consoleHas("ERROR:  Users file not found.")) << fake::console();
  EXPECT_EQ(fake::databaseOpens(), 0);
}

// Another base renamed over the name at each moment the run takes: before
// the choice opens it, the run reads the new base whole; once the choice
// has judged the file, the run ends, never a bulletin of a file it did not
// judge; after the last look, the base read stands.
TEST_F(EnigmaRun, ABaseSwappedBetweenTheLookAndTheReadIsRefused) {
  const Cities original{{"WORCESTER, MA", 2},
                        {"CARY, NC", 1},
                        {"MONTR\x82"
                         "AL, QC",
                         1}};
  const Cities other{{"SALEM, OR", 1}};
  struct Swap {
    const char* when;
    int afterLook;           // -1: while the choice reads the header
    bool lockedAtTheChoice;  // the scan opens the base again
    bool scans;              // the walk of the callers starts
    int status;
    const char* line;  // the console's, or none
    Cities cities;
  };
  const char* const lookedAt = "\nERROR:  user.sqlite3 was replaced while the run looked at it.\n";
  const char* const notFound = "\nERROR:  Users file not found.\n";
  const char* const read = "\nERROR:  user.sqlite3 was replaced while the run read it.\n";
  const Swap swaps[] = {
      {"before the choice opens it", 0, false, true, 0, nullptr, other},
      {"while the choice reads its header", -1, false, false, 2, lookedAt, {}},
      // The guarded open takes no file but the one judged.
      {"after the choice judged its name", 1, false, false, 2, notFound, {}},
      {"once SQLite opened it for the choice", 2, false, false, 2, read, {}},
      {"once the scan opened it again", 3, true, true, 2, read, {}},
      {"after the last look", 3, false, true, 0, nullptr, original},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.when);
    fake::reset();
    fake::addFile("db/user.sqlite3", board());
    fake::addFile("db/other",
                  test::databaseBytes(test::enigmaSchema() + "INSERT INTO user VALUES (1, 'a');"
                                                             "INSERT INTO user_property VALUES "
                                                             "(1, 'location', 'Salem, OR'),"
                                                             "(1, 'account_status', '2');"));
    if (swap.afterLook < 0)
      fake::replaceDuringRead("db/user.sqlite3", 0, "db/other");
    else
      fake::replaceAfterLook("db/user.sqlite3", "db/other", swap.afterLook);
    // Query 1 finds the tables (see above).
    if (swap.lockedAtTheChoice)
      fake::failDatabaseStep(1, 0, DatabaseStatus::Busy);
    addConfig("db/user.sqlite3");
    EXPECT_EQ(run(), swap.status) << fake::console();
    if (swap.line != nullptr) {
      EXPECT_TRUE(consoleHas(swap.line)) << fake::console();
    }
    EXPECT_EQ(consoleHas("Checking user"), swap.scans) << fake::console();
    if (swap.status == 0)
      EXPECT_EQ(cities(), swap.cities);
    else
      EXPECT_FALSE(fake::fileExists("BLT"));
  }
}

TEST_F(EnigmaRun, TheCheckCountsTheCallersWithoutAScan) {
  // Written last by SQLite 3.40.1: 3040001, big-endian at byte 96.
  std::string bytes = board();
  bytes.replace(96, 4, std::string("\x00\x2E\x63\x01", 4));
  fake::addFile("db/user.sqlite3", bytes);
  fake::addFile("db/user.sqlite3-wal", "");
  fake::addFile("db/user.sqlite3-shm", "");
  addConfig("db/user.sqlite3");
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 0) << fake::console();
  EXPECT_TRUE(consoleHas("An ENiGMA user.sqlite3, written last by SQLite 3.40.1: 10 callers"))
      << fake::console();
  EXPECT_TRUE(consoleHas("user.sqlite3-wal, stands beside it")) << fake::console();
  EXPECT_FALSE(consoleHas("Checking user"));
  EXPECT_FALSE(fake::fileExists("BLT"));
}

// A base closed cleanly, of one caller: read alone, and said so.
TEST_F(EnigmaRun, TheCheckSaysABaseClosedCleanlyIsReadAlone) {
  fake::addFile("user.sqlite3",
                test::databaseBytes(test::enigmaSchema() + "INSERT INTO user VALUES (1, 'a');"));
  addConfig("user.sqlite3");
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 0) << fake::console();
  EXPECT_TRUE(consoleHas(": 1 caller (a row of user).")) << fake::console();
  EXPECT_TRUE(consoleHas("Note: No log or journal stands beside it: SQLite reads the base alone,"))
      << fake::console();
  EXPECT_TRUE(fake::databaseImmutable());
  EXPECT_FALSE(consoleHas("write-ahead log"));
}

#endif

// Where the build has no SQLite (the Windows builds), the base is refused.
TEST(EnigmaWithoutSqlite, TheBaseIsRefused) {
  if (EnigmaDatabase::available())
    GTEST_SKIP() << "this build reads ENiGMA bases";
  fake::reset();
  fake::addFile("user.sqlite3", std::string("SQLite format 3\0", 16) + std::string(84, '\0'));
  fake::addFile("q.cnf", "user.sqlite3\r\nBLT\r\nNUL\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
  EXPECT_EQ(runQuarlen({"q.cnf"}), 2);
  EXPECT_NE(fake::console().find("ERROR:  user.sqlite3 is an ENiGMA user base, which this build "
                                 "of QUARLEN does not read: it has no SQLite."),
            std::string::npos);
  EXPECT_FALSE(fake::fileExists("BLT"));
}

}  // namespace
}  // namespace quarlen
