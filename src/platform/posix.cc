// The platform calls on a POSIX system.

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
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
  // A write into a pipe whose reader has gone, or past the file-size limit,
  // fails like any other write (EPIPE, EFBIG) and is handled where it
  // happens, instead of ending the run with a temporary file left behind.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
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

namespace {

// What a descriptor of unknown flags may write after poll() said it can
// write, without waiting: a pipe that polls writable takes PIPE_BUF bytes
// (512 at least) whole, a terminal whose output buffer holds fewer than 256
// characters (when it polls writable) takes 256 more.
constexpr std::size_t WriteWithoutWaiting = 256;

std::int64_t steadyNow() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

long writeSome(Handle h, const unsigned char* data, std::size_t n, int waitMilliseconds) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return failure();
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    int result = writeAll(h, data, n);
    return result < 0 ? result : static_cast<long>(n);
  }
  if (n == 0)
    return 0;
  const bool socket = S_ISSOCK(st.st_mode);
  // A handle the run opened itself does not wait (openForWritingAt); one it
  // shares with others (a descriptor it was given) may, and is written in
  // pieces that poll() promises to take, or with a socket's own no-wait.
  int flags = ::fcntl(h, F_GETFL);
  const bool waits = flags < 0 || (flags & O_NONBLOCK) == 0;
  const std::size_t piece = waits && !socket ? std::min(n, WriteWithoutWaiting) : n;
  const std::int64_t deadline = steadyNow() + waitMilliseconds;
  for (;;) {
    std::int64_t left = deadline - steadyNow();
    struct pollfd ready = {h, POLLOUT, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left > 0 ? left : 0));
    if (polled < 0) {
      if (errno == EINTR)
        continue;
      return failure();
    }
    if (polled == 0)
      return 0;
    // POLLERR or POLLHUP: the write says what went wrong (EPIPE, EIO).
    ssize_t done =
        socket ? ::send(h, data, piece, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(h, data, piece);
    if (done > 0)
      return static_cast<long>(done);
    if (done == 0)
      return -ENOSPC;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (steadyNow() >= deadline)
        return 0;
      continue;
    }
    return failure();
  }
}

std::int64_t steadyMilliseconds() {
  return steadyNow();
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
  status.links = static_cast<std::uint64_t>(st.st_nlink);
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modifiedNanoseconds =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
// A second descriptor on the temporary file's open file, which holds its
// lock: the caller's handle is closed before the rename, and the lock must
// last until after it.
int temporaryLock = -1;

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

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

Handle openJudged(const std::string& path, NameStatus& status) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return static_cast<Handle>(failure());
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const Handle error = static_cast<Handle>(failure());
    ::close(fd);
    return error;
  }
  fill(st, status);
  return fd;
}

int statusOfPath(const std::string& path, NameStatus& status) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return static_cast<int>(failure());
  fill(st, status);
  return 0;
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
    // Locked before anything is written to it. A file system that keeps no
    // locks leaves it unlocked, which only its age then protects.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      temporaryLock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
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
  if (temporaryLock >= 0) {
    ::close(temporaryLock);
    temporaryLock = -1;
  }
}

bool locksTemporaries() {
  return true;
}

int listFolder(Handle folder, std::vector<std::string>& names) {
  int fd;
  do {
    fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return static_cast<int>(failure());
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int error = static_cast<int>(failure());
    ::close(fd);
    return error;
  }
  names.clear();
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..")
      names.emplace_back(name);
    errno = 0;
  }
  int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

Handle openUnlockedAt(Handle folder, const std::string& name) {
  Handle fd = openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return fd;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno == EWOULDBLOCK ? EAGAIN : errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

int modificationTime(Handle h, std::int64_t& seconds) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return static_cast<int>(failure());
  seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return 0;
}

// O_NONBLOCK makes the open of a FIFO without a reader fail (ENXIO) instead
// of waiting for one that may never come; it stays, and writeSome waits for
// the file to take bytes with poll(), for as long as it is told.
Handle openForWritingAt(Handle folder, const std::string& name) {
  return openAt(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
}

namespace {

// The device whose open reaches the process's controlling terminal, on
// Linux: character device 5, 0, whatever its name.
bool isTerminalDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode) && ::major(st.st_rdev) == 5 && ::minor(st.st_rdev) == 0;
}

}  // namespace

