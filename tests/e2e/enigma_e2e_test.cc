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
#include <optional>
#include <ostream>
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
// beside it: SQLite reads the base alone, and nothing is made beside it.
// While a board runs, its log and index are the base's too: never a
// bulletin.
TEST(EnigmaEndToEnd, ABaseClosedCleanlyReadsWithNothingMadeBesideIt) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  TempDir dir;
  {
    Board board(dir / "user.sqlite3");
    board.exec(std::string("PRAGMA journal_mode = WAL;") + Schema);
    board.addCaller(1, "Worcester, MA");
  }
  ASSERT_FALSE(fileExists(dir / "user.sqlite3-wal"));
  if (runAsRoot()) {
    ASSERT_EQ(::chown((dir / "user.sqlite3").c_str(), 4242, 4242), 0);
  }
  const std::string base = readFile(dir / "user.sqlite3");
  writeConfig(dir, "user.sqlite3");
  RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(listedOf(readFile(dir / "BLT")),
            (std::map<std::string, long long>{{"WORCESTER, MA", 1}}));
  EXPECT_EQ(readFile(dir / "user.sqlite3"), base);
  for (const char* beside : {"user.sqlite3-wal", "user.sqlite3-shm", "user.sqlite3-journal"})
    EXPECT_FALSE(fileExists(dir / beside)) << beside;

  Board board(dir / "user.sqlite3");
  sqlite3_wal_autocheckpoint(board.db(), 0);
  board.addCaller(2, "Salem, OR");
  for (const char* beside : {"user.sqlite3-wal", "user.sqlite3-shm"}) {
    SCOPED_TRACE(beside);
    if (runAsRoot()) {
      ASSERT_EQ(::chown((dir / beside).c_str(), 4242, 4242), 0);
    }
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

// What a file is, for a test that must find it as it was.
struct Kept {
  bool exists = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::string bytes;
  friend bool operator==(const Kept&, const Kept&) = default;
};

void PrintTo(const Kept& kept, std::ostream* out) {
  if (!kept.exists) {
    *out << "(none)";
    return;
  }
  *out << kept.owner << ":" << kept.group << " " << std::oct << kept.mode << std::dec << " "
       << kept.links << " links, " << kept.bytes.size() << " bytes";
}

Kept keptOf(const std::string& path) {
  Kept kept;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return kept;
  kept = Kept{true,       st.st_uid,   st.st_gid,
              st.st_mode, st.st_nlink, S_ISREG(st.st_mode) ? readFile(path) : std::string()};
  return kept;
}

// The files of a folder, by name.
std::map<std::string, Kept> folderOf(const std::string& folder) {
  std::map<std::string, Kept> files;
  for (const char* name :
       {"user.sqlite3", "user.sqlite3-wal", "user.sqlite3-shm", "user.sqlite3-journal", "victim"})
    files[name] = keptOf(folder + "/" + name);
  return files;
}

// A member of the board's group puts a hard link beside the base, to a file
// she may read and write (root's own of the board's group, 0660, which
// fs.protected_hardlinks lets her link), or the board's own account links
// a file of its own in another group. Root's run judges every file SQLite
// opens on its handle: each is refused, naming it, and no file changes
// owner, mode or bytes.
TEST(EnigmaEndToEnd, HardLinksBesideTheBaseAreRefusedAndTheirFilesKept) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  if (!runAsRoot())
    GTEST_SKIP() << "the board's account and group need root to be made";
  const uid_t bbs = 4242;
  const uid_t member = 4244;
  const gid_t boardGroup = 4243;
  const gid_t otherGroup = 4250;
  struct Case {
    const char* what;
    std::string at;  // the link's name beside the base
    uid_t planter;   // who makes the link, in the board's group
    uid_t victimOwner;
    gid_t victimGroup;
    mode_t victimMode;
    std::string line;
  };
  const Case cases[] = {
      {"root's file at the index", "user.sqlite3-shm", member, 0, boardGroup, 0660,
       "ERROR:  user.sqlite3-shm beside user.sqlite3 belongs to user 0, not to the base's owner, "
       "user 4242. SQLite would read it as the base's own."},
      {"root's file at the log", "user.sqlite3-wal", member, 0, boardGroup, 0660,
       "ERROR:  user.sqlite3-wal beside user.sqlite3 belongs to user 0, not to the base's owner, "
       "user 4242. SQLite would read it as the base's own."},
      {"the owner's file at the index", "user.sqlite3-shm", bbs, bbs, otherGroup, 0640,
       "ERROR:  user.sqlite3-shm beside user.sqlite3 has 2 links, not one. SQLite would read it "
       "as the base's own."},
      {"the owner's file at the log", "user.sqlite3-wal", bbs, bbs, otherGroup, 0640,
       "ERROR:  user.sqlite3-wal beside user.sqlite3 has 2 links, not one. SQLite would read it "
       "as the base's own."},
      {"the owner's file at the journal", "user.sqlite3-journal", bbs, bbs, otherGroup, 0640,
       "ERROR:  user.sqlite3-journal beside user.sqlite3 has 2 links, not one. SQLite would "
       "read it as the base's own."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "db").c_str(), 02775), 0);
    ASSERT_EQ(::chown((dir / "db").c_str(), bbs, boardGroup), 0);
    ASSERT_EQ(::chmod((dir / "db").c_str(), 02775), 0);
    const std::string path = dir / "db/user.sqlite3";
    {
      Board board(path);
      board.exec(std::string("PRAGMA journal_mode = WAL;") + Schema);
      board.addCaller(1, "Worcester, MA");
    }
    // A board running: its log and index stand, the base's owner's.
    for (const char* beside : {"-wal", "-shm"})
      if (c.at != std::string("user.sqlite3") + beside)
        writeFile(path + beside, "");
    for (const char* file : {"", "-wal", "-shm"})
      if (fileExists(path + file)) {
        ASSERT_EQ(::chown((path + file).c_str(), bbs, boardGroup), 0);
      }
    const std::string victim = dir / "db/victim";
    writeFile(victim, std::string(4096, 'v'));
    ASSERT_EQ(::chown(victim.c_str(), c.victimOwner, c.victimGroup), 0);
    ASSERT_EQ(::chmod(victim.c_str(), c.victimMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(
        runProgram("/usr/bin/setpriv",
                   {"--reuid=" + std::to_string(c.planter), "--regid=" + std::to_string(boardGroup),
                    "--clear-groups", "ln", victim, dir / ("db/" + c.at)},
                   dir.path())
            .status,
        0);
    const std::map<std::string, Kept> before = folderOf(dir / "db");
    writeConfig(dir, "db/user.sqlite3");
    RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
    EXPECT_EQ(outcome.status, 2) << outcome.console;
    EXPECT_NE(outcome.console.find(c.line), std::string::npos) << outcome.console;
    EXPECT_FALSE(fileExists(dir / "BLT"));
    EXPECT_EQ(folderOf(dir / "db"), before);
  }
}

