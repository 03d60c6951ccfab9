// The database twin of a POSIX build: SQLite reads the file itself, and a
// running board's write-ahead log and index beside it, by its own calls.
// The files it opens it opens through the platform (openJudged), each
// judged on its handle before SQLite gets the descriptor; it never gives a
// file an owner or a mode. SQLite's unix file calls are replaced for that:
// they are the process's, and a replaced call carries no context of its
// own, so they consult the database whose open or reads are under way.

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "users/enigma_sqlite.h"

namespace quarlen {

namespace {

using State = EnigmaDatabase::State;

// The database whose files SQLite opens now: the one being opened, or the
// one whose query is prepared or stepped, since SQLite opens a log or an
// index at a read as well as at the open.
State* guarding = nullptr;

// A path as an SQLite URI's path: every byte but letters, digits and
// "-._~/" percent-encoded, so that no '?', '#' or '%' in a file's name is
// read as the URI's own.
std::string uriOf(const std::string& path) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::string uri = !path.empty() && path.front() == '/' ? "file://" : "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += Hex[c >> 4];
      uri += Hex[c & 0x0f];
    }
  }
  return uri;
}

// Why `file` may not be read for the database, or nothing.
std::string guardWords(const platform::NameStatus& file, const State& s) {
  if (file.kind != platform::FileKind::Regular)
    return "is not a regular file";
  if (file.links != 1)
    return "has " + std::to_string(file.links) + " links, not one";
  if (!s.baseSeen)
    return s.guard.base.valid && file.id != s.guard.base ? "is not the file judged" : "";
  if (file.id == s.base.id)
    return "is the base itself";
  if (file.owner != s.base.owner)
    return "belongs to user " + std::to_string(file.owner) + ", not to the base's owner, user " +
           std::to_string(s.base.owner);
  for (const platform::FileId& other : s.guard.others)
    if (file.id == other)
      return "is a file the run reads or writes for another purpose";
  return {};
}

// Every file SQLite opens (the base, its -wal, -shm and -journal) comes
// here. Nothing is opened for writing or made: SQLite then reads what it
// can read only. Each is opened without waiting and following no link, and
// judged on the handle (guardWords): a FIFO or a device put at one of those
// names would otherwise hold the open up for ever, and a link to another
// file would hand it to SQLite as the base's. The one file SQLite opens
// that is no database's, the source of the seed of its random numbers, is
// opened as the system's own device, unjudged.
int openGuarded(const char* path, int flags, int /*mode*/) {
  if ((flags & O_ACCMODE) != O_RDONLY || guarding == nullptr) {
    errno = EACCES;
    return -1;
  }
  if (std::string_view(path) == "/dev/urandom") {
    const platform::Handle h = platform::openReadNoWait(path);
    errno = h < 0 ? -h : 0;
    return h < 0 ? -1 : h;
  }
  State& s = *guarding;
  platform::NameStatus file;
  const platform::Handle h = platform::openJudged(path, file);
  if (h < 0) {
    errno = -h;
    return -1;
  }
  const std::string why = guardWords(file, s);
  if (!why.empty()) {
    platform::closeFile(h);
    if (s.refusal.path.empty())
      s.refusal = DatabaseRefusal{path, why};
    errno = EACCES;
    return -1;
  }
  if (!s.baseSeen) {
    s.baseSeen = true;
    s.base = file;
  }
  return h;
}

// SQLite, run as root, gives the files it opens beside a base to the base's
// owner, and sets the mode of an empty one: here it never does either.
int keepOwner(int /*fd*/, uid_t /*owner*/, gid_t /*group*/) {
  return 0;
}
int keepMode(int /*fd*/, mode_t /*mode*/) {
  return 0;
}

bool callsGuarded() {
  static const bool installed = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr)
      return false;
    const std::pair<const char*, sqlite3_syscall_ptr> calls[] = {
        {"open", reinterpret_cast<sqlite3_syscall_ptr>(&openGuarded)},
        {"fchown", reinterpret_cast<sqlite3_syscall_ptr>(&keepOwner)},
        {"fchmod", reinterpret_cast<sqlite3_syscall_ptr>(&keepMode)},
    };
    for (const auto& [name, call] : calls)
      if (vfs->xSetSystemCall(vfs, name, call) != SQLITE_OK)
        return false;
    return true;
  }();
  return installed;
}

bool standsBeside(const std::string& path, const char* suffix) {
  platform::NameStatus status;
  return platform::statusOfPath(path + suffix, status) != -ENOENT;
}

}  // namespace

namespace sqlite {

void prepared(State& state) {
  guarding = &state;
}

void closing(State& state) {
  if (guarding == &state)
    guarding = nullptr;
}

DatabaseStatus stepFault(State& state) {
  guarding = &state;
  return DatabaseStatus::Ok;
}

DatabaseStatus refusedOr(const State& state, DatabaseStatus status) {
  return status != DatabaseStatus::Ok && status != DatabaseStatus::Row &&
                 status != DatabaseStatus::Done && !state.refusal.path.empty()
             ? DatabaseStatus::Refused
             : status;
}

}  // namespace sqlite

DatabaseStatus EnigmaDatabase::open(const std::string& path, const DatabaseGuard& guard) {
  close();
  State& s = *state_;
  s.begin(path, guard);
  if (path.empty() || path.find('\0') != std::string::npos || !callsGuarded())
    return DatabaseStatus::CannotOpen;
  guarding = &s;
  // immutable: the base alone, unlocked; else readonly_shm: the index a
  // running board keeps is read, never written (SQLite then builds its own
  // in memory where no board holds it open).
  const std::string uri = uriOf(path) + (guard.immutable ? "?immutable=1" : "?readonly_shm=1");
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(
      uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, nullptr);
  if (db != nullptr)
    sqlite::adopt(s, db);
  if (code != SQLITE_OK && !s.refusal.path.empty())
    return DatabaseStatus::Refused;
  return sqlite::statusOf(code);
}

DatabaseStill EnigmaDatabase::isStill(const platform::FileId& judged) const {
  const State& s = *state_;
  if (s.db == nullptr || !s.baseSeen)
    return DatabaseStill::Replaced;
  // SQLite compares the file it holds open with what stands at its path
  // now; the path must then still lead, with no link, to the file judged.
  int moved = 1;
  if (sqlite3_file_control(s.db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0)
    return DatabaseStill::Replaced;
  platform::NameStatus now;
  if (platform::statusOfPath(s.path, now) != 0 || now.kind != platform::FileKind::Regular ||
      now.id != judged || s.base.id != judged)
    return DatabaseStill::Replaced;
  // Read unlocked, the base must be as it was at the open, with nothing come
  // beside it that a writer makes.
  if (s.guard.immutable &&
      (now.size != s.base.size || now.modifiedNanoseconds != s.base.modifiedNanoseconds ||
       standsBeside(s.path, "-wal") || standsBeside(s.path, "-journal")))
    return DatabaseStill::Changed;
  return DatabaseStill::Same;
}

}  // namespace quarlen
