// The platform calls on Windows, through the wide-character Win32 API.
//
// Files are opened with CreateFileW and read and written with ReadFile and
// WriteFile on the system's own handle, so bytes pass untouched: the C
// runtime's text mode, which turns CR LF into LF and stops at Ctrl-Z, is never
// in the way. Paths arrive as UTF-8 (boardPath makes them from the
// configuration's code page 437, arguments from the wide command line) and
// reach the file system whole, converted to UTF-16; one too long for the classic MAX_PATH limit
// goes in the long form (\\?\C:\...). The Win32 error numbers are mapped onto the errno
// names the rest of the program speaks, in one table below.

// rand_s, the system's random numbers.
#define _CRT_RAND_S
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: shellapi.h builds on its types.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32.h"

namespace quarlen::platform {

namespace {

// The code page of the board's files, and so of the paths in the
// configuration.
constexpr UINT BoardCodePage = 437;

// Paths from this length on go in the long form. A folder's path must leave
// room for an 8.3 file name below MAX_PATH, hence the 12.
constexpr std::size_t ClassicPathLimit = MAX_PATH - 12;

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces.
constexpr std::size_t MaxTransfer = 1u << 30;

// What a Win32 error number means here, as an errno name: Windows' one table,
// which io/errors.cc's then takes on to what a sysop sees. The DOS numbers 2
// to 5 keep their meaning (not found, path not found, too many open files,
// access denied), and so a file another program holds without sharing is
// access denied; a locked record (33) and a full disk (39) show their DOS
// numbers again. Numbers without a row read as EIO, a read fault on the USERS
// file, and otherwise the run-time error of the kind of call.
constexpr DWORD DiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in MinGW's headers

struct ErrorName {
  DWORD win32;
  int error;
};

constexpr ErrorName ErrorNames[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},              // 2
    {ERROR_PATH_NOT_FOUND, ENOTDIR},             // 3
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},         // 4
    {ERROR_ACCESS_DENIED, EACCES},               // 5
    {ERROR_INVALID_HANDLE, EBADF},               // 6
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},           // 8
    {ERROR_OUTOFMEMORY, ENOMEM},                 // 14
    {ERROR_INVALID_DRIVE, ENOTDIR},              // 15: no drive behind the letter
    {ERROR_NOT_SAME_DEVICE, EXDEV},              // 17
    {ERROR_WRITE_PROTECT, EROFS},                // 19
    {ERROR_SEEK, ESPIPE},                        // 25
    {ERROR_SHARING_VIOLATION, EACCES},           // 32
    {ERROR_LOCK_VIOLATION, EAGAIN},              // 33: DOS shows 33 again
    {ERROR_HANDLE_DISK_FULL, ENOSPC},            // 39
    {ERROR_BAD_NETPATH, ENOTDIR},                // 53
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},       // 65
    {ERROR_BAD_NET_NAME, ENOTDIR},               // 67
    {ERROR_FILE_EXISTS, EEXIST},                 // 80
    {ERROR_CANNOT_MAKE, EACCES},                 // 82
    {ERROR_INVALID_PARAMETER, EINVAL},           // 87
    {ERROR_BROKEN_PIPE, EPIPE},                  // 109
    {ERROR_DISK_FULL, ENOSPC},                   // 112
    {ERROR_INVALID_NAME, ENOENT},                // 123: no file has such a name
    {ERROR_NEGATIVE_SEEK, EINVAL},               // 131
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},            // 145
    {ERROR_BUSY, EBUSY},                         // 170
    {ERROR_ALREADY_EXISTS, EEXIST},              // 183
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},  // 206
    {ERROR_NO_DATA, EPIPE},                      // 232: the pipe's reader is gone
    {ERROR_DIRECTORY, ENOTDIR},                  // 267
    {ERROR_DELETE_PENDING, EACCES},              // 303
    {ERROR_USER_MAPPED_FILE, EACCES},            // 1224
    {DiskQuotaExceeded, ENOSPC},                 // 1295
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},        // 1921
};

}  // namespace

