// The in-memory machine's file-system model and the platform calls over it:
// files, folders, links, handles, the console and the clock. What a test
// makes happen to it, faults and the board's swaps, is in fake_scenarios.cc;
// the state both share is in fake_machine.h.

#include "platform/fake.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fake_machine.h"

namespace quarlen {

namespace fake::detail {

Machine& machine() {
  static Machine m;
  return m;
}

// The file clock: fake::FileTime, and as much later as the waits so far.
std::int64_t fileClock() {
  return fake::FileTime + machine().steadyMilliseconds / 1000;
}

std::shared_ptr<FakeFile> newFile(std::string bytes, FileKind kind) {
  auto f = std::make_shared<FakeFile>();
  f->kind = kind;
  f->bytes = std::move(bytes);
  f->inode = machine().nextInode++;
  f->modified = fileClock();
  return f;
}

// As on the systems, a path with a NUL byte in it names nothing: the OS
// would see only the part before the NUL.
bool passable(const std::string& path) {
  return path.find('\0') == std::string::npos;
}

// A path as the fake keeps its names, spelt the way the held-folder calls
// spell them: a run of separators is one, "." parts go and ".." takes back
// the part before it ("a//./b/../c" is "a/c"; "/.." is "/"). A separator
// at the end stays: such a path names a folder only (see lookup()).
std::string canonical(const std::string& path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : "/") + parts[i];
  if (out.empty())
    return path.empty() ? out : ".";
  return out.size() > 1 && path.back() == '/' ? out + "/" : out;
}

bool endsInSeparator(const std::string& path) {
  return path.size() > 1 && path.back() == '/';
}

// The name `path` leads to through its symbolic links; empty for a loop.
std::string follow(const std::string& path) {
  constexpr int MaxLinks = 40;
  std::string current = canonical(path);
  for (int links = 0; links <= MaxLinks; ++links) {
    auto it = machine().symlinks.find(current);
    if (it == machine().symlinks.end())
      return current;
    current = canonical(it->second);
  }
  return std::string();
}

std::shared_ptr<FakeFile> lookup(const std::string& path) {
  const bool folderOnly = endsInSeparator(path);
  auto it = machine().files.find(follow(folderOnly ? path.substr(0, path.size() - 1) : path));
  if (it == machine().files.end())
    return nullptr;
  if (folderOnly && it->second->kind != FileKind::Directory)
    return nullptr;
  return it->second;
}

OpenFile* handleOf(platform::Handle h) {
  auto it = machine().handles.find(h);
  return it == machine().handles.end() ? nullptr : &it->second;
}

void noteOpen() {
  if (!machine().guarded)
    machine().openedBeforeGuard = true;
}

platform::Handle openExisting(const std::string& given, bool writable, bool waits) {
  const std::string path = canonical(given);
  Machine& m = machine();
  noteOpen();
  ++m.opens;
  if (int error = openFault(path))
    return -error;
  auto file = passable(path) ? lookup(path) : nullptr;
  if (!file)
    return -ENOENT;
  if (writable && file->kind == FileKind::Directory)
    return -EISDIR;
  if (waits && file->kind == FileKind::Other)
    ++m.waitingOpens;
  if (writable)
    ++file->writeOpens;
  platform::Handle h = m.nextHandle++;
  m.handles[h] = OpenFile{file, 0, writable, false, {}};
  return h;
}

platform::Handle openForWriting(const std::string& path, std::shared_ptr<FakeFile> file) {
  applyNamedFaults(path, *file);
  ++file->writeOpens;
  platform::Handle h = machine().nextHandle++;
  machine().handles[h] = OpenFile{std::move(file), 0, true, false, {}};
  return h;
}

int rename(const std::string& from, const std::string& to) {
  Machine& m = machine();
  if (auto link = m.symlinks.find(from); link != m.symlinks.end()) {
    if (auto there = m.files.find(to);
        there != m.files.end() && there->second->kind == FileKind::Directory)
      return -EISDIR;
    std::string target = link->second;
    auto owner = m.linkOwners.find(from);
    bool owned = owner != m.linkOwners.end();
    std::uint32_t uid = owned ? owner->second : 0;
    m.symlinks.erase(from);
    m.linkOwners.erase(from);
    m.files.erase(to);
    m.symlinks[to] = target;
    if (owned)
      m.linkOwners[to] = uid;
    else
      m.linkOwners.erase(to);
    return 0;
  }
  auto it = m.files.find(from);
  if (it == m.files.end())
    return -ENOENT;
  if (auto there = m.files.find(to);
      there != m.files.end() && there->second->kind == FileKind::Directory)
    return -EISDIR;
  auto file = it->second;
  m.files.erase(it);
  m.symlinks.erase(to);
  m.linkOwners.erase(to);
  m.files[to] = file;
  return 0;
}

// The read both readFile and readAt make, from byte `start` of the file.
long readFrom(OpenFile* open, std::uint64_t start, unsigned char* buffer, std::size_t n) {
  Machine& m = machine();
  ++m.reads;
  if (!open)
    return -EBADF;
  FakeFile& f = *open->file;
  if (f.kind == FileKind::Directory)
    return -EISDIR;
  if (f.kind == FileKind::Other || f.kind == FileKind::Device) {
    ++m.specialReads;
    return -EIO;
  }
  std::uint64_t size = f.bytes.size();
  std::uint64_t end = start >= size ? start : std::min<std::uint64_t>(size, start + n);
  if (f.failReadAt && reaches(start, end, *f.failReadAt))
    return -f.readError;
  for (FakeFile::FailingRange& r : f.failingRanges) {
    if (r.timesLeft != 0 && n > 0 && start < r.offset + r.length && r.offset < start + n) {
      if (r.timesLeft > 0)
        --r.timesLeft;
      return -r.error;
    }
  }
  boardBeforeRead(f, start, end);
  std::size_t got = static_cast<std::size_t>(end - start);
  if (got > 0)
    std::memcpy(buffer, f.bytes.data() + start, got);
  boardAfterRead(f, start, end);
  return static_cast<long>(got);
}

// Folders. A name in a held folder is the folder's name, a '/' and the name,
// as tests write paths ("gen/BLT7", "/dev/shm/BLT"); a folder that holds a
// name stands whether or not it was added, as a 0755 folder of user 0.
std::string parentOf(const std::string& folder) {
  if (folder.empty())
    return "..";
  if (folder == "/")
    return "/";
  std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos)
    return folder == ".." || folder.ends_with("/..") ? folder + "/.." : std::string();
  if (folder.substr(slash + 1) == "..")
    return folder + "/..";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string nameIn(const std::string& folder, const std::string& name) {
  if (name == ".")
    return folder;
  if (name == "..")
    return parentOf(folder);
  if (folder.empty())
    return name;
  if (folder == "/")
    return "/" + name;
  return folder + "/" + name;
}

bool holdsNames(const std::string& folder) {
  if (folder.empty() || folder == "/")
    return true;
  const std::string prefix = folder + "/";
  Machine& m = machine();
  auto starts = [&](const auto& entries) {
    auto it = entries.lower_bound(prefix);
    return it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0;
  };
  return starts(m.files) || starts(m.symlinks);
}

// The status of a file as its names share it: the names it has are the
// entries that hold it.
platform::NameStatus statusOfFile(const std::shared_ptr<FakeFile>& file) {
  const FakeFile& f = *file;
  platform::NameStatus status{f.kind, platform::FileId{1, f.inode, true}, f.mode, f.owner, f.group};
  for (const auto& entry : machine().files)
    status.links += entry.second == file ? 1 : 0;
  status.size = f.bytes.size();
  status.modifiedNanoseconds = f.modified * 1000000000;
  return status;
}

// The status of whatever stands at the full name `path`, links not followed.
int statusOfName(const std::string& path, platform::NameStatus& status) {
  Machine& m = machine();
  if (auto link = m.symlinks.find(path); link != m.symlinks.end()) {
    status = platform::NameStatus{};
    status.kind = FileKind::Link;
    status.mode = 0777;
    auto owner = m.linkOwners.find(path);
    status.owner = owner == m.linkOwners.end() ? 0 : owner->second;
    auto& inode = m.folderInodes["->" + path];
    if (inode == 0)
      inode = m.nextInode++;
    status.id = platform::FileId{1, inode, true};
    status.links = 1;
    status.size = link->second.size();
    return 0;
  }
  if (auto it = m.files.find(path); it != m.files.end()) {
    status = statusOfFile(it->second);
    return 0;
  }
  if (!holdsNames(path))
    return -ENOENT;
  auto& inode = m.folderInodes[path];
  if (inode == 0)
    inode = m.nextInode++;
  status = platform::NameStatus{FileKind::Directory, platform::FileId{1, inode, true}, 0755, 0, 0};
  return 0;
}

platform::Handle holdFolder(const std::string& folder) {
  Machine& m = machine();
  platform::Handle h = m.nextHandle++;
  OpenFile open;
  open.folder = true;
  open.folderName = folder;
  m.handles[h] = open;
  return h;
}

// The full name of `name` in the held folder `h`; nothing when `h` holds no
// folder.
std::optional<std::string> nameInHeld(platform::Handle h, const std::string& name) {
  auto it = machine().handles.find(h);
  if (it == machine().handles.end() || !it->second.folder || name.empty() ||
      name.find('/') != std::string::npos || !passable(name))
    return std::nullopt;
  return nameIn(it->second.folderName, name);
}

int removeName(const std::string& path) {
  Machine& m = machine();
  if (m.symlinks.erase(path) != 0)
    return 0;
  auto it = m.files.find(path);
  if (it == m.files.end())
    return -ENOENT;
  if (it->second->kind == FileKind::Directory)
    return -EISDIR;
  m.files.erase(it);
  return 0;
}

// As the system rules a sticky folder: a name there is renamed, or renamed
// over, only by the owner of what it names, the folder's owner or root.
bool stickyKeeps(const std::string& folderPath, const std::string& path) {
  Machine& m = machine();
  platform::NameStatus holder;
  platform::NameStatus named;
  if (m.runUser == 0 || statusOfName(folderPath, holder) < 0 || (holder.mode & 01000) == 0 ||
      statusOfName(path, named) < 0)
    return false;
  return named.owner != m.runUser && holder.owner != m.runUser;
}

}  // namespace fake::detail

