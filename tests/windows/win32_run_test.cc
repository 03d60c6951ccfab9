// Whole runs over the real Windows platform, under wine in the cross build:
// what Windows does with a bulletin that a reader holds open and with device
// names, as the run meets them. The platform's own calls are tested in
// src/platform; these tests stand on its fixture for their folders.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "platform/platform_test.h"
#include "support/records.h"

namespace quarlen {
namespace {

using Scratch = contract::Scratch;

std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Whether any temporary file (the manual's pattern) stands in the folder.
bool anyTemporaryIn(const Scratch& dir) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(wide(dir / ".quarlen-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE)
    return false;
  FindClose(find);
  return true;
}

// A caller's door program reads yesterday's bulletin at the moment the run
// would replace it. A reader that shares the file's deletion lets the new
// bulletin take its place (it goes on reading yesterday's); one that does not
// keeps it: the run tries again, 10 times a second apart, then ends with its
// run-time error, yesterday's bulletin whole and nothing left beside it.
TEST(Win32Run, ABulletinHeldOpenByAReaderStaysWhole) {
  struct Case {
    DWORD share;
    int status;
  };
  const Case cases[] = {
      {FILE_SHARE_READ, 5},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, 5},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
  };
  for (const Case& c : cases) {
    const DWORD share = c.share;
    SCOPED_TRACE(share);
    Scratch dir;
    dir.writeFile("USERS", test::userRecord("WORCESTER, MA", "", 10));
    dir.writeFile("quarlen.cnf", test::configLines({dir / "USERS", dir / "BLT", "NUL", "0", "0",
                                                    "Test Board", "MA"}));
    dir.writeFile("BLT", "yesterday\r\n");
    HANDLE reader = CreateFileW(wide(dir / "BLT").c_str(), GENERIC_READ, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    int status = runQuarlen({dir / "quarlen.cnf", "/A"});
    char held[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, held, sizeof held, &got, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(held, got), "yesterday\r\n");
    EXPECT_EQ(status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(dir.readFile("BLT"), "yesterday\r\n");
    }
    EXPECT_FALSE(anyTemporaryIn(dir));

    // Once the reader is gone, the next run replaces it.
    EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), 0);
    EXPECT_NE(dir.readFile("BLT").find("WORCESTER, MA"), std::string::npos);
  }
}

// Devices are written in place, never replaced: NUL swallows the bulletin.
TEST(Win32Run, ABulletinNamedNulIsWrittenToTheDevice) {
  Scratch dir;
  dir.writeFile("USERS", test::userRecord("WORCESTER, MA", "", 10));
  dir.writeFile("quarlen.cnf",
                test::configLines({dir / "USERS", "NUL", "NUL", "0", "0", "Test Board", "MA"}));
  EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), 0);
}

// Neither a device nor a folder is read as USERS or as a footer.
TEST(Win32Run, DevicesAndFoldersAreNotRead) {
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
    Scratch dir;
    dir.makeFolder("FOLDER");
    dir.writeFile("USERS", test::userRecord("WORCESTER, MA", "", 10));
    dir.writeFile("FOOTER", "Thanks!\r\n");
    std::string at = c.usersPath == std::string("USERS") || c.usersPath == std::string("FOLDER")
                         ? dir / c.usersPath
                         : c.usersPath;
    std::string footer = c.footer == std::string("CON") || c.footer == std::string("COM1")
                             ? c.footer
                             : dir / c.footer;
    dir.writeFile("quarlen.cnf",
                  test::configLines({at, dir / "BLT", footer, "0", "0", "Test Board", "MA"}));
    EXPECT_EQ(runQuarlen({dir / "quarlen.cnf", "/A"}), c.status);
    EXPECT_EQ(dir.exists("BLT"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(dir.readFile("BLT").find("Thanks!"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quarlen