int errnoOfWindowsError(std::uint32_t win32) {
  for (const ErrorName& row : ErrorNames) {
    if (row.win32 == win32)
      return row.error;
  }
  return EIO;
}

namespace {

int failure() {
  return -errnoOfWindowsError(GetLastError());
}

// The open files. A platform handle is an index into this table, so that it
// stays a small non-negative int whatever the size of a system HANDLE; free
// slots hold nullptr, which CreateFileW never returns for an open file.
std::vector<HANDLE>& openFiles() {
  static std::vector<HANDLE> table;
  return table;
}

Handle keep(HANDLE file) {
  std::vector<HANDLE>& table = openFiles();
  auto free = std::find(table.begin(), table.end(), nullptr);
  if (free != table.end()) {
    *free = file;
    return static_cast<Handle>(free - table.begin());
  }
  try {
    table.push_back(file);
  } catch (const std::bad_alloc&) {
    CloseHandle(file);
    return -ENOMEM;
  }
  return static_cast<Handle>(table.size() - 1);
}

HANDLE systemHandle(Handle h) {
  const std::vector<HANDLE>& table = openFiles();
  if (h < 0 || static_cast<std::size_t>(h) >= table.size() || table[h] == nullptr)
    return INVALID_HANDLE_VALUE;
  return table[h];
}

// The folders held open, by handle: the path each has on its volume, which
// the names looked up in it are joined to. Empty for a handle of a file.
std::vector<std::wstring>& heldFolders() {
  static std::vector<std::wstring> table;
  return table;
}

void forgetFolder(Handle h) {
  std::vector<std::wstring>& table = heldFolders();
  if (h >= 0 && static_cast<std::size_t>(h) < table.size())
    table[h].clear();
}

// The path of a held folder; empty when `h` holds none.
std::wstring heldFolder(Handle h) {
  const std::vector<std::wstring>& table = heldFolders();
  if (systemHandle(h) == INVALID_HANDLE_VALUE || static_cast<std::size_t>(h) >= table.size())
    return std::wstring();
  return table[h];
}

// A system path (UTF-8) to UTF-16.
std::wstring widen(const std::string& text) {
  if (text.empty())
    return std::wstring();
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0)
    return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// UTF-16 to a system path (UTF-8); nothing is lost.
std::string narrow(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1)
    return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size - 1));  // without the NUL
  return text;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The name CreateFileW is given for `path`: the path itself while its full
// form fits the classic limit, else the full form with the long-path prefix,
// which lifts the limit (and with it the tidying of "/", "." and ".." that the
// full form has already done).
std::wstring systemPath(const std::wstring& wide) {
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\"))
    return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0 || size - 1 < ClassicPathLimit)
    return wide;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size())
    return wide;
  full.resize(size);
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\"))
    return full;
  if (startsWith(full, L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring systemPath(const std::string& path) {
  return systemPath(widen(path));
}

// A path the OS can be asked about: not empty and without a NUL byte, which
// would cut it short.
bool passable(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

// Opens with the sharing that takes no lock: other programs may go on reading,
// writing, renaming and deleting the file while it is open here.
Handle openWith(const std::string& path, DWORD access, DWORD disposition) {
  if (!passable(path))
    return -ENOENT;
  HANDLE file = CreateFileW(systemPath(path).c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  return keep(file);
}

// Writes all of it, going on after partial writes.
int writeAll(HANDLE file, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(std::min(n, MaxTransfer));
    if (!WriteFile(file, data, chunk, &done, nullptr))
      return failure();
    if (done == 0)
      return -ENOSPC;
    data += done;
    n -= done;
  }
  return 0;
}

// Opens whatever the path leads to (a symbolic link followed, a folder too)
// only to ask about it, never standing in the way of other programs.
HANDLE openToAsk(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileKind kindOf(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(file, &info))
        return FileKind::Missing;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                : FileKind::Regular;
    }
    case FILE_TYPE_CHAR:  // NUL, CON, COM1, ...
      return FileKind::Device;
    case FILE_TYPE_PIPE:
      return FileKind::Other;
    default:
      return FileKind::Missing;
  }
}

std::wstring fullPath(const std::wstring& wide) {
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return std::wstring();
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size())
    return std::wstring();
  full.resize(size);
  return full;
}

