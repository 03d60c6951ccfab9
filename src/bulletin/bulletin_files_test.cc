// Where a bulletin goes and how it replaces yesterday's: the names, the line
// ends, the failures that leave the old one whole, links and devices.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bulletin/bulletin_test_support.h"
#include "bulletin/web.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// One bulletin written to its file.
class BulletinFiles : public BulletinTest {};

TEST_F(BulletinFiles, AnsiGoesToTheGNameAndPlainToThePath) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  BulletinRun run = runOf(cities);
  writeBulletin(BulletinStyle::Ibm, run);
  writeBulletin(BulletinStyle::Ansi, run);
  // "What Cities Quiet Cove Users Live In" has 36 characters: 20 blanks before
  // it in either style, and 21 after.
  const std::string title = "What Cities Quiet Cove Users Live In";
  const std::string bar = "\xBA";
  EXPECT_EQ(linesOf(fake::fileBytes("BLT"))[4],
            bar + std::string(20, ' ') + title + std::string(21, ' ') + bar);
  EXPECT_EQ(linesOf(fake::fileBytes("BLTg"))[5], bar + "\x1b[33m" + std::string(20, ' ') + title +
                                                     std::string(21, ' ') + "\x1b[34m" + bar);
}

TEST_F(BulletinFiles, ReplacesAnExistingFile) {
  fake::addFile("BLT", std::string(5000, 'x'));
  HandTally cities(GoldenCities);
  EXPECT_EQ(written(BulletinStyle::Ascii, cities).find('x'), std::string::npos);
}

TEST_F(BulletinFiles, EndsEveryLineWithCrLfAndAddsNoEndOfFileMark) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
    std::string bytes = written(style, cities);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_EQ(bytes[i - 1], '\r') << "at byte " << i;
      } else if (bytes[i] == '\r') {
        EXPECT_EQ(bytes[i + 1], '\n') << "at byte " << i;
      }
    }
  }
}

TEST_F(BulletinFiles, ABulletinThatCannotBeCreatedEndsTheRunAndKeepsYesterdays) {
  HandTally cities(GoldenCities);
  fake::addFile("BLT", "yesterday");
  BulletinRun run = runOf(cities);
  fake::failCreate(Temporaries, ENOENT);
  expectRuntimeError(BulletinStyle::Ascii, run, runtime_code::FileNotFound);
  fake::failCreate(Temporaries, EACCES);
  expectRuntimeError(BulletinStyle::Ansi, run, runtime_code::AccessDenied);
  EXPECT_EQ(fake::fileBytes("BLT"), "yesterday");
  EXPECT_FALSE(fake::fileExists("BLTg"));
}

// A failure anywhere before the new bulletin takes its place leaves
// yesterday's as it was and no temporary file behind.
TEST_F(BulletinFiles, AFailureLeavesYesterdaysBulletinAndNoTemporaryFile) {
  struct Case {
    const char* name;
    void (*fault)();
    int code;
    const char* stage;
  };
  const Case cases[] = {
      {"full disk", [] { fake::diskFullAfter(Temporaries, 100); }, 101, "bulletin write"},
      {"failed sync", [] { fake::failSync(Temporaries, EIO); }, 101, "bulletin close"},
      {"failed close", [] { fake::failClose(Temporaries, EIO); }, 101, "bulletin close"},
      {"failed rename", [] { fake::failReplace("BLT", EACCES); }, 5, "bulletin close"},
      {"footer read", [] { fake::failReadAt("FOOTER", 3, EIO); }, 100, "footer read"},
  };
  HandTally cities(GoldenCities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFile("BLT", "yesterday's bulletin\r\n");
    fake::addFile("FOOTER", "one\r\ntwo\r\n");
    c.fault();
    BulletinRun run = runOf(cities);
    std::optional<RuntimeError> error =
        runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ibm, run); });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes("BLT"), "yesterday's bulletin\r\n");
    EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "FOOTER"}));
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

TEST_F(BulletinFiles, ReplacesYesterdaysBulletinWhenComplete) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  fake::addFile("BLT", "yesterday");
  fake::setMode("BLT", 0640);
  // What someone left beside it, at the name an earlier version of the
  // program used, is never read, written or removed.
  fake::addFile("BLT.quarlen-tmp", "left by a killed run");
  std::string bytes = written(BulletinStyle::Ibm, cities);
  EXPECT_EQ(linesOf(bytes).back(), IbmClosing);
  EXPECT_EQ(bytes.find("killed"), std::string::npos);
  EXPECT_EQ(fake::modeOf("BLT"), 0640u);
  EXPECT_EQ(fake::fileBytes("BLT.quarlen-tmp"), "left by a killed run");
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "BLT.quarlen-tmp"}));

  // A new bulletin gets the mode of a new file.
  fake::reset();
  written(BulletinStyle::Ibm, cities);
  EXPECT_EQ(fake::modeOf("BLT"), 0644u);
}

