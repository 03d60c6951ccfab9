// The real binary over real ENiGMA bases, read through SQLite: the
// generator's base in WAL mode, a board's connection held open with callers
// in its log, a lock held past the wait, and the files beside the base that
// the run refuses. A Windows build reads none and says so.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

constexpr const char* Schema =
    "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
    "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
    " prop_value VARCHAR, UNIQUE(user_id, prop_name));"
    "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL,"
    " UNIQUE(group_name, user_id));";

// A board's own connection to the base, held open for the test.
class Board {
 public:
  explicit Board(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~Board() { sqlite3_close(db_); }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  void exec(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "") << " in " << sql;
    sqlite3_free(message);
  }
  // Caller `id` at `location`, active, in the group `users`.
  void addCaller(int id, const std::string& location) {
    const std::string n = std::to_string(id);
    exec("INSERT INTO user VALUES (" + n + ", 'c" + n +
         "');"
         "INSERT INTO user_property VALUES (" +
         n + ", 'location', '" + location +
         "');"
         "INSERT INTO user_property VALUES (" +
         n +
         ", 'account_status', '2');"
         "INSERT INTO user_group_member VALUES ('users', " +
         n + ");");
  }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

std::map<std::string, long long> listedOf(const std::string& bulletin) {
  std::map<std::string, long long> listed;
  for (const ListedCity& city : listedCities(bulletin))
    listed[city.label] += city.count;
  return listed;
}

void writeConfig(const TempDir& dir, const std::string& base, int minimum = 0) {
  writeFile(dir / "quarlen.cnf",
            configLines({base, "BLT", "NUL", "0", std::to_string(minimum), "Test Board", "NH"}));
}

bool runAsRoot() {
  return ::geteuid() == 0;
}

TEST(EnigmaEndToEnd, TheBulletinCountsWhoTheGeneratorSaysCounts) {
  TempDir dir;
  ASSERT_EQ(
      runProgram(QUARLEN_MAKE_BASES, {"enigma", dir.path(), "--callers", "250"}, dir.path()).status,
      0);
  const std::string base = "db/user.sqlite3";
  // The generator left the later callers in the log, as a running board
  // does, and the index beside it.
  ASSERT_TRUE(fileExists(dir / (base + "-wal")));
  ASSERT_TRUE(fileExists(dir / (base + "-shm")));
  const std::string counts = readFile(dir / "COUNTS");
  const long long rows = std::count(counts.begin(), counts.end(), '\n');
  std::vector<std::string> before;
  for (const char* suffix : {"", "-wal", "-shm"})
    before.push_back(readFile(dir / (base + suffix)));
  for (const int minimum : {0, 30, 100}) {
    SCOPED_TRACE(minimum);
    writeConfig(dir, base, minimum);
    RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
    if (testingWindows()) {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_NE(outcome.console.find("ERROR:  user.sqlite3 is an ENiGMA user base, which this "
                                     "build of QUARLEN does not read: it has no SQLite."),
                std::string::npos)
          << outcome.console;
      EXPECT_FALSE(fileExists(dir / "BLT"));
      return;
    }
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_NE(outcome.console.find("\r# " + std::to_string(rows) + "\n"), std::string::npos)
        << outcome.console;
    // The generator's own list: "1 LEVEL LABEL" for a caller who counts.
    std::map<std::string, long long> expected;
    std::istringstream in(counts);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t blank = line.find(' ', 2);
      const std::string label = line.substr(blank + 1);
      if (line[0] == '1' && std::stoi(line.substr(2, blank - 2)) >= minimum && !label.empty())
        ++expected[label];
    }
    EXPECT_EQ(listedOf(readFile(dir / "BLT")), expected);
    std::vector<std::string> after;
    for (const char* suffix : {"", "-wal", "-shm"})
      after.push_back(readFile(dir / (base + suffix)));
    // Never written: the base, its log and its index.
    EXPECT_EQ(after, before);
  }
  RunOutcome check = runQuarlenBinary({"--check", "quarlen.cnf"}, dir.path());
  EXPECT_EQ(check.status, 0) << check.console;
  EXPECT_NE(check.console.find("An ENiGMA user.sqlite3, written last by SQLite 3."),
            std::string::npos)
      << check.console;
  EXPECT_NE(check.console.find(std::to_string(rows) + " callers (rows of"), std::string::npos)
      << check.console;
  EXPECT_NE(check.console.find("Its write-ahead log, user.sqlite3-wal, stands beside it"),
            std::string::npos)
      << check.console;
}