// Win32 sends a device name (NUL, CON, COM1, LPT1, ... in any folder and with
// any extension) to the device itself, and so does a \\.\ path; the full
// form of such a path says so.
bool isDeviceName(const std::wstring& wide) {
  return startsWith(wide, L"\\\\.\\") || startsWith(fullPath(wide), L"\\\\.\\");
}

// A named pipe: \\.\pipe\NAME, in any letter case.
bool isPipeName(const std::wstring& wide) {
  std::wstring full = fullPath(wide);
  constexpr std::wstring_view Prefix = L"\\\\.\\pipe\\";
  if (full.size() <= Prefix.size())
    return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i) {
    wchar_t c = full[i];
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != Prefix[i])
      return false;
  }
  return true;
}

// The path an open file or folder has on its volume, links followed, in the
// letter case the volume keeps; without the long-path prefix.
std::wstring finalPath(HANDLE file) {
  DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0)
    return std::wstring();
  std::wstring path(size, L'\0');
  size = GetFinalPathNameByHandleW(file, path.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0 || size >= path.size())
    return std::wstring();
  path.resize(size);
  if (startsWith(path, L"\\\\?\\UNC\\"))
    return L"\\\\" + path.substr(8);
  if (startsWith(path, L"\\\\?\\"))
    return path.substr(4);
  return path;
}

FileId idOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info))
    return FileId{};
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

}  // namespace

int guardStandardStreams() {
  // A program started without a console (a scheduled task, a service) may
  // have no standard handles at all: the console text then goes to NUL.
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    HANDLE current = GetStdHandle(stream);
    if (current != nullptr && current != INVALID_HANDLE_VALUE)
      continue;
    DWORD access = stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    HANDLE null = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE)
      return failure();
    if (!SetStdHandle(stream, null)) {
      int error = failure();
      CloseHandle(null);
      return error;
    }
  }
  return 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page, which is not the board's;
  // the wide command line holds every character as typed.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i)
    args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