// The link stays, and the file it leads to is replaced beside it.
TEST_F(BulletinFiles, ASymbolicLinkAtTheBulletinPathStaysALink) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  fake::addSymlink("BLT", "gen/BLT7");
  fake::addFile("gen/BLT7", "yesterday");
  fake::setMode("gen/BLT7", 0604);
  std::string bytes = written(BulletinStyle::Ascii, cities);
  EXPECT_TRUE(fake::isSymlink("BLT"));
  EXPECT_EQ(linesOf(fake::fileBytes("gen/BLT7")).back(), AsciiClosing);
  EXPECT_EQ(fake::modeOf("gen/BLT7"), 0604u);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"BLT", "gen/BLT7"}));
}

// Devices, FIFOs and the run's own descriptors are written in place, as they
// always were.
TEST_F(BulletinFiles, DevicesAndFifosAreWrittenInPlace) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));

  fake::addDevice("/dev/full");
  fake::diskFullAfter("/dev/full", 0);
  config.bulletinPath = Text255(std::string_view("/dev/full"));
  BulletinRun run = runOf(cities);
  std::optional<RuntimeError> error =
      runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ibm, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, runtime_code::DiskWriteError);
  EXPECT_EQ(error->stage, "bulletin write");

  fake::addFifo("PIPE");
  config.bulletinPath = Text255(std::string_view("PIPE"));
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(linesOf(fake::fileBytes("PIPE")).back(), AsciiClosing);

  // Standard output redirected to a file: the file is written through the
  // descriptor, not replaced.
  fake::addFile("console.log", "earlier output\n");
  fake::setDescriptor(1, "console.log");
  config.bulletinPath = Text255(std::string_view("/dev/stdout"));
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(linesOf(fake::fileBytes("console.log")).back(), AsciiClosing);
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"/dev/full", "PIPE", "console.log"}));
}

}  // namespace
}  // namespace quarlen

namespace quarlen {
namespace {

using namespace bulletin_test;

// The bounds --check weighs a file's room with: the least is what a run with
// no city writes, and no tally, however wide its counts and labels, makes a
// file longer than the most for its list size.
TEST_F(BulletinFiles, TheBoundsOfAFilesSizeHoldWhatTheRunWrites) {
  const std::vector<RankedCity> widest = {
      {123456789012345678, std::string(25, '&')},
      {123456789012345, std::string(25, '"')},
      {1234567890123, std::string(25, '\xDB')},
      {12345678901, std::string(25, '<')},
      {123456789, std::string(25, '\\')},
      {1234567, std::string(25, '\x1b')},
      {123456, "WORCESTER, MA"},
  };
  struct Case {
    const char* name;
    std::int32_t listSize;
    bool threshold;
    std::vector<RankedCity> cities;
  };
  const Case cases[] = {
      {"no city", 30, false, {}},
      {"a list of six, filled", 6, false, {widest.begin(), widest.begin() + 6}},
      {"a list of six, more cities than listed", 6, false, widest},
      {"a list of five", 5, false, widest},
      {"every city", 0, false, widest},
      {"a threshold", 2, true, widest},
      {"a negative size: the first row", -3, false, widest},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> footers = {
        "", "Thanks for calling!\r\n" + std::string(300, 'x') + "\r\n"};
    for (const std::string& footer : footers) {
      SCOPED_TRACE(std::string(c.name) + (footer.empty() ? ", no footer" : ", a footer"));
      SetUp();
      if (!footer.empty()) {
        fake::addFile("FOOTER", footer);
        fake::addFile("FOOTERg", footer);
      }
      config.listSize = c.listSize;
      config.thresholdMode = c.threshold;
      const Config configured = config;
      HandTally cities(c.cities);
      BulletinRun run = runOf(cities);
      run.records = 1234567;
      run.writesAnsi = true;
      // The bounds are taken before the list size is settled, as --check
      // takes them without a tally.
      Config unsettled = configured;
      BulletinRun before{unsettled, stamp, cities.tally, usersFile};
      before.writesAnsi = true;
      for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
        SCOPED_TRACE(static_cast<int>(style));
        const FileBytes bounds = bulletinBytes(style, before);
        writeBulletin(style, run);
        const std::uint64_t size =
            fake::fileBytes(style == BulletinStyle::Ansi ? "BLTg" : "BLT").size();
        if (c.cities.empty()) {
          EXPECT_EQ(bounds.least, size);
        }
        EXPECT_LE(bounds.least, size);
        EXPECT_GE(bounds.most, size);
      }
      for (WebFile file : {WebFile::Page, WebFile::Data}) {
        SCOPED_TRACE(static_cast<int>(file));
        const FileBytes bounds = webFileBytes(file, before);
        writeWebFile(file, run);
        const std::uint64_t size = fake::fileBytes(webFileName(file, config)).size();
        EXPECT_LE(bounds.least, size);
        EXPECT_GE(bounds.most, size);
      }
    }
  }
}

}  // namespace
}  // namespace quarlen