namespace fake {

using namespace detail;

void reset() {
  machine() = Machine{};
}

void addFile(const std::string& given, const std::string& bytes) {
  const std::string path = canonical(given);
  machine().symlinks.erase(path);
  machine().files[path] = newFile(bytes);
}

void addFolder(const std::string& given) {
  const std::string path = canonical(given);
  machine().files[path] = newFile("", FileKind::Directory);
}

void addFifo(const std::string& given) {
  const std::string path = canonical(given);
  machine().files[path] = newFile("", FileKind::Other);
}

void addDevice(const std::string& given) {
  const std::string path = canonical(given);
  machine().files[path] = newFile("", FileKind::Device);
}

void addSocket(const std::string& given) {
  const std::string path = canonical(given);
  machine().files[path] = newFile("", FileKind::Other);
  machine().files[path]->socket = true;
}

void addTerminal(const std::string& given) {
  const std::string path = canonical(given);
  machine().files[path] = newFile("", FileKind::Device);
  machine().files[path]->terminal = true;
}

void setControllingTerminal(bool has) {
  machine().controllingTerminal = has;
}

void linkFile(const std::string& given, const std::string& target) {
  const std::string alias = canonical(given);
  machine().files[alias] = lookup(target);
}

void addSymlink(const std::string& given, const std::string& target) {
  const std::string link = canonical(given);
  machine().files.erase(link);
  machine().symlinks[link] = target;
  machine().linkOwners.erase(link);
}

bool isSymlink(const std::string& given) {
  const std::string path = canonical(given);
  return machine().symlinks.count(path) != 0;
}

void removeFile(const std::string& given) {
  const std::string path = canonical(given);
  machine().files.erase(path);
  machine().symlinks.erase(path);
  machine().linkOwners.erase(path);
}

void renameFile(const std::string& from, const std::string& to) {
  rename(canonical(from), canonical(to));
}

bool fileExists(const std::string& path) {
  return lookup(path) != nullptr;
}

std::string fileBytes(const std::string& path) {
  auto file = lookup(path);
  return file ? file->bytes : std::string();
}

void setMode(const std::string& given, unsigned mode) {
  const std::string path = canonical(given);
  lookup(path)->mode = mode;
}

void setOwner(const std::string& given, std::uint32_t owner, std::uint32_t group) {
  const std::string path = canonical(given);
  if (machine().symlinks.count(path) != 0) {
    machine().linkOwners[path] = owner;
    return;
  }
  auto file = lookup(path);
  file->owner = owner;
  file->group = group;
}

void setListWriters(const std::string& given, const platform::ListWriters& writers) {
  lookup(canonical(given))->listWriters = writers;
}

std::uint32_t ownerOf(const std::string& given) {
  const std::string path = canonical(given);
  platform::NameStatus status;
  return statusOfName(path, status) == 0 ? status.owner : 0;
}

std::uint32_t groupOf(const std::string& given) {
  const std::string path = canonical(given);
  platform::NameStatus status;
  return statusOfName(path, status) == 0 ? status.group : 0;
}

void setRunUser(std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  machine().runUser = user;
  machine().runGroups = groups.empty() ? std::vector<std::uint32_t>{user} : groups;
}

void setGroupsOf(std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  machine().userGroups[user] = groups;
}

void setDescriptor(int descriptor, const std::string& given, bool readOnly) {
  const std::string path = canonical(given);
  machine().descriptors[descriptor] = path;
  machine().readOnlyDescriptors[descriptor] = readOnly;
}

void setRandomBytes(const std::string& bytes) {
  machine().randomBytes = bytes;
}

const std::vector<int>& sleeps() {
  return machine().sleeps;
}

long folderSyncs() {
  return machine().folderSyncs;
}

std::string temporaryForSignals() {
  return machine().temporary;
}

unsigned modeOf(const std::string& given) {
  const std::string path = canonical(given);
  auto file = lookup(path);
  return file ? file->mode : 0;
}

std::vector<std::string> fileNames() {
  std::map<std::string, bool> names;
  for (const auto& entry : machine().files)
    names[entry.first] = true;
  for (const auto& entry : machine().symlinks)
    names[entry.first] = true;
  std::vector<std::string> all;
  for (const auto& entry : names)
    all.push_back(entry.first);
  return all;
}

int openHandles() {
  return static_cast<int>(machine().handles.size());
}
long openCalls() {
  return machine().opens;
}
long readCalls() {
  return machine().reads;
}
long positionedReads() {
  return machine().positionedReads;
}
long consoleWrites() {
  return machine().consoleWrites;
}
long opensForWriting(const std::string& path) {
  auto file = lookup(path);
  return file ? file->writeOpens : 0;
}
long specialReads() {
  return machine().specialReads;
}
long waitingOpens() {
  return machine().waitingOpens;
}
bool streamsGuardedFirst() {
  return machine().guarded && !machine().openedBeforeGuard;
}

void setModified(const std::string& path, std::int64_t seconds) {
  lookup(path)->modified = seconds;
}

bool isLocked(const std::string& path) {
  auto file = lookup(path);
  return file && file->locked;
}

void setAcl(const std::string& path, const std::string& acl) {
  lookup(path)->acl = acl;
}

std::string aclOf(const std::string& path) {
  auto file = lookup(path);
  return file ? file->acl : std::string();
}

void setDefaultAcl(const std::string& folder, const std::string& acl) {
  machine().defaultAcls[canonical(folder)] = acl;
}

void setClock(const platform::DateTime& when) {
  machine().clock = when;
}

void setOutputTerminal(bool terminal) {
  machine().outputIsTerminal = terminal;
}

const std::string& console() {
  return machine().console;
}

const std::string& standardOutput() {
  return machine().standardOutput;
}

const std::string& standardError() {
  return machine().standardError;
}

}  // namespace fake

