// The platform calls on a POSIX system.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/platform.h"

// On a 32-bit system (armhf) these are 64 bits only when the build asks for it
// (_FILE_OFFSET_BITS=64 and _TIME_BITS=64, set in CMakeLists.txt): without it
// a USERS file over 2 GiB would not open, and the clock would turn back to
// 1901 in January 2038.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "time_t must have 64 bits: build with _TIME_BITS=64");

namespace quarlen::platform {

namespace {

long failure() {
  return -static_cast<long>(errno);
}

// Writes all of it, going on after partial writes and interrupted calls.
int writeAll(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return static_cast<int>(failure());
    }
    if (done == 0)
      return -ENOSPC;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

// A path with a NUL byte in it cannot be passed to the OS whole.
bool passable(const std::string& path) {
  return path.find('\0') == std::string::npos;
}

// No file the run opens becomes its controlling terminal, even a terminal
// named as a bulletin.
Handle openWith(const std::string& path, int flags, mode_t mode = 0644) {
  if (!passable(path))
    return -ENOENT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? static_cast<Handle>(failure()) : fd;
}

// The handle of an open made with O_NONBLOCK, made to wait again; closed on
// failure.
Handle waitingAgain(Handle fd) {
  if (fd < 0)
    return fd;
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    Handle error = static_cast<Handle>(failure());
    ::close(fd);
    return error;
  }
  return fd;
}

// Opens without waiting for a FIFO's other end or a device's readiness, then
// lets reads wait as usual: what the handle is open on is for the caller to
// check.
Handle openNoWait(const std::string& path, int flags) {
  return waitingAgain(openWith(path, flags | O_NONBLOCK));
}

FileKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode))
    return FileKind::Regular;
  if (S_ISDIR(st.st_mode))
    return FileKind::Directory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return FileKind::Device;
  return FileKind::Other;
}

FileId idOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

}  // namespace

int guardStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    // The lowest free number is taken, and the ones below are open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0)
      return static_cast<int>(failure());
    if (opened != fd) {
      int moved = ::dup2(opened, fd);
      int error = errno;
      ::close(opened);
      if (moved < 0)
        return -error;
    }
  }
  return 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int consoleWrite(Stream stream, std::string_view text) {
  int fd = stream == Stream::Error ? STDERR_FILENO : STDOUT_FILENO;
  return writeAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool consoleIsTerminal(Stream stream) {
  static const bool output = ::isatty(STDOUT_FILENO) == 1;
  static const bool error = ::isatty(STDERR_FILENO) == 1;
  return stream == Stream::Error ? error : output;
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
  return openNoWait(path, O_RDWR);
}

Handle openRead(const std::string& path) {
  return openWith(path, O_RDONLY);
}

Handle openReadNoWait(const std::string& path) {
  return openNoWait(path, O_RDONLY);
}

int mayWrite(const std::string& path) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return static_cast<int>(failure());
  return 0;
}

namespace {

// A short count from the OS is only an end of file when the next read says
// so: keep reading until the block is whole, the file ends or a read fails;
// from where the file stands, or from `offset` when there is one.
long readWhole(Handle h, unsigned char* buffer, std::size_t n, const std::uint64_t* offset) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t done = offset == nullptr
                       ? ::read(h, buffer + got, n - got)
                       : ::pread(h, buffer + got, n - got, static_cast<off_t>(*offset + got));
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return failure();
    }
    if (done == 0)
      break;
    got += static_cast<std::size_t>(done);
  }
  return static_cast<long>(got);
}

}  // namespace

long readFile(Handle h, unsigned char* buffer, std::size_t n) {
  return readWhole(h, buffer, n, nullptr);
}

long readAt(Handle h, std::uint64_t offset, unsigned char* buffer, std::size_t n) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return -EINVAL;
  return readWhole(h, buffer, n, &offset);
}

int writeFile(Handle h, const unsigned char* data, std::size_t n) {
  return writeAll(h, data, n);
}

int syncFile(Handle h) {
  while (::fsync(h) != 0) {
    if (errno != EINTR)
      return static_cast<int>(failure());
  }
  return 0;
}

int closeFile(Handle h) {
  if (::close(h) < 0 && errno != EINTR)
    return static_cast<int>(failure());
  return 0;
}

FileKind kindOfPath(const std::string& path) {
  struct stat st;
  if (!passable(path) || ::stat(path.c_str(), &st) != 0)
    return FileKind::Missing;
  return kindOf(st);
}

FileKind kindOfHandle(Handle h) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return FileKind::Missing;
  return kindOf(st);
}

FileId idOfPath(const std::string& path) {
  struct stat st;
  if (!passable(path) || ::stat(path.c_str(), &st) != 0)
    return FileId{};
  return idOf(st);
}

FileId idOfHandle(Handle h) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return FileId{};
  return idOf(st);
}

DateTime now() {
  return dateTimeAt(::time(nullptr));
}

