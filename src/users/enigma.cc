#include "users/enigma.h"

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "users/base_format.h"
#include "users/base_scan.h"
#include "users/reader_words.h"

namespace quarlen {

namespace {

std::string errorLine(std::string_view fileName, std::string_view words) {
  return refusalOf(fileName, words);
}

std::string errorLine(const BaseChoice& choice, std::string_view words) {
  return errorLine(choice.fileName, words);
}

// The tables a base has, from SQLite's own list of them.
constexpr std::string_view TablesQuery =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
    "('user', 'user_property', 'user_group_member')";

constexpr std::string_view CountQuery = "SELECT count(*) FROM user";

// A read transaction over the choice and the scan: SQLite reads the log's
// frames into its index once, and both see one state of the base.
constexpr std::string_view BeginQuery = "BEGIN";

// The columns of the tables read that SQLite computes at each read: what a
// stored value never is, and what could make it allocate without end.
constexpr std::string_view GeneratedQuery =
    "SELECT m.name, x.name FROM sqlite_master m, pragma_table_xinfo(m.name) x"
    " WHERE m.type = 'table' AND m.name IN ('user', 'user_property', 'user_group_member')"
    " AND x.hidden IN (2, 3)";

// Whether user_property has its own index UNIQUE(user_id, prop_name), whole
// (not partial), as ENiGMA makes it.
constexpr std::string_view PropertyIndexQuery =
    "SELECT count(*) FROM pragma_index_list('user_property') l"
    " WHERE l.\"unique\" = 1 AND l.partial = 0 AND (SELECT group_concat(name, ',') FROM"
    " (SELECT name FROM pragma_index_info(l.name) ORDER BY seqno)) = 'user_id,prop_name'";

// Every caller in id order: the location (at most LocationCharacters of it;
// substr counts characters), the status (as far as a number's text goes),
// and the two groups that give a level. A property row for an id with no
// `user` row (a base written with its foreign keys off) is no caller.
//
// Where the base has its own index of the properties, each caller's two
// are looked up through it. Without one, the facts are gathered in one
// pass, grouped by caller, and joined to `user` through an index SQLite
// builds for the query: the reads stay one pass over each table.
constexpr std::string_view GroupsJoin =
    " LEFT JOIN (SELECT user_id, max(group_name = 'sysops') AS sysop,"
    " max(group_name = 'users') AS users FROM user_group_member"
    " WHERE group_name IN ('sysops', 'users') GROUP BY user_id) g ON g.user_id = u.id";
constexpr std::string_view IndexedCallers =
    "SELECT u.id, substr(l.prop_value, 1, 64), s.prop_value";
constexpr std::string_view IndexedFrom =
    " FROM user u"
    " LEFT JOIN user_property l ON l.user_id = u.id AND l.prop_name = 'location'"
    " LEFT JOIN user_property s ON s.user_id = u.id AND s.prop_name = 'account_status'";
constexpr std::string_view GroupedCallers =
    "SELECT u.id, f.location, f.status, coalesce(f.sysop, 0), coalesce(f.users, 0)"
    " FROM user u LEFT JOIN (SELECT user_id,"
    " max(CASE k WHEN 'location' THEN substr(v, 1, 64) END) AS location,"
    " max(CASE k WHEN 'account_status' THEN v END) AS status,"
    " max(k = ' sysops') AS sysop, max(k = ' users') AS users"
    " FROM (SELECT user_id, prop_name AS k, prop_value AS v FROM user_property"
    " WHERE prop_name IN ('location', 'account_status')";
constexpr std::string_view GroupedGroups =
    " UNION ALL SELECT user_id, ' ' || group_name, NULL FROM user_group_member"
    " WHERE group_name IN ('sysops', 'users')";
constexpr std::string_view GroupedEnd = ") GROUP BY user_id) f ON f.user_id = u.id";
constexpr std::string_view ByIdQuery = " ORDER BY u.id";
static_assert(enigma::LocationCharacters == 64);

std::string callersQuery(const BaseChoice& choice) {
  std::string sql;
  if (choice.propertyIndex) {
    sql.append(IndexedCallers);
    sql.append(choice.groupTable ? ", coalesce(g.sysop, 0), coalesce(g.users, 0)" : ", 0, 0");
    sql.append(IndexedFrom);
    if (choice.groupTable)
      sql.append(GroupsJoin);
  } else {
    sql.append(GroupedCallers);
    if (choice.groupTable)
      sql.append(GroupedGroups);
    sql.append(GroupedEnd);
  }
  sql.append(ByIdQuery);
  return sql;
}

void closeChosen(EnigmaConnection& c) {
  c.open = false;
  c.base = {};
  c.database.close();
}

// What every file SQLite opens for the base must be; `choice` says what
// stands beside it.
DatabaseGuard guardOf(const BaseChoice& choice) {
  DatabaseGuard guard;
  guard.base = choice.databaseFile;
  guard.immutable = !choice.logBeside && !choice.journalBeside;
  return guard;
}

// Opens the base for the choice's reads, or takes the connection the
// choice left open on it.
DatabaseStatus openChosen(const std::string& path, EnigmaConnection& c, const BaseChoice& choice) {
  if (c.open && c.base == choice.databaseFile)
    return DatabaseStatus::Ok;
  closeChosen(c);
  DatabaseStatus status = c.database.open(path, guardOf(choice));
  if (status == DatabaseStatus::Ok)
    status = c.database.prepare(BeginQuery);
  if (status == DatabaseStatus::Ok)
    status = c.database.step();
  if (status == DatabaseStatus::Done)
    status = DatabaseStatus::Ok;
  c.open = status == DatabaseStatus::Ok;
  c.base = choice.databaseFile;
  return status;
}

// The choice's connection, made where it has none yet.
EnigmaConnection& connectionOf(BaseChoice& choice) {
  if (!choice.enigma)
    choice.enigma = std::make_shared<EnigmaConnection>();
  return *choice.enigma;
}

// The line for a file the guard refused, naming it.
std::string refusedLine(const EnigmaDatabase& database, std::string_view fileName) {
  const DatabaseRefusal refused = database.refusal();
  const std::string_view name = lastPathPart(refused.path);
  if (name == fileName || refused.path.empty())
    return errorLine(fileName, refused.why + ": SQLite opened it as the base, and it is not read.");
  return std::string(name) + " beside " + std::string(fileName) + " " + refused.why +
         ". SQLite would read it as the base's own.";
}

// "3.40.1" from SQLite's number 3040001; empty for none.
std::string versionText(std::uint32_t number) {
  if (number == 0)
    return {};
  // For 3040001: 3040001 / 1000000 is 3, 3040 % 1000 is 40, and the remainder by 1000 is 1.
  return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
         std::to_string(number % 1000);
}

// Names what is missing, so it is meant for a base that lacks at least one of the two: with `user`
// true, the missing one must be user_property.
std::string tableWords(bool user, bool property) {
  if (!user && !property)
    return "the tables user and user_property";
  return std::string("the table ") + (user ? "user_property" : "user");
}

// What stands at `name` in `folder` beside the database: nothing (fine), or
// a regular file of `owner` (fine), or why not.
std::string judgeBeside(platform::Handle folder, const std::string& name, std::uint32_t owner,
                        bool& stands, platform::FileId& id) {
  platform::NameStatus status;
  // Cleared first, so every return that gives a reason leaves it false. `id` is written only when
  // the file stands.
  stands = false;
  const int result = platform::statusAt(folder, name, status);
  if (result == -ENOENT)
    return {};
  if (result != 0)
    return "does not open (" + errorWords(-result) + ")";
  if (status.kind == platform::FileKind::Link)
    return "is a symbolic link, which is not followed";
  if (status.kind != platform::FileKind::Regular)
    return "is not a regular file";
  if (status.owner != owner)
    return "belongs to user " + std::to_string(status.owner) + ", not to the base's owner, user " +
           std::to_string(owner);
  stands = true;
  id = status.id;
  return {};
}

}  // namespace

std::string besideWhat(std::string_view suffix) {
  return suffix == "-wal"   ? "the write-ahead log SQLite reads beside the ENiGMA user base"
         : suffix == "-shm" ? "the index SQLite keeps beside the ENiGMA user base"
                            : "the rollback journal SQLite reads beside the ENiGMA user base";
}

namespace {

// ECMAScript's white space and line terminators, which parseInt skips before
// the number (ECMA-262, "TrimString": WhiteSpace is TAB, VT, FF, ZWNBSP and
// every character of category Zs; LineTerminator is LF, CR, LS and PS).
bool isJavaScriptSpace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isDecimalDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool enigmaStatusActive(std::string_view status) {
  // ENiGMA lets a caller log in only where parseInt(account_status, 10) is
  // 2 (checkAccountStatus in core/user.js, 439-490 at 2d489bd1). parseInt
  // (ECMA-262, "parseInt (string, radix)") skips the white space that
  // starts the text, takes one optional sign, then the longest run of
  // decimal digits, whatever follows it; no digit there is NaN. Its value
  // is 2 where the sign is none or '+' and the digits are zeros and one 2.
  // The text reaches ENiGMA as UTF-8 made into a JavaScript string; an
  // ill-formed byte becomes U+FFFD there, no white space.
  const Bytes text = bytesOf(status);
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = utf8StepAt(text, at);
    if (!step.wellFormed || !isJavaScriptSpace(step.codePoint))
      break;
    at += step.length;
  }
  if (at < text.size() && text[at] == '+')
    ++at;
  while (at < text.size() && text[at] == '0')
    ++at;
  return at < text.size() && text[at] == '0' + enigma::Active &&
         (at + 1 == text.size() || !isDecimalDigit(text[at + 1]));
}

void decodeEnigmaCaller(std::int64_t id, std::string_view location, std::string_view status,
                        bool sysop, bool user, BaseCaller& caller) {
  caller = BaseCaller{};
  // SQLite hands over a text's every byte; like a record's field, the
  // location ends at its first NUL.
  location = location.substr(0, location.find('\0'));
  toCp437(bytesOf(location), caller.location);
  upperCaseAscii(caller.location);
  caller.level = id == enigma::RootId || sysop ? enigma::SysopLevel
                 : user                        ? enigma::UserLevel
                                               : enigma::OtherLevel;
  caller.counts = enigmaStatusActive(status);
}

namespace {

// SQLite opens the name itself, and the files beside it by the names it
// makes of it: each judged in the folder the walk holds, no link followed,
// the name still the file judged (`file`). False once the choice holds why
// the base is not read.
bool judgeNamesSqliteOpens(const std::string& path, const platform::NameStatus& file,
                           BaseChoice& choice) {
  const std::string_view name = lastPathPart(path);
  const std::string folderPath =
      name.size() == path.size() ? std::string("./") : path.substr(0, path.size() - name.size());
  FilePlace place;
  RefusedLink refused;
  const int found = findPlace(folderPath, LinkRule::GuardReads, place, &refused);
  if (found != 0) {
    choice.trouble.error = -found;
    choice.trouble.link = refused;
    return false;
  }
  platform::NameStatus atName;
  if (platform::statusAt(place.folder.get(), std::string(name), atName) != 0 ||
      atName.kind == platform::FileKind::Link) {
    choice.refusal =
        errorLine(choice,
                  "is a symbolic link. SQLite opens an ENiGMA base by its name and follows no link "
                  "there: name the file itself on line 1.");
    return false;
  }
  if (atName.id != file.id) {
    choice.refusal = errorLine(choice, "was replaced while the run looked at it.");
    return false;
  }
  for (const auto& [suffix, stands] :
       {std::pair<std::string_view, bool*>{"-wal", &choice.logBeside},
        std::pair<std::string_view, bool*>{"-shm", &choice.indexBeside},
        std::pair<std::string_view, bool*>{"-journal", &choice.journalBeside}}) {
    const std::string beside = std::string(name) + std::string(suffix);
    platform::FileId id;
    const std::string why = judgeBeside(place.folder.get(), beside, file.owner, *stands, id);
    if (!why.empty()) {
      choice.refusal = beside + " beside " + choice.fileName + " " + why +
                       ". SQLite would read it as the base's own.";
      return false;
    }
    if (*stands)
      choice.auxiliaryFiles.push_back(
          AuxiliaryFile{path + std::string(suffix), id, besideWhat(suffix)});
  }
  // A log is read through its index; SQLite would make one where none
  // stands, and nothing is made beside a base.
  if (choice.logBeside && !choice.indexBeside) {
    choice.refusal = std::string(name) + "-wal beside " + choice.fileName +
                     " stands without its index, " + std::string(name) +
                     "-shm, which SQLite would have to make to read the log. Once the board "
                     "has opened and closed the base, it reads.";
    return false;
  }
  return true;
}

}  // namespace

void chooseEnigma(const std::string& path, BaseChoice& choice) {
  choice.format = BaseFormat::Enigma;
  if (!EnigmaDatabase::available()) {
    choice.refusal = errorLine(choice,
                               "is an ENiGMA user base, which this build of QUARLEN does not read: "
                               "it has no SQLite.");
    return;
  }
  // The file, as every base is opened; its header, owner and identity.
  platform::Handle h = openBaseFile(path, &choice.trouble);
  if (h < 0)
    return;
  unsigned char head[enigma::HeaderSize] = {};
  const long got = platform::readAt(h, 0, head, sizeof head);
  platform::NameStatus file;
  const int statusResult = platform::statusOf(h, file);
  platform::closeFile(h);
  if (got < 0 || statusResult != 0) {
    choice.trouble.error = got < 0 ? static_cast<int>(-got) : -statusResult;
    return;
  }
  const ShapeVerdict verdict =
      judgeShape(BaseFormat::Enigma, Bytes(head, static_cast<std::size_t>(got)), false, 0);
  if (!verdict.refusal.empty()) {
    choice.refusal = errorLine(choice, verdict.refusal + ".");
    return;
  }
  if (got >= static_cast<long>(enigma::HeaderSize)) {
    const unsigned char* v = head + enigma::WriterVersionOffset;
    choice.version = versionText(static_cast<std::uint32_t>(v[0]) << 24 |
                                 static_cast<std::uint32_t>(v[1]) << 16 |
                                 static_cast<std::uint32_t>(v[2]) << 8 | v[3]);
  }

  if (!judgeNamesSqliteOpens(path, file, choice))
    return;
  const std::string_view name = lastPathPart(path);

  // The tables, read through SQLite on the connection the scan goes on
  // with.
  choice.databaseFile = file.id;
  EnigmaConnection& connection = connectionOf(choice);
  EnigmaDatabase& db = connection.database;
  DatabaseStatus status = openChosen(path, connection, choice);
  bool user = false;
  bool property = false;
  bool groups = false;
  if (status == DatabaseStatus::Ok)
    status = db.prepare(TablesQuery);
  while (status == DatabaseStatus::Ok || status == DatabaseStatus::Row) {
    status = db.step();
    if (status == DatabaseStatus::Row) {
      const std::string_view table = db.columnText(0);
      user = user || table == "user";
      property = property || table == "user_property";
      groups = groups || table == "user_group_member";
    }
  }
  std::string generated;
  if (status == DatabaseStatus::Done && user && property)
    status = db.prepare(GeneratedQuery);
  if (status == DatabaseStatus::Ok) {
    status = db.step();
    if (status == DatabaseStatus::Row)
      generated = "its table " + std::string(db.columnText(0)) + " has a generated column, " +
                  std::string(db.columnText(1)) + ", which SQLite would compute at each read";
    if (status == DatabaseStatus::Row || status == DatabaseStatus::Done)
      status = db.prepare(PropertyIndexQuery);
    if (status == DatabaseStatus::Ok)
      status = db.step();
    if (status == DatabaseStatus::Row) {
      choice.propertyIndex = db.columnText(0) != "0";
      status = DatabaseStatus::Done;
    }
  }
  db.finish();
  const DatabaseStill still = db.isStill(file.id);
  const std::string words = db.words();
  const auto refuse = [&](std::string line) {
    closeChosen(connection);
    choice.databaseFile = {};
    choice.refusal = std::move(line);
  };
  if (status == DatabaseStatus::Refused)
    return refuse(refusedLine(db, choice.fileName));
  if (status == DatabaseStatus::NotADatabase)
    return refuse(errorLine(choice,
                            "is not an ENiGMA user.sqlite3: SQLite does not read it as "
                            "a database (" +
                                words + ")."));
  // A journal SQLite must play back into the base before it reads it: a
  // board stopped in the middle of a change.
  if (status == DatabaseStatus::Failed && choice.journalBeside)
    return refuse(std::string(name) + "-journal beside " + choice.fileName +
                  " holds a change a board left unfinished, which SQLite would have to roll "
                  "back into the base to read it (SQLite: " +
                  words +
                  "). The run writes nothing of the board's; once the board has opened the "
                  "base again, it reads.");
  if (status == DatabaseStatus::Done && still != DatabaseStill::Same)
    return refuse(errorLine(choice, still == DatabaseStill::Replaced
                                        ? "was replaced while the run read it."
                                        : "changed while the run read it: a board wrote it."));
  if (status == DatabaseStatus::Done && (!user || !property))
    return refuse(errorLine(choice, "is not an ENiGMA user.sqlite3: an SQLite database without " +
                                        tableWords(user, property) + "."));
  if (!generated.empty())
    return refuse(errorLine(choice, "is not an ENiGMA user.sqlite3 the run reads: " + generated +
                                        ". ENiGMA makes none."));
  // A base that is busy or fails now is the scan's to report, as a read
  // that fails.
  choice.groupTable = groups || status != DatabaseStatus::Done;
  if (status != DatabaseStatus::Done)
    closeChosen(connection);
}

EnigmaCallers::EnigmaCallers(const std::string& path, const BaseChoice& choice)
    : fileName_(choice.fileName),
      judged_(choice.databaseFile),
      connection_(choice.enigma ? choice.enigma : std::make_shared<EnigmaConnection>()) {
  opened_ = openChosen(path, *connection_, choice);
  if (opened_ == DatabaseStatus::Ok)
    opened_ = connection_->database.prepare(callersQuery(choice));
}

EnigmaCallers::~EnigmaCallers() {
  closeChosen(*connection_);
}

std::string EnigmaCallers::troubleWords(DatabaseStatus status) const {
  return enigmaTroubleWords(status, connection_->database);
}

DatabaseStatus EnigmaCallers::next(BaseCaller& caller) {
  if (opened_ != DatabaseStatus::Ok)
    return opened_;
  const EnigmaDatabase& db = connection_->database;
  const DatabaseStatus status = connection_->database.step();
  if (status != DatabaseStatus::Row)
    return status;
  // Only the plain number 1 is root's id: "-1" or "01x" is no id of a user.
  std::int64_t id = 0;
  for (char c : db.columnText(0)) {
    if (c < '0' || c > '9') {
      id = 0;
      break;
    }
    if (id < (std::int64_t{1} << 56))
      id = id * 10 + (c - '0');
  }
  decodeEnigmaCaller(id, db.columnText(1), db.columnText(2), db.columnText(3) == "1",
                     db.columnText(4) == "1", caller);
  return status;
}

std::string EnigmaCallers::refusal() const {
  const EnigmaDatabase& db = connection_->database;
  if (db.refusal().path.size() > 0)
    return refusedLine(db, fileName_);
  switch (db.isStill(judged_)) {
    case DatabaseStill::Same:
      return {};
    case DatabaseStill::Replaced:
      return errorLine(fileName_, "was replaced while the run read it.");
    case DatabaseStill::Changed:
      break;
  }
  return errorLine(fileName_,
                   "changed while the run read it: a board wrote it. Nothing is written; the "
                   "next run reads it again.");
}

std::string enigmaTroubleWords(DatabaseStatus status, const EnigmaDatabase& database) {
  switch (status) {
    case DatabaseStatus::Busy:
      return errorWords(EBUSY) + " past " + std::to_string(BusyWaitMilliseconds / 1000) +
             " seconds";
    case DatabaseStatus::CannotOpen:
      return "SQLite does not open it: " + database.words();
    default:
      return "SQLite: " + database.words();
  }
}

BaseDescription describeEnigma(const std::string& path, const BaseChoice& choice) {
  BaseDescription out;
  if (!choice.databaseFile.valid) {
    out.problem = notOpenedWords();
    return out;
  }
  out.id = choice.databaseFile;
  const std::shared_ptr<EnigmaConnection> connection =
      choice.enigma ? choice.enigma : std::make_shared<EnigmaConnection>();
  EnigmaDatabase& db = connection->database;
  DatabaseStatus status = openChosen(path, *connection, choice);
  if (status == DatabaseStatus::Ok)
    status = db.prepare(CountQuery);
  if (status == DatabaseStatus::Ok)
    status = db.step();
  std::string count = status == DatabaseStatus::Row ? std::string(db.columnText(0)) : "";
  const std::string words = status == DatabaseStatus::Refused ? refusedLine(db, choice.fileName)
                                                              : enigmaTroubleWords(status, db);
  const DatabaseStill still = db.isStill(choice.databaseFile);
  closeChosen(*connection);
  std::string fact = "An ENiGMA user.sqlite3";
  if (!choice.version.empty())
    fact += ", written last by SQLite " + choice.version;
  if (status == DatabaseStatus::Row)
    fact += ": " + count + (count == "1" ? " caller (a row of user)" : " callers (rows of user)");
  fact += ". SQLite opens it for reading only.";
  out.facts.push_back(fact);
  if (choice.logBeside)
    out.notes.push_back(
        "Its write-ahead log, " + std::string(lastPathPart(path)) +
        "-wal, stands beside it: the board may be running, and the callers it has not yet "
        "moved into the base are read from there, counted above too.");
  if (!choice.logBeside && !choice.journalBeside)
    out.notes.push_back(
        "No log or journal stands beside it: SQLite reads the base alone, unlocked, and makes "
        "nothing beside it; should a board write it meanwhile, the run ends and writes "
        "nothing.");
  if (!choice.groupTable)
    out.notes.push_back(
        "It has no table user_group_member: every caller but user 1 has the "
        "level 10.");
  if (status == DatabaseStatus::Refused)
    out.problem = words + " The run would end there.";
  else if (status != DatabaseStatus::Row)
    out.problem = "It opens, but a read failed (" + words + "): the run's scan would stop there.";
  else if (still != DatabaseStill::Same)
    out.problem = "It was replaced while it was read. The run would end there.";
  return out;
}

}  // namespace quarlen
