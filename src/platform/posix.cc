// The platform calls on a POSIX system.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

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

Handle openWith(const std::string& path, int flags) {
  // A path with a NUL byte in it cannot be passed to the OS whole.
  if (path.find('\0') != std::string::npos)
    return -ENOENT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? static_cast<Handle>(failure()) : fd;
}

FileId idOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

}  // namespace

int consoleWrite(std::string_view text) {
  return writeAll(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

Handle openReadWrite(const std::string& path) {
  return openWith(path, O_RDWR);
}

Handle openRead(const std::string& path) {
  return openWith(path, O_RDONLY);
}

Handle createFile(const std::string& path) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}

int seekFile(Handle h, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return -EINVAL;
  if (::lseek(h, static_cast<off_t>(offset), SEEK_SET) < 0)
    return static_cast<int>(failure());
  return 0;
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

int writeFile(Handle h, const unsigned char* data, std::size_t n) {
  return writeAll(h, data, n);
}

int closeFile(Handle h) {
  if (::close(h) < 0 && errno != EINTR)
    return static_cast<int>(failure());
  return 0;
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
  time_t t = ::time(nullptr);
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
