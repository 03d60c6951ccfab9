// The platform calls on a POSIX system.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// Opens without waiting for a FIFO's other end or a device's readiness, then
// lets reads wait as usual: what the handle is open on is for the caller to
// check.
Handle openNoWait(const std::string& path, int flags) {
  Handle fd = openWith(path, flags | O_NONBLOCK);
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

FileKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode))
    return FileKind::Regular;
  if (S_ISDIR(st.st_mode))
    return FileKind::Directory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return FileKind::Device;
  return FileKind::Other;
}

bool startsWithFolder(std::string_view path, std::string_view folder) {
  return path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Device files and the kernel's process files (whose links lead to whatever a
// descriptor is open on) are written in place.
bool isSystemFolder(std::string_view absolute) {
  return startsWithFolder(absolute, "/dev") || startsWithFolder(absolute, "/proc");
}

std::string currentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The canonical form of an existing folder, or empty.
std::string realFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  struct stat st;
  if (::realpath(folder.c_str(), buffer) == nullptr || ::stat(buffer, &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return std::string();
  }
  return std::string(buffer);
}

// Follows `path` link by link to the name its file has (or would have), the
// folders on the way made canonical. Empty when that fails. `device` is set
// when any step lies among the system folders.
std::string follow(const std::string& path, bool& device) {
  device = false;
  if (path.empty() || !passable(path))
    return std::string();
  std::string current = path;
  if (current.front() != '/') {
    std::string here = currentFolder();
    if (here.empty())
      return std::string();
    current = here + "/" + current;
  }
  // As many links as the OS itself follows in one lookup.
  constexpr int MaxLinks = 40;
  for (int links = 0; links <= MaxLinks; ++links) {
    if (isSystemFolder(current))
      device = true;
    std::size_t slash = current.rfind('/');
    std::string folder = slash == 0 ? "/" : current.substr(0, slash);
    std::string name = current.substr(slash + 1);
    std::string resolved;
    // A name that ends in a separator, "." or ".." can only be a folder.
    if (name.empty() || name == "." || name == "..") {
      resolved = realFolder(current);
      if (resolved.empty())
        return std::string();
    } else {
      std::string base = realFolder(folder);
      if (base.empty())
        return std::string();
      resolved = (base == "/" ? "" : base) + "/" + name;
    }
    if (isSystemFolder(resolved))
      device = true;
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return resolved;
    char target[PATH_MAX];
    ssize_t n = ::readlink(resolved.c_str(), target, sizeof target - 1);
    if (n <= 0)
      return std::string();
    std::string next(target, static_cast<std::size_t>(n));
    std::size_t at = resolved.rfind('/');
    current = next.front() == '/' ? next : resolved.substr(0, at == 0 ? 1 : at) + "/" + next;
  }
  return std::string();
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

Handle createFile(const std::string& path) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}

int mayCreate(const std::string& path) {
  if (path.empty())
    return -ENOENT;
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return static_cast<int>(failure());
  if (!S_ISDIR(st.st_mode))
    return -ENOTDIR;
  // By the effective ids, as the open that creates the file will be judged.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return static_cast<int>(failure());
  return 0;
}

int mayWrite(const std::string& path) {
  if (path.empty())
    return -ENOENT;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return static_cast<int>(failure());
  return 0;
}

Handle createTemporary(const std::string& path, const std::string& model) {
  if (!passable(path) || !passable(model))
    return -ENOENT;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return static_cast<Handle>(failure());
  // O_EXCL: should anything take the name again meanwhile, the open fails
  // rather than follow it.
  Handle fd = openWith(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0)
    return fd;
  struct stat st;
  if (::stat(model.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Some file systems keep no permission bits; the copy is then a wish.
    (void)::fchmod(fd, st.st_mode & 07777);
  }
  return fd;
}

long readFile(Handle h, unsigned char* buffer, std::size_t n) {
  // A short count from the OS is only an end of file when the next read says
  // so; keep reading until the block is whole, the file ends or a read fails.
  std::size_t got = 0;
  while (got < n) {
    ssize_t done = ::read(h, buffer + got, n - got);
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

long readAt(Handle h, std::uint64_t offset, unsigned char* buffer, std::size_t n) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return -EINVAL;
  // As readFile: a short count is only the end when the next read says so.
  std::size_t got = 0;
  while (got < n) {
    ssize_t done = ::pread(h, buffer + got, n - got, static_cast<off_t>(offset + got));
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

int replaceFile(const std::string& from, const std::string& to) {
  if (!passable(from) || !passable(to))
    return -ENOENT;
  if (::rename(from.c_str(), to.c_str()) != 0)
    return static_cast<int>(failure());
  return 0;
}

int removeFile(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  if (::unlink(path.c_str()) != 0)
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

std::string resolvedPath(const std::string& path) {
  bool device;
  return follow(path, device);
}

bool isDevicePath(const std::string& path) {
  bool device;
  follow(path, device);
  return device;
}

FileId idOfPath(const std::string& path) {
  struct stat st;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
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

}  // namespace quarlen::platform
