// What only Windows does, against real files, under wine in the cross build:
// the behaviours every twin shares are in platform_test.cc.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_test.h"
#include "platform/win32.h"

namespace quarlen {

namespace {

using Scratch = contract::Scratch;
using contract::readAll;

std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A new temporary file `name` in the held folder, holding `bytes`, closed.
void writeTemporary(platform::Handle folder, const std::string& name, const std::string& bytes) {
  platform::Handle h = platform::createTemporaryAt(folder, name);
  ASSERT_GE(h, 0);
  EXPECT_EQ(
      platform::writeFile(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
      0);
  EXPECT_EQ(platform::closeFile(h), 0);
}

// Every Windows error number the platform knows, row by row, and two it does
// not: the errno name each stands for here, which io/errors.cc takes on to
// the codes a sysop sees (a lock violation and a full disk show their DOS
// numbers, 33 and 39, again).
TEST(Win32, EveryWindowsErrorHasItsName) {
  struct Case {
    DWORD win32;
    int error;
  };
  const Case cases[] = {
      {2, ENOENT},          // ERROR_FILE_NOT_FOUND
      {3, ENOTDIR},         // ERROR_PATH_NOT_FOUND
      {4, EMFILE},          // ERROR_TOO_MANY_OPEN_FILES
      {5, EACCES},          // ERROR_ACCESS_DENIED
      {6, EBADF},           // ERROR_INVALID_HANDLE
      {8, ENOMEM},          // ERROR_NOT_ENOUGH_MEMORY
      {14, ENOMEM},         // ERROR_OUTOFMEMORY
      {15, ENOTDIR},        // ERROR_INVALID_DRIVE
      {17, EXDEV},          // ERROR_NOT_SAME_DEVICE
      {19, EROFS},          // ERROR_WRITE_PROTECT
      {25, ESPIPE},         // ERROR_SEEK
      {32, EACCES},         // ERROR_SHARING_VIOLATION
      {33, EAGAIN},         // ERROR_LOCK_VIOLATION
      {39, ENOSPC},         // ERROR_HANDLE_DISK_FULL
      {53, ENOTDIR},        // ERROR_BAD_NETPATH
      {65, EACCES},         // ERROR_NETWORK_ACCESS_DENIED
      {67, ENOTDIR},        // ERROR_BAD_NET_NAME
      {80, EEXIST},         // ERROR_FILE_EXISTS
      {82, EACCES},         // ERROR_CANNOT_MAKE
      {87, EINVAL},         // ERROR_INVALID_PARAMETER
      {109, EPIPE},         // ERROR_BROKEN_PIPE
      {112, ENOSPC},        // ERROR_DISK_FULL
      {123, ENOENT},        // ERROR_INVALID_NAME
      {131, EINVAL},        // ERROR_NEGATIVE_SEEK
      {145, ENOTEMPTY},     // ERROR_DIR_NOT_EMPTY
      {170, EBUSY},         // ERROR_BUSY
      {183, EEXIST},        // ERROR_ALREADY_EXISTS
      {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
      {232, EPIPE},         // ERROR_NO_DATA
      {267, ENOTDIR},       // ERROR_DIRECTORY
      {303, EACCES},        // ERROR_DELETE_PENDING
      {1224, EACCES},       // ERROR_USER_MAPPED_FILE
      {1295, ENOSPC},       // ERROR_DISK_QUOTA_EXCEEDED
      {1921, ELOOP},        // ERROR_CANT_RESOLVE_FILENAME: a loop of links
      {1, EIO},             // ERROR_INVALID_FUNCTION: no row
      {1117, EIO},          // ERROR_IO_DEVICE: no row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Windows error " + std::to_string(c.win32));
    EXPECT_EQ(platform::errnoOfWindowsError(c.win32), c.error);
  }
}

// What renameAt does after each of its calls, by the call's error. The name
// free as renameAt looked: the move there is done, or finds another run's
// file there meanwhile and replaces it, or, with the name held by another
// program (a file deleted while still open, say), is tried again a moment
// later. ReplaceFileW: the old file held open by another program (sharing,
// lock, access denied, a delete pending, the old file not removable) is
// tried again a moment later; the new file not moved onto the name (with no
// backup name, the old file is gone, 1176, or the new one has taken on its
// streams and attributes, 1177) is moved into place at once, whatever
// attempt this was, lest the run end with no file under the name at all.
// That move over the name, should another program hold it now, is tried
// again too. Anything else is the run's error.
TEST(Win32, AFailedReplacementIsRetriedFinishedOrReported) {
  using platform::ReplaceCall;
  using platform::ReplaceStep;
  struct Case {
    ReplaceCall call;
    DWORD win32;
    ReplaceStep step;
  };
  constexpr ReplaceCall Free = ReplaceCall::MoveToFreeName;
  constexpr ReplaceCall Replace = ReplaceCall::Replace;
  constexpr ReplaceCall Over = ReplaceCall::MoveOverName;
  const Case cases[] = {
      {Free, 0, ReplaceStep::Done},
      {Free, 183, ReplaceStep::Replace},  // ERROR_ALREADY_EXISTS: another run's file
      {Free, 80, ReplaceStep::Replace},   // ERROR_FILE_EXISTS
      {Free, 5, ReplaceStep::Retry},      // ERROR_ACCESS_DENIED: a name being deleted
      {Free, 303, ReplaceStep::Retry},    // ERROR_DELETE_PENDING
      {Free, 32, ReplaceStep::Retry},     // ERROR_SHARING_VIOLATION
      {Free, 2, ReplaceStep::Fail},       // ERROR_FILE_NOT_FOUND: the new file is gone
      {Free, 112, ReplaceStep::Fail},     // ERROR_DISK_FULL
      {Free, 1176, ReplaceStep::Fail},    // no ReplaceFileW was made

      {Replace, 0, ReplaceStep::Done},
      {Replace, 32, ReplaceStep::Retry},            // ERROR_SHARING_VIOLATION
      {Replace, 33, ReplaceStep::Retry},            // ERROR_LOCK_VIOLATION
      {Replace, 5, ReplaceStep::Retry},             // ERROR_ACCESS_DENIED
      {Replace, 303, ReplaceStep::Retry},           // ERROR_DELETE_PENDING
      {Replace, 1175, ReplaceStep::Retry},          // ERROR_UNABLE_TO_REMOVE_REPLACED
      {Replace, 1176, ReplaceStep::MoveIntoPlace},  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
      {Replace, 1177, ReplaceStep::MoveIntoPlace},  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
      {Replace, 183, ReplaceStep::Fail},            // only the move to a free name meets it
      {Replace, 2, ReplaceStep::Fail},              // ERROR_FILE_NOT_FOUND: the new file is gone
      {Replace, 3, ReplaceStep::Fail},              // ERROR_PATH_NOT_FOUND
      {Replace, 19, ReplaceStep::Fail},             // ERROR_WRITE_PROTECT
      {Replace, 87, ReplaceStep::Fail},             // ERROR_INVALID_PARAMETER
      {Replace, 112, ReplaceStep::Fail},            // ERROR_DISK_FULL
      {Replace, 1, ReplaceStep::Fail},              // ERROR_INVALID_FUNCTION

      {Over, 0, ReplaceStep::Done},
      {Over, 5, ReplaceStep::Retry},    // ERROR_ACCESS_DENIED: held open again
      {Over, 32, ReplaceStep::Retry},   // ERROR_SHARING_VIOLATION
      {Over, 303, ReplaceStep::Retry},  // ERROR_DELETE_PENDING
      {Over, 1176, ReplaceStep::Fail},  // the move itself is the last resort
      {Over, 183, ReplaceStep::Fail},   // a move that replaces meets no file in the way
      {Over, 2, ReplaceStep::Fail},     // ERROR_FILE_NOT_FOUND: the new file is gone
      {Over, 112, ReplaceStep::Fail},   // ERROR_DISK_FULL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)) + ", Windows error " +
                 std::to_string(c.win32));
    EXPECT_EQ(platform::nextReplaceStep(c.call, c.win32), c.step);
  }
}

// A folder does not open as a file, even for reading; and "?" is in no
// Windows file name, so nothing can be found or made by one.
TEST(Win32, FoldersAndWildcardsAreNoFiles) {
  Scratch dir;
  EXPECT_EQ(platform::openRead(dir.path()), -EACCES);
  EXPECT_EQ(contract::createFile(dir / "B?T"), -ENOENT);
  EXPECT_EQ(platform::openRead(dir / "B?T"), -ENOENT);
}

// The board keeps USERS open for writing while the scan runs, and may even
// rename it; the scan's handle must not stand in its way, nor its in the scan's.
TEST(Win32, SharesUsersWithTheBoard) {
  Scratch dir;
  dir.writeFile("USERS", std::string(400, 'u'));
  HANDLE board = CreateFileW(wide(dir / "USERS").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  platform::Handle scan = platform::openReadWrite(dir / "USERS");
  EXPECT_GE(scan, 0);
  platform::closeFile(scan);
  CloseHandle(board);

  scan = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(scan, 0);
  HANDLE writer =
      CreateFileW(wide(dir / "USERS").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
  EXPECT_TRUE(MoveFileExW(wide(dir / "USERS").c_str(), wide(dir / "USERS.OLD").c_str(), 0));
  unsigned char buffer[400];
  EXPECT_EQ(platform::readAt(scan, 0, buffer, 400), 400);
  platform::closeFile(scan);
}

TEST(Win32, AFileHeldWithoutSharingIsAccessDenied) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  HANDLE alone = CreateFileW(wide(dir / "USERS").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::openReadWrite(dir / "USERS"), -EACCES);
  EXPECT_EQ(contract::createFile(dir / "USERS"), -EACCES);
  CloseHandle(alone);
}

// A record the board has locked cannot be read: the lock error, which the
// USERS report shows as DOS error 33. The records around it read as usual.
TEST(Win32, ALockedRangeIsALockError) {
  if (underWine())
    GTEST_SKIP() << "wine keeps byte-range locks from other locks only, not from reads";
  Scratch dir;
  dir.writeFile("USERS", std::string(800, 'u'));
  HANDLE board = CreateFileW(wide(dir / "USERS").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(board, 400, 0, 400, 0));
  platform::Handle scan = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(scan, 0);
  unsigned char buffer[400];
  EXPECT_EQ(platform::readAt(scan, 0, buffer, 400), 400);
  EXPECT_EQ(platform::readAt(scan, 400, buffer, 400), -EAGAIN);
  EXPECT_EQ(platform::readAt(scan, 0, buffer, 400), 400);
  platform::closeFile(scan);
  UnlockFile(board, 400, 0, 400, 0);
  CloseHandle(board);
}

// A path from the configuration is code page 437: 0x90 is E acute and 0x81 u
// umlaut, whatever the system's own code page.
TEST(Win32, ConfiguredPathsAreCodePage437) {
  Scratch dir;
  std::string name = dir / platform::boardPath("CAF\x90 M\x81NCHEN");
  platform::Handle h = contract::createFile(name);
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  std::wstring wideName = wide(dir.path()) + L"\\CAF\u00c9 M\u00fcNCHEN";
  EXPECT_NE(GetFileAttributesW(wideName.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(platform::idOfPath(name),
            platform::idOfPath(dir / platform::boardPath("caf\x82 m\x81nchen")));  // 0x82: e acute
}

// Every other path is the system's, with any character: L with stroke is not
// in code page 437.
TEST(Win32, SystemPathsHoldAnyCharacter) {
  Scratch dir;
  std::string name = dir / "\xc5\x81UKASZ.CNF";  // UTF-8
  platform::Handle h = contract::createFile(name);
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  std::wstring wideName = wide(dir.path()) + L"\\\u0141UKASZ.CNF";
  EXPECT_NE(GetFileAttributesW(wideName.c_str()), INVALID_FILE_ATTRIBUTES);
  h = platform::openRead(name);
  EXPECT_GE(h, 0);
  platform::closeFile(h);
  // The same name found from its folder, held open.
  std::string root;
  std::string rest;
  ASSERT_EQ(platform::splitPath(name, root, rest), 0);
  EXPECT_TRUE(rest.ends_with("/\xc5\x81UKASZ.CNF")) << rest;
  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(folder, "\xc5\x81UKASZ.CNF", status), 0);
  EXPECT_EQ(status.id, platform::idOfPath(name));
  platform::closeFile(folder);
}

// Other spellings of one file: "\\.\" and "/" on the way, and letter case,
// which Windows names ignore.
TEST(Win32, FileIdsSeeThroughSpellings) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  platform::FileId users = platform::idOfPath(dir / "USERS");
  EXPECT_TRUE(users.valid);
  EXPECT_EQ(platform::idOfPath(dir.path() + "\\.\\USERS"), users);
  EXPECT_EQ(platform::idOfPath(dir.path() + "/USERS"), users);
  EXPECT_EQ(platform::idOfPath(dir / "users"), users);
}

// Paths past MAX_PATH reach the file system whole, and the tree goes with
// its folder at the end.
TEST(Win32, LongPaths) {
  std::string root;
  {
    Scratch dir;
    root = dir.path();
    std::string below;
    for (int i = 0; i < 6; ++i) {
      below += (i == 0 ? "" : "/") + std::string(60, static_cast<char>('a' + i));
      dir.makeFolder(below);
    }
    const std::string bulletin = dir / (below + "/BLT");
    ASSERT_GT(bulletin.size(), 400u);
    platform::Handle out = contract::createFile(bulletin);
    ASSERT_GE(out, 0);
    const unsigned char bytes[] = "far away\r\n";
    EXPECT_EQ(platform::writeFile(out, bytes, sizeof bytes - 1), 0);
    EXPECT_EQ(platform::closeFile(out), 0);
    EXPECT_EQ(dir.readFile(below + "/BLT"), "far away\r\n");

    platform::Handle in = platform::openReadWrite(bulletin);
    ASSERT_GE(in, 0);
    EXPECT_EQ(readAll(in), "far away\r\n");
    EXPECT_EQ(platform::idOfHandle(in), platform::idOfPath(bulletin));
    EXPECT_TRUE(platform::idOfPath(bulletin).valid);
    platform::closeFile(in);
    // The same file, spelled with "/" and "." on the long way there.
    std::string spelled = dir.path() + "/" + below + "/./BLT";
    EXPECT_EQ(platform::idOfPath(spelled), platform::idOfPath(bulletin));
  }
  EXPECT_EQ(GetFileAttributesW(wide(root).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Device names are devices in every folder and with any extension, and so is
// a \\.\ path; a name that only starts like one is a file.
TEST(Win32, DeviceNames) {
  Scratch dir;
  for (const std::string& device :
       std::vector<std::string>{"NUL", "nul", "CON", "COM1", dir / "NUL", dir / "con.txt"}) {
    EXPECT_EQ(platform::kindOfPath(device), platform::FileKind::Device) << device;
    // A walk along the path ends in the device namespace, at the device.
    std::string root;
    std::string rest;
    ASSERT_EQ(platform::splitPath(device, root, rest), 0) << device;
    EXPECT_EQ(root, "\\\\.\\") << device;
    platform::Handle folder = platform::openFolder(root);
    ASSERT_GE(folder, 0) << device;
    platform::NameStatus status;
    ASSERT_EQ(platform::statusAt(folder, rest, status), 0) << device;
    EXPECT_EQ(status.kind, platform::FileKind::Device) << device;
    platform::closeFile(folder);
  }
  EXPECT_EQ(platform::kindOfPath(dir / "NULL"), platform::FileKind::Missing);
  // A named pipe is no device: a configuration may come from one.
  EXPECT_EQ(platform::kindOfPath("\\\\.\\pipe\\quarlen-none"), platform::FileKind::Other);
}

// A walk starts at the root of the full path's volume: ".", ".." and "/" are
// gone, and a name found in a held folder is found in any letter case.
TEST(Win32, WalksStartAtTheVolumesRoot) {
  Scratch dir;
  dir.writeFile("USERS", "x");
  std::string root;
  std::string rest;
  ASSERT_EQ(platform::splitPath(dir / "x\\..\\.\\USERS", root, rest), 0);
  EXPECT_EQ(root.size(), 3u) << root;
  EXPECT_EQ(root.substr(1), ":\\") << root;
  EXPECT_TRUE(rest.ends_with("/USERS")) << rest;
  EXPECT_EQ(rest.find('\\'), std::string::npos) << rest;
  EXPECT_EQ(rest.find("/x/"), std::string::npos) << rest;
  ASSERT_EQ(platform::splitPath("\\\\server\\share\\GEN\\BLT7", root, rest), 0);
  EXPECT_EQ(root, "\\\\server\\share\\");
  EXPECT_EQ(rest, "GEN/BLT7");
  ASSERT_EQ(platform::splitPath(dir.path() + "\\", root, rest), 0);
  EXPECT_TRUE(rest.ends_with("/")) << rest;

  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  platform::NameStatus status;
  ASSERT_EQ(platform::statusAt(folder, "users", status), 0);
  EXPECT_EQ(status.id, platform::idOfPath(dir / "USERS"));
  platform::closeFile(folder);
}

// The folder a run writes in cannot be renamed or removed while it is held,
// so the rename happens where the names were looked at.
TEST(Win32, AHeldFolderStaysWhereItIs) {
  if (underWine())
    GTEST_SKIP() << "wine renames a folder held open without FILE_SHARE_DELETE; Windows refuses";
  Scratch dir;
  dir.makeFolder("gen");
  platform::Handle folder = platform::openFolder(dir / "gen");
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(MoveFileW(wide(dir / "gen").c_str(), wide(dir / "moved").c_str()));
  EXPECT_TRUE(dir.exists("gen"));
  platform::closeFile(folder);
  EXPECT_TRUE(MoveFileW(wide(dir / "gen").c_str(), wide(dir / "moved").c_str()));
}

// The new file takes the old one's place with its read-only and hidden
// attributes, which ReplaceFileW alone does not keep everywhere (wine drops
// read-only).
TEST(Win32, AReplacedFileKeepsItsReadOnlyAndHiddenAttributes) {
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  const std::wstring bulletin = wide(dir / "BLT");
  ASSERT_TRUE(
      SetFileAttributesW(bulletin.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  ASSERT_NO_FATAL_FAILURE(writeTemporary(folder, ".tmp", "today\r\n"));
  EXPECT_EQ(platform::renameAt(folder, ".tmp", "BLT"), 0);
  platform::forgetTemporary();
  platform::closeFile(folder);
  EXPECT_EQ(dir.readFile("BLT"), "today\r\n");
  EXPECT_FALSE(dir.exists(".tmp"));
  DWORD attributes = GetFileAttributesW(bulletin.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << attributes;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
}

// A file that another program holds open without sharing its deletion cannot
// be replaced: busy, and the old file stays whole with its attributes; once
// the program lets go, the same rename goes.
TEST(Win32, AFileHeldOpenIsBusy) {
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  const std::wstring bulletin = wide(dir / "BLT");
  ASSERT_TRUE(SetFileAttributesW(bulletin.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE reader = CreateFileW(bulletin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  ASSERT_NO_FATAL_FAILURE(writeTemporary(folder, ".tmp", "today\r\n"));
  EXPECT_EQ(platform::renameAt(folder, ".tmp", "BLT"), -EBUSY);
  EXPECT_EQ(dir.readFile("BLT"), "yesterday");
  EXPECT_TRUE(GetFileAttributesW(bulletin.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(dir.exists(".tmp"));
  CloseHandle(reader);
  EXPECT_EQ(platform::renameAt(folder, ".tmp", "BLT"), 0);
  EXPECT_EQ(dir.readFile("BLT"), "today\r\n");
  EXPECT_TRUE(GetFileAttributesW(bulletin.c_str()) & FILE_ATTRIBUTE_READONLY);
  platform::forgetTemporary();
  platform::closeFile(folder);
}

// A bulletin that another program has deleted while it still holds it open
// is not gone yet: every open of it is refused, and Windows says access
// denied. That passes when the program lets go, so the run waits for it
// (busy), and then the new file takes the name, which is free by then.
TEST(Win32, AFileBeingDeletedIsBusyUntilItIsGone) {
  if (underWine())
    GTEST_SKIP() << "wine lets a file be moved over one whose delete is pending; Windows "
                    "refuses with access denied";
  Scratch dir;
  dir.writeFile("BLT", "yesterday");
  HANDLE board = CreateFileW(wide(dir / "BLT").c_str(), GENERIC_READ | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO disposition{TRUE};
  ASSERT_TRUE(
      SetFileInformationByHandle(board, FileDispositionInfo, &disposition, sizeof disposition));
  platform::Handle folder = platform::openFolder(dir.path());
  ASSERT_GE(folder, 0);
  ASSERT_NO_FATAL_FAILURE(writeTemporary(folder, ".tmp", "today\r\n"));
  EXPECT_EQ(platform::renameAt(folder, ".tmp", "BLT"), -EBUSY);
  EXPECT_TRUE(dir.exists(".tmp"));
  CloseHandle(board);
  EXPECT_EQ(platform::renameAt(folder, ".tmp", "BLT"), 0);
  EXPECT_EQ(dir.readFile("BLT"), "today\r\n");
  EXPECT_FALSE(dir.exists(".tmp"));
  platform::forgetTemporary();
  platform::closeFile(folder);
}

// A local date and time as a count of 100-nanosecond steps, whole seconds
// only, so that two of them compare as moments.
ULONGLONG stepsOf(SYSTEMTIME time) {
  time.wMilliseconds = 0;
  time.wDayOfWeek = 0;
  FILETIME steps{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &steps))
      << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour << ":"
      << time.wMinute << ":" << time.wSecond;
  ULARGE_INTEGER count;
  count.LowPart = steps.dwLowDateTime;
  count.HighPart = steps.dwHighDateTime;
  return count.QuadPart;
}

// The clock is the system's local time at the call: between the local times
// read just before and just after it, to the second.
TEST(Win32, ClockIsTheLocalTimeOfTheCall) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const platform::DateTime now = platform::now();
  SYSTEMTIME after;
  GetLocalTime(&after);
  SYSTEMTIME call{};
  call.wYear = static_cast<WORD>(now.year);
  call.wMonth = static_cast<WORD>(now.month);
  call.wDay = static_cast<WORD>(now.day);
  call.wHour = static_cast<WORD>(now.hour);
  call.wMinute = static_cast<WORD>(now.minute);
  call.wSecond = static_cast<WORD>(now.second);
  const ULONGLONG at = stepsOf(call);
  EXPECT_LE(stepsOf(before), at);
  EXPECT_LE(at, stepsOf(after));
}

}  // namespace
}  // namespace quarlen
