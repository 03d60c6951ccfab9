#include "platform/fake.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace quarlen {

namespace {

struct FakeFile {
  std::string bytes;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> failReadAt;
  int readError = 0;
  std::optional<std::uint64_t> failSeekAt;
  int seekError = 0;
  std::optional<std::uint64_t> capacity;
  int closeError = 0;
};

struct OpenFile {
  std::shared_ptr<FakeFile> file;
  std::uint64_t position = 0;
  bool writable = false;
};

struct Machine {
  std::map<std::string, std::shared_ptr<FakeFile>> files;
  std::map<std::string, int> openFaults;
  std::map<std::string, int> createFaults;
  std::map<std::string, std::uint64_t> capacities;
  std::map<platform::Handle, OpenFile> handles;
  platform::Handle nextHandle = 5;
  std::uint64_t nextInode = 1;
  std::string console;
  int consoleWritesLeft = -1;
  int consoleError = 0;
  bool noMemory = false;
  long seeks = 0;
  long reads = 0;
  platform::DateTime clock{2004, 1, 9, 7, 5, 3};
};

Machine& machine() {
  static Machine m;
  return m;
}

std::shared_ptr<FakeFile> newFile(std::string bytes) {
  auto f = std::make_shared<FakeFile>();
  f->bytes = std::move(bytes);
  f->inode = machine().nextInode++;
  return f;
}

std::shared_ptr<FakeFile> lookup(const std::string& path) {
  auto it = machine().files.find(path);
  return it == machine().files.end() ? nullptr : it->second;
}

OpenFile* handleOf(platform::Handle h) {
  auto it = machine().handles.find(h);
  return it == machine().handles.end() ? nullptr : &it->second;
}

platform::Handle openExisting(const std::string& path, bool writable) {
  Machine& m = machine();
  if (auto fault = m.openFaults.find(path); fault != m.openFaults.end())
    return -fault->second;
  auto file = lookup(path);
  if (!file)
    return -ENOENT;
  platform::Handle h = m.nextHandle++;
  m.handles[h] = OpenFile{file, 0, writable};
  return h;
}

}  // namespace

namespace fake {

void reset() {
  machine() = Machine{};
}

void addFile(const std::string& path, const std::string& bytes) {
  machine().files[path] = newFile(bytes);
}

void linkFile(const std::string& alias, const std::string& target) {
  machine().files[alias] = lookup(target);
}

void removeFile(const std::string& path) {
  machine().files.erase(path);
}

bool fileExists(const std::string& path) {
  return lookup(path) != nullptr;
}

std::string fileBytes(const std::string& path) {
  auto file = lookup(path);
  return file ? file->bytes : std::string();
}

int openHandles() {
  return static_cast<int>(machine().handles.size());
}
long seekCalls() {
  return machine().seeks;
}
long readCalls() {
  return machine().reads;
}

void failOpen(const std::string& path, int error) {
  machine().openFaults[path] = error;
}
void failCreate(const std::string& path, int error) {
  machine().createFaults[path] = error;
}

void failReadAt(const std::string& path, std::uint64_t offset, int error) {
  auto file = lookup(path);
  file->failReadAt = offset;
  file->readError = error;
}

void failSeekAt(const std::string& path, std::uint64_t offset, int error) {
  auto file = lookup(path);
  file->failSeekAt = offset;
  file->seekError = error;
}

void diskFullAfter(const std::string& path, std::uint64_t bytes) {
  machine().capacities[path] = bytes;
}

void failClose(const std::string& path, int error) {
  lookup(path)->closeError = error;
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

const std::string& console() {
  return machine().console;
}

}  // namespace fake

namespace platform {

int consoleWrite(std::string_view text) {
  Machine& m = machine();
  if (m.consoleWritesLeft == 0)
    return -m.consoleError;
  if (m.consoleWritesLeft > 0)
    --m.consoleWritesLeft;
  m.console.append(text);
  return 0;
}

Handle openReadWrite(const std::string& path) {
  return openExisting(path, true);
}

Handle openRead(const std::string& path) {
  return openExisting(path, false);
}

Handle createFile(const std::string& path) {
  Machine& m = machine();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  if (path.empty())
    return -ENOENT;
  auto file = lookup(path);
  if (file) {
    file->bytes.clear();
  } else {
    file = newFile("");
    m.files[path] = file;
  }
  if (auto cap = m.capacities.find(path); cap != m.capacities.end())
    file->capacity = cap->second;
  Handle h = m.nextHandle++;
  m.handles[h] = OpenFile{file, 0, true};
  return h;
}

int seekFile(Handle h, std::uint64_t offset) {
  ++machine().seeks;
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  FakeFile& f = *open->file;
  if (f.failSeekAt && *f.failSeekAt == offset) {
    f.failSeekAt.reset();
    return -f.seekError;
  }
  open->position = offset;
  return 0;
}

long readFile(Handle h, unsigned char* buffer, std::size_t n) {
  ++machine().reads;
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  FakeFile& f = *open->file;
  std::uint64_t size = f.bytes.size();
  std::uint64_t start = open->position;
  std::uint64_t end = start >= size ? start : std::min<std::uint64_t>(size, start + n);
  if (f.failReadAt && (*f.failReadAt < end || *f.failReadAt <= start)) {
    return -f.readError;
  }
  std::size_t got = static_cast<std::size_t>(end - start);
  if (got > 0)
    std::memcpy(buffer, f.bytes.data() + start, got);
  open->position = end;
  return static_cast<long>(got);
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

int closeFile(Handle h) {
  OpenFile* open = handleOf(h);
  if (!open)
    return -EBADF;
  int error = open->file->closeError;
  machine().handles.erase(h);
  return error ? -error : 0;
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