namespace platform {

using namespace fake::detail;

int guardStandardStreams() {
  machine().guarded = true;
  return machine().guardError ? -machine().guardError : 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int consoleWrite(Stream stream, std::string_view text) {
  Machine& m = machine();
  ++m.consoleWrites;
  if (m.consoleWritesLeft == 0)
    return -m.consoleError;
  if (m.consoleWritesLeft > 0)
    --m.consoleWritesLeft;
  if (m.brokenStream == stream) {
    if (m.streamWritesLeft == 0)
      return -m.streamError;
    --m.streamWritesLeft;
  }
  m.console.append(text);
  (stream == Stream::Error ? m.standardError : m.standardOutput).append(text);
  return 0;
}

bool consoleIsTerminal(Stream stream) {
  return stream == Stream::Error || machine().outputIsTerminal;
}

std::string boardPath(std::string_view text) {
  return std::string(text);
}

std::string_view consoleLineEnd() {
  return "\n";
}

std::string_view manualName() {
  return "man quarlen";
}

Handle openReadWrite(const std::string& path) {
  return openExisting(path, true, false);
}

Handle openRead(const std::string& path) {
  return openExisting(path, false, true);
}

Handle openReadNoWait(const std::string& path) {
  return openExisting(path, false, false);
}

Handle openJudged(const std::string& given, NameStatus& status) {
  const std::string path = canonical(given);
  if (passable(path) && machine().symlinks.count(path) != 0) {
    noteOpen();
    ++machine().opens;
    return -ELOOP;
  }
  Handle h = openExisting(path, false, false);
  if (h >= 0)
    statusOf(h, status);
  return h;
}

int statusOfPath(const std::string& given, NameStatus& status) {
  const std::string path = canonical(given);
  if (path.empty() || !passable(path))
    return -ENOENT;
  return statusOfName(path, status);
}

int mayWrite(const std::string& given) {
  const std::string path = canonical(given);
  Machine& m = machine();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  auto file = passable(path) ? lookup(path) : nullptr;
  if (!file)
    return -ENOENT;
  return file->kind == FileKind::Directory ? -EISDIR : 0;
}

long readFile(Handle h, unsigned char* buffer, std::size_t n) {
  OpenFile* open = handleOf(h);
  long got = readFrom(open, open ? open->position : 0, buffer, n);
  if (got > 0)
    open->position += static_cast<std::uint64_t>(got);
  return got;
}

long readAt(Handle h, std::uint64_t offset, unsigned char* buffer, std::size_t n) {
  ++machine().positionedReads;
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return -EINVAL;
  // Like pread, it leaves the position readFile goes on from alone.
  return readFrom(handleOf(h), offset, buffer, n);
}

long writeSome(Handle h, const unsigned char* data, std::size_t n, int waitMilliseconds) {
  OpenFile* open = handleOf(h);
  if (!open || !open->writable)
    return -EBADF;
  FakeFile& f = *open->file;
  if (!f.slowReader) {
    int result = writeFile(h, data, n);
    return result < 0 ? result : static_cast<long>(n);
  }
  if (n == 0)
    return 0;
  Machine& m = machine();
  if (f.takesAtOnce == 0) {
    // The wait, with no real waiting: the reader takes its next piece
    // within it, or nothing at all.
    if (f.chunk == 0 || static_cast<std::int64_t>(f.seconds) * 1000 > waitMilliseconds) {
      m.steadyMilliseconds += waitMilliseconds > 0 ? waitMilliseconds : 0;
      return 0;
    }
    m.steadyMilliseconds += static_cast<std::int64_t>(f.seconds) * 1000;
    f.takesAtOnce = f.chunk;
  }
  std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(n, f.takesAtOnce));
  f.takesAtOnce -= taken;
  f.bytes.append(reinterpret_cast<const char*>(data), taken);
  return static_cast<long>(taken);
}

int writeFile(Handle h, const unsigned char* data, std::size_t n) {
  OpenFile* open = handleOf(h);
  if (!open || !open->writable)
    return -EBADF;
  FakeFile& f = *open->file;
  std::size_t fits = n;
  if (f.capacity) {
    std::uint64_t room = *f.capacity > f.bytes.size() ? *f.capacity - f.bytes.size() : 0;
    if (room < n)
      fits = static_cast<std::size_t>(room);
  }
  // The file-size limit binds regular files only, and before the disk does.
  int error = fits < n ? -ENOSPC : 0;
  const std::uint64_t limit = machine().fileSizeLimit;
  if (f.kind == FileKind::Regular && f.bytes.size() + fits > limit) {
    fits = static_cast<std::size_t>(limit > f.bytes.size() ? limit - f.bytes.size() : 0);
    error = -EFBIG;
  }
  f.bytes.append(reinterpret_cast<const char*>(data), fits);
  open->position = f.bytes.size();
  f.modified = fileClock();
  return error;
}

int syncFile(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  return open->file->syncError ? -open->file->syncError : 0;
}

int closeFile(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  if (open->folder) {
    machine().handles.erase(h);
    return 0;
  }
  int error = open->file->closeError;
  if (open->locks)
    open->file->locked = false;
  machine().handles.erase(h);
  return error ? -error : 0;
}

FileKind kindOfPath(const std::string& given) {
  const std::string path = canonical(given);
  auto file = passable(path) ? lookup(path) : nullptr;
  FileKind kind = file ? file->kind : FileKind::Missing;
  swapAfterLook(path);
  return kind;
}

FileKind kindOfHandle(Handle h) {
  OpenFile* open = handleOf(h);
  return open ? open->file->kind : FileKind::Missing;
}

FileId idOfPath(const std::string& given) {
  const std::string path = canonical(given);
  auto file = passable(path) ? lookup(path) : nullptr;
  return file ? FileId{1, file->inode, true} : FileId{};
}

FileId idOfHandle(Handle h) {
  OpenFile* open = handleOf(h);
  return open ? FileId{1, open->file->inode, true} : FileId{};
}

DateTime now() {
  return machine().clock;
}

std::int64_t steadyMilliseconds() {
  return machine().steadyMilliseconds;
}

DateTime dateTimeAt(std::int64_t secondsSince1970) {
  // The fake machine keeps UTC. Days to a date by the proleptic Gregorian
  // calendar, counted in eras of 400 years from 0000-03-01.
  std::int64_t days = secondsSince1970 / 86400;
  std::int64_t rest = secondsSince1970 % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return DateTime{year,
                  month,
                  day,
                  static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60)};
}

