#include "io/file_place.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake.h"

namespace quarlen {
namespace {

// The run acts as user 1000. Other users: 2000, who owns the board's folders,
// and 3000, anybody else on the machine.
constexpr std::uint32_t RunUser = 1000;
constexpr std::uint32_t Board = 2000;
constexpr std::uint32_t Stranger = 3000;

class FilePlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    fake::setRunUser(RunUser, {RunUser});
  }

  // The folder `name` with its mode and owner, and a link in it to the file
  // "victim", which only the run may write.
  void folderWithLink(const std::string& name, unsigned mode, std::uint32_t folderOwner,
                      std::uint32_t linkOwner) {
    fake::addFolder(name);
    fake::setMode(name, mode);
    fake::setOwner(name, folderOwner, folderOwner);
    fake::addFile("victim", "only the run may write this");
    fake::addSymlink(name + "/BLT", "../victim");
    fake::setOwner(name + "/BLT", linkOwner, linkOwner);
  }

  // Where `path` leads: the place's file, by identity.
  int find(const std::string& path, LinkRule rule, FilePlace& place) {
    return findPlace(path, rule, place);
  }
};

// fs.protected_symlinks, and stricter: in a folder that others than the run's
// user and root may write (another user's folder, or one with group or other
// write bits, sticky or not), a link is followed only when it is the run's
// own, or the folder owner's where that owner is root or the run's user.
TEST_F(FilePlaceTest, LinksInSharedFoldersAreFollowedOnlyForTheirOwners) {
  struct Case {
    const char* name;
    unsigned mode;
    std::uint32_t folderOwner;
    std::uint32_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"sticky and world-writable, a stranger's link", 01777, 0, Stranger, false},
      {"sticky and world-writable, the run's own link", 01777, 0, RunUser, true},
      {"sticky and world-writable, root's link in root's folder", 01777, 0, 0, true},
      {"sticky and world-writable, another owner's link", 01777, Board, Board, false},
      {"world-writable without the sticky bit", 0777, 0, Stranger, false},
      {"writable by others only", 0757, 0, Stranger, false},
      {"group-writable, a group member's link", 0775, 0, Stranger, false},
      {"group-writable, the owner's link, the owner root", 0775, 0, 0, true},
      {"group-writable, the owner's link, the owner another user", 0775, Board, Board, false},
      {"group-writable and sticky, the run's own link", 01770, Board, RunUser, true},
      {"another user's folder, that user's link", 0755, Board, Board, false},
      {"another user's folder, a stranger's link", 0755, Board, Stranger, false},
      {"another user's folder, the run's own link", 0755, Board, RunUser, true},
      {"the run's own folder, anybody's link", 0755, RunUser, Stranger, true},
      {"root's folder only root writes, anybody's link", 0755, 0, Stranger, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    folderWithLink("shared", c.mode, c.folderOwner, c.linkOwner);
    FilePlace place;
    int result = find("shared/BLT", LinkRule::GuardSharedFolders, place);
    if (c.followed) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(place.name, "victim");
      EXPECT_EQ(place.status.id, platform::idOfPath("victim"));
    } else {
      EXPECT_EQ(result, -EACCES);
    }
    // As the system opens a path, every link is followed.
    ASSERT_EQ(find("shared/BLT", LinkRule::AsTheSystem, place), 0);
    EXPECT_EQ(place.status.id, platform::idOfPath("victim"));
  }
}

// The rule holds at every link on the way, a folder's included, and whatever
// user the run is: root is no exception.
TEST_F(FilePlaceTest, EveryLinkOnTheWayIsChecked) {
  fake::setRunUser(0, {0});
  fake::addFolder("tmp");
  fake::setMode("tmp", 01777);
  fake::addFile("etc/passwd", "root's");
  fake::addSymlink("tmp/board", "../etc");
  fake::setOwner("tmp/board", Stranger, Stranger);
  FilePlace place;
  EXPECT_EQ(find("tmp/board/passwd", LinkRule::GuardSharedFolders, place), -EACCES);

  // The same link made by root itself is followed.
  fake::setOwner("tmp/board", 0, 0);
  ASSERT_EQ(find("tmp/board/passwd", LinkRule::GuardSharedFolders, place), 0);
  EXPECT_EQ(place.status.id, platform::idOfPath("etc/passwd"));

  // A chain: the first link is the folder owner's, the second a stranger's
  // in a shared folder.
  fake::addFolder("drop");
  fake::setMode("drop", 0777);
  fake::setOwner("drop", Board, Board);
  fake::addSymlink("BLT", "drop/next");
  fake::addSymlink("drop/next", "../etc/passwd");
  fake::setOwner("drop/next", Stranger, Stranger);
  EXPECT_EQ(find("BLT", LinkRule::GuardSharedFolders, place), -EACCES);
}

