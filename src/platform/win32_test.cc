// The real Windows platform against real files in a temporary folder: the
// twin of the POSIX platform test, run under wine in the cross build. Where
// Windows answers otherwise than POSIX (a missing folder is "path not found",
// a folder does not open as a file), the expected values say so.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"
#include "support/records.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    static int made = 0;
    path_ = (fs::temp_directory_path() / ("quarlen-test-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(made++)))
                .string();
    fs::create_directory(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Everything the platform reads from an open handle, from where it stands.
std::string readAll(platform::Handle h) {
  std::string bytes;
  unsigned char buffer[300];
  long got;
  while ((got = platform::readFile(h, buffer, sizeof buffer)) > 0)
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0);
  return bytes;
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32, OpenReadWriteNeverCreates) {
  TempDir dir;
  EXPECT_EQ(platform::openReadWrite(dir / "USERS"), -ENOENT);
  EXPECT_FALSE(fs::exists(dir / "USERS"));
  EXPECT_EQ(platform::openReadWrite(""), -ENOENT);
  // Windows: a missing folder on the way is "path not found", DOS error 3.
  EXPECT_EQ(platform::openReadWrite(dir / "no\\USERS"), -ENOTDIR);
  // Windows: a folder does not open as a file; access denied.
  EXPECT_EQ(platform::openReadWrite(dir.path()), -EACCES);
  EXPECT_EQ(platform::openRead(dir.path()), -EACCES);
  writeBytes(dir / "file", "x");
  EXPECT_EQ(platform::openReadWrite(dir / "file\\USERS"), -ENOTDIR);
}

// readFile goes on from where it stands; readAt reads where it is told,
// whatever was read before. Both are short only at the end of the file.
TEST(Win32, ReadsInOrderAndAtOffsets) {
  TempDir dir;
  writeBytes(dir / "USERS", std::string(400, 'a') + std::string(100, 'b'));
  platform::Handle h = platform::openReadWrite(dir / "USERS");
  ASSERT_GE(h, 0);
  unsigned char buffer[400];
  EXPECT_EQ(platform::readFile(h, buffer, 400), 400);
  EXPECT_EQ(buffer[399], 'a');
  EXPECT_EQ(platform::readFile(h, buffer, 400), 100);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(platform::readFile(h, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, 400, buffer, 400), 100);
  EXPECT_EQ(buffer[99], 'b');
  EXPECT_EQ(platform::readAt(h, 0, buffer, 400), 400);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(platform::readAt(h, 250, buffer, 200), 200);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 200),
            std::string(150, 'a') + std::string(50, 'b'));
  EXPECT_EQ(platform::readAt(h, 500, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, 1u << 20, buffer, 400), 0);
  EXPECT_EQ(platform::readAt(h, ~0ull, buffer, 400), -EINVAL);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), -EBADF);
  EXPECT_EQ(platform::readFile(h, buffer, 400), -EBADF);
  EXPECT_EQ(platform::readAt(h, 0, buffer, 400), -EBADF);
  EXPECT_EQ(readBytes(dir / "USERS"), std::string(400, 'a') + std::string(100, 'b'));
}

