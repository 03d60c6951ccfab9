#include "users/enigma.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "io/errors.h"
#include "io/file_place.h"
#include "users/base_format.h"
#include "users/base_scan.h"
#include "users/cp437.h"

namespace quarlen {

namespace {

using platform::DatabaseStatus;

Bytes bytesOf(std::string_view s) {
  return Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::string errorLine(const BaseChoice& choice, std::string_view words) {
  return "ERROR:  " + choice.fileName + " " + std::string(words);
}

// The tables a base has, from SQLite's own list of them.
constexpr std::string_view TablesQuery =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
    "('user', 'user_property', 'user_group_member')";

constexpr std::string_view CountQuery = "SELECT count(*) FROM user";

// Every caller in id order: the location (at most LocationCharacters of it;
// substr counts characters), the status (as far as a number's text goes),
// and the two groups that give a level. A property row for an id with no
// `user` row (a base written with its foreign keys off) is no caller. The
// facts are gathered in one pass, grouped by caller, and joined to `user`
// through an index SQLite builds for the query: the reads stay one pass over
// each table even where a base lacks its own indexes.
#define QUARLEN_ENIGMA_CALLERS(groups)                                            \
  "SELECT u.id, f.location, f.status, coalesce(f.sysop, 0), coalesce(f.users, 0)" \
  " FROM user u LEFT JOIN (SELECT user_id,"                                       \
  " max(CASE k WHEN 'location' THEN substr(v, 1, 64) END) AS location,"           \
  " max(CASE k WHEN 'account_status' THEN substr(v, 1, 32) END) AS status,"       \
  " max(k = ' sysops') AS sysop, max(k = ' users') AS users"                      \
  " FROM (SELECT user_id, prop_name AS k, prop_value AS v FROM user_property"     \
  " WHERE prop_name IN ('location', 'account_status')" groups                     \
  ") GROUP BY user_id) f"                                                         \
  " ON f.user_id = u.id ORDER BY u.id"
constexpr std::string_view CallersQuery = QUARLEN_ENIGMA_CALLERS(
    " UNION ALL SELECT user_id, ' ' || group_name, NULL FROM user_group_member"
    " WHERE group_name IN ('sysops', 'users')");
constexpr std::string_view CallersQueryWithoutGroups = QUARLEN_ENIGMA_CALLERS("");
#undef QUARLEN_ENIGMA_CALLERS
static_assert(enigma::LocationCharacters == 64);

// "3.40.1" from SQLite's number 3040001; empty for none.
std::string versionText(std::uint32_t number) {
  if (number == 0)
    return {};
  return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
         std::to_string(number % 1000);
}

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
  if (suffix == "-journal")
    return "the rollback journal SQLite reads beside the ENiGMA user base";
  return suffix == "-wal" ? "the write-ahead log SQLite reads beside the ENiGMA user base"
                          : "the index SQLite keeps beside the ENiGMA user base";
}

namespace {}  // namespace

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
  appendUtf8AsCp437(bytesOf(location), caller.location);
  upperCaseAscii(caller.location);
  caller.level = id == enigma::RootId || sysop ? enigma::SysopLevel
                 : user                        ? enigma::UserLevel
                                               : enigma::OtherLevel;
  caller.counts = enigmaStatusActive(status);
}

void chooseEnigma(const std::string& path, BaseChoice& choice) {
  choice.format = BaseFormat::Enigma;
  if (!platform::databasesAvailable()) {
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

  // SQLite opens the name itself, and the two files beside it by the names
  // it makes of it: each is judged in the folder the walk holds, no link
  // followed.
  const std::string_view name = lastPathPart(path);
  const std::string folderPath =
      name.size() == path.size() ? std::string("./") : path.substr(0, path.size() - name.size());
  FilePlace place;
  RefusedLink refused;
  const int found = findPlace(folderPath, LinkRule::GuardReads, place, &refused);
  if (found != 0) {
    choice.trouble.error = -found;
    choice.trouble.link = refused;
    return;
  }
  platform::NameStatus atName;
  if (platform::statusAt(place.folder.get(), std::string(name), atName) != 0 ||
      atName.kind == platform::FileKind::Link) {
    choice.refusal =
        errorLine(choice,
                  "is a symbolic link. SQLite opens an ENiGMA base by its name and follows no link "
                  "there: name the file itself on line 1.");
    return;
  }
  if (atName.id != file.id) {
    choice.refusal = errorLine(choice, "was replaced while the run looked at it.");
    return;
  }
  for (const auto& [suffix, stands] :
       {std::pair<std::string_view, bool*>{"-wal", &choice.logBeside},
        std::pair<std::string_view, bool*>{"-shm", &choice.indexBeside}}) {
    const std::string beside = std::string(name) + std::string(suffix);
    platform::FileId id;
    const std::string why = judgeBeside(place.folder.get(), beside, file.owner, *stands, id);
    if (!why.empty()) {
      choice.refusal = "ERROR:  " + beside + " beside " + choice.fileName + " " + why +
                       ". SQLite would read it as the base's own.";
      return;
    }
    if (*stands)
      choice.auxiliaryFiles.push_back(
          AuxiliaryFile{path + std::string(suffix), id, besideWhat(suffix)});
  }

  // The tables, read through SQLite.
  DatabaseStatus status = platform::openDatabase(path, choice.indexBeside);
  bool user = false;
  bool property = false;
  bool groups = false;
  if (status == DatabaseStatus::Ok)
    status = platform::prepareQuery(TablesQuery);
  while (status == DatabaseStatus::Ok || status == DatabaseStatus::Row) {
    status = platform::stepQuery();
    if (status == DatabaseStatus::Row) {
      const std::string_view table = platform::columnText(0);
      user = user || table == "user";
      property = property || table == "user_property";
      groups = groups || table == "user_group_member";
    }
  }
  const bool still = platform::databaseIsStill(file.id);
  const std::string words = platform::databaseWords();
  platform::closeDatabase();
  if (status == DatabaseStatus::NotADatabase) {
    choice.refusal = errorLine(choice,
                               "is not an ENiGMA user.sqlite3: SQLite does not read it as "
                               "a database (" +
                                   words + ").");
    return;
  }
  if (status == DatabaseStatus::Done && !still) {
    choice.refusal = errorLine(choice, "was replaced while the run read it.");
    return;
  }
  if (status == DatabaseStatus::Done && (!user || !property)) {
    choice.refusal =
        errorLine(choice, "is not an ENiGMA user.sqlite3: an SQLite database without " +
                              tableWords(user, property) + ".");
    return;
  }
  // A base that is busy or fails now is the scan's to report, as a read
  // that fails.
  choice.groupTable = groups || status != DatabaseStatus::Done;
  choice.databaseFile = file.id;
}

EnigmaCallers::EnigmaCallers(const std::string& path, const BaseChoice& choice)
    : judged_(choice.databaseFile) {
  opened_ = platform::openDatabase(path, choice.indexBeside);
  if (opened_ == DatabaseStatus::Ok)
    opened_ = platform::prepareQuery(choice.groupTable ? CallersQuery : CallersQueryWithoutGroups);
}

EnigmaCallers::~EnigmaCallers() {
  platform::closeDatabase();
}

DatabaseStatus EnigmaCallers::next(BaseCaller& caller) {
  if (opened_ != DatabaseStatus::Ok)
    return opened_;
  const DatabaseStatus status = platform::stepQuery();
  if (status != DatabaseStatus::Row)
    return status;
  // Only the plain number 1 is root's id: "-1" or "01x" is no id of a user.
  std::int64_t id = 0;
  for (char c : platform::columnText(0)) {
    if (c < '0' || c > '9') {
      id = 0;
      break;
    }
    if (id < (std::int64_t{1} << 56))
      id = id * 10 + (c - '0');
  }
  decodeEnigmaCaller(id, platform::columnText(1), platform::columnText(2),
                     platform::columnText(3) == "1", platform::columnText(4) == "1", caller);
  return status;
}

bool EnigmaCallers::stillJudged() const {
  return platform::databaseIsStill(judged_);
}

std::string enigmaTroubleWords(DatabaseStatus status) {
  switch (status) {
    case DatabaseStatus::Busy:
      return errorWords(EBUSY) + " past " + std::to_string(platform::BusyWaitMilliseconds / 1000) +
             " seconds";
    case DatabaseStatus::CannotOpen:
      return "SQLite does not open it: " + platform::databaseWords();
    default:
      return "SQLite: " + platform::databaseWords();
  }
}

BaseDescription describeEnigma(const std::string& path, const BaseChoice& choice) {
  BaseDescription out;
  if (!choice.databaseFile.valid) {
    out.problem =
        "It does not open for reading as a regular file. The run ends with "
        "\"ERROR:  Users file not found.\"";
    return out;
  }
  out.id = choice.databaseFile;
  DatabaseStatus status = platform::openDatabase(path, choice.indexBeside);
  if (status == DatabaseStatus::Ok)
    status = platform::prepareQuery(CountQuery);
  if (status == DatabaseStatus::Ok)
    status = platform::stepQuery();
  std::string count = status == DatabaseStatus::Row ? std::string(platform::columnText(0)) : "";
  const std::string words = enigmaTroubleWords(status);
  const bool still = platform::databaseIsStill(choice.databaseFile);
  platform::closeDatabase();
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
  if (!choice.indexBeside)
    out.notes.push_back(
        "No -shm index stands beside it: SQLite makes one, as the base's owner, "
        "when the run opens it.");
  if (!choice.groupTable)
    out.notes.push_back(
        "It has no table user_group_member: every caller but user 1 has the "
        "level 10.");
  if (status != DatabaseStatus::Row)
    out.problem = "It opens, but a read failed (" + words + "): the run's scan would stop there.";
  else if (!still)
    out.problem = "It was replaced while it was read. The run would end there.";
  return out;
}

}  // namespace quarlen