void* obtainMemory(std::size_t bytes) {
  if (machine().noMemory)
    return nullptr;
  return ::operator new(bytes, std::nothrow);
}

void releaseMemory(void* block) {
  ::operator delete(block);
}

// The fake's own reading of a path: its names one by one, each run of
// separators one separator, "." and ".." kept for the walk to meet.
int splitPath(const std::string& path, std::string& root, std::string& rest) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  root.assign(1, path.front() == '/' ? '/' : '.');
  std::vector<std::string_view> names;
  const std::string_view whole(path);
  for (std::size_t at = 0; at < whole.size();) {
    std::size_t end = whole.find('/', at);
    if (end == std::string_view::npos)
      end = whole.size();
    if (end > at)
      names.push_back(whole.substr(at, end - at));
    at = end + 1;
  }
  std::string joined;
  for (std::string_view name : names) {
    if (!joined.empty())
      joined.push_back('/');
    joined.append(name.data(), name.size());
  }
  if (!joined.empty() && path.back() == '/')
    joined.push_back('/');
  rest = std::move(joined);
  return 0;
}

Handle openFolder(const std::string& given) {
  std::string path = canonical(given);
  if (endsInSeparator(path))
    path.pop_back();
  noteOpen();
  if (!passable(path))
    return -ENOENT;
  if (path == "/" || path == ".")
    return holdFolder(path == "/" ? "/" : "");
  std::string name = follow(path);
  platform::NameStatus status;
  if (name.empty())
    return -ELOOP;
  if (statusOfName(name, status) != 0)
    return -ENOENT;
  if (status.kind != FileKind::Directory)
    return -ENOTDIR;
  return holdFolder(name);
}

