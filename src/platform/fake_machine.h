// The in-memory machine's state, shared by the files of the fake platform:
// fake.cc, the file-system model and the platform calls over it;
// fake_scenarios.cc, what a test makes happen to it (faults, and a board
// that swaps or writes files at chosen moments); fake_fixture.cc, the
// contract test's fixture. Nothing else includes it: tests speak to the fake
// through fake.h.

#ifndef QUARLEN_PLATFORM_FAKE_MACHINE_H_
#define QUARLEN_PLATFORM_FAKE_MACHINE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "platform/platform.h"

namespace quarlen::fake::detail {

using platform::FileKind;

struct FakeFile {
  FileKind kind = FileKind::Regular;
  std::string bytes;
  std::uint64_t inode = 0;
  unsigned mode = 0644;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::optional<std::uint64_t> failReadAt;
  int readError = 0;
  // Ranges every read asking for one of their bytes fails on (a locked range).
  struct FailingRange {
    std::uint64_t offset;
    std::uint64_t length;
    int error;
    int timesLeft;
  };
  std::vector<FailingRange> failingRanges;
  std::optional<std::uint64_t> capacity;
  int closeError = 0;
  int syncError = 0;
  long writeOpens = 0;
  // A socket (kind Other), which no open reaches; the terminal device
  // (kind Device), which opens only in a process with a controlling terminal.
  bool socket = false;
  bool terminal = false;
  platform::ListWriters listWriters;
  // When it was last written, in seconds since 1970.
  std::int64_t modified = 0;
  // Another process holds its lock (flock), or the run's own temporary does.
  bool locked = false;
  // Its access ACL, as a test wrote it; empty for none.
  std::string acl;
  // The error reading its access ACL fails with (failAccessList); 0 for none.
  int aclError = 0;
  // A reader of a FIFO or device that takes only so much (slowReader):
  // bytes it still takes at once, and then `chunk` more every `seconds`.
  bool slowReader = false;
  std::uint64_t takesAtOnce = 0;
  std::size_t chunk = 0;
  int seconds = 0;
};

struct OpenFile {
  std::shared_ptr<FakeFile> file;
  std::uint64_t position = 0;
  bool writable = false;
  // A folder held open: the folder's own name ("" the current folder, "/"
  // the root), and no file.
  bool folder = false;
  std::string folderName;
  // It holds the file's lock (openUnlockedAt) until it is closed.
  bool locks = false;
};

// A fault that holds a number of times (or fake::EveryTime).
struct CountedFault {
  int error = 0;
  int timesLeft = fake::EveryTime;
};

struct Replacement {
  std::shared_ptr<FakeFile> file;  // the file being read
  std::string path;
  std::uint64_t offset = 0;
  std::string replacement;
};

struct LookReplacement {
  std::string path;
  std::string replacement;
  int looksBefore = 0;  // looks at `path` still to pass before the swap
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
  std::uint64_t fileSizeLimit = platform::NoFileSizeLimit;
  std::map<std::string, int> closeFaults;
  std::map<std::string, int> syncFaults;
  std::map<std::string, CountedFault> replaceFaults;
  std::map<platform::Handle, OpenFile> handles;
  std::map<std::string, std::uint32_t> linkOwners;
  std::map<std::string, std::uint64_t> folderInodes;  // folders never added
  std::map<int, std::string> descriptors;
  std::map<int, bool> readOnlyDescriptors;
  bool controllingTerminal = false;
  std::uint32_t runUser = 0;
  std::vector<std::uint32_t> runGroups{0};
  // The groups of each user the user and group databases know (setGroupsOf).
  std::map<std::uint32_t, std::vector<std::uint32_t>> userGroups;
  std::string randomBytes;
  std::uint64_t randomCounter = 0;
  std::vector<int> sleeps;
  std::int64_t steadyMilliseconds = 0;
  long folderSyncs = 0;
  std::string temporary;                           // the run's temporary file, for signals
  std::shared_ptr<FakeFile> temporaryFile;         // and the file, locked until forgotten
  std::map<std::string, std::string> defaultAcls;  // by folder
  std::optional<Replacement> replacement;
  std::optional<BoardWrite> boardWrite;
  std::optional<LookReplacement> lookReplacement;
  platform::Handle nextHandle = 5;
  std::uint64_t nextInode = 1;
  std::string console;
  std::string standardOutput;
  std::string standardError;
  int consoleWritesLeft = -1;
  long consoleWrites = 0;
  bool outputIsTerminal = true;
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
  // The databases the ENiGMA reader's fake twin opened
  // (users/enigma_database_fake.h), and the fault its steps report (a
  // DatabaseStatus of the reader's, 0 for none).
  bool databaseImmutable = false;
  long databaseOpens = 0;
  long databaseQueries = 0;  // prepared so far
  long databaseSteps = 0;    // of the last one
  long databaseFaultQuery = -1;
  long databaseFaultAfter = 0;
  int databaseFault = 0;
};

Machine& machine();

// The file-system model (fake.cc).

// Whether the OS could be given `path` whole: not with a NUL byte in it.
bool passable(const std::string& path);
// `path` as the fake keeps its names (see fake.h).
std::string canonical(const std::string& path);
bool endsInSeparator(const std::string& path);
// The name `path` leads to through its symbolic links; empty for a loop.
std::string follow(const std::string& path);
// The file `path` leads to, or nullptr.
std::shared_ptr<FakeFile> lookup(const std::string& path);
std::shared_ptr<FakeFile> newFile(std::string bytes, FileKind kind = FileKind::Regular);
// The seconds a file written now is stamped with (fake::FileTime on).
std::int64_t fileClock();
// Notes an open, for streamsGuardedFirst.
void noteOpen();
// A handle open for writing on `file`, which is at `path`.
platform::Handle openForWriting(const std::string& path, std::shared_ptr<FakeFile> file);
// Renames the name `from` over `to`, both canonical. Result: 0, or minus an
// error number.
int rename(const std::string& from, const std::string& to);
// Removes the canonical name `path`, a file or a link itself, never a
// folder. Result: 0, or minus an error number.
int removeName(const std::string& path);

// What a test made happen (fake_scenarios.cc).

// Whether a fault's name covers `path`: the same name, or a name ending in
// '*' that `path` begins with.
bool covers(const std::string& pattern, const std::string& path);

template <typename Fault>
Fault* faultFor(std::map<std::string, Fault>& faults, const std::string& path) {
  for (auto& [pattern, fault] : faults) {
    if (covers(pattern, path))
      return &fault;
  }
  return nullptr;
}

// Whether a read of the bytes from `start` to `end` reaches byte `offset`
// (a read at or past the end reaches every byte from where it starts).
inline bool reaches(std::uint64_t start, std::uint64_t end, std::uint64_t offset) {
  return offset < end || offset <= start;
}

// The error the next open of `path` fails with, counted down; 0 for none.
int openFault(const std::string& path);
// The faults a test set for a name apply to whatever file is created there.
void applyNamedFaults(const std::string& path, FakeFile& file);
// The error a rename onto `to` fails with, counted down; 0 for none.
int replaceFault(const std::string& to);
// The board's swap after a look at the canonical `path`, if one is due.
void swapAfterLook(const std::string& path);
// What the board does around a read of `file` from `start` to `end`: a rename
// over the file's path before the bytes are copied, a write into the file
// after.
void boardBeforeRead(const FakeFile& file, std::uint64_t start, std::uint64_t end);
void boardAfterRead(FakeFile& file, std::uint64_t start, std::uint64_t end);

}  // namespace quarlen::fake::detail

#endif  // QUARLEN_PLATFORM_FAKE_MACHINE_H_
