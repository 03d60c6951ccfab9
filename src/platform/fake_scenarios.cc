// What a test makes happen to the in-memory machine: faults by path (a path
// ending in '*' covers every path that begins with the rest), faults of the
// console, the memory and the standard streams, and the board that renames
// or writes files in the middle of a read or after a number of looks.

#include <cstdint>
#include <string>

#include "platform/fake.h"
#include "platform/fake_machine.h"

namespace quarlen::fake {

namespace detail {

bool covers(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*')
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == path;
}

int openFault(const std::string& path) {
  Machine& m = machine();
  auto it = m.openFaults.find(path);
  if (it == m.openFaults.end() || it->second.timesLeft == 0)
    return 0;
  if (it->second.timesLeft > 0)
    --it->second.timesLeft;
  return it->second.error;
}

// The faults a test set for a name apply to whatever file is created there.
void applyNamedFaults(const std::string& path, FakeFile& file) {
  Machine& m = machine();
  if (auto* cap = faultFor(m.capacities, path))
    file.capacity = *cap;
  if (auto* fault = faultFor(m.closeFaults, path))
    file.closeError = *fault;
  if (auto* fault = faultFor(m.syncFaults, path))
    file.syncError = *fault;
}

// A rename fault that still holds for `to`, counted down.
int replaceFault(const std::string& to) {
  CountedFault* fault = faultFor(machine().replaceFaults, to);
  if (!fault || fault->timesLeft == 0)
    return 0;
  if (fault->timesLeft > 0)
    --fault->timesLeft;
  return fault->error;
}

void swapAfterLook(const std::string& path) {
  Machine& m = machine();
  if (m.lookReplacement && m.lookReplacement->path == path &&
      m.lookReplacement->looksBefore-- == 0) {
    LookReplacement swap = *m.lookReplacement;
    m.lookReplacement.reset();
    if (swap.replacement.empty()) {
      m.symlinks.erase(swap.path);
      m.linkOwners.erase(swap.path);
      m.files.erase(swap.path);
    } else {
      rename(swap.replacement, swap.path);
    }
  }
}

void boardBeforeRead(const FakeFile& file, std::uint64_t start, std::uint64_t end) {
  Machine& m = machine();
  if (m.replacement && m.replacement->file.get() == &file &&
      reaches(start, end, m.replacement->offset)) {
    Replacement r = *m.replacement;
    m.replacement.reset();
    rename(r.replacement, r.path);
  }
}

void boardAfterRead(FakeFile& file, std::uint64_t start, std::uint64_t end) {
  Machine& m = machine();
  if (m.boardWrite && m.boardWrite->file.get() == &file &&
      reaches(start, end, m.boardWrite->offset)) {
    BoardWrite w = *m.boardWrite;
    m.boardWrite.reset();
    std::size_t at = static_cast<std::size_t>(w.at);
    if (file.bytes.size() < at + w.bytes.size())
      file.bytes.resize(at + w.bytes.size(), '\0');
    file.bytes.replace(at, w.bytes.size(), w.bytes);
  }
}

}  // namespace detail

using namespace detail;

void replaceDuringRead(const std::string& path, std::uint64_t offset,
                       const std::string& replacement) {
  machine().replacement = Replacement{lookup(path), path, offset, replacement};
}

void writeDuringRead(const std::string& path, std::uint64_t offset, std::uint64_t at,
                     const std::string& bytes) {
  machine().boardWrite = BoardWrite{lookup(path), offset, at, bytes};
}

void slowReader(const std::string& path, std::uint64_t atOnce, std::size_t chunk, int seconds) {
  auto file = lookup(path);
  file->slowReader = true;
  file->takesAtOnce = atOnce;
  file->chunk = chunk;
  file->seconds = seconds;
}

void lockFile(const std::string& path) {
  lookup(path)->locked = true;
}

void replaceAfterLook(const std::string& path, const std::string& replacement, int looksBefore) {
  machine().lookReplacement = LookReplacement{path, replacement, looksBefore};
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

void failReadsOf(const std::string& path, std::uint64_t offset, std::uint64_t length, int error,
                 int times) {
  lookup(path)->failingRanges.push_back({offset, length, error, times});
}

void diskFullAfter(const std::string& path, std::uint64_t bytes) {
  machine().capacities[path] = bytes;
}

void limitFileSize(std::uint64_t bytes) {
  machine().fileSizeLimit = bytes;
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

void failReplace(const std::string& to, int error, int times) {
  machine().replaceFaults[to] = CountedFault{error, times};
}

void failAccessList(const std::string& path, int error) {
  lookup(canonical(path))->aclError = error;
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

void failStreamAfter(platform::Stream stream, int writes, int error) {
  machine().brokenStream = stream;
  machine().streamWritesLeft = writes;
  machine().streamError = error;
}

}  // namespace quarlen::fake