Handle openFolderAt(Handle folder, const std::string& name) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  platform::NameStatus status;
  if (int error = statusOfName(*path, status); error != 0)
    return error;
  if (status.kind == FileKind::Link)
    return -ELOOP;
  if (status.kind != FileKind::Directory)
    return -ENOTDIR;
  return holdFolder(*path);
}

int statusAt(Handle folder, const std::string& name, NameStatus& status) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  int result = statusOfName(*path, status);
  swapAfterLook(*path);
  return result;
}

int statusOf(Handle h, NameStatus& status) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  if (open->folder)
    return statusOfName(open->folderName, status);
  status = statusOfFile(open->file);
  return 0;
}

int readLinkAt(Handle folder, const std::string& name, std::string& target, NameStatus& status) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  auto link = machine().symlinks.find(*path);
  if (link == machine().symlinks.end())
    return machine().files.count(*path) != 0 ? -EINVAL : -ENOENT;
  target = link->second;
  return statusOfName(*path, status);
}

Handle createTemporaryAt(Handle folder, const std::string& name) {
  Machine& m = machine();
  noteOpen();
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  if (auto* fault = faultFor(m.createFaults, *path))
    return -*fault;
  NameStatus there;
  if (statusOfName(*path, there) == 0)
    return -EEXIST;
  auto file = newFile("");
  file->mode = 0600;
  file->owner = m.runUser;
  file->group = m.runGroups.front();
  file->locked = true;
  if (auto acl = m.defaultAcls.find(handleOf(folder)->folderName); acl != m.defaultAcls.end())
    file->acl = acl->second;
  m.files[*path] = file;
  m.temporary = *path;
  m.temporaryFile = file;
  return openForWriting(*path, file);
}