int consoleWrite(Stream stream, std::string_view text) {
  HANDLE out = GetStdHandle(stream == Stream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return -EBADF;
  return writeAll(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

namespace {
bool isConsole(DWORD which) {
  HANDLE out = GetStdHandle(which);
  DWORD mode = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}
}  // namespace

bool consoleIsTerminal(Stream stream) {
  static const bool output = isConsole(STD_OUTPUT_HANDLE);
  static const bool error = isConsole(STD_ERROR_HANDLE);
  return stream == Stream::Error ? error : output;
}

std::string boardPath(std::string_view text) {
  // Every byte is one character of the code page.
  if (text.empty())
    return std::string();
  int size = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  int done = MultiByteToWideChar(BoardCodePage, 0, text.data(), size, wide.data(), size);
  wide.resize(done > 0 ? static_cast<std::size_t>(done) : 0);
  return narrow(wide.c_str());
}

std::string_view consoleLineEnd() {
  return "\r\n";
}

std::string_view manualName() {
  return "quarlen.txt";
}

Handle openReadWrite(const std::string& path) {
  return openWith(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

Handle openRead(const std::string& path) {
  return openWith(path, GENERIC_READ, OPEN_EXISTING);
}

// Windows has no open that waits for another program the way a FIFO does.
Handle openReadNoWait(const std::string& path) {
  return openRead(path);
}

namespace {

// A short count is only an end of file when the next read says so: keep
// reading until the block is whole, the file ends or a read fails; from where
// the file stands, or from `offset` when there is one. The handle is
// synchronous, so ReadFile with an offset in its OVERLAPPED reads there and
// returns when done.
long readWhole(Handle h, unsigned char* buffer, std::size_t n, const std::uint64_t* offset) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  std::size_t got = 0;
  while (got < n) {
    OVERLAPPED where{};
    if (offset != nullptr) {
      const std::uint64_t at = *offset + got;
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
    }
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(std::min(n - got, MaxTransfer));
    if (!ReadFile(file, buffer + got, chunk, &done, offset == nullptr ? nullptr : &where)) {
      DWORD error = GetLastError();
      // The end of the file, or of a pipe whose writer has finished.
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
        break;
      return -errnoOfWindowsError(error);
    }
    if (done == 0)
      break;
    got += done;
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
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  return writeAll(file, data, n);
}

// A write to a pipe or to CON waits as Windows makes it wait: the bounds
// that POSIX keeps on a FIFO, a socket or a terminal are not kept here (see
// the manual).
long writeSome(Handle h, const unsigned char* data, std::size_t n, int /*waitMilliseconds*/) {
  int result = writeFile(h, data, n);
  return result < 0 ? result : static_cast<long>(n);
}

std::int64_t steadyMilliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

int syncFile(Handle h) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  if (!FlushFileBuffers(file))
    return failure();
  return 0;
}

int closeFile(Handle h) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  openFiles()[h] = nullptr;
  forgetFolder(h);
  if (!CloseHandle(file))
    return failure();
  return 0;
}

int mayWrite(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  // A device is not opened to be asked: COM1 would open the port.
  if (isDeviceName(widen(path)))
    return 0;
  HANDLE file = CreateFileW(systemPath(path).c_str(), FILE_WRITE_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  CloseHandle(file);
  return 0;
}

FileKind kindOfPath(const std::string& path) {
  if (!passable(path))
    return FileKind::Missing;
  std::wstring wide = widen(path);
  // A device is not opened to be asked: CON would open the console. A named
  // pipe (\\.\pipe\...) is no device.
  if (isDeviceName(wide))
    return isPipeName(wide) ? FileKind::Other : FileKind::Device;
  HANDLE file = openToAsk(systemPath(wide));
  if (file == INVALID_HANDLE_VALUE)
    return FileKind::Missing;
  FileKind kind = kindOf(file);
  CloseHandle(file);
  return kind;
}

FileKind kindOfHandle(Handle h) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return FileKind::Missing;
  return kindOf(file);
}

FileId idOfPath(const std::string& path) {
  if (!passable(path))
    return FileId{};
  if (isDeviceName(widen(path)))
    return FileId{};
  HANDLE file = openToAsk(systemPath(path));
  if (file == INVALID_HANDLE_VALUE)
    return FileId{};
  FileId id = idOf(file);
  CloseHandle(file);
  return id;
}

FileId idOfHandle(Handle h) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return FileId{};
  return idOf(file);
}

DateTime now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return DateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

DateTime dateTimeAt(std::int64_t secondsSince1970) {
  // A FILETIME counts steps of 100 nanoseconds from 1601-01-01 00:00:00 UTC.
  constexpr std::int64_t SecondsFrom1601To1970 = 11'644'473'600;
  ULARGE_INTEGER steps;
  steps.QuadPart = static_cast<ULONGLONG>(secondsSince1970 + SecondsFrom1601To1970) * 10'000'000u;
  FILETIME universal{steps.LowPart, steps.HighPart};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&universal, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return DateTime{1970, 1, 1, 0, 0, 0};
  return DateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

void* obtainMemory(std::size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

void releaseMemory(void* block) {
  ::operator delete(block);
}

// Names in folders held open. Windows follows its links itself, so none is
// ever reported; a folder is held open without sharing its deletion, so that
// nobody can rename or remove it while the run uses it.

namespace {

// The device namespace (\\.\): device names have no folder to hold.
const wchar_t DeviceRoot[] = L"\\\\.\\";

// The name `name` in the held folder's path.
std::wstring joined(const std::wstring& folder, const std::string& name) {
  if (name == ".")
    return folder;
  std::wstring wide = widen(name);
  if (name == "..") {
    std::size_t slash = folder.find_last_of(L'\\', folder.size() >= 2 ? folder.size() - 2 : 0);
    return slash == std::wstring::npos ? folder : folder.substr(0, slash + 1);
  }
  if (!folder.empty() && folder.back() == L'\\')
    return folder + wide;
  return folder + L"\\" + wide;
}

// `name` in the folder `h` holds, or empty when `h` holds none or `name` is
// no single name.
std::wstring nameInFolder(Handle h, const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || !passable(name))
    return std::wstring();
  std::wstring folder = heldFolder(h);
  return folder.empty() ? std::wstring() : joined(folder, name);
}

Handle holdFolder(HANDLE folder, const std::wstring& path) {
  Handle h = keep(folder);
  if (h < 0)
    return h;
  std::vector<std::wstring>& table = heldFolders();
  try {
    if (table.size() <= static_cast<std::size_t>(h))
      table.resize(static_cast<std::size_t>(h) + 1);
    table[h] = path;
  } catch (const std::bad_alloc&) {
    closeFile(h);
    return -ENOMEM;
  }
  return h;
}

// Opens the folder at the full path `path` to be held, links followed.
Handle openHeldFolder(const std::wstring& path) {
  HANDLE folder = CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE)
    return failure();
  if (kindOf(folder) != FileKind::Directory) {
    CloseHandle(folder);
    return -ENOTDIR;
  }
  std::wstring final = finalPath(folder);
  if (final.empty()) {
    CloseHandle(folder);
    return -ENOENT;
  }
  return holdFolder(folder, final);
}

// What a file handle shows of itself.
void describe(HANDLE file, NameStatus& status) {
  status = NameStatus{};
  status.kind = kindOf(file);
  status.id = idOf(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    status.links = info.nNumberOfLinks;
    status.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // 100-nanosecond steps since 1601-01-01, which is 11644473600 s before 1970.
    const std::uint64_t steps = static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                                    << 32 |
                                info.ftLastWriteTime.dwLowDateTime;
    status.modifiedNanoseconds = (static_cast<std::int64_t>(steps) - 116444736000000000LL) * 100;
  }
}

// Moving a file over one another program holds open fails with one of these;
// the program lets go soon. Windows refuses the rename over an open file with
// access denied; a file deleted while still open refuses every open the same
// way (or as a delete pending) until its last handle closes. A folder that really refuses the run
// costs only the few retries before the same denial is reported.
bool heldByAnotherProgram(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The attributes a file may be given, of those it has.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY |
                                 FILE_ATTRIBUTE_SYSTEM;

// The run's temporary file, for the console's Ctrl-C, Ctrl-Break and close:
// its path and which file it is. The handler runs on a thread of its own.
std::mutex temporaryLock;
std::wstring temporaryPath;
FileId temporaryId;

BOOL WINAPI removeTemporaryAndStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  std::lock_guard<std::mutex> hold(temporaryLock);
  if (!temporaryPath.empty()) {
    // Only while the name is still the run's own file.
    HANDLE file = CreateFileW(temporaryPath.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (idOf(file) == temporaryId) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
      }
      CloseHandle(file);
    }
    temporaryPath.clear();
  }
  // The default handler then ends the process, as without this one.
  return FALSE;
}

}  // namespace

// ReplaceFileW: ERROR_UNABLE_TO_MOVE_REPLACEMENT means the old file is gone
// from its name and the new one is still under its temporary name, so the
// new one is moved into place at once: a run that gave up now would leave no
// file at all. ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the new one, still under
// its temporary name, has taken on the old one's streams and attributes;
// moving it over the name finishes the replacement whether the old file still
// holds that name or not. A move to a free name finds it taken when another
// run put its file there meanwhile. Every call retries a name another program
// holds.
ReplaceStep nextReplaceStep(ReplaceCall call, std::uint32_t error) {
  if (error == ERROR_SUCCESS)
    return ReplaceStep::Done;
  switch (call) {
    case ReplaceCall::MoveToFreeName:
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return ReplaceStep::Replace;
      break;
    case ReplaceCall::Replace:
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        return ReplaceStep::MoveIntoPlace;
      break;
    case ReplaceCall::MoveOverName:
      break;
  }
  return heldByAnotherProgram(error) ? ReplaceStep::Retry : ReplaceStep::Fail;
}

int splitPath(const std::string& path, std::string& root, std::string& rest) {
  if (!passable(path))
    return -ENOENT;
  std::wstring full = fullPath(widen(path));
  if (full.empty())
    return -ENOENT;
  // The root: \\.\ for a device; \\server\share\ for a network path, in
  // its long form too; the drive, C:\ or its long form, for the rest.
  const bool longForm = startsWith(full, L"\\\\?\\");
  const bool longNetwork = startsWith(full, L"\\\\?\\UNC\\");
  std::size_t start;
  if (startsWith(full, L"\\\\.\\")) {
    start = 4;
  } else if (longNetwork || (!longForm && startsWith(full, L"\\\\"))) {
    std::size_t share = full.find(L'\\', longNetwork ? 8 : 2);
    std::size_t end = share == std::wstring::npos ? share : full.find(L'\\', share + 1);
    start = end == std::wstring::npos ? full.size() : end + 1;
  } else {
    start = std::min<std::size_t>(full.size(), longForm ? 7 : 3);
  }
  root = narrow(full.substr(0, start).c_str());
  std::string names = narrow(full.substr(start).c_str());
  std::replace(names.begin(), names.end(), '\\', '/');
  rest = names;
  return root.empty() ? -ENOENT : 0;
}

Handle openFolder(const std::string& path) {
  if (!passable(path))
    return -ENOENT;
  std::wstring wide = widen(path);
  if (wide == DeviceRoot)
    return holdFolder(GetCurrentThread(), wide);  // a pseudo handle, which needs no closing
  std::wstring full = fullPath(wide);
  return full.empty() ? -ENOENT : openHeldFolder(full);
}

Handle openFolderAt(Handle folder, const std::string& name) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  if (isDeviceName(path))
    return -ENOTDIR;
  // A folder that is not there is a path not found, as for any path through
  // it.
  Handle h = openHeldFolder(path);
  return h == -ENOENT ? -ENOTDIR : h;
}

Handle openJudged(const std::string& /*path*/, NameStatus& status) {
  status = NameStatus{};
  return -ENOSYS;
}

int statusOfPath(const std::string& /*path*/, NameStatus& status) {
  status = NameStatus{};
  return -ENOSYS;
}

int statusAt(Handle folder, const std::string& name, NameStatus& status) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  status = NameStatus{};
  // A device is not opened to be asked: CON would open the console.
  if (isDeviceName(path)) {
    status.kind = isPipeName(path) ? FileKind::Other : FileKind::Device;
    return 0;
  }
  HANDLE file = openToAsk(systemPath(path));
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  describe(file, status);
  CloseHandle(file);
  return 0;
}