// The rollback journal beside the base is judged as the log and the index
// are; one that a board left unfinished (SQLite would roll it back into the
// base to read it) ends the run, naming it, with the base kept.
TEST(EnigmaEndToEnd, AJournalBesideTheBaseIsJudged) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  // A board's base caught in the middle of a change: the base and its
  // journal as they stood, with no board left to hold its lock.
  TempDir board;
  std::string midBase;
  std::string midJournal;
  {
    Board open(board / "user.sqlite3");
    open.exec(std::string("PRAGMA journal_mode = DELETE;") + Schema);
    open.addCaller(1, "Worcester, MA");
    open.exec("PRAGMA cache_size = 1; BEGIN;");
    for (int id = 2; id < 400; ++id)
      open.exec("INSERT INTO user VALUES (" + std::to_string(id) + ", '" + std::string(200, 'x') +
                std::to_string(id) + "');");
    midBase = readFile(board / "user.sqlite3");
    midJournal = readFile(board / "user.sqlite3-journal");
    open.exec("ROLLBACK;");
  }
  ASSERT_FALSE(midJournal.empty());
  struct Case {
    const char* what;
    void (*plant)(const TempDir& dir, const std::string& journal);
    std::string line;
  };
  const Case cases[] = {
      {"a linked journal",
       [](const TempDir& dir, const std::string&) {
         writeFile(dir / "kept", "what the test wrote\n");
         ASSERT_EQ(::symlink((dir / "kept").c_str(), (dir / "user.sqlite3-journal").c_str()), 0);
       },
       "ERROR:  user.sqlite3-journal beside user.sqlite3 is a symbolic link, which is not "
       "followed. SQLite would read it as the base's own."},
      {"a FIFO at the journal",
       [](const TempDir& dir, const std::string&) {
         ASSERT_EQ(::mkfifo((dir / "user.sqlite3-journal").c_str(), 0600), 0);
       },
       "ERROR:  user.sqlite3-journal beside user.sqlite3 is not a regular file. SQLite would "
       "read it as the base's own."},
      {"an unfinished change",
       [](const TempDir& dir, const std::string& journal) {
         writeFile(dir / "user.sqlite3-journal", journal);
       },
       "ERROR:  user.sqlite3-journal beside user.sqlite3 holds a change a board left "
       "unfinished, which SQLite would have to roll back into the base to read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "user.sqlite3", midBase);
    c.plant(dir, midJournal);
    const Kept base = keptOf(dir / "user.sqlite3");
    const Kept journal = keptOf(dir / "user.sqlite3-journal");
    writeConfig(dir, "user.sqlite3");
    RunOutcome outcome = runQuarlenBinary({"quarlen.cnf", "/A"}, dir.path());
    EXPECT_EQ(outcome.status, 2) << outcome.console;
    EXPECT_NE(outcome.console.find(c.line), std::string::npos) << outcome.console;
    EXPECT_FALSE(fileExists(dir / "BLT"));
    EXPECT_EQ(keptOf(dir / "user.sqlite3"), base);
    EXPECT_EQ(keptOf(dir / "user.sqlite3-journal"), journal);
  }
}