// The board swaps the name between the look at it and the read of the
// link's text: the owner judged is the owner of the link whose text is read,
// and a link swapped for a file is no link to follow.
TEST_F(FilePlaceTest, WhatIsSwappedInAfterTheLookIsJudgedAsItIs) {
  fake::addFolder("shared");
  fake::setMode("shared", 0775);
  fake::setOwner("shared", Board, Board);
  fake::addFile("shared/mine", "the run's");
  fake::addFile("victim", "only the run may write this");
  fake::addSymlink("shared/BLT", "mine");
  fake::setOwner("shared/BLT", RunUser, RunUser);
  fake::addSymlink("shared/planted", "../victim");
  fake::setOwner("shared/planted", Stranger, Stranger);
  fake::replaceAfterLook("shared/BLT", "shared/planted");
  FilePlace place;
  EXPECT_EQ(find("shared/BLT", LinkRule::GuardSharedFolders, place), -EACCES);
  EXPECT_NE(place.status.id, platform::idOfPath("victim"));

  // The run's own link, swapped for a file of the board's.
  fake::removeFile("shared/BLT");
  fake::addSymlink("shared/BLT", "mine");
  fake::setOwner("shared/BLT", RunUser, RunUser);
  fake::addFile("shared/plain", "the board's");
  fake::replaceAfterLook("shared/BLT", "shared/plain");
  ASSERT_EQ(find("shared/BLT", LinkRule::GuardSharedFolders, place), 0);
  EXPECT_EQ(place.name, "BLT");
  EXPECT_EQ(place.status.kind, platform::FileKind::Regular);
  EXPECT_EQ(place.status.id, platform::idOfPath("shared/BLT"));
  EXPECT_EQ(fake::fileBytes("shared/BLT"), "the board's");

  // A link removed between the look and the read of its text: the name is
  // looked at again, and nothing stands there.
  fake::addSymlink("shared/GONE", "mine");
  fake::setOwner("shared/GONE", RunUser, RunUser);
  fake::replaceAfterLook("shared/GONE", "");
  ASSERT_EQ(find("shared/GONE", LinkRule::GuardSharedFolders, place), 0);
  EXPECT_EQ(place.name, "GONE");
  EXPECT_EQ(place.status.kind, platform::FileKind::Missing);
}

