#include "driver/config.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "platform/fake.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

std::optional<std::int16_t> parse(std::string_view text) {
  return parseInteger(asBytes(text));
}

TEST(ConfigInteger, Syntax) {
  struct Case {
    std::string_view text;
    std::optional<std::int16_t> value;
  };
  const Case cases[] = {
      {"10", 10},
      {"+7", 7},
      {"-5", -5},
      {"$1A", 26},
      {"$ff", 255},
      {"-$10", -16},
      {"0", 0},
      {"40000", -25536},  // low 16 bits read as signed
      {"65536", 0},
      {"2147483647", -1},
      {"$7FFFFFFF", -1},
      {"2147483648", std::nullopt},  // more than 31 bits
      {"99999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"10 ", std::nullopt},
      {" 10", std::nullopt},
      {"20x", std::nullopt},
      {"1$0", std::nullopt},
      {"$G", std::nullopt},
      {"\t5", std::nullopt},
      {"--5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), c.value) << "text: [" << c.text << "]";
  }
}

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }

  Config read(const std::string& bytes) {
    fake::addFile("q.cnf", bytes);
    std::optional<Config> config = readConfig("q.cnf");
    EXPECT_TRUE(config);
    return config.value_or(Config{});
  }
};

TEST_F(ConfigFile, SevenLines) {
  Config c =
      read("C:\\PCB\\USERS\r\nC:\\PCB\\BLT1\r\nNUL\r\n10\r\n20\r\nThe Board\r\nMA\r\nextra\r\n");
  EXPECT_EQ(c.usersPath, "C:\\PCB\\USERS");
  EXPECT_EQ(c.bulletinPath, "C:\\PCB\\BLT1");
  EXPECT_EQ(c.footerPath, "NUL");
  EXPECT_EQ(c.listSize, 10);
  EXPECT_FALSE(c.thresholdMode);
  EXPECT_EQ(c.minSecurity, 20);
  EXPECT_EQ(c.boardTitle, "The Board");
  EXPECT_EQ(c.defaultState, "MA");
}