// A board running: its connection open, the log not checkpointed, callers
// added after the last checkpoint. The run reads them from the log.
TEST(EnigmaEndToEnd, CallersInTheLogOfARunningBoardAreCounted) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  Board board(dir / "user.sqlite3");
  board.exec(std::string("PRAGMA journal_mode = WAL;") + Schema);
  board.addCaller(1, "Worcester, MA");
  board.exec("PRAGMA wal_checkpoint(TRUNCATE);");
  sqlite3_wal_autocheckpoint(board.db(), 0);
  board.addCaller(2, "Salem, OR");
  board.addCaller(3, "Salem, OR");
  const std::string inFile = readFile(dir / "user.sqlite3");
  writeConfig(dir, "user.sqlite3");
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(listedOf(readFile(dir / "BLT")),
            (std::map<std::string, long long>{{"SALEM, OR", 2}, {"WORCESTER, MA", 1}}));
  // The two callers were in the log only.
  EXPECT_EQ(readFile(dir / "user.sqlite3"), inFile);
  // The board goes on writing afterwards, as ever.
  board.addCaller(4, "Cary, NC");
}

// Another program holds the base locked past the wait, so that no caller is
// read: a failed night, status 100, and yesterday's bulletins and web files
// stay byte for byte.
TEST(EnigmaEndToEnd, ABaseLockedPastTheWaitIsAFailedNight) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  Board board(dir / "user.sqlite3");
  board.exec(std::string("PRAGMA journal_mode = DELETE;") + Schema);
  board.addCaller(1, "Worcester, MA");
  // An exclusive lock in the rollback journal's mode keeps every reader out.
  board.exec("BEGIN EXCLUSIVE; INSERT INTO user VALUES (9, 'c9');");
  writeConfig(dir, "user.sqlite3");
  const std::vector<std::pair<std::string, std::string>> yesterday = {
      {"BLT", "yesterday's plain bulletin\r\n"},
      {"BLTg", "yesterday's ANSI bulletin\r\n"},
      {"BLT.html", "<p>yesterday</p>\n"},
      {"BLT.json", "{\"yesterday\": true}\n"}};
  for (const auto& [name, bytes] : yesterday)
    writeFile(dir / name, bytes);
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A", "/G", "/W"}, dir.path());
  EXPECT_EQ(outcome.status, 100) << outcome.console;
  EXPECT_NE(outcome.console.find("DOS error [access denied]\nquarlen: user base user.sqlite3: "
                                 "held by another program past 3 seconds\n"),
            std::string::npos)
      << outcome.console;
  EXPECT_EQ(lastLine(outcome.console), "Runtime error 100 at users read.");
  for (const auto& [name, bytes] : yesterday)
    EXPECT_EQ(readFile(dir / name), bytes) << name;
  board.exec("ROLLBACK;");
}

// Links planted beside the base, and a log of another owner, are refused
// before SQLite opens anything; the files they lead to stay as they were.
TEST(EnigmaEndToEnd, PlantedFilesBesideTheBaseAreRefused) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  struct Case {
    const char* what;
    std::string plant;  // the name beside the base
    bool link;          // a link to a file of the test's; else a file of user 4242
    std::string line;
  };
  const Case cases[] = {
      {"a linked log", "user.sqlite3-wal", true,
       "ERROR:  user.sqlite3-wal beside user.sqlite3 is a symbolic link, which is not followed."},
      {"a linked index", "user.sqlite3-shm", true,
       "ERROR:  user.sqlite3-shm beside user.sqlite3 is a symbolic link, which is not followed."},
      {"another's log", "user.sqlite3-wal", false,
       "ERROR:  user.sqlite3-wal beside user.sqlite3 belongs to user 4242, not to the base's "
       "owner, user "},
      {"another's index", "user.sqlite3-shm", false,
       "ERROR:  user.sqlite3-shm beside user.sqlite3 belongs to user 4242, not to the base's "
       "owner, user "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.link && !runAsRoot())
      continue;
    TempDir dir;
    {
      Board board(dir / "user.sqlite3");
      board.exec(std::string("PRAGMA journal_mode = DELETE;") + Schema);
      board.addCaller(1, "Worcester, MA");
    }
    const std::string keep = "what the test wrote\n";
    writeFile(dir / "kept", keep);
    if (c.link) {
      ASSERT_EQ(::symlink((dir / "kept").c_str(), (dir / c.plant).c_str()), 0);
    } else {
      writeFile(dir / c.plant, keep);
      ASSERT_EQ(::chown((dir / c.plant).c_str(), 4242, 4242), 0);
    }
    const std::string base = readFile(dir / "user.sqlite3");
    writeConfig(dir, "user.sqlite3");
    RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
    EXPECT_EQ(outcome.status, 2) << outcome.console;
    EXPECT_NE(outcome.console.find(c.line), std::string::npos) << outcome.console;
    EXPECT_FALSE(fileExists(dir / "BLT"));
    EXPECT_EQ(readFile(dir / "kept"), keep);
    EXPECT_EQ(readFile(dir / "user.sqlite3"), base);
    if (!c.link) {
      EXPECT_EQ(readFile(dir / c.plant), keep);
    }
    // Nothing else beside it: SQLite never opened the base.
    EXPECT_FALSE(
        fileExists(dir / (c.plant.back() == 'l' ? "user.sqlite3-shm" : "user.sqlite3-wal")));
  }
}