// No text mode anywhere: CR LF stays CR LF, a lone LF stays alone and Ctrl-Z
// (26) is a byte like any other, both ways.
TEST(Win32, BytesPassUntranslated) {
  TempDir dir;
  const std::string bytes("line\r\nlone\nmark\x1a after\r\x00\xff end\n", 31);
  platform::Handle out = platform::createFile(dir / "BLT");
  ASSERT_GE(out, 0);
  ASSERT_EQ(
      platform::writeFile(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
      0);
  ASSERT_EQ(platform::closeFile(out), 0);
  EXPECT_EQ(readBytes(dir / "BLT"), bytes);

  platform::Handle in = platform::openRead(dir / "BLT");
  ASSERT_GE(in, 0);
  EXPECT_EQ(readAll(in), bytes);
  platform::closeFile(in);
}

TEST(Win32, CreateTruncatesAndFails) {
  TempDir dir;
  writeBytes(dir / "BLT", std::string(1000, 'o'));
  platform::Handle h = platform::createFile(dir / "BLT");
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  EXPECT_EQ(readBytes(dir / "BLT"), "");

  EXPECT_EQ(platform::createFile(""), -ENOENT);
  EXPECT_EQ(platform::createFile(dir / "missing\\BLT"), -ENOTDIR);
  writeBytes(dir / "file", "x");
  EXPECT_EQ(platform::createFile(dir / "file\\BLT"), -ENOTDIR);
  EXPECT_EQ(platform::createFile(dir.path()), -EACCES);
  // "?" is in no Windows file name, so nothing can be found by one.
  EXPECT_EQ(platform::createFile(dir / "B?T"), -ENOENT);
}

// The board keeps USERS open for writing while the scan runs, and may even
// rename it; the scan's handle must not stand in its way, nor its in the scan's.
TEST(Win32, SharesUsersWithTheBoard) {
  TempDir dir;
  writeBytes(dir / "USERS", std::string(400, 'u'));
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
  TempDir dir;
  writeBytes(dir / "USERS", "x");
  HANDLE alone = CreateFileW(wide(dir / "USERS").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::openReadWrite(dir / "USERS"), -EACCES);
  EXPECT_EQ(platform::createFile(dir / "USERS"), -EACCES);
  CloseHandle(alone);
}

// A record the board has locked cannot be read: the lock error, which the
// USERS report shows as DOS error 33. The records around it read as usual.
TEST(Win32, ALockedRangeIsALockError) {
  if (underWine())
    GTEST_SKIP() << "wine keeps byte-range locks from other locks only, not from reads";
  TempDir dir;
  writeBytes(dir / "USERS", std::string(800, 'u'));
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

TEST(Win32, FileIdsSeeThroughSpellingsAndLinks) {
  TempDir dir;
  writeBytes(dir / "USERS", "x");
  writeBytes(dir / "OTHER", "x");
  ASSERT_TRUE(CreateHardLinkW(wide(dir / "ALIAS").c_str(), wide(dir / "USERS").c_str(), nullptr));
  platform::FileId users = platform::idOfPath(dir / "USERS");
  EXPECT_TRUE(users.valid);
  EXPECT_EQ(platform::idOfPath(dir.path() + "\\.\\USERS"), users);
  EXPECT_EQ(platform::idOfPath(dir.path() + "/USERS"), users);
  EXPECT_EQ(platform::idOfPath(dir / "users"), users);
  EXPECT_EQ(platform::idOfPath(dir / "ALIAS"), users);
  EXPECT_NE(platform::idOfPath(dir / "OTHER"), users);
  EXPECT_FALSE(platform::idOfPath(dir / "none").valid);
  EXPECT_FALSE(platform::idOfPath("").valid);
  platform::Handle h = platform::openRead(dir / "ALIAS");
  EXPECT_EQ(platform::idOfHandle(h), users);
  platform::closeFile(h);
  EXPECT_FALSE(platform::idOfHandle(h).valid);
}

// A path from the configuration is code page 437: 0x90 is E acute and 0x81 u
// umlaut, whatever the system's own code page.
TEST(Win32, ConfiguredPathsAreCodePage437) {
  TempDir dir;
  std::string name = dir / platform::boardPath("CAF\x90 M\x81NCHEN");
  platform::Handle h = platform::createFile(name);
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
  TempDir dir;
  std::string name = dir / "\xc5\x81UKASZ.CNF";  // UTF-8
  platform::Handle h = platform::createFile(name);
  ASSERT_GE(h, 0);
  platform::closeFile(h);
  std::wstring wideName = wide(dir.path()) + L"\\\u0141UKASZ.CNF";
  EXPECT_NE(GetFileAttributesW(wideName.c_str()), INVALID_FILE_ATTRIBUTES);
  h = platform::openRead(name);
  EXPECT_GE(h, 0);
  platform::closeFile(h);
  EXPECT_FALSE(platform::resolvedPath(name).empty());
}

// Paths past MAX_PATH reach the file system whole.
TEST(Win32, LongPaths) {
  TempDir dir;
  std::string folder = dir.path();
  std::wstring longForm = L"\\\\?\\" + wide(fs::absolute(dir.path()).string());
  for (int i = 0; i < 6; ++i) {
    std::string part(60, static_cast<char>('a' + i));
    folder += "\\" + part;
    longForm += L"\\" + wide(part);
    ASSERT_TRUE(CreateDirectoryW(longForm.c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(folder.size(), 400u);
  const std::string bulletin = folder + "\\BLT";
  platform::Handle out = platform::createFile(bulletin);
  ASSERT_GE(out, 0);
  const unsigned char bytes[] = "far away\r\n";
  EXPECT_EQ(platform::writeFile(out, bytes, sizeof bytes - 1), 0);
  EXPECT_EQ(platform::closeFile(out), 0);

  platform::Handle in = platform::openReadWrite(bulletin);
  ASSERT_GE(in, 0);
  EXPECT_EQ(readAll(in), "far away\r\n");
  EXPECT_EQ(platform::idOfHandle(in), platform::idOfPath(bulletin));
  EXPECT_TRUE(platform::idOfPath(bulletin).valid);
  platform::closeFile(in);
  // The same file, spelled with "/" and "." on the long way there.
  std::string spelled = folder + "/./BLT";
  EXPECT_EQ(platform::idOfPath(spelled), platform::idOfPath(bulletin));
}

// Wine maps its drive Z: onto the Unix root, so the full device of Linux is at
// hand there to fill a disk; Windows itself has no such device.
TEST(Win32, AFullDiskIsENOSPC) {
  if (!underWine())
    GTEST_SKIP() << "Windows has no full device; wine reaches /dev/full";
  platform::Handle h = platform::createFile("Z:\\dev\\full");
  ASSERT_GE(h, 0);
  const unsigned char bytes[] = "line\r\n";
  EXPECT_EQ(platform::writeFile(h, bytes, sizeof bytes - 1), -ENOSPC);
  platform::closeFile(h);
}

TEST(Win32, KindsOfFiles) {
  using platform::FileKind;
  TempDir dir;
  writeBytes(dir / "file", "x");
  EXPECT_EQ(platform::kindOfPath(dir / "file"), FileKind::Regular);
  EXPECT_EQ(platform::kindOfPath(dir.path()), FileKind::Directory);
  EXPECT_EQ(platform::kindOfPath(dir / "none"), FileKind::Missing);
  EXPECT_EQ(platform::kindOfPath(""), FileKind::Missing);
  // Device names are devices in every folder and with any extension.
  for (const std::string& device :
       std::vector<std::string>{"NUL", "nul", "CON", "COM1", dir / "NUL", dir / "con.txt"}) {
    EXPECT_EQ(platform::kindOfPath(device), FileKind::Other) << device;
    EXPECT_TRUE(platform::isDevicePath(device)) << device;
  }
  EXPECT_TRUE(platform::isDevicePath("\\\\.\\NUL"));
  EXPECT_FALSE(platform::isDevicePath(dir / "file"));
  EXPECT_FALSE(platform::isDevicePath(dir / "NULL"));
  platform::Handle h = platform::openRead("NUL");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::kindOfHandle(h), FileKind::Other);
  platform::closeFile(h);
  h = platform::openRead(dir / "file");
  EXPECT_EQ(platform::kindOfHandle(h), FileKind::Regular);
  platform::closeFile(h);
}

TEST(Win32, ResolvedPaths) {
  TempDir dir;
  writeBytes(dir / "USERS", "x");
  std::string real = platform::resolvedPath(dir / "USERS");
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.substr(real.size() - 6), "\\USERS");
  // Other spellings of the same name, in the case the volume keeps.
  for (const std::string& spelling : {dir / "users", dir.path() + "/./USERS", dir / "x\\..\\USERS"})
    EXPECT_EQ(platform::resolvedPath(spelling), real) << spelling;
  // A name not there yet keeps its own spelling, in the folder's real one.
  std::string folder = real.substr(0, real.size() - 5);
  EXPECT_EQ(platform::resolvedPath(dir / "BLTg"), folder + "BLTg");
  EXPECT_EQ(platform::resolvedPath(dir / "no\\BLT"), "");
}

TEST(Win32, TemporaryFilesAndReplacement) {
  TempDir dir;
  writeBytes(dir / "BLT", "old\r\n");
  writeBytes(dir / "BLT.tmp", "left by a killed run");
  platform::Handle h = platform::createTemporary(dir / "BLT.tmp", dir / "BLT");
  ASSERT_GE(h, 0);
  const unsigned char bytes[] = "new\r\n";
  EXPECT_EQ(platform::writeFile(h, bytes, 5), 0);
  EXPECT_EQ(platform::syncFile(h), 0);
  EXPECT_EQ(platform::closeFile(h), 0);
  EXPECT_EQ(readBytes(dir / "BLT.tmp"), "new\r\n");
  EXPECT_EQ(platform::replaceFile(dir / "BLT.tmp", dir / "BLT"), 0);
  EXPECT_EQ(readBytes(dir / "BLT"), "new\r\n");
  EXPECT_FALSE(fs::exists(dir / "BLT.tmp"));
  EXPECT_EQ(platform::createTemporary(dir / "missing\\BLT.tmp", dir / "BLT"), -ENOTDIR);
  EXPECT_EQ(platform::createTemporary(dir.path(), dir / "BLT"), -EISDIR);
  EXPECT_EQ(platform::removeFile(dir / "BLT"), 0);
  EXPECT_EQ(platform::removeFile(dir / "BLT"), -ENOENT);
}

// A caller's door program reads yesterday's bulletin at the moment the run
// would replace it: Windows refuses to rename over a file that is open,
// whatever the reader shares. Yesterday's bulletin stays whole, the run ends
// with its run-time error and leaves nothing beside it.
TEST(Win32, ABulletinHeldOpenByAReaderStaysWhole) {
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                      DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share);
    TempDir dir;
    writeBytes(dir / "USERS", test::userRecord("WORCESTER, MA", "", 10));
    writeBytes(dir / "quarlen.cnf", test::configLines({dir / "USERS", dir / "BLT", "NUL", "0", "0",
                                                       "Test Board", "MA"}));
    writeBytes(dir / "BLT", "yesterday\r\n");
    HANDLE reader = CreateFileW(wide(dir / "BLT").c_str(), GENERIC_READ, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    int status = runQuarlen({dir / "quarlen.cnf", "/A"});
    CloseHandle(reader);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(readBytes(dir / "BLT"), "yesterday\r\n");
    EXPECT_FALSE(fs::exists(dir / "BLT.quarlen-tmp"));

    // Once the reader is gone, the next run replaces it.
    EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), 0);
    EXPECT_NE(readBytes(dir / "BLT").find("WORCESTER, MA"), std::string::npos);
  }
}