int statusOf(Handle h, NameStatus& status) {
  if (!heldFolder(h).empty() && heldFolder(h) == DeviceRoot) {
    status = NameStatus{};
    status.kind = FileKind::Directory;
    return 0;
  }
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  describe(file, status);
  return 0;
}

int readLinkAt(Handle /*folder*/, const std::string& /*name*/, std::string& /*target*/,
               NameStatus& /*link*/) {
  return -EINVAL;
}

Handle createTemporaryAt(Handle folder, const std::string& name) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  static bool handled = SetConsoleCtrlHandler(removeTemporaryAndStop, TRUE);
  (void)handled;
  HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  Handle h = keep(file);
  if (h >= 0) {
    std::lock_guard<std::mutex> hold(temporaryLock);
    temporaryPath = systemPath(path);
    temporaryId = idOf(file);
  }
  return h;
}

void forgetTemporary() {
  std::lock_guard<std::mutex> hold(temporaryLock);
  temporaryPath.clear();
}

// A run's temporary file is open with delete sharing (so that renameAt can
// replace by it), which leaves another run free to remove it: no run here
// removes what another left.
bool locksTemporaries() {
  return false;
}

int listFolder(Handle /*folder*/, std::vector<std::string>& names) {
  names.clear();
  return -ENOSYS;
}