void forgetTemporary() {
  Machine& m = machine();
  m.temporary.clear();
  if (m.temporaryFile)
    m.temporaryFile->locked = false;
  m.temporaryFile.reset();
}

bool locksTemporaries() {
  return true;
}

int listFolder(Handle folder, std::vector<std::string>& names) {
  OpenFile* open = handleOf(folder);
  if (!open || !open->folder)
    return -EBADF;
  const std::string& held = open->folderName;
  const std::string prefix = held.empty() ? "" : held == "/" ? "/" : held + "/";
  std::map<std::string, bool> found;
  auto look = [&](const std::string& path) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
      return;
    if (prefix.empty() && path.front() == '/')
      return;
    std::string rest = path.substr(prefix.size());
    found[rest.substr(0, rest.find('/'))] = true;
  };
  for (const auto& entry : machine().files)
    look(entry.first);
  for (const auto& entry : machine().symlinks)
    look(entry.first);
  names.clear();
  for (const auto& entry : found)
    names.push_back(entry.first);
  return 0;
}

Handle openUnlockedAt(Handle folder, const std::string& name) {
  Machine& m = machine();
  noteOpen();
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  if (m.symlinks.count(*path) != 0)
    return -ELOOP;
  auto it = m.files.find(*path);
  if (it == m.files.end())
    return -ENOENT;
  if (it->second->locked)
    return -EAGAIN;
  it->second->locked = true;
  platform::Handle h = m.nextHandle++;
  m.handles[h] = OpenFile{it->second, 0, false, false, {}, true};
  return h;
}

int modificationTime(Handle h, std::int64_t& seconds) {
  OpenFile* open = handleOf(h);
  if (!open || open->folder)
    return -EBADF;
  seconds = open->file->modified;
  return 0;
}

Handle openForWritingAt(Handle folder, const std::string& name) {
  noteOpen();
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  if (auto* fault = faultFor(machine().createFaults, *path))
    return -*fault;
  if (machine().symlinks.count(*path) != 0)
    return -ELOOP;
  auto it = machine().files.find(*path);
  if (it == machine().files.end())
    return -ENOENT;
  if (it->second->kind == FileKind::Directory)
    return -EISDIR;
  if (it->second->socket || (it->second->terminal && !machine().controllingTerminal))
    return -ENXIO;
  return openForWriting(*path, it->second);
}

int mayOpenForWritingAt(Handle folder, const std::string& name) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  auto it = machine().files.find(*path);
  if (it == machine().files.end())
    return machine().symlinks.count(*path) != 0 ? 0 : -ENOENT;
  if (it->second->socket)
    return -ENXIO;
  if (it->second->terminal)
    return machine().controllingTerminal ? OwnTerminal : -ENXIO;
  return 0;
}

int mayWriteThrough(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  return open->writable || open->folder ? 0 : -EBADF;
}

// As openExisting, but at the name itself: a link there is not followed.
Handle openExistingAt(Handle folder, const std::string& name, ReadMode mode) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  if (machine().symlinks.count(*path) != 0) {
    noteOpen();
    ++machine().opens;
    return -ELOOP;
  }
  return openExisting(*path, mode == ReadMode::ReadWrite, mode == ReadMode::Waiting);
}