// Devices are written in place, never replaced: NUL swallows the bulletin.
TEST(Win32, ABulletinNamedNulIsWrittenToTheDevice) {
  TempDir dir;
  writeBytes(dir / "USERS", test::userRecord("WORCESTER, MA", "", 10));
  writeBytes(dir / "quarlen.cnf",
             test::configLines({dir / "USERS", "NUL", "NUL", "0", "0", "Test Board", "MA"}));
  EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), 0);
}

// Neither a device nor a folder is read as USERS or as a footer.
TEST(Win32, DevicesAndFoldersAreNotRead) {
  struct Case {
    const char* usersPath;
    const char* footer;
    int status;
  };
  const Case cases[] = {
      {"CON", "FOOTER", 2}, {"NUL", "FOOTER", 2}, {"FOLDER", "FOOTER", 2},
      {"USERS", "CON", 0},  {"USERS", "COM1", 0}, {"USERS", "FOLDER", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.usersPath) + " " + c.footer);
    TempDir dir;
    fs::create_directory(dir / "FOLDER");
    writeBytes(dir / "USERS", test::userRecord("WORCESTER, MA", "", 10));
    writeBytes(dir / "FOOTER", "Thanks!\r\n");
    std::string at = c.usersPath == std::string("USERS") || c.usersPath == std::string("FOLDER")
                         ? dir / c.usersPath
                         : c.usersPath;
    std::string footer = c.footer == std::string("CON") || c.footer == std::string("COM1")
                             ? c.footer
                             : dir / c.footer;
    writeBytes(dir / "quarlen.cnf",
               test::configLines({at, dir / "BLT", footer, "0", "0", "Test Board", "MA"}));
    EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), c.status);
    EXPECT_EQ(fs::exists(dir / "BLT"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(readBytes(dir / "BLT").find("Thanks!"), std::string::npos);
    }
  }
}

TEST(Win32, ClockIsPlausible) {
  platform::DateTime t = platform::now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.second, 59);
}

}  // namespace
}  // namespace quarlen
