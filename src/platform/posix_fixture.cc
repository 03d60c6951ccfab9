// The contract test's fixture on POSIX: a folder made by mkdtemp under the
// system's temporary folder, files written and read with plain system calls.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform_test.h"

namespace quarlen::contract {

const TwinName ThisTwin = TwinName::Posix;

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlen-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scratch::~Scratch() {
  for (int reader : readers_)
    ::close(reader);
  for (const std::string& mounted : mounts_)
    ::umount2(mounted.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

void Scratch::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

std::string Scratch::readFile(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Scratch::exists(const std::string& name) const {
  struct stat st;
  return ::lstat((*this / name).c_str(), &st) == 0;
}

void Scratch::makeFolder(const std::string& name) const {
  ASSERT_EQ(::mkdir((*this / name).c_str(), 0755), 0) << name;
}

// The entry is added with the mask that lets it write, as setfacl -m adds
// it; a file system without access control lists refuses the list.
bool Scratch::grantWrite(const std::string& name, std::uint32_t user) const {
  return setAcl(name, "u::rw-,g::r--,o::r--,u:" + std::to_string(user) + ":rw-,m::rw-");
}

bool Scratch::setAcl(const std::string& name, const std::string& text) const {
  acl_t list = acl_from_text(text.c_str());
  if (list == nullptr)
    return false;
  int result = acl_set_file((*this / name).c_str(), ACL_TYPE_ACCESS, list);
  acl_free(list);
  return result == 0;
}

void Scratch::makeFifo(const std::string& name) const {
  ASSERT_EQ(::mkfifo((*this / name).c_str(), 0600), 0) << name;
}

// Bound and closed again: the name stays, with nobody listening.
void Scratch::makeSocket(const std::string& name) const {
  const std::string path = *this / name;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0)
      << path;
  ::close(fd);
}

void Scratch::readFifoNever(const std::string& name) const {
  int reader = ::open((*this / name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << name;
  readers_.push_back(reader);
}

void Scratch::makeSymlink(const std::string& link, const std::string& target) const {
  ASSERT_EQ(::symlink(target.c_str(), (*this / link).c_str()), 0) << link;
}

void Scratch::makeHardLink(const std::string& alias, const std::string& target) const {
  ASSERT_EQ(::link((*this / target).c_str(), (*this / alias).c_str()), 0) << alias;
}

void Scratch::setOwner(const std::string& name, std::uint32_t user, std::uint32_t group) const {
  ASSERT_EQ(::lchown((*this / name).c_str(), user, group), 0) << name;
}

void Scratch::setMode(const std::string& name, unsigned mode) const {
  ASSERT_EQ(::chmod((*this / name).c_str(), mode), 0) << name;
}

// The group first, while the run is still root and may change it.
ActingAs::ActingAs(std::uint32_t user) : user_(::geteuid()), group_(::getegid()) {
  if (::setegid(user) != 0 || ::seteuid(user) != 0)
    ADD_FAILURE() << "cannot act as user " << user;
}

ActingAs::~ActingAs() {
  if (::seteuid(user_) != 0 || ::setegid(group_) != 0)
    ADD_FAILURE() << "cannot act as user " << user_ << " again";
}

bool mayActAsOthers() {
  return ::geteuid() == 0;
}

namespace {

// The character device node `name` in the folder, made once (mknod): the
// tests' devices are their own, never the machine's in /dev. Empty where the
// test may not make one (not root).
std::string deviceNode(const Scratch& dir, const std::string& name, dev_t number) {
  const std::string path = dir / name;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return path;
  if (::mknod(path.c_str(), S_IFCHR | 0666, number) != 0)
    return std::string();
  // On a file system mounted nodev the node is there but opens as nothing.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    ADD_FAILURE() << "device node " << path << " does not open: " << std::strerror(errno);
    return std::string();
  }
  ::close(fd);
  return path;
}

}  // namespace

// The test's own null device, or none where it may not make one (not root,
// a file system mounted nodev): the machine's own is never handed out.
std::string Scratch::device() const {
  return deviceNode(*this, "null", ::makedev(1, 3));
}

// The test process gets a mount namespace of its own, whose mounts stay
// private to it, and there a tmpfs of a few pages, filled until it refuses.
std::string Scratch::fullFolder(std::string& why) const {
  const std::string folder = *this / "full";
  if (::mkdir(folder.c_str(), 0755) != 0) {
    why = std::string("mkdir: ") + std::strerror(errno);
    return std::string();
  }
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("no mount namespace of the test's own here: ") + std::strerror(errno);
    return std::string();
  }
  if (::mount("quarlen-test", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    why = std::string("no tmpfs may be mounted here: ") + std::strerror(errno);
    return std::string();
  }
  mounts_.push_back(folder);
  const std::string filler = folder + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::string("open: ") + std::strerror(errno);
    return std::string();
  }
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last page partly taken too.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
  return folder;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
    return;
  before_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
  held_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  if (held_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(before_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (held_)
    ::signal(SIGXFSZ, previousSignal_);
}

std::string Scratch::fullDisk() const {
  return deviceNode(*this, "full", ::makedev(1, 7));
}

namespace {

// A path with a NUL byte in it cannot be passed to the OS whole.
bool passable(const std::string& path) {
  return path.find('\0') == std::string::npos;
}

int failure() {
  return -errno;
}

}  // namespace

platform::Handle createFile(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? failure() : fd;
}

int mayCreate(const std::string& path) {
  if (path.empty() || !passable(path))
    return -ENOENT;
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return failure();
  if (!S_ISDIR(st.st_mode))
    return -ENOTDIR;
  // By the effective ids, as the open that creates the file will be judged.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return failure();
  return 0;
}

int replaceFile(const std::string& from, const std::string& to) {
  if (!passable(from) || !passable(to))
    return -ENOENT;
  if (::rename(from.c_str(), to.c_str()) != 0)
    return failure();
  return 0;
}

int removeFile(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  if (::unlink(path.c_str()) != 0)
    return failure();
  return 0;
}

// The entries of /proc/self/fd, less the one the listing itself holds.
int openHandles() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return -1;
  int entries = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.')
      ++entries;
  }
  ::closedir(folder);
  return entries - 1;
}

}  // namespace quarlen::contract