// Under a sandbox that lets the run write its bulletins only (systemd's
// ProtectSystem=strict with ReadWritePaths= naming the bulletins' folder),
// the base's folder is read only: a base closed cleanly, and a running
// board's base with its log and index, read there, and nothing in it
// changes. The folder is made read only in a mount namespace of the run's
// own.
TEST(EnigmaEndToEnd, ABaseReadsInAFolderTheRunMayNotWrite) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  if (!runAsRoot())
    GTEST_SKIP() << "a mount namespace needs root";
  {
    TempDir probe;
    ASSERT_EQ(::mkdir((probe / "db").c_str(), 0755), 0);
    const RunOutcome tried = runProgram(
        "/usr/bin/unshare",
        {"-m", "--propagation", "private", "sh", "-c",
         "mount --bind db db && mount -o remount,bind,ro db && ! touch db/x 2>/dev/null"},
        probe.path());
    if (tried.status != 0)
      GTEST_SKIP() << "the kernel makes no read-only bind mount in a mount namespace here";
  }
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "a board running" : "closed cleanly");
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "db").c_str(), 0755), 0);
    const std::string path = dir / "db/user.sqlite3";
    std::optional<Board> board;
    board.emplace(path);
    board->exec(std::string("PRAGMA journal_mode = WAL;") + Schema);
    board->addCaller(1, "Worcester, MA");
    if (running) {
      board->exec("PRAGMA wal_checkpoint(TRUNCATE);");
      sqlite3_wal_autocheckpoint(board->db(), 0);
      board->addCaller(2, "Salem, OR");
    } else {
      board.reset();
    }
    ASSERT_EQ(fileExists(path + "-wal"), running);
    const std::map<std::string, Kept> before = folderOf(dir / "db");
    writeConfig(dir, "db/user.sqlite3");
    std::vector<std::string> args = {
        "-m",
        "--propagation",
        "private",
        "sh",
        "-c",
        "mount --bind db db && mount -o remount,bind,ro db && exec \"$@\" quarlen.cnf /A",
        "sh"};
    for (const std::string& word : quarlenCommand())
      args.push_back(word);
    const RunOutcome outcome = runProgram("/usr/bin/unshare", args, dir.path());
    EXPECT_EQ(outcome.status, 0) << outcome.console << outcome.standardOutput;
    std::map<std::string, long long> expected{{"WORCESTER, MA", 1}};
    if (running)
      expected["SALEM, OR"] = 1;
    EXPECT_EQ(listedOf(readFile(dir / "BLT")), expected);
    EXPECT_EQ(folderOf(dir / "db"), before);
  }
}