Handle openUnlockedAt(Handle /*folder*/, const std::string& /*name*/) {
  return -ENOSYS;
}

int modificationTime(Handle h, std::int64_t& seconds) {
  HANDLE file = systemHandle(h);
  if (file == INVALID_HANDLE_VALUE)
    return -EBADF;
  FILETIME written;
  if (!GetFileTime(file, nullptr, nullptr, &written))
    return failure();
  // 100-nanosecond steps since 1601-01-01, which is 11644473600 s before 1970.
  std::uint64_t steps =
      static_cast<std::uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime;
  seconds = static_cast<std::int64_t>(steps / 10000000) - 11644473600LL;
  return 0;
}

Handle openForWritingAt(Handle folder, const std::string& name) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  return keep(file);
}

// No socket has a name in a folder here, and the console device (CON) opens
// in any process that may write to it.
int mayOpenForWritingAt(Handle folder, const std::string& name) {
  return nameInFolder(folder, name).empty() ? -EBADF : 0;
}

int mayWriteThrough(Handle /*h*/) {
  return 0;
}

Handle openExistingAt(Handle folder, const std::string& name, ReadMode mode) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  DWORD access = mode == ReadMode::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE file = CreateFileW(systemPath(path).c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure();
  return keep(file);
}

// The security of NTFS files is not judged here: Windows keeps no owner and
// no permission bits in NameStatus either (see the manual).
int listWriters(Handle /*h*/, ListWriters& writers) {
  writers = ListWriters{};
  return 0;
}