// The folder's name opened without following a link there (O_NOFOLLOW: a
// link is ELOOP), and a FIFO's open never waiting where the mode says so.
Handle openExistingAt(Handle folder, const std::string& name, ReadMode mode) {
  switch (mode) {
    case ReadMode::Waiting:
      return openAt(folder, name, O_RDONLY | O_NOFOLLOW);
    case ReadMode::NoWait:
      return waitingAgain(openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    case ReadMode::ReadWrite:
      break;
  }
  return waitingAgain(openAt(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK));
}

namespace {

bool entryWrites(acl_entry_t entry) {
  acl_permset_t permissions;
  return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1;
}

// The list's entries, each written into `writers` as far as the mask lets
// it write. Result: 0, or minus an error number.
int collectWriters(acl_t list, ListWriters& writers) {
  bool masked = false;
  bool maskWrites = true;
  acl_entry_t entry;
  for (int got = acl_get_entry(list, ACL_FIRST_ENTRY, &entry); got == 1;
       got = acl_get_entry(list, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) {
      masked = true;
      maskWrites = entryWrites(entry);
    }
  }
  for (int got = acl_get_entry(list, ACL_FIRST_ENTRY, &entry); got == 1;
       got = acl_get_entry(list, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0)
      return static_cast<int>(failure());
    if (!entryWrites(entry) || (masked && !maskWrites))
      continue;
    if (tag == ACL_USER) {
      void* qualifier = acl_get_qualifier(entry);
      if (qualifier == nullptr)
        return static_cast<int>(failure());
      writers.users.push_back(static_cast<std::uint32_t>(*static_cast<uid_t*>(qualifier)));
      acl_free(qualifier);
    } else if (tag == ACL_GROUP || tag == ACL_GROUP_OBJ) {
      writers.groups = true;
    }
  }
  return 0;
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

int listWriters(Handle h, ListWriters& writers) {
  writers = ListWriters{};
  // A list of the three permission classes alone is the permission bits.
  int extended = acl_extended_fd(h);
  if (extended == 0 || (extended < 0 && (errno == ENOTSUP || errno == ENOSYS)))
    return 0;
  if (extended < 0)
    return static_cast<int>(failure());
  acl_t list = acl_get_fd(h);
  if (list == nullptr)
    return errno == ENOTSUP || errno == ENOSYS ? 0 : static_cast<int>(failure());
  int result = collectWriters(list, writers);
  acl_free(list);
  return result;
}

namespace {

unsigned entryBits(acl_entry_t entry) {
  acl_permset_t permissions;
  if (acl_get_permset(entry, &permissions) != 0)
    return 0;
  return (acl_get_perm(permissions, ACL_READ) == 1 ? Read : 0) |
         (acl_get_perm(permissions, ACL_WRITE) == 1 ? Write : 0) |
         (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? Execute : 0);
}

// The list's entries as classes, the mask applied where it bounds them.
// Result: 0, or minus an error number.
int collectClasses(acl_t list, AccessClasses& access) {
  unsigned mask = Read | Write | Execute;
  acl_entry_t entry;
  for (int got = acl_get_entry(list, ACL_FIRST_ENTRY, &entry); got == 1;
       got = acl_get_entry(list, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0)
      return static_cast<int>(failure());
    const unsigned bits = entryBits(entry);
    if (tag == ACL_USER_OBJ) {
      access.owner = bits;
    } else if (tag == ACL_GROUP_OBJ) {
      access.group = bits;
    } else if (tag == ACL_OTHER) {
      access.others = bits;
    } else if (tag == ACL_MASK) {
      mask = bits;
    } else if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = acl_get_qualifier(entry);
      if (qualifier == nullptr)
        return static_cast<int>(failure());
      const std::uint32_t id = tag == ACL_USER
                                   ? static_cast<std::uint32_t>(*static_cast<uid_t*>(qualifier))
                                   : static_cast<std::uint32_t>(*static_cast<gid_t*>(qualifier));
      acl_free(qualifier);
      (tag == ACL_USER ? access.users : access.groups).push_back(AccessEntry{id, bits});
    }
  }
  access.group &= mask;
  for (AccessEntry& named : access.users)
    named.bits &= mask;
  for (AccessEntry& named : access.groups)
    named.bits &= mask;
  return 0;
}

}  // namespace

int accessOf(Handle h, AccessClasses& access) {
  access = AccessClasses{};
  struct stat st;
  if (::fstat(h, &st) != 0)
    return static_cast<int>(failure());
  access.owner = (st.st_mode >> 6) & 7;
  access.group = (st.st_mode >> 3) & 7;
  access.others = st.st_mode & 7;
  // A folder held for looking names up (O_PATH) has no extended attributes
  // of its own to read: its list is read through the process's name for the
  // handle, or, without /proc, through the folder opened for reading.
  const int flags = ::fcntl(h, F_GETFL);
  if (flags < 0)
    return static_cast<int>(failure());
  int readable = h;
  std::string byName;
  if ((flags & O_PATH) != 0) {
    byName = "/proc/self/fd/" + std::to_string(h);
    struct stat named;
    if (::stat(byName.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino) {
      byName.clear();
      readable = openAt(h, ".", O_RDONLY | O_DIRECTORY);
      if (readable < 0)
        return readable;
    }
  }
  // A list of the three permission classes alone is the permission bits.
  int result = 0;
  int extended = byName.empty() ? acl_extended_fd(readable) : acl_extended_file(byName.c_str());
  if (extended < 0 && errno != ENOTSUP && errno != ENOSYS) {
    result = static_cast<int>(failure());
  } else if (extended == 1) {
    acl_t list =
        byName.empty() ? acl_get_fd(readable) : acl_get_file(byName.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) {
      if (errno != ENOTSUP && errno != ENOSYS)
        result = static_cast<int>(failure());
    } else {
      result = collectClasses(list, access);
      acl_free(list);
    }
  }
  if (readable != h)
    ::close(readable);
  return result;
}

int groupsOf(std::uint32_t user, std::vector<std::uint32_t>& groups) {
  groups.clear();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  struct passwd entry;
  struct passwd* found = nullptr;
  int error;
  while ((error = ::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(),
                               &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (error != 0)
    return -error;
  if (found == nullptr)
    return 0;
  std::vector<gid_t> listed(16);
  for (;;) {
    int count = static_cast<int>(listed.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, listed.data(), &count) >= 0) {
      listed.resize(static_cast<std::size_t>(count));
      break;
    }
    // Too few places: count now says how many it takes.
    listed.resize(std::max(static_cast<std::size_t>(count), listed.size() * 2));
  }
  groups.assign(listed.begin(), listed.end());
  return 0;
}

// The read end of a FIFO without a writer is ready only once a writer has
// written or has closed it again; a pipe with its writer gone is ready at
// once, as is anything else.
int awaitWriter(Handle h) {
  struct stat st;
  if (::fstat(h, &st) != 0)
    return static_cast<int>(failure());
  if (!S_ISFIFO(st.st_mode))
    return 0;
  struct pollfd ready = {h, POLLIN, 0};
  for (;;) {
    int got = ::poll(&ready, 1, -1);
    if (got > 0)
      return 0;
    if (got < 0 && errno != EINTR)
      return static_cast<int>(failure());
  }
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

std::uint64_t fileSizeLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return NoFileSizeLimit;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

int freeSpaceAt(Handle folder, std::uint64_t& bytes) {
  struct statvfs fs;
  int result;
  do {
    result = ::fstatvfs(folder, &fs);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return static_cast<int>(failure());
  // Root may take the blocks a file system keeps back for it.
  const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  const std::uint64_t fragment = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  bytes =
      fragment != 0 && blocks > NoFileSizeLimit / fragment ? NoFileSizeLimit : blocks * fragment;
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

namespace {

// A file system that keeps no ACLs says so with one of these.
bool noAcls(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

// The ACL of an open file, or of the file an O_PATH handle stands for
// (through its name in /proc, which needs no read permission on the file).
struct AclSource {
  int fd;
  bool path;
  std::string name() const { return "/proc/self/fd/" + std::to_string(fd); }
  int extended() const {
    return path ? ::acl_extended_file(name().c_str()) : ::acl_extended_fd(fd);
  }
  acl_t get() const {
    return path ? ::acl_get_file(name().c_str(), ACL_TYPE_ACCESS) : ::acl_get_fd(fd);
  }
};

int copyAccessAcl(Handle folder, const std::string& name, const FileId& from, Handle to) {
  // Read permission is enough, and needed by no run that may replace the
  // file: without it, the file is looked at through its handle's name.
  AclSource source{openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK), false};
#ifdef O_PATH
  if (source.fd == -EACCES)
    source = AclSource{openAt(folder, name, O_PATH | O_NOFOLLOW), true};
#endif
  if (source.fd < 0)
    return source.fd;
  struct stat st;
  int result = 0;
  if (::fstat(source.fd, &st) != 0) {
    result = static_cast<int>(failure());
  } else if (!S_ISREG(st.st_mode) || idOf(st) != from) {
    result = -ENOENT;
  } else {
    int extended = source.extended();
    if (extended < 0 && !noAcls(errno)) {
      result = static_cast<int>(failure());
    } else if (extended <= 0) {
      result = dropAccessAcl(to);
    } else if (acl_t acl = source.get(); acl == nullptr) {
      result = static_cast<int>(failure());
    } else {
      if (::acl_set_fd(to, acl) != 0)
        result = static_cast<int>(failure());
      ::acl_free(acl);
    }
  }
  ::close(source.fd);
  return result;
}

int dropAccessAcl(Handle h) {
  int extended = ::acl_extended_fd(h);
  if (extended < 0)
    return noAcls(errno) ? 0 : static_cast<int>(failure());
  if (extended == 0)
    return 0;
  // The ACL that says no more than the bits: owner, group and others.
  struct stat st;
  if (::fstat(h, &st) != 0)
    return static_cast<int>(failure());
  acl_t acl = ::acl_from_mode(st.st_mode);
  if (acl == nullptr)
    return static_cast<int>(failure());
  int result = ::acl_set_fd(h, acl) == 0 ? 0 : static_cast<int>(failure());
  ::acl_free(acl);
  return result;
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
