#include "io/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/errors.h"
#include "platform/fake.h"
#include "support/run_error.h"

namespace quarlen {
namespace {

// The stages the writer under test reports its failures at: the bulletin's.
constexpr WriterStages Stages{"bulletin create", "bulletin write", "bulletin close"};

// Every temporary file of the current folder, as the README names them.
const std::string Temporaries = ".quarlen-*";

bool isTemporaryName(const std::string& name) {
  if (!name.starts_with(".quarlen-") || name.size() != 17)
    return false;
  for (char c : name.substr(9)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7')))
      return false;
  }
  return true;
}

// The last part of a path.
std::string lastName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(TextWriter, LinesEndInCrLfWithNoEndOfFileMark) {
  fake::reset();
  TextWriter out(Stages);
  out.open("b");
  out.line("one");
  out.write(std::string_view("two"));
  out.endLine();
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), "one\r\ntwo\r\n");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST(TextWriter, ReplacesAnExistingFile) {
  fake::reset();
  fake::addFile("b", "old contents");
  TextWriter out(Stages);
  out.open("b");
  out.line("new");
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), "new\r\n");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
}

TEST(TextWriter, Failures) {
  struct Case {
    const char* what;
    const char* path;
    void (*fault)();
    int lines;  // lines of `lineLength` x's written
    std::size_t lineLength;
    int code;
    std::string_view stage;
    std::size_t kept;  // bytes the file at `path` holds afterwards
  };
  const Case cases[] = {
      {"no such folder", "none/b", [] {}, 0, 0, 2, "bulletin create", 0},
      {"access denied", "b", [] { fake::failCreate(Temporaries, EACCES); }, 0, 0, 5,
       "bulletin create", 0},
      {"a full disk", "b", [] { fake::failCreate(Temporaries, ENOSPC); }, 0, 0, 101,
       "bulletin create", 0},
      {"the disk fills in the middle of a large file", "b",
       [] { fake::diskFullAfter(Temporaries, 50000); }, 2000, 78, 101, "bulletin write", 0},
      {"a device fills in the middle of a large file", "dev",
       [] { fake::diskFullAfter("dev", 50000); }, 2000, 78, 101, "bulletin write", 50000},
      {"a device fills with the last buffered bytes, found at close", "dev",
       [] { fake::diskFullAfter("dev", 3); }, 1, 5, 101, "bulletin write", 3},
      {"a device that cannot be opened", "dev", [] { fake::failCreate("dev", EACCES); }, 0, 0, 5,
       "bulletin create", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::addDevice("dev");
    c.fault();
    std::optional<RuntimeError> error = runtimeErrorOf([&] {
      TextWriter out(Stages);
      out.open(c.path);
      for (int i = 0; i < c.lines; ++i)
        out.line(std::string(c.lineLength, 'x'));
      out.close();
    });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes(c.path).size(), c.kept);
    EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"dev"});
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