TEST_F(ConfigFile, ListSizeLine) {
  struct Case {
    std::string line;
    std::int32_t listSize;
    bool threshold;
  };
  const Case cases[] = {
      {"10", 10, false}, {">3", 3, true},   {"> 25", 25, true},       {">25", 25, true},
      {"10 ", 0, false}, {" >3", 0, false}, {"  12", 12, false},      {"$1A", 26, false},
      {"", 0, false},    {">", 0, true},    {"ten", 0, false},        {"-3", -3, false},
      {"\t5", 0, false}, {">>3", 0, true},  {"40000", -25536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 4: [" + c.line + "]");
    Config config = read("u\r\nb\r\nf\r\n" + c.line + "\r\n0\r\nt\r\ns\r\n");
    EXPECT_EQ(config.listSize, c.listSize);
    EXPECT_EQ(config.thresholdMode, c.threshold);
    EXPECT_EQ(config.boardTitle, "t");
  }
}

// Line 5 is read as a token, not as a line: blanks, tabs and whole blank
// lines before it are skipped, only its first 32 characters count, and the
// rest of its line goes with it.
TEST_F(ConfigFile, SecurityToken) {
  struct Case {
    const char* what;
    std::string fromLine5;
    std::int16_t minSecurity;
    const char* boardTitle;
    const char* defaultState;
  };
  const Case cases[] = {
      {"the rest of its line is skipped", "20 users\r\nTitle\r\nNH\r\n", 20, "Title", "NH"},
      {"a blank line takes the next token", "\r\n30\r\nTitle\r\nNH\r\n", 30, "Title", "NH"},
      {"blanks and tabs before it", " \t 7\r\nTitle\r\nNH\r\n", 7, "Title", "NH"},
      {"32 zeros and then a 5", std::string(32, '0') + "5\r\nt\r\ns\r\n", 0, "t", "s"},
      {"the end of the file first", "\r\n", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config config = read("u\r\nb\r\nf\r\n0\r\n" + c.fromLine5);
    EXPECT_EQ(config.minSecurity, c.minSecurity);
    EXPECT_EQ(config.boardTitle, c.boardTitle);
    EXPECT_EQ(config.defaultState, c.defaultState);
  }
}

TEST_F(ConfigFile, BadSecurityTokenIsError106) {
  for (const char* token : {"20x", "x", "+", "$", "1$0", "2147483648"}) {
    SCOPED_TRACE(token);
    fake::reset();
    fake::addFile("q.cnf", std::string("u\r\nb\r\nf\r\n0\r\n") + token + "\r\nt\r\ns\r\n");
    std::optional<RuntimeError> error = runtimeErrorOf([] { readConfig("q.cnf"); });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, 106);
    EXPECT_EQ(error->stage, "configuration read");
  }
}

TEST_F(ConfigFile, MissingLinesReadAsEmpty) {
  Config c = read("USERS\r\nBLT\r\nNUL\r\n");
  EXPECT_EQ(c.usersPath, "USERS");
  EXPECT_EQ(c.footerPath, "NUL");
  EXPECT_EQ(c.listSize, 0);
  EXPECT_EQ(c.minSecurity, 0);
  EXPECT_TRUE(c.boardTitle.empty());
  EXPECT_TRUE(c.defaultState.empty());
}

TEST_F(ConfigFile, LineFeedsAloneMakeOneLongLine) {
  Config c = read("USERS\nBLT\nNUL\n10\n20\nTitle\nMA\n");
  EXPECT_EQ(c.usersPath, "USERS\nBLT\nNUL\n10\n20\nTitle\nMA\n");
  EXPECT_TRUE(c.bulletinPath.empty());
  EXPECT_EQ(c.minSecurity, 0);
}

TEST_F(ConfigFile, EndOfFileMarkEndsTheText) {
  Config c = read(
      "USERS\r\nBLT\r\nNUL\r\n5\x1a"
      "9\r\n20\r\nTitle\r\n");
  EXPECT_EQ(c.listSize, 5);
  EXPECT_EQ(c.minSecurity, 0);
  EXPECT_TRUE(c.boardTitle.empty());
}

TEST_F(ConfigFile, LongLineKeepsItsFirst255AndSkipsTheRest) {
  std::string longLine(300, 'x');
  longLine[254] = 'y';
  Config c = read(longLine + "\r\nBLT\r\n");
  EXPECT_EQ(c.usersPath.size(), 255u);
  EXPECT_EQ(c.usersPath[254], 'y');
  EXPECT_EQ(c.bulletinPath, "BLT");
}

TEST_F(ConfigFile, TextLinesKeepTheirBlanksAndCase) {
  Config c = read(" users \r\nb\r\nnul\r\n0\r\n0\r\n  My Board  \r\nma \r\n");
  EXPECT_EQ(c.usersPath, " users ");
  EXPECT_EQ(c.footerPath, "nul");
  EXPECT_EQ(c.boardTitle, "  My Board  ");
  EXPECT_EQ(c.defaultState, "ma ");
}

// Notepad's UTF-8 files open with EF BB BF; only that, at the very start,
// once, is skipped.
TEST_F(ConfigFile, ByteOrderMarkAtTheStartIsSkippedOnce) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string bytes;
    std::string usersPath;
    std::string bulletinPath;
  };
  const Case cases[] = {
      {"a mark", mark + "USERS\r\nBLT\r\n", "USERS", "BLT"},
      {"two marks", mark + mark + "USERS\r\nBLT\r\n", mark + "USERS", "BLT"},
      {"a mark on line 2", "USERS\r\n" + mark + "BLT\r\n", "USERS", mark + "BLT"},
      {"the mark's first two bytes", "\xEF\xBBUSERS\r\n", "\xEF\xBBUSERS", ""},
      {"a mark and nothing else", mark, "", ""},
      {"a mark before an empty line", mark + "\r\nBLT\r\n", "", "BLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = read(c.bytes);
    EXPECT_EQ(config.usersPath, c.usersPath);
    EXPECT_EQ(config.bulletinPath, c.bulletinPath);
  }
}