namespace {

// The permission bits of "rwx", "r--" and the like; false for anything else.
bool parseBits(const std::string& text, unsigned& bits) {
  bits = 0;
  if (text.size() != 3)
    return false;
  constexpr char Letters[] = {'r', 'w', 'x'};
  constexpr unsigned Bits[] = {platform::Read, platform::Write, platform::Execute};
  for (std::size_t i = 0; i < 3; ++i) {
    if (text[i] == Letters[i])
      bits |= Bits[i];
    else if (text[i] != '-')
      return false;
  }
  return true;
}

// The classes an ACL text holds, its users and groups named by number, the
// mask applied as the system applies it. Result: false for a text the fake
// does not read.
bool parseAcl(const std::string& text, AccessClasses& access) {
  access = AccessClasses{};
  unsigned mask = platform::Read | platform::Write | platform::Execute;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(",\n", start);
    if (end == std::string::npos)
      end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty())
      continue;
    const std::size_t first = entry.find(':');
    const std::size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
    if (second == std::string::npos)
      return false;
    const std::string tag = entry.substr(0, first);
    const std::string qualifier = entry.substr(first + 1, second - first - 1);
    unsigned bits = 0;
    if (!parseBits(entry.substr(second + 1), bits))
      return false;
    std::uint32_t id = 0;
    if (!qualifier.empty()) {
      if (qualifier.find_first_not_of("0123456789") != std::string::npos || qualifier.size() > 9)
        return false;
      id = static_cast<std::uint32_t>(std::stoul(qualifier));
    }
    if (tag == "user" || tag == "u") {
      if (qualifier.empty())
        access.owner = bits;
      else
        access.users.push_back(platform::AccessEntry{id, bits});
    } else if (tag == "group" || tag == "g") {
      if (qualifier.empty())
        access.group = bits;
      else
        access.groups.push_back(platform::AccessEntry{id, bits});
    } else if ((tag == "mask" || tag == "m") && qualifier.empty()) {
      mask = bits;
    } else if ((tag == "other" || tag == "o") && qualifier.empty()) {
      access.others = bits;
    } else {
      return false;
    }
  }
  access.group &= mask;
  for (platform::AccessEntry& named : access.users)
    named.bits &= mask;
  for (platform::AccessEntry& named : access.groups)
    named.bits &= mask;
  return true;
}

// The file a handle is open on, a folder that was added included; nullptr
// for a folder that was not (a 0755 folder of root's, with no list).
FakeFile* fileOfHandle(OpenFile& open) {
  if (!open.folder)
    return open.file.get();
  auto it = machine().files.find(open.folderName);
  return it == machine().files.end() ? nullptr : it->second.get();
}

}  // namespace

int listWriters(Handle h, ListWriters& writers) {
  OpenFile* open = handleOf(h);
  if (!open || open->folder)
    return -EBADF;
  if (open->file->aclError != 0)
    return -open->file->aclError;
  if (open->file->acl.empty()) {
    writers = open->file->listWriters;
    return 0;
  }
  AccessClasses access;
  if (!parseAcl(open->file->acl, access))
    return -EINVAL;
  writers = ListWriters{};
  writers.groups = (access.group & platform::Write) != 0;
  for (const platform::AccessEntry& named : access.users) {
    if ((named.bits & platform::Write) != 0)
      writers.users.push_back(named.id);
  }
  for (const platform::AccessEntry& named : access.groups)
    writers.groups = writers.groups || (named.bits & platform::Write) != 0;
  return 0;
}

int accessOf(Handle h, AccessClasses& access) {
  access = AccessClasses{};
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  NameStatus status;
  if (int error = statusOf(h, status); error < 0)
    return error;
  const FakeFile* file = fileOfHandle(*open);
  if (file != nullptr && file->aclError != 0)
    return -file->aclError;
  if (file != nullptr && !file->acl.empty())
    return parseAcl(file->acl, access) ? 0 : -EINVAL;
  access.owner = (status.mode >> 6) & 7;
  access.group = (status.mode >> 3) & 7;
  access.others = status.mode & 7;
  return 0;
}

int groupsOf(std::uint32_t user, std::vector<std::uint32_t>& groups) {
  auto it = machine().userGroups.find(user);
  groups = it == machine().userGroups.end() ? std::vector<std::uint32_t>{} : it->second;
  return 0;
}

int awaitWriter(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  if (!open->folder && open->file->kind == FileKind::Other)
    ++machine().waitingOpens;
  return 0;
}

int renameAt(Handle folder, const std::string& from, const std::string& to) {
  std::optional<std::string> fromPath = nameInHeld(folder, from);
  std::optional<std::string> toPath = nameInHeld(folder, to);
  if (!fromPath || !toPath)
    return -EBADF;
  if (int error = replaceFault(*toPath))
    return -error;
  const std::string& folderName = handleOf(folder)->folderName;
  if (stickyKeeps(folderName, *fromPath) || stickyKeeps(folderName, *toPath))
    return -EPERM;
  return rename(*fromPath, *toPath);
}

int removeAt(Handle folder, const std::string& name) {
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!path)
    return -EBADF;
  return removeName(*path);
}