TEST(TextWriter, FailedCloseIsARuntimeError) {
  fake::reset();
  fake::failClose(Temporaries, EIO);
  TextWriter out(Stages);
  out.open("b");
  out.line("x");
  std::optional<RuntimeError> error = runtimeErrorOf([&] { out.close(); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 101);
  EXPECT_EQ(error->stage, "bulletin close");
}

// A regular file, or a name with nothing there yet, is replaced through a
// temporary file in the folder its links lead to, /dev/shm included;
// devices, FIFOs and the run's own descriptors are written in place.
TEST(TextWriter, WhereEachPathIsWritten) {
  struct Case {
    const char* path;
    const char* folder;   // where the temporary file is made; null: in place
    const char* written;  // the file that holds the text afterwards
  };
  const Case cases[] = {
      {"b", "", "b"},
      {"new", "", "new"},
      {"./b", "", "b"},
      {"link", "gen", "gen/BLT7"},
      {"dangling", "gen", "gen/NEW"},
      {"gen/../b", "", "b"},
      {"/dev/shm/file", "/dev/shm", "/dev/shm/file"},
      {"/dev/full", nullptr, "/dev/full"},
      {"pipe", nullptr, "pipe"},
      {"tty", nullptr, "tty"},
      {"/dev/stdout", nullptr, "console.log"},
      {"/proc/self/fd/1", nullptr, "console.log"},
      {"/dev/fd/7", nullptr, "seven.log"},
      {"out", nullptr, "console.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fake::reset();
    fake::addFile("b", "old");
    fake::addFile("gen/BLT7", "old");
    fake::addSymlink("link", "gen/BLT7");
    fake::addSymlink("dangling", "gen/NEW");
    fake::addFile("/dev/shm/file", "old");
    fake::addDevice("/dev/full");
    fake::addFifo("pipe");
    fake::addDevice("tty");
    fake::addFile("console.log", "earlier output\n");
    fake::setDescriptor(1, "console.log");
    fake::addFile("seven.log", "");
    fake::setDescriptor(7, "seven.log");
    fake::addSymlink("out", "/dev/stdout");
    std::vector<std::string> before = fake::fileNames();

    TextWriter out(Stages);
    out.open(c.path);
    out.line("today");
    std::string temporary = fake::temporaryForSignals();
    if (c.folder) {
      std::string folder = c.folder;
      EXPECT_EQ(temporary.substr(0, temporary.rfind('/') + 1), folder.empty() ? "" : folder + "/");
      EXPECT_TRUE(isTemporaryName(lastName(temporary))) << temporary;
    } else {
      EXPECT_EQ(temporary, "");
    }
    out.close();
    EXPECT_TRUE(fake::fileBytes(c.written).ends_with("today\r\n")) << fake::fileBytes(c.written);
    std::vector<std::string> after = fake::fileNames();
    if (std::find(before.begin(), before.end(), c.written) == before.end())
      before.insert(std::lower_bound(before.begin(), before.end(), c.written), c.written);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fake::isSymlink("link"));
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

TEST(TextWriter, PathsThatCannotBeWritten) {
  struct Case {
    const char* path;
    int code;
  };
  const Case cases[] = {
      {"folder", 5},     // a folder is no file
      {"folder/", 5},    //
      {"loop", 3},       // a link that leads to itself
      {"", 2},           // no name at all
      {"b/c", 3},        // a file is no folder
      {"/dev/fd/9", 6},  // a descriptor the run does not have
      {"none/b", 2},     // a folder that does not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fake::reset();
    fake::addFile("b", "old");
    fake::addFolder("folder");
    fake::addSymlink("loop", "loop");
    std::optional<RuntimeError> error = runtimeErrorOf([&] {
      TextWriter out(Stages);
      out.open(c.path);
    });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, "bulletin create");
    EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"b", "folder", "loop"}));
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// A device is written in place only while it is the device that was found:
// a file put at its name meanwhile is neither written nor replaced.
TEST(TextWriter, ADeviceSwappedForAFileIsNotWritten) {
  fake::reset();
  fake::addDevice("tty");
  FilePlace place;
  ASSERT_EQ(findPlace("tty", LinkRule::GuardSharedFolders, place), 0);
  fake::addFile("tty", "somebody's file");
  std::optional<RuntimeError> error = runtimeErrorOf([&] {
    TextWriter out(Stages);
    out.open(std::move(place));
    out.line("today");
    out.close();
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->stage, "bulletin create");
  EXPECT_EQ(fake::fileBytes("tty"), "somebody's file");
  EXPECT_EQ(fake::openHandles(), 0);
}

// Until close() the old file stands untouched under its name, and whatever
// someone left at any name beside it, a temporary-looking name included,
// stays as it was.
TEST(TextWriter, ReplaceTakesTheOldFilesPlaceOnlyAtClose) {
  fake::reset();
  fake::addFile("b", "old contents");
  fake::setMode("b", 0600);
  // The first name tried is taken: random bytes of 0 are "aaaaaaaa" in RFC
  // 4648's base 32 alphabet, lower case.
  fake::addFile(".quarlen-aaaaaaaa", "left over from a killed run");
  fake::addFolder(".quarlen-aaaaaaab");
  fake::addSymlink("b.quarlen-tmp", "elsewhere");
  fake::setRandomBytes(std::string(5, '\0') + std::string(5, '\0'));
  TextWriter out(Stages);
  out.open("b");
  out.line(std::string(20000, 'n'));
  EXPECT_EQ(fake::fileBytes("b"), "old contents");
  std::string temporary = fake::temporaryForSignals();
  EXPECT_TRUE(isTemporaryName(temporary)) << temporary;
  EXPECT_NE(temporary, ".quarlen-aaaaaaaa");
  EXPECT_EQ(fake::fileBytes(temporary).size(), 16384u);
  EXPECT_EQ(fake::modeOf(temporary), 0600u);
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), std::string(20000, 'n') + "\r\n");
  EXPECT_EQ(fake::modeOf("b"), 0600u);
  EXPECT_EQ(fake::fileBytes(".quarlen-aaaaaaaa"), "left over from a killed run");
  EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{".quarlen-aaaaaaaa", ".quarlen-aaaaaaab",
                                                         "b", "b.quarlen-tmp"}));
  EXPECT_EQ(fake::temporaryForSignals(), "");
  EXPECT_EQ(fake::folderSyncs(), 1);
  EXPECT_EQ(fake::openHandles(), 0);
}

