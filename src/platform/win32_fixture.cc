// The contract test's fixture on Windows: a folder with a random name under
// the system's temporary folder, made with CreateDirectoryW, which fails
// rather than reuse a folder that is there already (under wine, process ids
// come round again, so they name nothing uniquely). Files are written, read
// and removed through the long form of their paths (\\?\C:\...), so that a
// tree deeper than MAX_PATH goes too.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "platform/platform_test.h"
#include "platform/win32.h"

namespace quarlen::contract {

const TwinName ThisTwin = TwinName::Windows;

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty())
    return std::wstring();
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty())
    return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// The long form of a path, which no length limit applies to.
std::wstring longForm(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full.rfind(L"\\\\?\\", 0) == 0 ? full : L"\\\\?\\" + full;
}

// Removes a folder and everything below it, however deep.
void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..")
        continue;
      std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        removeTree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// The name CreateFileW is given for `path`, as the platform gives it: the path
// itself while its full form fits the classic limit (and for a device), else
// the full form with the long-path prefix.
std::wstring systemForm(const std::string& path) {
  std::wstring wide = widen(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
    return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0 || size - 1 < MAX_PATH - 12)
    return wide;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  if (full.rfind(L"\\\\.\\", 0) == 0)
    return wide;
  if (full.rfind(L"\\\\", 0) == 0)
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A path Windows can be asked about: not empty, and without a NUL byte.
bool passable(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

int failure() {
  return -platform::errnoOfWindowsError(GetLastError());
}

}  // namespace

Scratch::Scratch() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH)
    throw std::runtime_error("no temporary folder");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "quarlen-test-%08x%08x", random(), random());
    std::string candidate = narrow(temp) + name;
    if (CreateDirectoryW(longForm(candidate).c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  throw std::runtime_error("no fresh temporary folder");
}

Scratch::~Scratch() {
  removeTree(longForm(path_));
}

std::string Scratch::operator/(const std::string& name) const {
  std::string path = path_ + "\\" + name;
  for (char& c : path) {
    if (c == '/')
      c = '\\';
  }
  return path;
}

void Scratch::writeFile(const std::string& name, const std::string& bytes) const {
  HANDLE file = CreateFileW(longForm(*this / name).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name << ": " << GetLastError();
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  EXPECT_EQ(done, bytes.size());
  CloseHandle(file);
}

std::string Scratch::readFile(const std::string& name) const {
  HANDLE file = CreateFileW(longForm(*this / name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done > 0)
    bytes.append(buffer, done);
  CloseHandle(file);
  return bytes;
}

bool Scratch::exists(const std::string& name) const {
  return GetFileAttributesW(longForm(*this / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Scratch::makeFolder(const std::string& name) const {
  ASSERT_TRUE(CreateDirectoryW(longForm(*this / name).c_str(), nullptr))
      << name << ": " << GetLastError();
}

void Scratch::makeFifo(const std::string& name) const {
  FAIL() << "Windows has no FIFOs: " << name;
}

void Scratch::makeSocket(const std::string& name) const {
  FAIL() << "no socket is made here: " << name;
}

void Scratch::readFifoNever(const std::string& name) const {
  FAIL() << "Windows has no FIFOs: " << name;
}

void Scratch::makeSymlink(const std::string& link, const std::string&) const {
  FAIL() << "symbolic links are not made here: " << link;
}

void Scratch::makeHardLink(const std::string& alias, const std::string& target) const {
  ASSERT_TRUE(
      CreateHardLinkW(longForm(*this / alias).c_str(), longForm(*this / target).c_str(), nullptr))
      << alias << ": " << GetLastError();
}

void Scratch::setOwner(const std::string& name, std::uint32_t, std::uint32_t) const {
  FAIL() << "no owners here: " << name;
}

void Scratch::setMode(const std::string& name, unsigned) const {
  FAIL() << "no permission bits here: " << name;
}

ActingAs::ActingAs(std::uint32_t user) : user_(user) {
  ADD_FAILURE() << "a run acts as no other user here";
}

ActingAs::~ActingAs() = default;

bool mayActAsOthers() {
  return false;
}

// Windows has no full device. Under wine the Linux machine's own is at hand
// (Z:\dev\full), but no test names the machine's devices: a faulty build
// could rename a file over it. The end-to-end tests run the exe against a
// full device node of their own.
std::string Scratch::fullDisk() const {
  return std::string();
}

std::string Scratch::fullFolder(std::string& why) const {
  why = "Windows mounts no file system of a test's own";
  return std::string();
}

FileSizeLimit::FileSizeLimit(std::uint64_t /*bytes*/) {}

FileSizeLimit::~FileSizeLimit() = default;

// The security of NTFS files is not what the platform reports on Windows.
bool Scratch::grantWrite(const std::string& /*name*/, std::uint32_t /*user*/) const {
  return false;
}

bool Scratch::setAcl(const std::string& /*name*/, const std::string& /*text*/) const {
  return false;
}

std::string Scratch::device() const {
  return "NUL";
}

// Made or emptied here, then opened through the platform, whose handles the
// tests use.
platform::Handle createFile(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  HANDLE file = CreateFileW(systemForm(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  CloseHandle(file);
  return platform::openReadWrite(path);
}

// Windows judges the access a handle asks for when it is opened: the folder
// opened for adding a file says whether that is allowed, and nothing is
// created or changed.
int mayCreate(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  std::wstring wide = widen(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return -ENOENT;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  if (full.rfind(L"\\\\.\\", 0) == 0)
    return 0;  // a device
  std::size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos)
    return -ENOENT;
  // The folder by its own name, so that a file there opens as what it is; a
  // drive's root keeps its separator.
  bool root = slash == 0 || full[slash - 1] == L':';
  std::wstring name = full.substr(0, root ? slash + 1 : slash);
  if (name.size() >= MAX_PATH - 12)
    name = L"\\\\?\\" + name;
  HANDLE folder = CreateFileW(name.c_str(), FILE_ADD_FILE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    // The new file's path is not found, as Windows says of a missing folder.
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? -ENOTDIR : -platform::errnoOfWindowsError(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool isFolder = GetFileInformationByHandle(folder, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(folder);
  return isFolder ? 0 : -ENOTDIR;
}

// The replace-existing move is one rename on the volume: a reader finds the
// old file or the new one.
int replaceFile(const std::string& from, const std::string& to) {
  if (!passable(from) || !passable(to))
    return -ENOENT;
  if (!MoveFileExW(systemForm(from).c_str(), systemForm(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return failure();
  return 0;
}

int removeFile(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  if (!DeleteFileW(systemForm(path).c_str()))
    return failure();
  return 0;
}

// The handle values that name an open handle. Windows hands out small
// multiples of 4; GetProcessHandleCount would be simpler, but wine answers it
// with 0.
int openHandles() {
  int open = 0;
  for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
      ++open;
  }
  return open;
}

}  // namespace quarlen::contract