DateTime dateTimeAt(std::int64_t secondsSince1970) {
  const time_t t = static_cast<time_t>(secondsSince1970);
  struct tm local;
  if (::localtime_r(&t, &local) == nullptr)
    return DateTime{1970, 1, 1, 0, 0, 0};
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

void* obtainMemory(std::size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

void releaseMemory(void* block) {
  ::operator delete(block);
}

// ---------------------------------------------------------------------------
// Names in folders held open.

namespace {

// Folders held only to look names up in them need no read permission; the
// one that is synced is opened again for reading (syncFolder).
#ifdef O_PATH
constexpr int HeldFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int HeldFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A name within a folder: one part, no separator, no NUL.
bool isOneName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && passable(name);
}

void fill(const struct stat& st, NameStatus& status) {
  status.kind = S_ISLNK(st.st_mode) ? FileKind::Link : kindOf(st);
  status.id = idOf(st);
  status.mode = static_cast<unsigned>(st.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(st.st_uid);
  status.group = static_cast<std::uint32_t>(st.st_gid);
}

Handle openAt(Handle folder, const std::string& name, int flags, mode_t mode = 0) {
  if (!isOneName(name))
    return -ENOENT;
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? static_cast<Handle>(failure()) : fd;
}

// The run's temporary file, for the signal handler: its folder, its name and
// which file it is. Written only while the signals below are blocked, read
// only by the handler.
struct Temporary {
  int folder = -1;
  char name[NAME_MAX + 1] = {};
  dev_t device = 0;
  ino_t inode = 0;
};
Temporary temporary;
volatile sig_atomic_t temporarySet = 0;

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: the name is removed if it is still the run's
// own file, then the signal is raised again with its default action, so that
// the parent sees the run ended by it.
void removeTemporaryAndStop(int signal) {
  if (temporarySet) {
    struct stat st;
    if (::fstatat(temporary.folder, temporary.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == temporary.device && st.st_ino == temporary.inode) {
      ::unlinkat(temporary.folder, temporary.name, 0);
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : StopSignals)
    sigaddset(&set, signal);
  return set;
}

// The handler goes in once, for the signals the run does not ignore (a job
// started with SIGHUP ignored, by nohup, keeps ignoring it).
void handleStopSignals() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  for (int signal : StopSignals) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporaryAndStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

int splitPath(const std::string& path, std::string& root, std::string& rest) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  if (path.front() != '/') {
    root.assign(1, '.');
    rest = path;
    return 0;
  }
  root.assign(1, '/');
  std::size_t start = path.find_first_not_of('/');
  rest = start == std::string::npos ? std::string() : path.substr(start);
  return 0;
}

Handle openFolder(const std::string& path) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  int fd;
  do {
    fd = ::open(path.c_str(), HeldFolderFlags);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? static_cast<Handle>(failure()) : fd;
}

Handle openFolderAt(Handle folder, const std::string& name) {
  Handle fd = openAt(folder, name, HeldFolderFlags | O_NOFOLLOW);
  // O_PATH opens a link itself, which is then no folder: say it is a link.
  struct stat st;
  if (fd == -ENOTDIR && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return -ELOOP;
  }
  return fd;
}

int statusAt(Handle folder, const std::string& name, NameStatus& status) {
  if (!isOneName(name))
    return -ENOENT;
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return static_cast<int>(failure());
  fill(st, status);
  return 0;
}

int statusOf(Handle h, NameStatus& status) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return static_cast<int>(failure());
  fill(st, status);
  return 0;
}

// The link itself is opened (O_PATH with O_NOFOLLOW), and its status and
// its text are both taken from that handle: another link renamed over the
// name in between cannot lend its text to this one's owner. Linux reads the
// text of an O_PATH handle on a link with an empty name. Without O_PATH the
// link is looked at before and after the read, and a different link at the
// name either time fails the read.
int readLinkAt(Handle folder, const std::string& name, std::string& target, NameStatus& link) {
  if (!isOneName(name))
    return -ENOENT;
  char buffer[PATH_MAX];
  struct stat st;
  ssize_t n;
#ifdef O_PATH
  Handle fd = openAt(folder, name, O_PATH | O_NOFOLLOW);
  if (fd < 0)
    return fd == -ELOOP ? -EINVAL : fd;
  if (::fstat(fd, &st) != 0) {
    int error = static_cast<int>(failure());
    ::close(fd);
    return error;
  }
  if (!S_ISLNK(st.st_mode)) {
    ::close(fd);
    return -EINVAL;
  }
  n = ::readlinkat(fd, "", buffer, sizeof buffer);
  int error = n < 0 ? static_cast<int>(failure()) : 0;
  ::close(fd);
  if (error < 0)
    return error;
#else
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return static_cast<int>(failure());
  if (!S_ISLNK(st.st_mode))
    return -EINVAL;
  n = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer);
  if (n < 0)
    return static_cast<int>(failure());
  struct stat after;
  if (::fstatat(folder, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
      after.st_dev != st.st_dev || after.st_ino != st.st_ino || !S_ISLNK(after.st_mode))
    return -EINVAL;
#endif
  if (static_cast<std::size_t>(n) == sizeof buffer)
    return -ENAMETOOLONG;
  target.assign(buffer, static_cast<std::size_t>(n));
  fill(st, link);
  return 0;
}

Handle createTemporaryAt(Handle folder, const std::string& name) {
  if (!isOneName(name) || name.size() >= sizeof temporary.name)
    return -ENAMETOOLONG;
  handleStopSignals();
  // The file and the handler's note of it come into being together: no
  // signal can come between the two.
  sigset_t blocked = stopSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &blocked, &before);
  Handle fd = openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    // A file nobody would know to remove: gone again, and the run fails.
    Handle error = static_cast<Handle>(failure());
    ::unlinkat(folder, name.c_str(), 0);
    ::close(fd);
    fd = error;
  }
  if (fd >= 0) {
    temporary.folder = folder;
    std::memcpy(temporary.name, name.c_str(), name.size() + 1);
    temporary.device = st.st_dev;
    temporary.inode = st.st_ino;
    temporarySet = 1;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return fd;
}

void forgetTemporary() {
  sigset_t blocked = stopSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &blocked, &before);
  temporarySet = 0;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// O_NONBLOCK makes the open of a FIFO without a reader fail (ENXIO) instead
// of waiting for one that may never come; the writes wait again.
Handle openForWritingAt(Handle folder, const std::string& name) {
  return waitingAgain(openAt(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
}

namespace {

// The device whose open reaches the process's controlling terminal, on
// Linux: character device 5, 0, whatever its name.
bool isTerminalDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode) && ::major(st.st_rdev) == 5 && ::minor(st.st_rdev) == 0;
}

}  // namespace

int mayOpenForWritingAt(Handle folder, const std::string& name) {
  if (!isOneName(name))
    return -ENOENT;
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return static_cast<int>(failure());
  if (S_ISSOCK(st.st_mode))
    return -ENXIO;
  if (!isTerminalDevice(st))
    return 0;
  // The system's own name for it opens, for reading only, only where the
  // process has a controlling terminal: the kernel's own answer, and an open
  // of the terminal the process already holds does nothing to it.
  Handle own = openWith("/dev/tty", O_RDONLY | O_NONBLOCK);
  if (own == -ENXIO)
    return -ENXIO;
  if (own >= 0)
    ::close(own);
  return OwnTerminal;
}

int mayWriteThrough(Handle h) {
  int flags = ::fcntl(h, F_GETFL);
  if (flags < 0)
    return static_cast<int>(failure());
  return (flags & O_ACCMODE) == O_RDONLY ? -EBADF : 0;
}

int renameAt(Handle folder, const std::string& from, const std::string& to) {
  if (!isOneName(from) || !isOneName(to))
    return -ENOENT;
  if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0)
    return static_cast<int>(failure());
  return 0;
}

int removeAt(Handle folder, const std::string& name) {
  if (!isOneName(name))
    return -ENOENT;
  if (::unlinkat(folder, name.c_str(), 0) != 0)
    return static_cast<int>(failure());
  return 0;
}

int syncFolder(Handle folder) {
  // A folder held for looking names up cannot be synced itself.
  int fd;
  do {
    fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return static_cast<int>(failure());
  int result = syncFile(fd);
  ::close(fd);
  return result;
}

int mayCreateAt(Handle folder) {
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return static_cast<int>(failure());
  return 0;
}

int setPermissions(Handle h, unsigned mode) {
  if (::fchmod(h, static_cast<mode_t>(mode & 07777)) != 0)
    return static_cast<int>(failure());
  return 0;
}

int setOwner(Handle h, std::int64_t owner, std::int64_t group) {
  uid_t uid = owner == KeepId ? static_cast<uid_t>(-1) : static_cast<uid_t>(owner);
  gid_t gid = group == KeepId ? static_cast<gid_t>(-1) : static_cast<gid_t>(group);
  if (::fchown(h, uid, gid) != 0)
    return static_cast<int>(failure());
  return 0;
}

unsigned newFilePermissions() {
  // The umask can only be read by setting it; it is put back at once.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return 0644u & ~static_cast<unsigned>(mask);
}

std::uint32_t runUser() {
  return static_cast<std::uint32_t>(::geteuid());
}

int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin")
    return STDIN_FILENO;
  if (path == "/dev/stdout")
    return STDOUT_FILENO;
  if (path == "/dev/stderr")
    return STDERR_FILENO;
  for (std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
      continue;
    std::string_view number = std::string_view(path).substr(folder.size());
    if (number.size() > 9 || (number.size() > 1 && number[0] == '0'))
      return -1;
    int n = 0;
    for (char c : number) {
      if (c < '0' || c > '9')
        return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  }
  return -1;
}

Handle openDescriptor(int descriptor) {
  int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? static_cast<Handle>(failure()) : fd;
}

int randomBytes(unsigned char* buffer, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::getrandom(buffer, n, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return static_cast<int>(failure());
    }
    buffer += got;
    n -= static_cast<std::size_t>(got);
  }
  return 0;
}

void sleepSeconds(int seconds) {
  struct timespec left = {seconds, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace quarlen::platform