// SQLite opens the base by its name: a link there is refused, and so is a
// file that is no database.
TEST(EnigmaEndToEnd, ALinkOrAFileOfNoDatabaseIsRefused) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  {
    Board board(dir / "real.sqlite3");
    board.exec(std::string("PRAGMA journal_mode = DELETE;") + Schema);
  }
  ASSERT_EQ(::symlink("real.sqlite3", (dir / "user.sqlite3").c_str()), 0);
  writeConfig(dir, "user.sqlite3");
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  EXPECT_EQ(outcome.status, 2) << outcome.console;
  EXPECT_NE(outcome.console.find("ERROR:  user.sqlite3 is a symbolic link."), std::string::npos)
      << outcome.console;

  TempDir other;
  writeFile(other / "user.sqlite3", std::string("SQLite format 3\0", 16) + std::string(4080, 'x'));
  writeConfig(other, "user.sqlite3");
  outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, other.path());
  EXPECT_EQ(outcome.status, 2) << outcome.console;
  EXPECT_NE(outcome.console.find("ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: SQLite does "
                                 "not read it as a database"),
            std::string::npos)
      << outcome.console;
  EXPECT_FALSE(fileExists(other / "BLT"));
  EXPECT_FALSE(fileExists(other / "user.sqlite3-wal"));
}

// A base in WAL mode whose board closed it cleanly has no log or index
// beside it. SQLite makes both, empty, as the base's owner (the only files
// the run makes beside a base), and the base reads whole.
TEST(EnigmaEndToEnd, ABaseClosedCleanlyReadsAndGetsItsIndexAsItsOwners) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  {
    Board board(dir / "user.sqlite3");
    board.exec(std::string("PRAGMA journal_mode = WAL;") + Schema);
    board.addCaller(1, "Worcester, MA");
  }
  ASSERT_FALSE(fileExists(dir / "user.sqlite3-wal"));
  const std::uint32_t owner = runAsRoot() ? 4242 : ::geteuid();
  if (runAsRoot()) {
    ASSERT_EQ(::chown((dir / "user.sqlite3").c_str(), owner, owner), 0);
  }
  const std::string base = readFile(dir / "user.sqlite3");
  writeConfig(dir, "user.sqlite3");
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(listedOf(readFile(dir / "BLT")),
            (std::map<std::string, long long>{{"WORCESTER, MA", 1}}));
  EXPECT_EQ(readFile(dir / "user.sqlite3"), base);
  for (const char* beside : {"user.sqlite3-wal", "user.sqlite3-shm"}) {
    struct stat st;
    if (::lstat((dir / beside).c_str(), &st) == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << beside;
      EXPECT_EQ(st.st_uid, owner) << beside;
    }
  }
  // What SQLite made is the base's too: never a bulletin.
  for (const char* beside : {"user.sqlite3-wal", "user.sqlite3-shm"}) {
    SCOPED_TRACE(beside);
    ::unlink((dir / "user.sqlite3-wal").c_str());
    ::unlink((dir / "user.sqlite3-shm").c_str());
    writeFile(dir / "quarlen.cnf",
              configLines({"user.sqlite3", beside, "NUL", "0", "0", "Test Board", "NH"}));
    outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
    EXPECT_EQ(outcome.status, 5) << outcome.console;
    EXPECT_NE(outcome.console.find(std::string("quarlen: bulletin ") + beside + ": it is the "),
              std::string::npos)
        << outcome.console;
  }
}

// A base in rollback mode, beside which SQLite makes nothing when it reads:
// still no bulletin takes the name of its -wal, -shm or -journal, and the
// check says so before the run refuses it.
TEST(EnigmaEndToEnd, NoBulletinTakesTheNameOfAFileSQLiteKeepsBesideTheBase) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  {
    Board board(dir / "user.sqlite3");
    board.exec(Schema);
    board.addCaller(1, "Worcester, MA");
  }
  for (const char* beside : {"user.sqlite3-wal", "user.sqlite3-shm", "user.sqlite3-journal"}) {
    SCOPED_TRACE(beside);
    writeFile(dir / "quarlen.cnf",
              configLines({"user.sqlite3", beside, "NUL", "0", "0", "Test Board", "NH"}));
    RunOutcome check = runQuarlenBinary({"--check", "quarlen.cnf"}, dir.path());
    EXPECT_EQ(check.status, 2) << check.console;
    EXPECT_NE(check.console.find("Problem: It would replace a file the run reads (the "),
              std::string::npos)
        << check.console;
    RunOutcome run = runQuarlenBinary({"quarlen.cnf"}, dir.path());
    EXPECT_EQ(run.status, 5) << run.console;
    EXPECT_NE(run.console.find(std::string("quarlen: bulletin ") + beside + ": it is the "),
              std::string::npos)
        << run.console;
    EXPECT_FALSE(fileExists(dir / beside));
  }
}

}  // namespace
}  // namespace quarlen::test