// Nor are the readers of a file: no classes, and no groups of any user.
int accessOf(Handle /*h*/, AccessClasses& access) {
  access = AccessClasses{};
  return 0;
}

int groupsOf(std::uint32_t /*user*/, std::vector<std::uint32_t>& groups) {
  groups.clear();
  return 0;
}

// The run opens no FIFO by name here: an anonymous pipe is read as it is.
int awaitWriter(Handle /*h*/) {
  return 0;
}

// ReplaceFileW gives the new file the old one's identity on the volume; the
// read-only and hidden attributes, which not every version keeps (wine drops
// read-only), are put back by hand. A read-only file is made writable for the
// moment of the replacement and is read-only again whether or not it worked.
// Each call's outcome goes to nextReplaceStep, which says what comes next.
int renameAt(Handle folder, const std::string& from, const std::string& to) {
  std::wstring source = nameInFolder(folder, from);
  std::wstring target = nameInFolder(folder, to);
  if (source.empty() || target.empty())
    return -EBADF;
  source = systemPath(source);
  target = systemPath(target);
  auto outcome = [](BOOL worked) { return worked ? DWORD{ERROR_SUCCESS} : GetLastError(); };
  DWORD error = ERROR_SUCCESS;
  ReplaceStep step = ReplaceStep::Replace;
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = outcome(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH));
    step = nextReplaceStep(ReplaceCall::MoveToFreeName, error);
    if (step == ReplaceStep::Replace) {
      attributes = GetFileAttributesW(target.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES)
        return failure();
    }
  }
  if (step == ReplaceStep::Replace) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      return -EISDIR;
    DWORD kept = attributes & KeptAttributes;
    if (kept & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(target.c_str(), kept & ~FILE_ATTRIBUTE_READONLY);
    error = outcome(ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                 nullptr, nullptr));
    step = nextReplaceStep(ReplaceCall::Replace, error);
    if (step == ReplaceStep::MoveIntoPlace) {
      // The old file, if still there, is writable for the moment: MoveFileExW
      // refuses to move over a read-only file.
      error = outcome(MoveFileExW(source.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      step = nextReplaceStep(ReplaceCall::MoveOverName, error);
    }
    // Onto the new file, or back onto the old one.
    if (kept != 0)
      SetFileAttributesW(target.c_str(), kept);
  }
  if (step == ReplaceStep::Done)
    return 0;
  return step == ReplaceStep::Retry ? -EBUSY : -errnoOfWindowsError(error);
}