// How the file was read, as --check shows it: filled even when the reading
// ends in run-time error 106.
TEST_F(ConfigFile, TheReadingTellsHowTheFileWasRead) {
  const std::string longLine(256, 'x');
  fake::addFile("q.cnf", "\xEF\xBB\xBF" + longLine + "\r\nBLT\r\n" + longLine +
                             "\r\n >7 \r\n\r\n\r\n" + "20 callers\r\nT\r\n" + longLine + "\r\n");
  ConfigReading reading;
  ASSERT_TRUE(readConfig("q.cnf", nullptr, &reading));
  EXPECT_TRUE(reading.byteOrderMark);
  EXPECT_TRUE(reading.usersPathCut);
  EXPECT_FALSE(reading.bulletinPathCut);
  EXPECT_TRUE(reading.footerPathCut);
  EXPECT_FALSE(reading.listSizeCut);
  EXPECT_EQ(reading.listSizeLine, " >7 ");
  EXPECT_EQ(reading.securityWord, "20");
  EXPECT_EQ(reading.securityLine, 7);
  EXPECT_FALSE(reading.boardTitleCut);
  EXPECT_TRUE(reading.defaultStateCut);

  // A line of exactly 255 characters is whole.
  fake::addFile("q.cnf", std::string(255, 'u') + "\r\n");
  ASSERT_TRUE(readConfig("q.cnf", nullptr, &reading));
  EXPECT_FALSE(reading.byteOrderMark);
  EXPECT_FALSE(reading.usersPathCut);
  EXPECT_EQ(reading.securityLine, 0);

  fake::addFile("q.cnf", "U\r\nB\r\nF\r\n0\r\n\r\n20x\r\n");
  EXPECT_THROW(readConfig("q.cnf", nullptr, &reading), RuntimeError);
  EXPECT_EQ(reading.securityWord, "20x");
  EXPECT_EQ(reading.securityLine, 6);
}

TEST_F(ConfigFile, MissingFileIsNotFound) {
  EXPECT_FALSE(readConfig("nowhere.cnf"));
}

