// The contract test's fixture on POSIX: a folder made by mkdtemp under the
// system's temporary folder, files written and read with plain system calls.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

void Scratch::makeFifo(const std::string& name) const {
  ASSERT_EQ(::mkfifo((*this / name).c_str(), 0600), 0) << name;
}

void Scratch::makeSymlink(const std::string& link, const std::string& target) const {
  ASSERT_EQ(::symlink(target.c_str(), (*this / link).c_str()), 0) << link;
}

void Scratch::makeHardLink(const std::string& alias, const std::string& target) const {
  ASSERT_EQ(::link((*this / target).c_str(), (*this / alias).c_str()), 0) << alias;
}

std::string Scratch::device() const {
  return "/dev/null";
}

std::string Scratch::fullDisk() const {
  return "/dev/full";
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