int removeAt(Handle folder, const std::string& name) {
  std::wstring path = nameInFolder(folder, name);
  if (path.empty())
    return -EBADF;
  if (!DeleteFileW(systemPath(path).c_str()))
    return failure();
  return 0;
}

// NTFS journals the names in a folder: a rename survives a power cut once
// it is done, and a folder cannot be flushed from a handle held only to look.
int syncFolder(Handle folder) {
  return heldFolder(folder).empty() ? -EBADF : 0;
}

// Windows judges the access a handle asks for when it is opened: the folder
// opened for adding a file says whether that is allowed.
int mayCreateAt(Handle folder) {
  std::wstring path = heldFolder(folder);
  if (path.empty())
    return -EBADF;
  if (path == DeviceRoot)
    return 0;
  HANDLE asked = CreateFileW(systemPath(path).c_str(), FILE_ADD_FILE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (asked == INVALID_HANDLE_VALUE)
    return failure();
  CloseHandle(asked);
  return 0;
}

std::uint64_t fileSizeLimit() {
  return NoFileSizeLimit;
}

// What the run's user may take, its quota included; the device names' root
// has no volume behind it.
int freeSpaceAt(Handle folder, std::uint64_t& bytes) {
  std::wstring path = heldFolder(folder);
  if (path.empty())
    return -EBADF;
  if (path == DeviceRoot)
    return -EINVAL;
  // A share's root is named with its closing backslash.
  if (path.back() != L'\\')
    path += L'\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(systemPath(path).c_str(), &available, nullptr, nullptr))
    return failure();
  bytes = available.QuadPart;
  return 0;
}

// ReplaceFileW gives the new file the old one's security (renameAt): there
// is nothing to copy or to drop.
int copyAccessAcl(Handle /*folder*/, const std::string& /*name*/, const FileId& /*from*/,
                  Handle to) {
  return systemHandle(to) == INVALID_HANDLE_VALUE ? -EBADF : 0;
}

int dropAccessAcl(Handle h) {
  return systemHandle(h) == INVALID_HANDLE_VALUE ? -EBADF : 0;
}

int setPermissions(Handle h, unsigned /*mode*/) {
  return systemHandle(h) == INVALID_HANDLE_VALUE ? -EBADF : 0;
}

int setOwner(Handle h, std::int64_t /*owner*/, std::int64_t /*group*/) {
  return systemHandle(h) == INVALID_HANDLE_VALUE ? -EBADF : 0;
}

unsigned newFilePermissions() {
  return 0;
}

std::uint32_t runUser() {
  return 0;
}

int descriptorNamed(const std::string& /*path*/) {
  return -1;
}

Handle openDescriptor(int /*descriptor*/) {
  return -EBADF;
}

int randomBytes(unsigned char* buffer, std::size_t n) {
  while (n > 0) {
    unsigned int value = 0;
    if (rand_s(&value) != 0)
      return -EIO;
    for (int i = 0; i < 4 && n > 0; ++i, --n)
      *buffer++ = static_cast<unsigned char>(value >> (8 * i));
  }
  return 0;
}

void sleepSeconds(int seconds) {
  Sleep(static_cast<DWORD>(seconds) * 1000);
}

}  // namespace quarlen::platform
