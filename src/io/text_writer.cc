#include "io/text_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/run_error.h"
#include "io/console.h"
#include "io/errors.h"

namespace quarlen {

namespace {

// Each letter of a temporary name holds five random bits. Lower-case letters
// and digits only, so that no two names differ only in letter case (Windows
// and some shared folders ignore it).
constexpr std::string_view NameLetters = "abcdefghijklmnopqrstuvwxyz234567";
static_assert(NameLetters.size() == 32);
constexpr std::size_t RandomBytes = TemporaryRandomLength * 5 / 8;
static_assert(RandomBytes * 8 == TemporaryRandomLength * 5);

// Another file at a random name is rare; a folder that holds one at every
// name tried is somebody's doing, and the run gives up.
constexpr int NameAttempts = 100;

std::string temporaryName(const unsigned char (&random)[RandomBytes]) {
  std::string name(TemporaryPrefix);
  std::uint64_t bits = 0;
  for (unsigned char byte : random)
    bits = bits << 8 | byte;
  for (std::size_t i = TemporaryRandomLength; i > 0; --i)
    name += NameLetters[(bits >> (5 * (i - 1))) & 31];
  return name;
}

// A folder as a line names it: its control bytes made visible, and a
// separator after it, so that the current folder shows as "./".
std::string folderWords(const std::string& path) {
  std::string shown = visibleText(path);
  if (shown.empty() || (shown.back() != '/' && shown.back() != '\\'))
    shown += '/';
  return shown;
}

}  // namespace

bool isTemporaryName(std::string_view name) {
  if (name.size() != TemporaryPrefix.size() + TemporaryRandomLength ||
      name.substr(0, TemporaryPrefix.size()) != TemporaryPrefix)
    return false;
  for (char c : name.substr(TemporaryPrefix.size())) {
    if (NameLetters.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

TextWriter::~TextWriter() {
  // Only reached without close() when the run is ending on an error: a file
  // written in place is left as far as it got, a replacing one removed.
  if (handle_ >= 0)
    platform::closeFile(handle_);
  discard();
}

void TextWriter::open(const std::string& path) {
  FilePlace place;
  int result = findPlace(path, LinkRule::GuardSharedFolders, place);
  if (result < 0)
    failIo(result, IoKind::Open, stages_.create);
  open(std::move(place));
}

void TextWriter::open(FilePlace place) {
  place_ = std::move(place);
  used_ = 0;
  started_ = platform::steadyMilliseconds();
  if (place_.descriptor.held()) {
    handle_ = place_.descriptor.release();
    return;
  }
  switch (place_.status.kind) {
    case platform::FileKind::Regular:
    case platform::FileKind::Missing:
      createTemporary();
      removeStaleTemporaries();
      return;
    case platform::FileKind::Device:
    case platform::FileKind::Other:
      break;
    case platform::FileKind::Directory:
      failIo(-EISDIR, IoKind::Open, stages_.create);
    case platform::FileKind::Link:
      failIo(-ELOOP, IoKind::Open, stages_.create);
  }
  platform::Handle h = platform::openForWritingAt(place_.folder.get(), place_.name);
  if (h < 0)
    failIo(h, IoKind::Open, stages_.create);
  handle_ = h;
  // The device or FIFO that was checked, not something put in its place.
  if (platform::idOfHandle(h) != place_.status.id)
    failIo(-EACCES, IoKind::Open, stages_.create);
}

void TextWriter::createTemporary() {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    unsigned char random[RandomBytes];
    int result = platform::randomBytes(random, sizeof random);
    if (result < 0)
      failIo(result, IoKind::Open, stages_.create);
    std::string name = temporaryName(random);
    platform::Handle h = platform::createTemporaryAt(place_.folder.get(), name);
    if (h == -EEXIST)
      continue;
    // The sysop may have let the run write the file, but a new file is made
    // in the folder: the folder is named, as the one that refuses.
    if (h == -EACCES || h == -EPERM) {
      const int error = static_cast<int>(-h);
      throw RuntimeError{runtimeCodeOf(error, IoKind::Open), stages_.create, error,
                         errorWords(error) + ": its folder " + folderWords(place_.folderPath) +
                             " " + causeWords(Cause::FolderRefuses)};
    }
    if (h < 0)
      failIo(h, IoKind::Open, stages_.create);
    handle_ = h;
    temporary_ = name;
    temporaryId_ = platform::idOfHandle(h);
    return;
  }
  failIo(-EEXIST, IoKind::Open, stages_.create);
}

// The five looks that tell a killed run's file from anything else: the name
// looked at without following a link, the file opened without following
// one (or waiting, or taking a terminal), its lock taken without waiting
// (a run that is still writing holds it), the open file compared with what
// was looked at, and only then the name removed. Any doubt leaves the file.
// The age is measured against the run's own new file, not the clock, so a
// clock set wrong cannot make a file look old.
void TextWriter::removeStaleTemporaries() {
  if (!platform::locksTemporaries())
    return;
  platform::Handle folder = place_.folder.get();
  std::int64_t mine = 0;
  std::vector<std::string> names;
  if (platform::modificationTime(handle_, mine) < 0 || platform::listFolder(folder, names) < 0)
    return;
  const std::uint32_t user = platform::runUser();
  // The owner the run gives the bulletin: yesterday's, when it may.
  const bool yesterday = place_.status.kind == platform::FileKind::Regular;
  const std::uint32_t heir = yesterday && user == 0 ? place_.status.owner : user;
  auto removable = [&](const platform::NameStatus& status) {
    return status.kind == platform::FileKind::Regular &&
           (status.owner == user || status.owner == heir);
  };
  for (const std::string& name : names) {
    if (name == temporary_ || !isTemporaryName(name))
      continue;
    platform::NameStatus looked;
    if (platform::statusAt(folder, name, looked) < 0 || !removable(looked))
      continue;
    platform::Handle h = platform::openUnlockedAt(folder, name);
    if (h < 0)
      continue;
    platform::NameStatus held;
    std::int64_t written = 0;
    if (platform::statusOf(h, held) == 0 && held.id == looked.id && removable(held) &&
        platform::modificationTime(h, written) == 0 && written <= mine - StaleTemporarySeconds) {
      platform::removeAt(folder, name);
    }
    platform::closeFile(h);
  }
}

void TextWriter::discard() {
  if (temporary_.empty())
    return;
  // Only the run's own file: whatever else stands at the name now stays.
  platform::NameStatus there;
  if (platform::statusAt(place_.folder.get(), temporary_, there) == 0 && there.id.valid &&
      there.id == temporaryId_) {
    platform::removeAt(place_.folder.get(), temporary_);
  }
  platform::forgetTemporary();
  temporary_.clear();
}

void TextWriter::write(Bytes bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size())
      flush();
    std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void TextWriter::write(std::string_view text) {
  write(asBytes(text));
}

void TextWriter::endLine() {
  write(std::string_view("\r\n"));
}

void TextWriter::flush() {
  if (used_ == 0)
    return;
  int result = temporary_.empty() ? writeInPlace(buffer_.data(), used_)
                                  : platform::writeFile(handle_, buffer_.data(), used_);
  used_ = 0;
  if (result < 0)
    failIo(result, IoKind::Write, stages_.write);
}

int TextWriter::writeInPlace(const unsigned char* data, std::size_t n) {
  while (n > 0) {
    std::int64_t left =
        started_ + std::int64_t{WriteWholeSeconds} * 1000 - platform::steadyMilliseconds();
    if (left <= 0)
      return -ETIMEDOUT;
    int wait =
        static_cast<int>(std::min<std::int64_t>(left, std::int64_t{WriteIdleSeconds} * 1000));
    long taken = platform::writeSome(handle_, data, n, wait);
    if (taken < 0)
      return static_cast<int>(taken);
    if (taken == 0)
      return -ETIMEDOUT;
    data += taken;
    n -= static_cast<std::size_t>(taken);
  }
  return 0;
}

platform::NameStatus TextWriter::targetNow() const {
  platform::NameStatus now;
  int result = platform::statusAt(place_.folder.get(), place_.name, now);
  if (result < 0 && result != -ENOENT)
    failIo(result, IoKind::Close, stages_.close);
  if (result == -ENOENT)
    now = platform::NameStatus{};
  if (now.kind == platform::FileKind::Directory)
    failIo(-EISDIR, IoKind::Close, stages_.close);
  if (now.id.valid && std::find(protected_.begin(), protected_.end(), now.id) != protected_.end())
    throw RuntimeError{runtime_code::AccessDenied, stages_.close, 0, causeWords(Cause::ReadNow)};
  return now;
}

int TextWriter::keepPermissions(const platform::NameStatus& yesterday) {
  if (yesterday.kind != platform::FileKind::Regular) {
    // A new file, for others to read.
    platform::setPermissions(handle_, platform::newFilePermissions());
    return 0;
  }
  // Owner and group first, then the bits (a change of owner clears some). A
  // run that may not give the file to yesterday's owner (it is not root)
  // keeps it, with yesterday's group if the run's user belongs to that group.
  platform::NameStatus mine;
  if (platform::statusOf(handle_, mine) == 0 &&
      (mine.owner != yesterday.owner || mine.group != yesterday.group) &&
      platform::setOwner(handle_, yesterday.owner, yesterday.group) < 0) {
    platform::setOwner(handle_, platform::KeepId, yesterday.group);
  }
  // Never set-user-id, set-group-id or sticky: a bulletin is text to read.
  unsigned mode = yesterday.mode & 0777;
  // Yesterday's group bits were meant for yesterday's group. A file left in
  // another group gives that group what everybody else had yesterday, which
  // is what its members had then unless they were in yesterday's group too:
  // nobody gains access, and yesterday's group keeps only what others get.
  platform::NameStatus now;
  const bool groupKept = platform::statusOf(handle_, now) == 0 && now.group == yesterday.group;
  if (!groupKept)
    mode = (mode & ~070u) | (mode & 07u) << 3;
  // Some file systems keep no permission bits; the copy is then a wish.
  platform::setPermissions(handle_, mode);
  // Then yesterday's ACL, whose mask the group bits above stand for: who
  // could read yesterday's file can read today's, and nobody else. Where
  // the group changed, an ACL (the folder's default, say) would give others
  // what the rule above took away: none is kept. -ENOENT: yesterday's file
  // is no longer at the name (another run replaced it meanwhile).
  return groupKept
             ? platform::copyAccessAcl(place_.folder.get(), place_.name, yesterday.id, handle_)
             : platform::dropAccessAcl(handle_);
}

void TextWriter::replaceTarget() {
  for (int attempt = 1;; ++attempt) {
    int result = platform::renameAt(place_.folder.get(), temporary_, place_.name);
    if (result == 0)
      return;
    // Another program holds the old file open (Windows): it lets go soon.
    if (result != -EBUSY || attempt == ReplaceAttempts)
      failIo(result, IoKind::Close, stages_.close);
    platform::sleepSeconds(SecondsBetweenAttempts);
  }
}

void TextWriter::close() {
  flush();
  if (!temporary_.empty()) {
    // Another run's bulletin may take the name while yesterday's is looked
    // at: the access of the one there now is kept. Should it keep changing,
    // or the ACL not carry over, a file with other access than yesterday's
    // never takes its place.
    int kept = -ENOENT;
    for (int attempt = 0; attempt < NameAttempts && kept == -ENOENT; ++attempt)
      kept = keepPermissions(targetNow());
    if (kept < 0)
      failIo(kept, IoKind::Close, stages_.close);
    int result = platform::syncFile(handle_);
    if (result < 0)
      failIo(result, IoKind::Close, stages_.close);
  }
  platform::Handle h = handle_;
  handle_ = -1;
  int result = platform::closeFile(h);
  if (result < 0)
    failIo(result, IoKind::Close, stages_.close);
  if (temporary_.empty()) {
    place_.folder.reset();
    return;
  }
  // Just before the rename: what stands at the name may have changed while
  // the file was written (another run put its bulletin there, or somebody
  // put a file the run reads there).
  targetNow();
  replaceTarget();
  platform::forgetTemporary();
  temporary_.clear();
  // The new name survives a power cut only once the folder is on the disk.
  // A file system that cannot sync a folder keeps the name all the same.
  platform::syncFolder(place_.folder.get());
  place_.folder.reset();
}

}  // namespace quarlen