// The temporary name is short and of one length, so that a name as long as
// the folder allows is replaced all the same.
TEST(TextWriter, ALongNameIsReplacedThroughAShortTemporaryName) {
  fake::reset();
  const std::string name(250, 'B');
  fake::addFile(name, "yesterday");
  TextWriter out(Stages);
  out.open(name);
  out.line("today");
  EXPECT_EQ(fake::temporaryForSignals().size(), 17u);
  out.close();
  EXPECT_EQ(fake::fileBytes(name), "today\r\n");
}

// Each step that can fail leaves the old file and removes the new one.
TEST(TextWriter, AFailedReplacementLeavesTheOldFile) {
  struct Case {
    const char* name;
    void (*fault)();
    int code;
    const char* stage;
  };
  const Case cases[] = {
      {"create", [] { fake::failCreate(Temporaries, ENOSPC); }, 101, "bulletin create"},
      {"write", [] { fake::diskFullAfter(Temporaries, 10); }, 101, "bulletin write"},
      {"sync", [] { fake::failSync(Temporaries, EIO); }, 101, "bulletin close"},
      {"close", [] { fake::failClose(Temporaries, ENOSPC); }, 101, "bulletin close"},
      {"rename", [] { fake::failReplace("b", EIO); }, 101, "bulletin close"},
      {"rename refused", [] { fake::failReplace("b", EPERM); }, 5, "bulletin close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addFile("b", "old contents");
    c.fault();
    std::optional<RuntimeError> error = runtimeErrorOf([] {
      TextWriter out(Stages);
      out.open("b");
      out.line("new contents");
      out.close();
    });
    ASSERT_TRUE(error) << "no run-time error";
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(fake::fileBytes("b"), "old contents");
    EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(fake::temporaryForSignals(), "");
    EXPECT_EQ(fake::openHandles(), 0);
  }

  // A writer that ends without close(), as when a footer read fails.
  fake::reset();
  fake::addFile("b", "old contents");
  {
    TextWriter out(Stages);
    out.open("b");
    out.line("new contents");
  }
  EXPECT_EQ(fake::fileBytes("b"), "old contents");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
  EXPECT_EQ(fake::temporaryForSignals(), "");
}

// A run removes only its own file: should somebody have put another file at
// the temporary name meanwhile, a failed run leaves that file alone.
TEST(TextWriter, AFailedRunRemovesOnlyItsOwnFile) {
  fake::reset();
  fake::addFile("b", "old contents");
  fake::failClose(Temporaries, EIO);
  std::string temporary;
  std::optional<RuntimeError> error = runtimeErrorOf([&] {
    TextWriter out(Stages);
    out.open("b");
    out.line("new contents");
    temporary = fake::temporaryForSignals();
    fake::addFile("stranger", "somebody else's file");
    fake::renameFile("stranger", temporary);
    out.close();
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(fake::fileBytes(temporary), "somebody else's file");
  EXPECT_EQ(fake::fileBytes("b"), "old contents");
}

// Yesterday's permission bits, owner and group are kept where the run may
// set them; a run that may not give the file to yesterday's owner keeps it,
// with yesterday's group when the run's user belongs to that group. A file
// left in another group gives it what others had yesterday, and no bulletin
// is set-user-id, set-group-id or sticky.
TEST(TextWriter, KeepsYesterdaysModeOwnerAndGroup) {
  struct Case {
    const char* name;
    std::uint32_t runUser;
    std::vector<std::uint32_t> runGroups;
    std::uint32_t owner, group;  // yesterday's
    unsigned mode;
    std::uint32_t newOwner, newGroup;
    unsigned newMode;
    // Yesterday's access ACL, the folder's default one and today's; empty
    // for none.
    std::string acl = "";
    std::string defaultAcl = "";
    std::string newAcl = "";
  };
  const std::string Acl = "user::rw-,user:bbs:r--,group::---,mask::r--,other::---";
  const std::string Default = "user::rw-,group:board:rw-,mask::rw-,other::r--";
  const Case cases[] = {
      {"root keeps the board's owner", 0, {0}, 1000, 100, 0640, 1000, 100, 0640},
      {"root, a set-group-id file", 0, {0}, 1000, 100, 02775, 1000, 100, 0775},
      {"root, a set-user-id sticky file", 0, {0}, 1000, 100, 05755, 1000, 100, 0755},
      {"the board's own user", 1000, {1000, 100}, 1000, 100, 0604, 1000, 100, 0604},
      {"another user of the board's group", 1001, {1001, 100}, 1000, 100, 0664, 1001, 100, 0664},
      {"a user outside yesterday's group", 1001, {1001}, 1000, 100, 0644, 1001, 1001, 0644},
      {"outside the group, which alone could read",
       1001,
       {1001},
       1000,
       100,
       0640,
       1001,
       1001,
       0600},
      {"outside the group, which alone could write",
       1001,
       {1001},
       1000,
       100,
       0664,
       1001,
       1001,
       0644},
      {"outside the group, a set-group-id file", 1001, {1001}, 1000, 100, 02670, 1001, 1001, 0600},
      {"root keeps yesterday's ACL", 0, {0}, 1000, 100, 0640, 1000, 100, 0640, Acl, Default, Acl},
      {"the board's own user keeps yesterday's ACL",
       1000,
       {1000, 100},
       1000,
       100,
       0640,
       1000,
       100,
       0640,
       Acl,
       "",
       Acl},
      {"another user of the board's group keeps yesterday's ACL",
       1001,
       {1001, 100},
       1000,
       100,
       0640,
       1001,
       100,
       0640,
       Acl,
       "",
       Acl},
      {"no ACL yesterday: the folder's default one goes",
       0,
       {0},
       1000,
       100,
       0640,
       1000,
       100,
       0640,
       "",
       Default,
       ""},
      {"outside yesterday's group, no ACL at all",
       1001,
       {1001},
       1000,
       100,
       0640,
       1001,
       1001,
       0600,
       Acl,
       Default,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::setRunUser(c.runUser, c.runGroups);
    fake::addFile("b", "yesterday");
    fake::setOwner("b", c.owner, c.group);
    fake::setMode("b", c.mode);
    fake::setAcl("b", c.acl);
    fake::setDefaultAcl("", c.defaultAcl);
    TextWriter out(Stages);
    out.open("b");
    out.line("today");
    out.close();
    EXPECT_EQ(fake::fileBytes("b"), "today\r\n");
    EXPECT_EQ(fake::modeOf("b"), c.newMode);
    EXPECT_EQ(fake::ownerOf("b"), c.newOwner);
    EXPECT_EQ(fake::groupOf("b"), c.newGroup);
    EXPECT_EQ(fake::aclOf("b"), c.newAcl);
  }

  // A new file is the run's, readable by others.
  fake::reset();
  fake::setRunUser(1001, {1001, 100});
  TextWriter out(Stages);
  out.open("new");
  out.close();
  EXPECT_EQ(fake::modeOf("new"), 0644u);
  EXPECT_EQ(fake::ownerOf("new"), 1001u);
  EXPECT_EQ(fake::groupOf("new"), 1001u);
  EXPECT_EQ(fake::aclOf("new"), "");

  // A new file in a folder with a default ACL keeps what it got from it.
  fake::reset();
  fake::setDefaultAcl("gen", Default);
  fake::addFolder("gen");
  TextWriter inFolder(Stages);
  inFolder.open("gen/new");
  inFolder.close();
  EXPECT_EQ(fake::aclOf("gen/new"), Default);
}

// A FIFO, a device or a descriptor whose reader takes nothing for 30
// seconds, or takes so little that the whole write goes past 5 minutes,
// fails the write; a slow reader that keeps taking within both bounds gets
// every byte. The waits pass on the fake's clock: nothing here waits.
TEST(TextWriter, AWriteInPlaceNeverWaitsWithoutEnd) {
  struct Case {
    const char* what;
    const char* path;
    std::uint64_t atOnce;
    std::size_t chunk;
    int seconds;
    std::int64_t failsAfter;  // milliseconds; 0: the write succeeds
  };
  const Case cases[] = {
      {"a FIFO whose reader never reads", "fifo", 65536, 0, 0, 30000},
      {"a reader that stops after the first bytes", "fifo", 1, 0, 0, 30000},
      {"a device that takes nothing", "dev", 0, 0, 0, 30000},
      {"a descriptor's pipe that takes nothing", "/dev/stdout", 65536, 0, 0, 30000},
      {"a reader too slow for a byte within 30 s", "fifo", 65536, 100000, 31, 30000},
      {"a reader whose pieces add up to over 5 min", "fifo", 0, 1024, 29, 300000},
      {"a reader slow but in time", "fifo", 65536, 65536, 29, 0},
  };
  const std::string line(78, 'x');
  constexpr int Lines = 2000;  // 160,000 bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::addFifo("fifo");
    fake::addDevice("dev");
    fake::addFifo("pipe");
    fake::setDescriptor(1, "pipe");
    const std::string target = c.path == std::string("/dev/stdout") ? "pipe" : c.path;
    fake::slowReader(target, c.atOnce, c.chunk, c.seconds);
    std::optional<RuntimeError> error = runtimeErrorOf([&] {
      TextWriter out(Stages);
      out.open(c.path);
      for (int i = 0; i < Lines; ++i)
        out.line(line);
      out.close();
    });
    if (c.failsAfter == 0) {
      EXPECT_FALSE(error);
      EXPECT_EQ(fake::fileBytes(target).size(), Lines * (line.size() + 2));
    } else {
      ASSERT_TRUE(error) << "no run-time error";
      EXPECT_EQ(error->code, 101);
      EXPECT_EQ(error->stage, "bulletin write");
      EXPECT_EQ(platform::steadyMilliseconds(), c.failsAfter);
      EXPECT_LT(fake::fileBytes(target).size(), Lines * (line.size() + 2));
    }
    EXPECT_EQ(fake::sleeps(), std::vector<int>{});
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// What runs killed outright left beside the bulletin: the run removes a
// regular file of the temporary files' names that nobody holds locked,
// belongs to the run's user or to the bulletin's owner-to-be, and was last
// written at least an hour before the run's own temporary file. Anything
// else stays, and so does the run's own bulletin work.
TEST(TextWriter, RemovesOnlyWhatKilledRunsLeftLongAgo) {
  struct Case {
    const char* what;
    std::string name;
    char kind;  // 'f' file, 'l' link, 'p' FIFO, 'd' folder
    std::int64_t age;
    std::uint32_t owner;
    bool locked;
    std::uint32_t runUser;
    std::uint32_t yesterdaysOwner;
    bool removed;
  };
  const Case cases[] = {
      {"an hour old", ".quarlen-aaaaaaaa", 'f', 3600, 0, false, 0, 0, true},
      {"a day old", ".quarlen-abcdefgh", 'f', 86400, 0, false, 0, 0, true},
      {"a second under an hour", ".quarlen-aaaaaaaa", 'f', 3599, 0, false, 0, 0, false},
      {"newer than the run's own", ".quarlen-aaaaaaaa", 'f', -60, 0, false, 0, 0, false},
      {"locked by a run still writing", ".quarlen-aaaaaaaa", 'f', 86400, 0, true, 0, 0, false},
      {"a symbolic link", ".quarlen-aaaaaaaa", 'l', 86400, 0, false, 0, 0, false},
      {"a FIFO", ".quarlen-aaaaaaaa", 'p', 86400, 0, false, 0, 0, false},
      {"a folder", ".quarlen-aaaaaaaa", 'd', 86400, 0, false, 0, 0, false},
      {"capital letters", ".quarlen-AAAAAAAA", 'f', 86400, 0, false, 0, 0, false},
      {"a letter no run gives", ".quarlen-aaaaaaa8", 'f', 86400, 0, false, 0, 0, false},
      {"seven letters", ".quarlen-aaaaaaa", 'f', 86400, 0, false, 0, 0, false},
      {"nine letters", ".quarlen-aaaaaaaaa", 'f', 86400, 0, false, 0, 0, false},
      {"another prefix", "x.quarlen-aaaaaaaa", 'f', 86400, 0, false, 0, 0, false},
      {"root's run, the bulletin's owner's", ".quarlen-aaaaaaaa", 'f', 86400, 1000, false, 0, 1000,
       true},
      {"root's run, a stranger's", ".quarlen-aaaaaaaa", 'f', 86400, 1001, false, 0, 1000, false},
      {"the board's run, its own", ".quarlen-aaaaaaaa", 'f', 86400, 1000, false, 1000, 0, true},
      {"the board's run, yesterday's owner's, whom it cannot give the file", ".quarlen-aaaaaaaa",
       'f', 86400, 0, false, 1000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::setRunUser(c.runUser, {c.runUser});
    fake::addFolder("gen");
    fake::addFile("gen/b", "yesterday");
    fake::setOwner("gen/b", c.yesterdaysOwner, 0);
    fake::setMode("gen/b", 0666);
    fake::addSymlink("b", "gen/b");
    fake::addFile("victim", "not a temporary file");
    const std::string left = "gen/" + c.name;
    switch (c.kind) {
      case 'f':
        fake::addFile(left, "left by a killed run");
        break;
      case 'l':
        fake::addSymlink(left, "victim");
        break;
      case 'p':
        fake::addFifo(left);
        break;
      case 'd':
        fake::addFolder(left);
        break;
    }
    if (c.kind != 'l') {
      fake::setOwner(left, c.owner, 0);
      fake::setModified(left, fake::FileTime - c.age);
    }
    if (c.locked)
      fake::lockFile(left);
    // One beside the link, where the bulletin is not written.
    fake::addFile(".quarlen-bbbbbbbb", "left beside the link");
    fake::setModified(".quarlen-bbbbbbbb", 0);
    TextWriter out(Stages);
    out.open("b");
    out.line("today");
    out.close();
    EXPECT_EQ(fake::fileBytes("gen/b"), "today\r\n");
    EXPECT_EQ(fake::isSymlink(left) || fake::fileExists(left), !c.removed);
    EXPECT_TRUE(fake::fileExists(".quarlen-bbbbbbbb"));
    EXPECT_EQ(fake::fileBytes("victim"), "not a temporary file");
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// What stands at the name is looked at again just before the rename: a file
// the run must never replace, put there while the run wrote, stays, and the
// new file goes; another run's bulletin put there is replaced as usual.
TEST(TextWriter, TheNameIsLookedAtAgainBeforeTheRename) {
  for (bool protectedFile : {true, false}) {
    SCOPED_TRACE(protectedFile ? "a protected file" : "another run's bulletin");
    fake::reset();
    fake::addFile("b", "yesterday");
    fake::addFile("USERS", "the callers");
    fake::addFile("other", "another run's bulletin");
    std::optional<RuntimeError> error = runtimeErrorOf([&] {
      TextWriter out(Stages);
      out.protect({platform::idOfPath("USERS")});
      out.open("b");
      out.line("today");
      fake::linkFile("b", protectedFile ? "USERS" : "other");
      out.close();
    });
    if (protectedFile) {
      ASSERT_TRUE(error) << "no run-time error";
      EXPECT_EQ(error->code, 5);
      EXPECT_EQ(error->stage, "bulletin close");
      EXPECT_EQ(fake::fileBytes("b"), "the callers");
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(fake::fileBytes("b"), "today\r\n");
    }
    EXPECT_EQ(fake::fileBytes("USERS"), "the callers");
    EXPECT_EQ(fake::fileNames(), (std::vector<std::string>{"USERS", "b", "other"}));
  }
}

// The board swaps a file the run must never replace in at the name after
// the writer's first look at it, the one that took yesterday's permissions:
// the look just before the rename still finds it, and it stays.
TEST(TextWriter, AFileSwappedInAfterTheFirstLookIsStillSeen) {
  fake::reset();
  fake::addFile("b", "yesterday");
  fake::addFile("secret", "the callers");
  std::optional<RuntimeError> error = runtimeErrorOf([] {
    TextWriter out(Stages);
    out.protect({platform::idOfPath("secret")});
    // The walk's look in open() passes; the first one in close() swaps.
    fake::replaceAfterLook("b", "secret", 1);
    out.open("b");
    out.line("today");
    out.close();
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->stage, "bulletin close");
  EXPECT_EQ(fake::fileBytes("b"), "the callers");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
}

// A rename the system refuses for good (EPERM: a sticky folder, an
// immutable file) is not tried again: only a held file is.
TEST(TextWriter, ARenameRefusedIsNotTriedAgain) {
  fake::reset();
  fake::addFile("b", "yesterday");
  fake::failReplace("b", EPERM);
  std::optional<RuntimeError> error = runtimeErrorOf([] {
    TextWriter out(Stages);
    out.open("b");
    out.line("today");
    out.close();
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->stage, "bulletin close");
  EXPECT_TRUE(fake::sleeps().empty());
  EXPECT_EQ(fake::fileBytes("b"), "yesterday");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
}

// Windows does not replace a file that another program holds open: the
// rename is tried 10 times, a second apart, through the sleep the fake
// records without waiting.
TEST(TextWriter, AFileHeldOpenIsTriedAgainTenTimesASecondApart) {
  fake::reset();
  fake::addFile("b", "yesterday");
  fake::failReplace("b", EBUSY, 3);
  TextWriter out(Stages);
  out.open("b");
  out.line("today");
  out.close();
  EXPECT_EQ(fake::fileBytes("b"), "today\r\n");
  EXPECT_EQ(fake::sleeps(), (std::vector<int>{1, 1, 1}));

  fake::reset();
  fake::addFile("b", "yesterday");
  fake::failReplace("b", EBUSY);
  std::optional<RuntimeError> error = runtimeErrorOf([] {
    TextWriter held(Stages);
    held.open("b");
    held.line("today");
    held.close();
  });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->stage, "bulletin close");
  EXPECT_EQ(fake::sleeps(), std::vector<int>(9, 1));
  EXPECT_EQ(fake::fileBytes("b"), "yesterday");
  EXPECT_EQ(fake::fileNames(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace quarlen