int syncFolder(Handle folder) {
  OpenFile* open = handleOf(folder);
  if (!open || !open->folder)
    return -EBADF;
  ++machine().folderSyncs;
  return 0;
}

// The faults a test set for a file created in the folder answer for it.
int mayCreateAt(Handle folder) {
  std::optional<std::string> path = nameInHeld(folder, ".quarlen-");
  if (!path)
    return -EBADF;
  if (auto* fault = faultFor(machine().createFaults, *path))
    return -*fault;
  return 0;
}

std::uint64_t fileSizeLimit() {
  return machine().fileSizeLimit;
}

// A disk a test filled for the files created in the folder answers for it.
int freeSpaceAt(Handle folder, std::uint64_t& bytes) {
  std::optional<std::string> path = nameInHeld(folder, ".quarlen-");
  if (!path)
    return -EBADF;
  const std::uint64_t* capacity = faultFor(machine().capacities, *path);
  bytes = capacity != nullptr ? *capacity : fake::FreeSpace;
  return 0;
}

int setPermissions(Handle h, unsigned mode) {
  OpenFile* open = handleOf(h);
  if (!open || open->folder)
    return -EBADF;
  open->file->mode = mode & 07777;
  return 0;
}

// As POSIX allows: root gives a file to anyone; its owner may give it to one
// of the owner's groups.
int setOwner(Handle h, std::int64_t owner, std::int64_t group) {
  Machine& m = machine();
  OpenFile* open = handleOf(h);
  if (!open || open->folder)
    return -EBADF;
  FakeFile& f = *open->file;
  if (m.runUser != 0) {
    if (owner != KeepId && static_cast<std::uint32_t>(owner) != f.owner)
      return -EPERM;
    bool member = false;
    for (std::uint32_t g : m.runGroups)
      member = member || static_cast<std::int64_t>(g) == group;
    if (group != KeepId && static_cast<std::uint32_t>(group) != f.group &&
        (f.owner != m.runUser || !member))
      return -EPERM;
  }
  if (owner != KeepId)
    f.owner = static_cast<std::uint32_t>(owner);
  if (group != KeepId)
    f.group = static_cast<std::uint32_t>(group);
  return 0;
}

int copyAccessAcl(Handle folder, const std::string& name, const FileId& from, Handle to) {
  OpenFile* open = handleOf(to);
  std::optional<std::string> path = nameInHeld(folder, name);
  if (!open || open->folder || !path)
    return -EBADF;
  if (machine().symlinks.count(*path) != 0)
    return -ELOOP;
  auto it = machine().files.find(*path);
  if (it == machine().files.end() || it->second->kind != FileKind::Regular ||
      FileId{1, it->second->inode, true} != from)
    return -ENOENT;
  open->file->acl = it->second->acl;
  return 0;
}

int dropAccessAcl(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open || open->folder)
    return -EBADF;
  open->file->acl.clear();
  return 0;
}

unsigned newFilePermissions() {
  return 0644;
}

std::uint32_t runUser() {
  return machine().runUser;
}

int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin")
    return 0;
  if (path == "/dev/stdout")
    return 1;
  if (path == "/dev/stderr")
    return 2;
  for (std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!path.starts_with(folder) || path.size() == folder.size() ||
        path.size() > folder.size() + 9)
      continue;
    // The systems' own folders of descriptors know no leading zero.
    if (path.size() > folder.size() + 1 && path[folder.size()] == '0')
      return -1;
    int n = 0;
    for (char c : std::string_view(path).substr(folder.size())) {
      if (c < '0' || c > '9')
        return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  }
  return -1;
}

Handle openDescriptor(int descriptor) {
  noteOpen();
  auto it = machine().descriptors.find(descriptor);
  if (it == machine().descriptors.end())
    return -EBADF;
  auto file = lookup(it->second);
  if (!file)
    return -EBADF;
  if (machine().readOnlyDescriptors[descriptor]) {
    platform::Handle h = machine().nextHandle++;
    machine().handles[h] = OpenFile{file, 0, false, false, {}};
    return h;
  }
  return openForWriting(it->second, file);
}

// A fixed sequence unless a test gave bytes: each call gets bytes no earlier
// call got, so names made from them differ.
int randomBytes(unsigned char* buffer, std::size_t n) {
  Machine& m = machine();
  for (std::size_t i = 0; i < n; ++i) {
    if (!m.randomBytes.empty()) {
      buffer[i] = static_cast<unsigned char>(m.randomBytes.front());
      m.randomBytes.erase(0, 1);
    } else {
      buffer[i] = static_cast<unsigned char>(m.randomCounter >> (8 * (i % 8)));
    }
  }
  ++m.randomCounter;
  return 0;
}

void sleepSeconds(int seconds) {
  machine().sleeps.push_back(seconds);
  machine().steadyMilliseconds += static_cast<std::int64_t>(seconds) * 1000;
}

}  // namespace platform

}  // namespace quarlen