// Where a path leads: the folder that holds its last name, and that name.
TEST_F(FilePlaceTest, PlacesOfPaths) {
  fake::addFile("b", "x");
  fake::addFile("gen/BLT7", "x");
  fake::addSymlink("link", "gen/BLT7");
  fake::addSymlink("dangling", "gen/NEW");
  fake::addSymlink("absolute", "/srv/bbs/BLT");
  fake::addFile("/srv/bbs/BLT", "x");
  fake::addSymlink("chain", "link");
  fake::addSymlink("folderlink", "gen");
  struct Case {
    const char* path;
    const char* sameAs;  // a path of the same place, without links
    platform::FileKind kind;
  };
  const Case cases[] = {
      {"b", "b", platform::FileKind::Regular},
      {"./b", "b", platform::FileKind::Regular},
      {"gen//BLT7", "gen/BLT7", platform::FileKind::Regular},
      {"gen/../b", "b", platform::FileKind::Regular},
      {"link", "gen/BLT7", platform::FileKind::Regular},
      {"chain", "gen/BLT7", platform::FileKind::Regular},
      {"dangling", "gen/NEW", platform::FileKind::Missing},
      {"folderlink/NEW", "gen/NEW", platform::FileKind::Missing},
      {"absolute", "/srv/bbs/BLT", platform::FileKind::Regular},
      {"gen/", "gen/.", platform::FileKind::Directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilePlace place;
    FilePlace plain;
    ASSERT_EQ(find(c.path, LinkRule::GuardSharedFolders, place), 0);
    ASSERT_EQ(find(c.sameAs, LinkRule::GuardSharedFolders, plain), 0);
    EXPECT_EQ(place.status.kind, c.kind);
    EXPECT_TRUE(samePlace(place, plain));
  }
  {
    FilePlace a;
    FilePlace b;
    ASSERT_EQ(find("gen/NEW", LinkRule::AsTheSystem, a), 0);
    ASSERT_EQ(find("gen/OTHER", LinkRule::AsTheSystem, b), 0);
    EXPECT_FALSE(samePlace(a, b));
    ASSERT_EQ(find("NEW", LinkRule::AsTheSystem, b), 0);
    EXPECT_FALSE(samePlace(a, b));
  }
  // A place holds its folder open until it goes.
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(FilePlaceTest, PathsThatLeadNowhere) {
  fake::addFile("b", "x");
  fake::addSymlink("loop", "loop");
  fake::addSymlink("ping", "pong");
  fake::addSymlink("pong", "ping");
  fake::addSymlink("empty", "");
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"", -ENOENT},    {"none/b", -ENOENT}, {"b/c", -ENOTDIR},     {"loop", -ELOOP},
      {"ping", -ELOOP}, {"empty", -ENOENT},  {"/dev/fd/9", -EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilePlace place;
    EXPECT_EQ(find(c.path, LinkRule::AsTheSystem, place), c.error);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// The kernel follows 40 links in one lookup, and fails the 41st: so does the
// walk, for a chain of links each to the next.
TEST_F(FilePlaceTest, FortyLinksAreFollowedAndTheFortyFirstIsALoop) {
  fake::addFile("b", "x");
  for (int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    const std::string prefix = "chain" + std::to_string(links) + "-";
    // prefix1 -> prefix2 -> ... -> prefixN -> b
    for (int i = 1; i <= links; ++i)
      fake::addSymlink(prefix + std::to_string(i),
                       i == links ? "b" : prefix + std::to_string(i + 1));
    FilePlace place;
    const int result = find(prefix + "1", LinkRule::AsTheSystem, place);
    if (links == 40) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(place.name, "b");
      EXPECT_EQ(place.status.id, platform::idOfPath("b"));
    } else {
      EXPECT_EQ(result, -ELOOP);
    }
  }
  EXPECT_EQ(fake::openHandles(), 0);
}

// The system's names for the run's own descriptors lead to those
// descriptors, named directly or through a link.
TEST_F(FilePlaceTest, TheRunsOwnDescriptors) {
  fake::addFile("console.log", "");
  fake::setDescriptor(1, "console.log");
  fake::addSymlink("out", "/dev/stdout");
  for (const char* path : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "out"}) {
    SCOPED_TRACE(path);
    FilePlace place;
    ASSERT_EQ(find(path, LinkRule::GuardSharedFolders, place), 0);
    EXPECT_TRUE(place.descriptor.held());
    EXPECT_FALSE(place.folder.held());
    EXPECT_EQ(place.status.id, platform::idOfPath("console.log"));
  }
  // Only as the whole path, or as the last link's text: on the way, a link
  // to /dev/stdout is a path like any other, and here (no /dev on this
  // machine) it leads nowhere.
  for (const char* path : {"out/x", "/dev/stdout/x", "/dev/fd/1/x"}) {
    SCOPED_TRACE(path);
    FilePlace place;
    EXPECT_EQ(find(path, LinkRule::GuardSharedFolders, place), -ENOENT);
    EXPECT_FALSE(place.descriptor.held());
  }
  EXPECT_EQ(fake::openHandles(), 0);
}

bool anyKind(platform::FileKind) {
  return true;
}

// The files a run reads: in a folder that others than its owner may write, a
// link is followed only when it is the run's own, or when the file it leads
// to belongs to the link's owner. The folder's owner earns nothing here: what
// a run as root reads must be what root chose or what the link's owner could
// read herself.
TEST_F(FilePlaceTest, LinksToFilesTheRunReadsLeadOnlyToTheirOwnersFiles) {
  struct Case {
    const char* name;
    unsigned mode;
    std::uint32_t folderOwner;
    std::uint32_t linkOwner;
    std::uint32_t fileOwner;
    bool followed;
  };
  const Case cases[] = {
      {"group-writable, a member's link to the run's file", 0775, Board, Stranger, RunUser, false},
      {"group-writable, a member's link to her own file", 0775, Board, Stranger, Stranger, true},
      {"group-writable, the folder owner's link to root's file", 0775, Board, Board, 0, false},
      {"group-writable, the run's own link to root's file", 0775, Board, RunUser, 0, true},
      {"sticky and world-writable, a stranger's link to root's file", 01777, 0, Stranger, 0, false},
      {"writable by others only, a stranger's link", 0757, 0, Stranger, 0, false},
      {"another user's folder, her link to root's file", 0755, Board, Board, 0, false},
      {"another user's folder, her link to her own file", 0755, Board, Board, Board, true},
      {"root's folder only root writes, anybody's link", 0755, 0, Stranger, 0, true},
      {"the run's own folder, anybody's link", 0755, RunUser, Stranger, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    folderWithLink("shared", c.mode, c.folderOwner, c.linkOwner);
    fake::setOwner("victim", c.fileOwner, c.fileOwner);
    FilePlace place;
    RefusedLink refused;
    int result = findPlace("shared/BLT", LinkRule::GuardReads, place, &refused);
    HeldHandle file;
    int opened = openToRead("shared/BLT", platform::ReadMode::NoWait, anyKind, file);
    if (c.followed) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(place.status.id, platform::idOfPath("victim"));
      ASSERT_EQ(opened, 0);
      EXPECT_EQ(platform::idOfHandle(file.get()), platform::idOfPath("victim"));
    } else {
      EXPECT_EQ(result, -EACCES);
      EXPECT_EQ(refused.path, "shared/BLT");
      EXPECT_EQ(refused.target, "../victim");
      EXPECT_EQ(refused.owner, c.linkOwner);
      EXPECT_EQ(opened, -EACCES);
      EXPECT_FALSE(file.held());
    }
  }
}

// A link in a shared folder that leads nowhere binds nothing: what it
// leads to is not found, as the system would say, rather than refused for
// an owner that nothing has.
TEST_F(FilePlaceTest, ADanglingLinkInASharedFolderLeadsToNothingFound) {
  fake::addFolder("shared");
  fake::setMode("shared", 0775);
  fake::setOwner("shared", Board, Board);
  fake::addSymlink("shared/BLT", "../gone");
  fake::setOwner("shared/BLT", Stranger, Stranger);
  FilePlace place;
  ASSERT_EQ(findPlace("shared/BLT", LinkRule::GuardReads, place), 0);
  EXPECT_EQ(place.name, "gone");
  EXPECT_EQ(place.status.kind, platform::FileKind::Missing);
  HeldHandle file;
  EXPECT_EQ(openToRead("shared/BLT", platform::ReadMode::NoWait, anyKind, file), -ENOENT);
}

// The file opened is the file judged: a file of root renamed over the
// member's own file after the walk looked at it is refused at the open.
TEST_F(FilePlaceTest, AFileSwappedInAfterTheLookIsJudgedWhenOpened) {
  folderWithLink("shared", 0775, Board, Stranger);
  fake::addFolder("home");
  fake::addFile("home/own", "hers");
  fake::setOwner("home/own", Stranger, Stranger);
  fake::addSymlink("shared/BLT", "../home/own");
  fake::setOwner("shared/BLT", Stranger, Stranger);
  fake::addFile("home/swap", "root's secret");
  fake::replaceAfterLook("home/own", "home/swap");
  HeldHandle file;
  RefusedLink refused;
  EXPECT_EQ(openToRead("shared/BLT", platform::ReadMode::NoWait, anyKind, file, &refused), -EACCES);
  EXPECT_FALSE(file.held());
  EXPECT_EQ(refused.path, "shared/BLT");
  EXPECT_EQ(fake::openHandles(), 0);
}

// Links of two owners on one path bind the file to both, which no file is.
TEST_F(FilePlaceTest, LinksOfTwoOwnersOnOnePathLeadNowhere) {
  fake::addFolder("a");
  fake::setMode("a", 0777);
  fake::addFolder("b");
  fake::setMode("b", 0777);
  fake::addFile("file", "x");
  fake::setOwner("file", Stranger, Stranger);
  fake::addSymlink("a/first", "../b/second");
  fake::setOwner("a/first", Board, Board);
  fake::addSymlink("b/second", "../file");
  fake::setOwner("b/second", Stranger, Stranger);
  FilePlace place;
  RefusedLink refused;
  EXPECT_EQ(findPlace("a/first", LinkRule::GuardReads, place, &refused), -EACCES);
  EXPECT_EQ(refused.path, "a/../b/second");  // as walked
  EXPECT_EQ(refused.owner, Stranger);
  // One owner's two links lead to that owner's file.
  fake::setOwner("a/first", Stranger, Stranger);
  EXPECT_EQ(findPlace("a/first", LinkRule::GuardReads, place, &refused), 0);
}

// Who may put another file at a name: in a sticky folder only the file's
// owner, the folder's owner and root; elsewhere anyone who may write there.
// The expected answers are the system's rule, written out.
TEST_F(FilePlaceTest, WhoMayReplaceAFileInAStickyFolder) {
  struct Case {
    const char* name;
    unsigned folderMode;
    std::uint32_t folderOwner;
    std::uint32_t fileOwner;
    std::uint32_t runUser;
    bool may;
  };
  const Case cases[] = {
      {"a stranger's file, sticky folder of the board", 01777, Board, Stranger, RunUser, false},
      {"root, a stranger's file, sticky folder of the board", 01777, Board, Stranger, 0, true},
      {"the run's own file, sticky folder", 01777, Board, RunUser, RunUser, true},
      {"a stranger's file, the run's own sticky folder", 01777, RunUser, Stranger, RunUser, true},
      {"a stranger's file, no sticky bit", 0777, Board, Stranger, RunUser, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::setRunUser(c.runUser, {c.runUser});
    platform::NameStatus folder;
    folder.kind = platform::FileKind::Directory;
    folder.mode = c.folderMode;
    folder.owner = c.folderOwner;
    platform::NameStatus file;
    file.kind = platform::FileKind::Regular;
    file.mode = 0644;
    file.owner = c.fileOwner;
    EXPECT_EQ(mayReplaceIn(folder, file), c.may);
    // Nothing stands at the name: there is nothing to keep.
    EXPECT_TRUE(mayReplaceIn(folder, platform::NameStatus{}));
  }
}

// A link to one of the run's descriptors, planted in a shared folder, leads
// only to a file of the link's owner, as any other link does.
TEST_F(FilePlaceTest, ALinkToADescriptorInASharedFolderLeadsOnlyToItsOwnersFile) {
  struct Case {
    const char* name;
    std::uint32_t linkOwner;
    std::uint32_t fileOwner;
    bool followed;
  };
  const Case cases[] = {
      {"a member's link to root's file", Stranger, 0, false},
      {"a member's link to her own file", Stranger, Stranger, true},
      {"the run's own link to root's file", RunUser, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFolder("shared");
    fake::setMode("shared", 0775);
    fake::setOwner("shared", Board, Board);
    fake::addFile("victim", "what the descriptor is open on");
    fake::setOwner("victim", c.fileOwner, c.fileOwner);
    fake::setDescriptor(5, "victim");
    fake::addSymlink("shared/IN", "/dev/fd/5");
    fake::setOwner("shared/IN", c.linkOwner, c.linkOwner);
    HeldHandle file;
    RefusedLink refused;
    const int result = openToRead("shared/IN", platform::ReadMode::NoWait, anyKind, file, &refused);
    if (c.followed) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(platform::idOfHandle(file.get()), platform::idOfPath("victim"));
    } else {
      EXPECT_EQ(result, -EACCES);
      EXPECT_FALSE(file.held());
      EXPECT_EQ(refused.path, "shared/IN");
      EXPECT_EQ(refused.target, "/dev/fd/5");
      EXPECT_EQ(refused.owner, c.linkOwner);
    }
  }
  EXPECT_EQ(fake::openHandles(), 0);
}

// In a folder that others than the run's user and root may write, a file is
// read only when each of them may read it: otherwise it may be one that she
// renamed there although she could not read it. The expected answers are
// the system's access rules, written out for each case. A folder's list
// shows its mask as the folder's group bits, as the system shows it.
TEST_F(FilePlaceTest, AFileIsReadOnlyWhenEachWhoMayWriteItsFolderMayReadIt) {
  constexpr std::uint32_t BoardGroup = 500;
  constexpr std::uint32_t OtherGroup = 600;
  using Kind = FolderWriter::Kind;
  struct Case {
    const char* name;
    unsigned folderMode;
    std::uint32_t folderOwner;
    std::uint32_t folderGroup;
    std::uint32_t fileOwner;
    std::uint32_t fileGroup;
    unsigned fileMode;
    std::optional<FolderWriter> refusedFor;  // none: read
    std::string folderAcl = "";
    std::string fileAcl = "";
    std::vector<std::uint32_t> boardsGroups = {};  // as the databases list them
  };
  const Case cases[] = {
      {"the run's own folder", 0755, RunUser, RunUser, Stranger, Stranger, 0600, {}},
      {"root's folder only root writes", 0755, 0, 0, 0, 0, 0600, {}},
      {"group-writable, root's file the group may not read", 02775, 0, BoardGroup, 0, 0, 0600,
       FolderWriter{Kind::Group, BoardGroup}},
      {"group-writable, a file of the group that it may read",
       02775,
       0,
       BoardGroup,
       0,
       BoardGroup,
       0640,
       {}},
      {"group-writable, a file others may read", 02775, 0, BoardGroup, 0, 0, 0644, {}},
      {"group-writable, a file of the group that only others may read", 02775, 0, BoardGroup, 0,
       BoardGroup, 0604, FolderWriter{Kind::Group, BoardGroup}},
      {"another user's folder, root's file she may not read", 0755, Board, Board, 0, 0, 0600,
       FolderWriter{Kind::User, Board}},
      {"another user's folder, her own file", 0755, Board, Board, Board, Board, 0600, {}},
      {"another user's folder, her own file she may not read", 0755, Board, Board, Board, Board,
       0200, FolderWriter{Kind::User, Board}},
      {"another user's folder, a file of a group she is listed in",
       0755,
       Board,
       Board,
       0,
       BoardGroup,
       0640,
       {},
       "",
       "",
       {Board, BoardGroup}},
      {"another user's folder, a file of a group she is not in",
       0755,
       Board,
       Board,
       0,
       BoardGroup,
       0640,
       FolderWriter{Kind::User, Board},
       "",
       "",
       {Board}},
      {"another user's folder, a named entry lets her read",
       0755,
       Board,
       Board,
       0,
       0,
       0600,
       {},
       "",
       "u::rw-,u:2000:r--,g::---,m::r--,o::---"},
      {"another user's folder, her named entry held back by the mask", 0755, Board, Board, 0, 0,
       0600, FolderWriter{Kind::User, Board}, "", "u::rw-,u:2000:r--,g::---,m::---,o::r--"},
      {"writable by others, a file others may not read", 0757, 0, 0, 0, 0, 0640,
       FolderWriter{Kind::Everyone, 0}},
      {"writable by others, a file all may read", 0757, 0, 0, 0, 0, 0644, {}},
      {"the folder's list lets a user write", 0775, 0, 0, 0, 0, 0600,
       FolderWriter{Kind::User, Stranger}, "u::rwx,u:3000:rwx,g::r-x,m::rwx,o::r-x"},
      {"the folder's list entry held back by its mask",
       0755,
       0,
       0,
       0,
       0,
       0600,
       {},
       "u::rwx,u:3000:rwx,g::r-x,m::r-x,o::r-x"},
      {"the folder's list lets a group write, the file's lets it read",
       0775,
       0,
       0,
       0,
       0,
       0600,
       {},
       "u::rwx,g::r-x,g:600:rwx,m::rwx,o::r-x",
       "u::rw-,g::---,g:600:r--,m::r--,o::---"},
      {"the folder's list lets a group write that may not read", 0775, 0, 0, 0, 0, 0600,
       FolderWriter{Kind::Group, OtherGroup}, "u::rwx,g::r-x,g:600:rwx,m::rwx,o::r-x"},
      // Root's file may have been moved in from any folder its planter may
      // write: the sticky bit only keeps names already there.
      {"sticky, root's file", 01777, 0, 0, 0, 0, 0600, FolderWriter{Kind::Group, 0}},
      {"sticky, the run's own file", 01777, 0, 0, RunUser, RunUser, 0600,
       FolderWriter{Kind::Group, 0}},
      {"sticky, the folder owner's file", 01775, Board, BoardGroup, Board, Board, 0600,
       FolderWriter{Kind::Group, BoardGroup}},
      {"sticky, a stranger's file", 01777, 0, 0, Stranger, Stranger, 0600,
       FolderWriter{Kind::Group, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFolder("board");
    fake::setMode("board", c.folderMode);
    fake::setOwner("board", c.folderOwner, c.folderGroup);
    fake::setAcl("board", c.folderAcl);
    fake::addFile("board/FILE", "planted");
    fake::setOwner("board/FILE", c.fileOwner, c.fileGroup);
    fake::setMode("board/FILE", c.fileMode);
    fake::setAcl("board/FILE", c.fileAcl);
    if (!c.boardsGroups.empty())
      fake::setGroupsOf(Board, c.boardsGroups);
    HeldHandle file;
    RefusedLink refused;
    const int result =
        openToRead("board/FILE", platform::ReadMode::NoWait, anyKind, file, &refused);
    if (!c.refusedFor) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(file.held());
      continue;
    }
    EXPECT_EQ(result, -EACCES);
    EXPECT_FALSE(file.held());
    EXPECT_TRUE(refused.unreadable);
    EXPECT_EQ(refused.writer, *c.refusedFor);
    EXPECT_EQ(refused.path, "board/FILE");
    EXPECT_EQ(refused.owner, c.fileOwner);
    EXPECT_EQ(refused.group, c.fileGroup);
    EXPECT_EQ(refused.mode, c.fileMode);
  }
  EXPECT_EQ(fake::openHandles(), 0);
}

// The file judged is the file opened: root's file renamed over one the
// group may read, after the walk looked, is refused at the open; and a list
// that cannot be read refuses the file.
TEST_F(FilePlaceTest, TheReadersOfTheFileOpenedAreJudged) {
  fake::addFolder("board");
  fake::setMode("board", 02775);
  fake::setOwner("board", 0, 500);
  fake::addFile("board/FOOTER", "the board's footer");
  fake::setOwner("board/FOOTER", 0, 500);
  fake::setMode("board/FOOTER", 0640);
  fake::addFile("board/PCBOARD.DAT", "SYSOP PASSWORD=swordfish");
  fake::setMode("board/PCBOARD.DAT", 0600);
  fake::replaceAfterLook("board/FOOTER", "board/PCBOARD.DAT");
  HeldHandle file;
  RefusedLink refused;
  EXPECT_EQ(openToRead("board/FOOTER", platform::ReadMode::NoWait, anyKind, file, &refused),
            -EACCES);
  EXPECT_FALSE(file.held());
  EXPECT_TRUE(refused.unreadable);
  EXPECT_EQ(refused.mode, 0600u);

  fake::addFile("board/LIST", "x");
  fake::failAccessList("board/LIST", EIO);
  EXPECT_EQ(openToRead("board/LIST", platform::ReadMode::NoWait, anyKind, file), -EIO);
  EXPECT_FALSE(file.held());
  EXPECT_EQ(fake::openHandles(), 0);
}

// A FIFO of anyone but the run's user and root is never opened, not even
// one swapped in after the look; one of theirs is opened without waiting,
// judged, and then waited on for its writer.
TEST_F(FilePlaceTest, AFifoOfAnotherUserIsNeverOpened) {
  struct Case {
    const char* name;
    std::uint32_t owner;
    std::uint32_t swappedInOwner;  // of a FIFO swapped in after the look; 0: none
    int result;
    long opens;  // of anything
    long waits;
  };
  const Case cases[] = {
      {"a member's FIFO", Stranger, 0, RefusedOwner, 0, 0},
      {"root's FIFO", 0, 0, 0, 1, 1},
      {"the run's own FIFO", RunUser, 0, 0, 1, 1},
      {"a member's FIFO swapped in over root's", 0, Stranger, RefusedOwner, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake::addFifo("q.cnf");
    fake::setOwner("q.cnf", c.owner, c.owner);
    if (c.swappedInOwner != 0) {
      fake::addFifo("planted");
      fake::setOwner("planted", c.swappedInOwner, c.swappedInOwner);
      fake::replaceAfterLook("q.cnf", "planted");
    }
    const long opensBefore = fake::openCalls();
    HeldHandle file;
    RefusedLink refused;
    EXPECT_EQ(openToRead("q.cnf", platform::ReadMode::Waiting, anyKind, file, &refused), c.result);
    EXPECT_EQ(file.held(), c.result == 0);
    EXPECT_EQ(fake::openCalls() - opensBefore, c.opens);
    EXPECT_EQ(fake::waitingOpens(), c.waits);
    if (c.result == RefusedOwner) {
      EXPECT_EQ(refused.path, "q.cnf");
      EXPECT_EQ(refused.owner, Stranger);
    }
  }
  EXPECT_EQ(fake::openHandles(), 0);
}

}  // namespace
}  // namespace quarlen
