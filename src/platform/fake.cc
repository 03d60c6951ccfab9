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

namespace quarlen {

namespace {

using platform::FileKind;

struct FakeFile {
  FileKind kind = FileKind::Regular;
  std::string bytes;
  std::uint64_t inode = 0;
  unsigned mode = 0644;
  std::optional<std::uint64_t> failReadAt;
  int readError = 0;
  std::optional<std::uint64_t> capacity;
  int closeError = 0;
  int syncError = 0;
  long writeOpens = 0;
};

struct OpenFile {
  std::shared_ptr<FakeFile> file;
  std::uint64_t position = 0;
  bool writable = false;
};

struct Replacement {
  std::shared_ptr<FakeFile> file;  // the file being read
  std::string path;
  std::uint64_t offset = 0;
  std::string replacement;
};

struct BoardWrite {
  std::shared_ptr<FakeFile> file;  // the file being read
  std::uint64_t offset = 0;        // the read that reaches this byte
  std::uint64_t at = 0;            // where the board writes
  std::string bytes;
};

// An open fault: the error, and how many more opens it fails (or
// fake::EveryTime).
struct OpenFault {
  int error = 0;
  int timesLeft = fake::EveryTime;
};

struct Machine {
  std::map<std::string, std::shared_ptr<FakeFile>> files;
  std::map<std::string, std::string> symlinks;
  std::map<std::string, OpenFault> openFaults;
  std::map<std::string, int> createFaults;
  std::map<std::string, std::uint64_t> capacities;
  std::map<std::string, int> closeFaults;
  std::map<std::string, int> syncFaults;
  std::map<std::string, int> replaceFaults;
  std::map<platform::Handle, OpenFile> handles;
  std::optional<Replacement> replacement;
  std::optional<BoardWrite> boardWrite;
  std::optional<std::pair<std::string, std::string>> lookReplacement;
  platform::Handle nextHandle = 5;
  std::uint64_t nextInode = 1;
  std::string console;
  std::string standardOutput;
  std::string standardError;
  int consoleWritesLeft = -1;
  int consoleError = 0;
  std::optional<platform::Stream> brokenStream;
  int streamWritesLeft = -1;
  int streamError = 0;
  bool noMemory = false;
  int guardError = 0;
  bool guarded = false;
  bool openedBeforeGuard = false;
  long opens = 0;
  long reads = 0;
  long positionedReads = 0;
  long specialReads = 0;
  long waitingOpens = 0;
  platform::DateTime clock{2004, 1, 9, 7, 5, 3};
};

Machine& machine() {
  static Machine m;
  return m;
}

std::shared_ptr<FakeFile> newFile(std::string bytes, FileKind kind = FileKind::Regular) {
  auto f = std::make_shared<FakeFile>();
  f->kind = kind;
  f->bytes = std::move(bytes);
  f->inode = machine().nextInode++;
  return f;
}

// The name `path` leads to through its symbolic links; empty for a loop.
std::string follow(const std::string& path, bool* device = nullptr) {
  constexpr int MaxLinks = 40;
  std::string current = path;
  for (int links = 0; links <= MaxLinks; ++links) {
    if (device && (current.starts_with("/dev/") || current.starts_with("/proc/")))
      *device = true;
    auto it = machine().symlinks.find(current);
    if (it == machine().symlinks.end())
      return current;
    current = it->second;
  }
  return std::string();
}

std::shared_ptr<FakeFile> lookup(const std::string& path) {
  auto it = machine().files.find(follow(path));
  return it == machine().files.end() ? nullptr : it->second;
}

OpenFile* handleOf(platform::Handle h) {
  auto it = machine().handles.find(h);
  return it == machine().handles.end() ? nullptr : &it->second;
}

void noteOpen() {
  if (!machine().guarded)
    machine().openedBeforeGuard = true;
}

platform::Handle openExisting(const std::string& path, bool writable, bool waits) {
  Machine& m = machine();
  noteOpen();
  ++m.opens;
  if (auto it = m.openFaults.find(path); it != m.openFaults.end() && it->second.timesLeft != 0) {
    if (it->second.timesLeft > 0)
      --it->second.timesLeft;
    return -it->second.error;
  }
  auto file = lookup(path);
  if (!file)
    return -ENOENT;
  if (writable && file->kind == FileKind::Directory)
    return -EISDIR;
  if (waits && file->kind == FileKind::Other)
    ++m.waitingOpens;
  if (writable)
    ++file->writeOpens;
  platform::Handle h = m.nextHandle++;
  m.handles[h] = OpenFile{file, 0, writable};
  return h;
}

// The faults a test set for a name apply to whatever file is created there.
void applyNamedFaults(const std::string& path, FakeFile& file) {
  Machine& m = machine();
  if (auto cap = m.capacities.find(path); cap != m.capacities.end())
    file.capacity = cap->second;
  if (auto fault = m.closeFaults.find(path); fault != m.closeFaults.end())
    file.closeError = fault->second;
  if (auto fault = m.syncFaults.find(path); fault != m.syncFaults.end())
    file.syncError = fault->second;
}

platform::Handle openForWriting(const std::string& path, std::shared_ptr<FakeFile> file) {
  applyNamedFaults(path, *file);
  ++file->writeOpens;
  platform::Handle h = machine().nextHandle++;
  machine().handles[h] = OpenFile{std::move(file), 0, true};
  return h;
}

int rename(const std::string& from, const std::string& to) {
  Machine& m = machine();
  auto it = m.files.find(from);
  if (it == m.files.end())
    return -ENOENT;
  if (auto there = m.files.find(to);
      there != m.files.end() && there->second->kind == FileKind::Directory)
    return -EISDIR;
  auto file = it->second;
  m.files.erase(it);
  m.symlinks.erase(to);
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
  auto reaches = [&](std::uint64_t offset) { return offset < end || offset <= start; };
  if (f.failReadAt && reaches(*f.failReadAt))
    return -f.readError;
  if (m.replacement && m.replacement->file.get() == &f && reaches(m.replacement->offset)) {
    Replacement r = *m.replacement;
    m.replacement.reset();
    rename(r.replacement, r.path);
  }
  std::size_t got = static_cast<std::size_t>(end - start);
  if (got > 0)
    std::memcpy(buffer, f.bytes.data() + start, got);
  if (m.boardWrite && m.boardWrite->file.get() == &f && reaches(m.boardWrite->offset)) {
    BoardWrite w = *m.boardWrite;
    m.boardWrite.reset();
    std::size_t at = static_cast<std::size_t>(w.at);
    if (f.bytes.size() < at + w.bytes.size())
      f.bytes.resize(at + w.bytes.size(), '\0');
    f.bytes.replace(at, w.bytes.size(), w.bytes);
  }
  return static_cast<long>(got);
}

}  // namespace

namespace fake {

void reset() {
  machine() = Machine{};
}

void addFile(const std::string& path, const std::string& bytes) {
  machine().symlinks.erase(path);
  machine().files[path] = newFile(bytes);
}

void addFolder(const std::string& path) {
  machine().files[path] = newFile("", FileKind::Directory);
}

void addFifo(const std::string& path) {
  machine().files[path] = newFile("", FileKind::Other);
}

void addDevice(const std::string& path) {
  machine().files[path] = newFile("", FileKind::Device);
}

void linkFile(const std::string& alias, const std::string& target) {
  machine().files[alias] = lookup(target);
}

void addSymlink(const std::string& link, const std::string& target) {
  machine().files.erase(link);
  machine().symlinks[link] = target;
}

bool isSymlink(const std::string& path) {
  return machine().symlinks.count(path) != 0;
}

void removeFile(const std::string& path) {
  machine().files.erase(path);
  machine().symlinks.erase(path);
}

bool fileExists(const std::string& path) {
  return lookup(path) != nullptr;
}

std::string fileBytes(const std::string& path) {
  auto file = lookup(path);
  return file ? file->bytes : std::string();
}

void setMode(const std::string& path, unsigned mode) {
  lookup(path)->mode = mode;
}

unsigned modeOf(const std::string& path) {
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

void replaceDuringRead(const std::string& path, std::uint64_t offset,
                       const std::string& replacement) {
  machine().replacement = Replacement{lookup(path), path, offset, replacement};
}

void writeDuringRead(const std::string& path, std::uint64_t offset, std::uint64_t at,
                     const std::string& bytes) {
  machine().boardWrite = BoardWrite{lookup(path), offset, at, bytes};
}

void replaceAfterLook(const std::string& path, const std::string& replacement) {
  machine().lookReplacement = std::make_pair(path, replacement);
}

void failOpen(const std::string& path, int error, int times) {
  machine().openFaults[path] = OpenFault{error, times};
}
void failCreate(const std::string& path, int error) {
  machine().createFaults[path] = error;
}

void failReadAt(const std::string& path, std::uint64_t offset, int error) {
  auto file = lookup(path);
  file->failReadAt = offset;
  file->readError = error;
}

void diskFullAfter(const std::string& path, std::uint64_t bytes) {
  machine().capacities[path] = bytes;
}

void failClose(const std::string& path, int error) {
  machine().closeFaults[path] = error;
  if (auto file = lookup(path))
    file->closeError = error;
}

void failSync(const std::string& path, int error) {
  machine().syncFaults[path] = error;
  if (auto file = lookup(path))
    file->syncError = error;
}

void failReplace(const std::string& to, int error) {
  machine().replaceFaults[to] = error;
}

void failStandardStreams(int error) {
  machine().guardError = error;
}

void failConsoleAfter(int writes, int error) {
  machine().consoleWritesLeft = writes;
  machine().consoleError = error;
}

void failMemory() {
  machine().noMemory = true;
}

void setClock(const platform::DateTime& when) {
  machine().clock = when;
}

void failStreamAfter(platform::Stream stream, int writes, int error) {
  machine().brokenStream = stream;
  machine().streamWritesLeft = writes;
  machine().streamError = error;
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

int guardStandardStreams() {
  machine().guarded = true;
  return machine().guardError ? -machine().guardError : 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int consoleWrite(Stream stream, std::string_view text) {
  Machine& m = machine();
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

Handle createFile(const std::string& path) {
  Machine& m = machine();
  noteOpen();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  if (path.empty())
    return -ENOENT;
  auto file = lookup(path);
  if (file && file->kind == FileKind::Directory)
    return -EISDIR;
  if (file) {
    file->bytes.clear();
  } else {
    file = newFile("");
    std::string name = follow(path);
    if (name.empty())
      return -ELOOP;
    m.files[name] = file;
  }
  return openForWriting(path, file);
}

int mayCreate(const std::string& path) {
  Machine& m = machine();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  return path.empty() ? -ENOENT : 0;
}

int mayWrite(const std::string& path) {
  Machine& m = machine();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  auto file = lookup(path);
  if (!file)
    return -ENOENT;
  return file->kind == FileKind::Directory ? -EISDIR : 0;
}

Handle createTemporary(const std::string& path, const std::string& model) {
  Machine& m = machine();
  noteOpen();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  if (path.empty())
    return -ENOENT;
  if (auto there = m.files.find(path);
      there != m.files.end() && there->second->kind == FileKind::Directory)
    return -EISDIR;
  m.files.erase(path);
  m.symlinks.erase(path);
  auto file = newFile("");
  if (auto original = lookup(model); original && original->kind == FileKind::Regular)
    file->mode = original->mode;
  m.files[path] = file;
  return openForWriting(path, file);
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
  f.bytes.append(reinterpret_cast<const char*>(data), fits);
  open->position = f.bytes.size();
  return fits < n ? -ENOSPC : 0;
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
  int error = open->file->closeError;
  machine().handles.erase(h);
  return error ? -error : 0;
}

int replaceFile(const std::string& from, const std::string& to) {
  if (auto fault = machine().replaceFaults.find(to); fault != machine().replaceFaults.end())
    return -fault->second;
  return rename(from, to);
}

int removeFile(const std::string& path) {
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

FileKind kindOfPath(const std::string& path) {
  auto file = lookup(path);
  FileKind kind = file ? file->kind : FileKind::Missing;
  Machine& m = machine();
  if (m.lookReplacement && m.lookReplacement->first == path) {
    auto [to, from] = *m.lookReplacement;
    m.lookReplacement.reset();
    rename(from, to);
  }
  return kind;
}

FileKind kindOfHandle(Handle h) {
  OpenFile* open = handleOf(h);
  return open ? open->file->kind : FileKind::Missing;
}

std::string resolvedPath(const std::string& path) {
  return path.empty() ? std::string() : follow(path);
}

bool isDevicePath(const std::string& path) {
  bool device = false;
  follow(path, &device);
  return device;
}

FileId idOfPath(const std::string& path) {
  auto file = lookup(path);
  return file ? FileId{1, file->inode, true} : FileId{};
}

FileId idOfHandle(Handle h) {
  OpenFile* open = handleOf(h);
  return open ? FileId{1, open->file->inode, true} : FileId{};
}

DateTime now() {
  return machine().clock;
}

void* obtainMemory(std::size_t bytes) {
  if (machine().noMemory)
    return nullptr;
  return ::operator new(bytes, std::nothrow);
}

void releaseMemory(void* block) {
  ::operator delete(block);
}

}  // namespace platform

}  // namespace quarlen