// Small bases that would make SQLite allocate without end: a column SQLite
// computes at each read is refused before any is read, and a text past the
// length SQLite hands over ends the scan at its caller. The run stays within
// 512 MiB of address space throughout.
TEST(EnigmaEndToEnd, BasesThatWouldTakeTheMemoryAreRefusedWithinBounds) {
  if (testingWindows())
    GTEST_SKIP() << "the Windows builds read no ENiGMA bases";
  if (std::string whyNot; !addressSpaceLimitApplies(whyNot))
    GTEST_SKIP() << whyNot;
  struct Case {
    const char* what;
    std::string schema;
    std::string rows;
    int status;
    std::string line;
  };
  const std::string users = "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR);";
  const std::string groups =
      "CREATE TABLE user_group_member (group_name VARCHAR, user_id INTEGER);";
  const std::string properties =
      "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
      " prop_value VARCHAR, UNIQUE(user_id, prop_name));";
  const std::string caller =
      "INSERT INTO user VALUES (1, 'a');"
      "INSERT INTO user_property VALUES (1, 'location', 'Worcester, MA'), (1, 'account_status', "
      "'2');";
  const Case cases[] = {
      // Each written plain, then made generated in the schema, as a file
      // can say whatever its writer wants.
      {"a property computed at each read",
       users + groups +
           "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
           " seed INTEGER);",
       "INSERT INTO user VALUES (1, 'a');"
       "INSERT INTO user_property VALUES (1, 'location', 1000000000);"
       "PRAGMA writable_schema = ON;"
       "UPDATE sqlite_master SET sql = 'CREATE TABLE user_property (user_id INTEGER NOT NULL,"
       " prop_name VARCHAR NOT NULL, seed INTEGER,"
       " prop_value VARCHAR AS (hex(zeroblob(seed))) VIRTUAL)' WHERE name = 'user_property';",
       2,
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3 the run reads: its table "
       "user_property has a generated column, prop_value, which SQLite would compute at each "
       "read. ENiGMA makes none."},
      {"a group computed at each read",
       users + properties +
           "CREATE TABLE user_group_member (user_id INTEGER, seed INTEGER, group_name VARCHAR);",
       caller + "INSERT INTO user_group_member VALUES (1, 1000000000, 'users');"
                "PRAGMA writable_schema = ON;"
                "UPDATE sqlite_master SET sql = 'CREATE TABLE user_group_member (user_id INTEGER,"
                " seed INTEGER, group_name VARCHAR AS (hex(zeroblob(seed))) STORED)'"
                " WHERE name = 'user_group_member';",
       2,
       "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3 the run reads: its table "
       "user_group_member has a generated column, group_name, which SQLite would compute at "
       "each read."},
      {"a stored location of 2 MiB", users + groups + properties,
       caller + "INSERT INTO user VALUES (2, 'b');"
                "INSERT INTO user_property VALUES (2, 'location', hex(zeroblob(1048576))),"
                " (2, 'account_status', '2');",
       0, "quarlen: user base user.sqlite3: SQLite: string or blob too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    {
      Board board(dir / "user.sqlite3");
      board.exec("PRAGMA journal_mode = DELETE;" + c.schema + c.rows);
    }
    const std::string base = readFile(dir / "user.sqlite3");
    writeConfig(dir, "user.sqlite3");
    const RunOutcome outcome =
        runProgram("/usr/bin/prlimit",
                   {"--as=536870912", "--", "sh", "-c", "exec \"$0\" quarlen.cnf /A 2>&1",
                    programsUnderTest().quarlen},
                   dir.path());
    const std::string console = outcome.console + outcome.standardOutput;
    EXPECT_EQ(outcome.status, c.status) << console;
    EXPECT_NE(console.find(c.line), std::string::npos) << console;
    EXPECT_EQ(fileExists(dir / "BLT"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(listedOf(readFile(dir / "BLT")),
                (std::map<std::string, long long>{{"WORCESTER, MA", 1}}));
    }
    EXPECT_EQ(readFile(dir / "user.sqlite3"), base);
  }
}

}  // namespace
}  // namespace quarlen::test
