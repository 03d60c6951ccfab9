// The database seam's contract, compiled against each of its twins as the
// platform's is (platform_test.cc): over the fake platform in quarlen_tests
// (ctest names fake.EnigmaDatabase.*), and over SQLite on real files in
// quarlen_platform_tests (posix.EnigmaDatabase.*). A build without SQLite
// has no databases at all.

#include "users/enigma_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_test.h"
#if QUARLEN_HAVE_SQLITE
#include "support/databases.h"
#endif

namespace quarlen {
namespace {

#if QUARLEN_HAVE_SQLITE
using contract::Scratch;
#endif

// Databases, read only: a table of database files and the rows a query
// gives of each, every column's text as SQLite spells it.
TEST(EnigmaDatabase, DatabasesGiveTheirRows) {
  if (!EnigmaDatabase::available()) {
    EXPECT_EQ(EnigmaDatabase().open("user.sqlite3"), DatabaseStatus::NotAvailable);
    GTEST_SKIP() << "this build has no SQLite";
  }
#if QUARLEN_HAVE_SQLITE
  struct Case {
    const char* what;
    std::string bytes;
    std::string query;
    std::vector<std::vector<std::string>> rows;  // "NULL" for a NULL
  };
  const std::string table = "CREATE TABLE user (id INTEGER PRIMARY KEY, name VARCHAR, x);";
  const Case cases[] = {
      {"no rows", test::databaseBytes(table), "SELECT id, name FROM user", {}},
      {"rows in id order",
       test::databaseBytes(table + "INSERT INTO user VALUES (3, 'Cary', 2.0);"
                                   "INSERT INTO user VALUES (1, 'Z\xC3\xBCrich', NULL);"
                                   "INSERT INTO user VALUES (7, '', '2x');"),
       "SELECT id, name, x FROM user ORDER BY id",
       {{"1", "Z\xC3\xBCrich", "NULL"}, {"3", "Cary", "2.0"}, {"7", "", "2x"}}},
      {"a count",
       test::databaseBytes(table + "INSERT INTO user VALUES (1, 'a', 1);"),
       "SELECT count(*) FROM user",
       {{"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    dir.writeFile("user.sqlite3", c.bytes);
    const int handles = contract::openHandles();
    EnigmaDatabase db;
    ASSERT_EQ(db.open(dir / "user.sqlite3"), DatabaseStatus::Ok);
    ASSERT_EQ(db.prepare(c.query), DatabaseStatus::Ok);
    std::vector<std::vector<std::string>> rows;
    DatabaseStatus status;
    while ((status = db.step()) == DatabaseStatus::Row) {
      std::vector<std::string> row;
      for (int i = 0; i < static_cast<int>(c.rows.empty() ? 0 : c.rows[0].size()); ++i)
        row.push_back(db.columnIsNull(i) ? "NULL" : std::string(db.columnText(i)));
      rows.push_back(row);
    }
    EXPECT_EQ(status, DatabaseStatus::Done);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(db.isStill(platform::idOfPath(dir / "user.sqlite3")), DatabaseStill::Same);
    db.close();
    EXPECT_EQ(contract::openHandles(), handles);
    // Read only: the file is as it was.
    EXPECT_EQ(dir.readFile("user.sqlite3"), c.bytes);
  }
#endif
}

// What is no database, or no file, says so; a link at the name is not
// followed; a query on no table fails.
TEST(EnigmaDatabase, DatabasesThatDoNotReadSaySo) {
  if (!EnigmaDatabase::available())
    GTEST_SKIP() << "this build has no SQLite";
#if QUARLEN_HAVE_SQLITE
  EnigmaDatabase db;
  Scratch dir;
  dir.writeFile("text.sqlite3", std::string(4096, 'x'));
  EXPECT_EQ(db.open(dir / "text.sqlite3"), DatabaseStatus::Ok);
  EXPECT_EQ(db.prepare("SELECT count(*) FROM user"), DatabaseStatus::NotADatabase);
  db.close();
  EXPECT_EQ(db.open(dir / "missing.sqlite3"), DatabaseStatus::CannotOpen);
  db.close();
  EXPECT_FALSE(dir.exists("missing.sqlite3"));
  dir.writeFile("user.sqlite3", test::databaseBytes("CREATE TABLE user (id INTEGER);"));
  EXPECT_EQ(db.open(dir / "user.sqlite3"), DatabaseStatus::Ok);
  EXPECT_EQ(db.prepare("SELECT * FROM user_property"), DatabaseStatus::Failed);
  EXPECT_FALSE(db.words().empty());
  db.close();
  // A FIFO at the name (put there after a look) neither holds the open up
  // nor is read: no writer ever opens it here.
  if (contract::ThisTwin != contract::TwinName::Windows) {
    dir.makeFifo("fifo.sqlite3");
    const DatabaseStatus opened = db.open(dir / "fifo.sqlite3");
    const DatabaseStatus queried =
        opened == DatabaseStatus::Ok ? db.prepare("SELECT 1 FROM user") : opened;
    EXPECT_EQ(queried, DatabaseStatus::Refused);
    EXPECT_EQ(db.refusal().why, "is not a regular file");
    db.close();
  }
  if (contract::ThisTwin != contract::TwinName::Windows) {
    dir.makeSymlink("link.sqlite3", "user.sqlite3");
    const DatabaseStatus status = db.open(dir / "link.sqlite3");
    db.close();
    EXPECT_EQ(status, DatabaseStatus::CannotOpen);
  }
#endif
}

}  // namespace
}  // namespace quarlen