// A terminal or /dev/zero would never give seven lines and an end; a device is
// never even opened for it. A folder cannot be read as a file.
TEST_F(ConfigFile, ADeviceOrAFolderIsNotFound) {
  fake::addDevice("/dev/tty");
  fake::addFolder("board");
  fake::addSymlink("q.cnf", "/dev/tty");
  for (const char* path : {"/dev/tty", "q.cnf", "board"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(readConfig(path));
  }
  EXPECT_EQ(fake::specialReads(), 0);
  EXPECT_EQ(fake::openHandles(), 0);
  // Nothing was opened: the walk looked at each before any open.
  EXPECT_EQ(fake::openCalls(), 0);
}

// The board swaps the configuration for a device between the look and the
// open: what was opened is looked at again, and a device is not read.
TEST_F(ConfigFile, AConfigurationSwappedForADeviceAfterTheLookIsNotRead) {
  fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
  fake::addDevice("tape");
  fake::replaceAfterLook("q.cnf", "tape");
  EXPECT_FALSE(readConfig("q.cnf"));
  EXPECT_EQ(fake::specialReads(), 0);
  EXPECT_EQ(fake::openHandles(), 0);
}

// Which file was read, for the guards that keep it out of every bulletin.
TEST_F(ConfigFile, TellsWhichFileWasRead) {
  fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
  fake::linkFile("same.cnf", "q.cnf");
  platform::FileId read;
  ASSERT_TRUE(readConfig("same.cnf", &read));
  EXPECT_TRUE(read.valid);
  EXPECT_EQ(read, platform::idOfPath("q.cnf"));
}

TEST_F(ConfigFile, ReadFailureIsARuntimeError) {
  fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
  fake::failReadAt("q.cnf", 0, EIO);
  std::optional<RuntimeError> error = runtimeErrorOf([] { readConfig("q.cnf"); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 100);
}

// Only a configuration that nobody but the run's user and root may change is
// obeyed: the owner may always change a file, and so may whoever its mode or
// its access control list lets write it.
TEST(ConfigOwner, OnlyTheRunsUserAndRootMayChooseTheConfiguration) {
  constexpr std::uint32_t Board = 1000;
  constexpr std::uint32_t Member = 1001;
  struct Case {
    const char* name;
    std::uint32_t runUser;
    std::uint32_t owner;
    unsigned mode;
    platform::ListWriters list;
    ConfigRefusal refusal;
  };
  const Case cases[] = {
      {"root's own, run as root", 0, 0, 0644, {}, ConfigRefusal::None},
      {"the board's, run as root", 0, Board, 0644, {}, ConfigRefusal::OwnedByAnother},
      {"the board's own, run as the board", Board, Board, 0600, {}, ConfigRefusal::None},
      {"root's, run as the board", Board, 0, 0644, {}, ConfigRefusal::None},
      {"a member's, run as the board", Board, Member, 0644, {}, ConfigRefusal::OwnedByAnother},
      {"writable by the group", 0, 0, 0664, {}, ConfigRefusal::GroupMayWrite},
      {"writable by the group only", 0, 0, 0460, {}, ConfigRefusal::GroupMayWrite},
      {"writable by everyone", 0, 0, 0646, {}, ConfigRefusal::OthersMayWrite},
      {"a list entry lets a member write",
       0,
       0,
       0644,
       {{Member}, false},
       ConfigRefusal::ListLetsWrite},
      {"a list entry lets a group write", 0, 0, 0644, {{}, true}, ConfigRefusal::ListLetsWrite},
      {"list entries for root and the run's user",
       Board,
       Board,
       0644,
       {{0, Board}, false},
       ConfigRefusal::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::setRunUser(c.runUser, {c.runUser});
    fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
    fake::setOwner("q.cnf", c.owner, c.owner);
    fake::setMode("q.cnf", c.mode);
    fake::setListWriters("q.cnf", c.list);
    ConfigReading reading;
    std::optional<Config> config = readConfig("q.cnf", nullptr, &reading);
    EXPECT_EQ(config.has_value(), c.refusal == ConfigRefusal::None);
    EXPECT_EQ(reading.refusal, c.refusal);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// The file opened is the file judged: a member's file renamed over root's
// own after the walk looked at it is refused, and so is root's file swapped
// for a group-writable one.
TEST(ConfigOwner, AFileRenamedOverTheConfigurationAfterTheLookIsJudged) {
  struct Case {
    const char* name;
    std::uint32_t owner;
    unsigned mode;
    ConfigRefusal refusal;
  };
  const Case cases[] = {
      {"a member's own file", 1001, 0644, ConfigRefusal::OwnedByAnother},
      {"a group-writable file", 0, 0664, ConfigRefusal::GroupMayWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
    fake::addFile("planted", "/root/.bashrc\r\nBLT\r\n");
    fake::setOwner("planted", c.owner, c.owner);
    fake::setMode("planted", c.mode);
    fake::replaceAfterLook("q.cnf", "planted");
    ConfigReading reading;
    EXPECT_FALSE(readConfig("q.cnf", nullptr, &reading));
    EXPECT_EQ(reading.refusal, c.refusal);
    EXPECT_EQ(fake::fileBytes("q.cnf"), "/root/.bashrc\r\nBLT\r\n");  // the swap was made
  }
}

// A link in a folder others may write leads to the configuration only when
// it is the run's user's own: the file it leads to is root's, not the
// link's owner's.
TEST(ConfigOwner, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  for (std::uint32_t linkOwner : {1001u, 0u}) {
    SCOPED_TRACE(linkOwner);
    fake::reset();
    fake::addFolder("board");
    fake::setMode("board", 02775);
    fake::setOwner("board", 1000, 1000);
    fake::addFile("etc/quarlen.cnf", "USERS\r\nBLT\r\n");
    fake::addSymlink("board/quarlen.cnf", "../etc/quarlen.cnf");
    fake::setOwner("board/quarlen.cnf", linkOwner, linkOwner);
    ConfigReading reading;
    std::optional<Config> config = readConfig("board/quarlen.cnf", nullptr, &reading);
    if (linkOwner == 0) {
      EXPECT_TRUE(config);
      EXPECT_EQ(reading.refusal, ConfigRefusal::None);
      continue;
    }
    EXPECT_FALSE(config);
    EXPECT_EQ(reading.refusal, ConfigRefusal::LinkRefused);
    EXPECT_EQ(reading.link.path, "board/quarlen.cnf");
    EXPECT_EQ(reading.link.target, "../etc/quarlen.cnf");
    EXPECT_EQ(reading.link.owner, 1001u);
  }
}

// A configuration whose access control list cannot be read is not obeyed:
// nobody can tell who may write it.
TEST(ConfigOwner, AListThatCannotBeReadRefusesTheConfiguration) {
  fake::reset();
  fake::addFile("q.cnf", "USERS\r\nBLT\r\n");
  fake::failAccessList("q.cnf", EIO);
  ConfigReading reading;
  EXPECT_FALSE(readConfig("q.cnf", nullptr, &reading));
  EXPECT_EQ(reading.refusal, ConfigRefusal::NotFound);
  EXPECT_EQ(reading.openError, EIO);
  EXPECT_EQ(fake::openHandles(), 0);
}

// A FIFO at the configuration's name is opened only when it is the run's
// user's or root's: another user's is refused as a file of its owner, and
// never opened, lest the open wait for good.
TEST(ConfigOwner, AnotherUsersFifoIsRefusedUnopened) {
  fake::reset();
  fake::addFifo("q.cnf");
  fake::setOwner("q.cnf", 1001, 1001);
  fake::setMode("q.cnf", 0644);
  ConfigReading reading;
  EXPECT_FALSE(readConfig("q.cnf", nullptr, &reading));
  EXPECT_EQ(reading.refusal, ConfigRefusal::OwnedByAnother);
  EXPECT_EQ(reading.owner, 1001u);
  EXPECT_EQ(fake::openCalls(), 0);
  EXPECT_EQ(fake::waitingOpens(), 0);
  EXPECT_EQ(refusalWords(reading),
            "owned by user 1001, who may change it, and a run as root obeys only a configuration "
            "of root's own: chown root the file, or run as the board's account");

  // Root's own is read, its writer waited for.
  fake::setOwner("q.cnf", 0, 0);
  EXPECT_TRUE(runtimeErrorOf([] { readConfig("q.cnf"); }));  // the fake's FIFOs fail their reads
  EXPECT_EQ(fake::waitingOpens(), 1);
}

// Root's own configuration in a folder its group may write is not read
// when the group may not read it: a member could have renamed it there.
TEST(ConfigOwner, AConfigurationThoseWhoMayWriteItsFolderMayNotReadIsNotRead) {
  fake::reset();
  fake::addFolder("board");
  fake::setMode("board", 02775);
  fake::setOwner("board", 0, 500);
  fake::addFile("board/quarlen.cnf", "USERS\r\nBLT\r\n");
  fake::setOwner("board/quarlen.cnf", 0, 500);
  fake::setMode("board/quarlen.cnf", 0600);
  ConfigReading reading;
  EXPECT_FALSE(readConfig("board/quarlen.cnf", nullptr, &reading));
  EXPECT_EQ(reading.refusal, ConfigRefusal::LinkRefused);
  EXPECT_EQ(refusalWords(reading),
            "group 500 may write the folder it stands in but may not read it (owner root, mode "
            "0600), so it may be a file renamed there by one who could not read it, and is not "
            "read: let group 500 read it (chmod g+r the file), or keep it in a folder that nobody "
            "but its owner and root may write");
  fake::setMode("board/quarlen.cnf", 0640);
  EXPECT_TRUE(readConfig("board/quarlen.cnf", nullptr, &reading));
}

}  // namespace
}  // namespace quarlen
