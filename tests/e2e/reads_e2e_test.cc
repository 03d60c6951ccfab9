// The real binary and the files it reads, as others on the machine could
// have made them: a configuration that another user owns, or that its group,
// everyone or an access control list lets others write, links to the
// configuration, the USERS file and the footers planted in the board's
// shared folder, files a member of the board's group renamed into the names
// the run reads although she could not read them, and a FIFO at the
// configuration's name. After every run the files read are as they were, and
// nothing is written where the run refused. POSIX only.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/console_text.h"
#include "support/processes.h"
#include "support/records.h"

namespace quarlen::test {
namespace {

bool runAsRoot() {
  return ::geteuid() == 0;
}

// The user nobody, who owns nothing of the test's.
uid_t nobody() {
  const struct passwd* entry = ::getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}

const std::string NotFound = "ERROR:  Configuration file not found.\n";

class ReadsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    users = userRecord("WORCESTER, MA", "", 10) + userRecord("NASHUA, NH", "", 10);
    writeFile(dir / "USERS", users);
    writeFile(dir / "FOOTER", "Thanks for calling!\r\n");
    config = configLines({"USERS", "BLT", "FOOTER", "0", "0", "Test Board", "MA"});
    writeFile(dir / "quarlen.cnf", config);
  }

  // An entry that lets `user` write the file, as setfacl -m u:USER:rw-
  // makes it. Result: false where the file system keeps no such lists.
  bool grantWrite(const std::string& path, uid_t user) {
    const std::string text = "u::rw-,g::r--,o::r--,u:" + std::to_string(user) + ":rw-,m::rw-";
    acl_t list = acl_from_text(text.c_str());
    if (list == nullptr)
      return false;
    int result = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list);
    acl_free(list);
    return result == 0;
  }

  TempDir dir;
  std::string users;
  std::string config;
};

// A configuration decides where the run writes: one that anybody but the
// run's user and root could have changed is not obeyed, and the line after
// the error says why and what to do.
TEST_F(ReadsEndToEnd, AConfigurationOthersCouldChangeIsNotObeyed) {
  const std::string cnf = dir / "quarlen.cnf";
  struct Case {
    const char* name;
    mode_t mode;
    bool byNobody;  // owned by nobody (root only can make it)
    bool list;      // an entry lets nobody write it
    std::string reason;
  };
  const std::string user = runAsRoot() ? "root" : "user " + std::to_string(::geteuid());
  const std::string obeyed =
      runAsRoot() ? "a run as root obeys only a configuration of root's own"
                  : "a run as " + user + " obeys only a configuration of its own or of root";
  const Case cases[] = {
      {"writable by its group", 0664, false, false,
       "its group may write it (mode 0664), and so choose what the run writes: chmod go-w the "
       "file"},
      {"writable by everyone", 0606, false, false,
       "everyone may write it (mode 0606), and so choose what the run writes: chmod go-w the "
       "file"},
      {"owned by another user", 0644, true, false,
       "owned by user " + std::to_string(nobody()) + ", who may change it, and " + obeyed +
           ": chown root the file, or run as the board's account"},
      {"an entry of its list lets another user write it", 0644, false, true,
       "an entry of its access control list lets another user or a group write it, and so "
       "choose what the run writes: remove the entry (setfacl -x) or the whole list "
       "(setfacl -b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file each time: the run's own, with no list.
    ::unlink(cnf.c_str());
    writeFile(cnf, config);
    ASSERT_EQ(::chmod(cnf.c_str(), c.mode), 0);
    if (c.byNobody) {
      if (!runAsRoot()) {
        std::cout << "[  SKIPPED ] the row \"" << c.name << "\": a file of another user takes "
                  << "root to make\n";
        continue;
      }
      ASSERT_EQ(::chown(cnf.c_str(), nobody(), nobody()), 0);
    }
    if (c.list && !grantWrite(cnf, nobody())) {
      std::cout << "[  SKIPPED ] the row \"" << c.name << "\": no access control lists here\n";
      continue;
    }
    if (c.list) {
      // A POSIX list shows its mask as the group's bits, so that the bits
      // tell of the entry too, and say it first.
      struct stat st {};
      ASSERT_EQ(::stat(cnf.c_str(), &st), 0);
      ASSERT_NE(st.st_mode & S_IWGRP, 0u);
    }
    RunOutcome run = runQuarlenStreams({"quarlen.cnf", "/G"}, dir.path());
    EXPECT_EQ(run.status, 2);
    const std::string reason =
        c.list ? "its group may write it (mode 0664), and so choose what the run writes: chmod "
                 "go-w the file"
               : c.reason;
    EXPECT_EQ(run.standardError, NotFound + "quarlen: configuration quarlen.cnf: " + reason + "\n");
    EXPECT_EQ(run.standardOutput, bannerText());
    EXPECT_FALSE(fileExists(dir / "BLT"));
    EXPECT_FALSE(fileExists(dir / "BLTg"));
    EXPECT_EQ(readFile(cnf), config);
  }

  // The run's own file, read only by its owner, is obeyed.
  ::unlink(cnf.c_str());
  writeFile(cnf, config);
  ASSERT_EQ(::chmod(cnf.c_str(), 0600), 0);
  RunOutcome run = runQuarlenStreams({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_TRUE(fileExists(dir / "BLT"));
}

// Links planted by a member of the board's group in the board's shared
// folder, to a file only root may read: the configuration and the USERS
// file are not found, the footer is missing, and the file's bytes reach no
// bulletin. A link to a file of the link's own owner, or a link of root
// itself, is followed.
TEST_F(ReadsEndToEnd, LinksInTheBoardsSharedFolderLeadOnlyToTheirOwnersFiles) {
  if (!runAsRoot())
    GTEST_SKIP() << "a link that belongs to another user takes root to make";
  const uid_t member = nobody();
  const uid_t board = 4242;  // the board's own user, of no name
  const std::string folder = dir / "board";
  ASSERT_EQ(::mkdir(folder.c_str(), 02775), 0);
  ASSERT_EQ(::chown(folder.c_str(), board, board), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const std::string secret = "root:$6$only root may read this:19000:0:99999:7:::";
  writeFile(dir / "secret", secret + "\r\n");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0600), 0);
  writeFile(dir / "secretUSERS", userRecord("KEENE, NH", "", 10));
  ASSERT_EQ(::chmod((dir / "secretUSERS").c_str(), 0600), 0);
  writeFile(dir / "hers", "her own footer\r\n");
  writeFile(dir / "board.cnf",
            configLines({"USERS", "board/BLT", "FOOTER", "0", "0", "Test Board", "MA"}));
  ASSERT_EQ(::chown((dir / "hers").c_str(), member, member), 0);

  struct Case {
    const char* name;
    std::string link;    // in the board's folder
    std::string target;  // the link's text
    uid_t linkOwner;
    int status;
    std::string error;  // standard error
    std::string inBulletin;
    mode_t folderMode = 02775;
  };
  const std::string footerWarning = "\n\nWARNING:  Footer file not found.\n";
  // The line after a failure or warning for a file behind a member's link.
  const auto linkRefused = [&](const std::string& what, const std::string& link,
                               const std::string& target, uid_t owner) {
    return "quarlen: " + what + " " + link + ": the link " + link + " (to " + target +
           ") of user " + std::to_string(owner) +
           " stands in a folder that others may write and leads to a file of another owner, "
           "so it is not followed: replace it with the file itself, or make the link as the "
           "run's user\n";
  };
  const Case cases[] = {
      {"the configuration, a member's link", "quarlen.cnf", "../board.cnf", member, 2,
       NotFound +
           "quarlen: configuration board/quarlen.cnf: the link board/quarlen.cnf (to "
           "../board.cnf) of user " +
           std::to_string(member) +
           " stands in a folder that others may write and leads to a file of another owner, "
           "so it is not followed: replace it with the file itself, or make the link as the "
           "run's user\n",
       ""},
      {"the configuration, root's link", "quarlen.cnf", "../board.cnf", 0, 0, "", "WORCESTER"},
      {"USERS, a member's link", "USERS", "../secretUSERS", member, 2,
       "ERROR:  Users file not found.\n" +
           linkRefused("USERS file", "board/USERS", "../secretUSERS", member),
       ""},
      {"USERS, a member's link to the board's file", "USERS", "../USERS", member, 2,
       "ERROR:  Users file not found.\n" +
           linkRefused("USERS file", "board/USERS", "../USERS", member),
       ""},
      {"the footer, a member's link", "FOOTER", "../secret", member, 0,
       footerWarning + linkRefused("footer", "board/FOOTER", "../secret", member), ""},
      // The folder is the board account's own, written by nobody else: that
      // account still cannot point a root run at root's file.
      {"the footer, the board's link in its own folder", "FOOTER", "../secret", board, 0,
       footerWarning + linkRefused("footer", "board/FOOTER", "../secret", board), "", 0755},
      {"the footer, a member's link to her own file", "FOOTER", "../hers", member, 0, "",
       "her own footer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 02775), 0);
    ASSERT_EQ(::chown(folder.c_str(), board, board), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    writeFile(folder + "/quarlen.cnf",
              configLines({c.link == "USERS" ? "board/USERS" : "USERS", "board/BLT",
                           c.link == "FOOTER" ? "board/FOOTER" : "FOOTER", "0", "0", "Test Board",
                           "MA"}));
    ASSERT_EQ(::unlink((folder + "/" + c.link).c_str()) == 0 || errno == ENOENT, true);
    ASSERT_EQ(::symlink(c.target.c_str(), (folder + "/" + c.link).c_str()), 0);
    ASSERT_EQ(::lchown((folder + "/" + c.link).c_str(), c.linkOwner, c.linkOwner), 0);

    RunOutcome run = runQuarlenStreams({"board/quarlen.cnf", "/G"}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.standardError;
    EXPECT_EQ(run.standardError, c.error);
    const std::string plain = fileExists(folder + "/BLT") ? readFile(folder + "/BLT") : "";
    const std::string ansi = fileExists(folder + "/BLTg") ? readFile(folder + "/BLTg") : "";
    EXPECT_EQ(plain.find("only root"), std::string::npos);
    EXPECT_EQ(ansi.find("only root"), std::string::npos);
    EXPECT_EQ(plain.find("KEENE"), std::string::npos);
    if (!c.inBulletin.empty()) {
      EXPECT_NE(plain.find(c.inBulletin), std::string::npos) << plain;
    }
    EXPECT_EQ(fileExists(folder + "/BLT"), c.status == 0);
    EXPECT_EQ(readFile(dir / "secret"), secret + "\r\n");
    EXPECT_EQ(readFile(dir / "USERS"), users);
  }
}

// Runs `act` in a process of its own as `user`, with `groups` (the first its
// own group), as a member of the board's group would. Result: whether `act`
// held (returned true).
bool asUser(uid_t user, const std::vector<gid_t>& groups, bool (*act)(const std::string&),
            const std::string& argument) {
  pid_t pid = ::fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(groups.front()) != 0 ||
        ::setuid(user) != 0)
      ::_exit(2);
    ::_exit(act(argument) ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "FROM\nTO": renames FROM to TO.
bool renameAs(const std::string& fromAndTo) {
  const std::size_t split = fromAndTo.find('\n');
  return std::rename(fromAndTo.substr(0, split).c_str(), fromAndTo.substr(split + 1).c_str()) == 0;
}

// The check's report with its lines joined again: each line end and the
// blanks after it one blank.
std::string unwrapped(const std::string& report) {
  std::string joined;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] != '\n') {
      joined += report[i];
      continue;
    }
    joined += ' ';
    while (i + 1 < report.size() && report[i + 1] == ' ')
      ++i;
  }
  return joined;
}

// Whether the file may be opened for reading by the process.
bool mayOpen(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0)
    ::close(fd);
  return fd >= 0;
}

// Whether the file system of `path` keeps access control lists.
bool keepsAcls(const std::string& path) {
  acl_t list = acl_from_text("u::rwx,u:4242:rwx,g::rwx,m::rwx,o::r-x");
  if (list == nullptr)
    return false;
  const bool kept = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list) == 0;
  acl_free(list);
  return kept;
}

int setAcl(const std::string& path, const std::string& text) {
  acl_t list = acl_from_text(text.c_str());
  if (list == nullptr)
    return -1;
  int result = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list);
  acl_free(list);
  return result;
}

// A user the user and group databases list in a group other than the
// user's own, and that group: the only way to see the run ask those
// databases, since no test adds users to the machine.
struct Supplementary {
  uid_t user = 0;
  gid_t group = 0;
};
std::optional<Supplementary> userInAnotherGroup() {
  ::setgrent();
  std::optional<Supplementary> found;
  while (const struct group* entry = ::getgrent()) {
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr && !found;
         ++member) {
      const struct passwd* user = ::getpwnam(*member);
      if (user != nullptr && user->pw_uid != 0 && user->pw_gid != entry->gr_gid)
        found = Supplementary{user->pw_uid, entry->gr_gid};
    }
    if (found)
      break;
  }
  ::endgrent();
  return found;
}

// Whoever may write the board's folder may rename into the names the run
// reads a file she could not read herself: root's own PCBOARD.DAT, with the
// sysop's password, as the footer; another board's USERS file as the base;
// another board's configuration as this one's. The run reads none of them,
// says why and what to do, and no byte of them reaches a bulletin. A file
// that those who may write the folder may read is read as before.
TEST_F(ReadsEndToEnd, AFileItsPlanterCannotReadIsNotRead) {
  if (!runAsRoot())
    GTEST_SKIP() << "files of other users, and a member who renames them, take root to make";
  const uid_t member = nobody();
  const uid_t board = 4242;       // the board's own user, of no name
  const gid_t boardGroup = 4243;  // the board's group, of no name, that the member is in
  const std::string folder = dir / "board";
  // The member passes through the test's folder to the board's.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string secret = "SYSOP PASSWORD=swordfish";
  const std::string footerWarning = "\n\nWARNING:  Footer file not found.\n";
  const std::string groupWords =
      "group 4243 may write the folder it stands in but may not read it (owner root, mode "
      "0600), so it may be a file renamed there by one who could not read it, and is not read: ";
  const std::string letRead =
      "let group 4243 read it (setfacl -m g:4243:r the file), or keep it in a folder that nobody "
      "but its owner and root may write\n";
  const std::string keepBase =
      "keep the base in a folder that nobody but its owner and root may write (a base holds the "
      "callers' passwords: let no more users read it)\n";

  struct Case {
    const char* name;
    std::string planted;  // root's file in the board's folder, and its mode
    mode_t mode;
    gid_t group;
    std::string renamedTo;  // by the member; empty: it stands at its name already
    int status;
    std::string error;
    std::string inBulletin;  // empty: no bulletin
    mode_t folderMode = 02775;
    uid_t folderOwner = 0;
    // Planted in another folder the member may write, and moved from there.
    bool movedIn = false;
  };
  const std::string config =
      configLines({"board/USERS", "board/BLT", "board/FOOTER", "0", "0", "Test Board", "MA"});
  const std::string otherConfig =
      configLines({"board/USERS", "board/OTHER", "NUL", "0", "0", "Other Board", "MA"});
  const Case cases[] = {
      {"root's PCBOARD.DAT renamed to the footer", secret + "\r\n", 0600, 0, "FOOTER", 0,
       footerWarning + "quarlen: footer board/FOOTER: " + groupWords + letRead, "WORCESTER"},
      {"another board's USERS renamed to this one's", userRecord("SWORDFISH, NH", "", 10), 0600, 0,
       "USERS", 2,
       "ERROR:  Users file not found.\nquarlen: USERS file board/USERS: " + groupWords + keepBase,
       ""},
      {"another board's configuration renamed to this one's", otherConfig, 0600, 0, "quarlen.cnf",
       2, NotFound + "quarlen: configuration board/quarlen.cnf: " + groupWords + letRead, ""},
      {"a footer the group may read", "Thanks from the board\r\n", 0640, boardGroup, "FOOTER", 0,
       "", "Thanks from the board"},
      {"a configuration the group may read", otherConfig, 0640, boardGroup, "quarlen.cnf", 0, "",
       ""},
      // The sticky bit keeps her from renaming a name of root's there, but
      // not from moving root's file in from a folder she may write: a
      // sticky folder is judged as any other.
      {"root's own footer in a sticky folder", "root's own footer\r\n", 0600, 0, "", 0,
       footerWarning + "quarlen: footer board/FOOTER: " + groupWords + letRead, "WORCESTER", 03775},
      {"root's PCBOARD.DAT moved into a sticky folder as the footer", secret + "\r\n", 0600, 0,
       "FOOTER", 0, footerWarning + "quarlen: footer board/FOOTER: " + groupWords + letRead,
       "WORCESTER", 03775, 0, true},
      // The board's account owns the folder, and may rename in it what it
      // may not read.
      {"a footer the board's account may not read", "Thanks from the board\r\n", 0640, boardGroup,
       "FOOTER", 0,
       footerWarning +
           "quarlen: footer board/FOOTER: user 4242 may write the folder it stands in but may not "
           "read it (owner root, mode 0640), so it may be a file renamed there by one who could "
           "not read it, and is not read: let user 4242 read it (setfacl -m u:4242:r the file), "
           "or keep it in a folder that nobody but its owner and root may write\n",
       "WORCESTER", 02775, board},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, boardGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    writeFile(folder + "/USERS", users);
    writeFile(folder + "/FOOTER", "Thanks for calling!\r\n");
    writeFile(folder + "/quarlen.cnf", config);
    const std::string target = c.renamedTo.empty() ? "FOOTER" : c.renamedTo;
    const std::string elsewhere = dir / "elsewhere";
    std::filesystem::remove_all(elsewhere);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::chown(elsewhere.c_str(), 0, boardGroup), 0);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 02775), 0);
    const std::string planted =
        (c.movedIn ? elsewhere : folder) + "/" + (c.renamedTo.empty() ? target : "PCBOARD.DAT");
    writeFile(planted, c.planted);
    ASSERT_EQ(::chown(planted.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    // No name of root's stands in the sticky folder for the moved file to
    // take: the sticky bit would keep it.
    if (c.movedIn) {
      ASSERT_EQ(::unlink((folder + "/" + c.renamedTo).c_str()), 0);
    }
    if (!c.renamedTo.empty()) {
      ASSERT_TRUE(asUser(member, {member, boardGroup}, renameAs,
                         planted + "\n" + folder + "/" + c.renamedTo))
          << "the member could not rename the file";
      // She could not have read it herself.
      EXPECT_EQ(asUser(member, {member, boardGroup}, mayOpen, folder + "/" + c.renamedTo),
                c.mode == 0640);
    }

    RunOutcome run = runQuarlenStreams({"board/quarlen.cnf", "/G"}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.standardError;
    EXPECT_EQ(run.standardError, c.error);
    for (const char* bulletin : {"/BLT", "/BLTg", "/OTHER", "/OTHERg"}) {
      const std::string written = fileExists(folder + bulletin) ? readFile(folder + bulletin) : "";
      EXPECT_EQ(written.find("swordfish"), std::string::npos) << bulletin;
      EXPECT_EQ(written.find("SWORDFISH"), std::string::npos) << bulletin;
    }
    const std::string plain = fileExists(folder + "/BLT")     ? readFile(folder + "/BLT")
                              : fileExists(folder + "/OTHER") ? readFile(folder + "/OTHER")
                                                              : "";
    EXPECT_EQ(!plain.empty(), c.status == 0);
    if (!c.inBulletin.empty()) {
      EXPECT_NE(plain.find(c.inBulletin), std::string::npos) << plain;
    }
    EXPECT_EQ(readFile(folder + "/" + target), c.planted);

    // The check says what the run does, and why.
    RunOutcome check = runQuarlenStreams({"--check", "board/quarlen.cnf"}, dir.path());
    EXPECT_EQ(check.status, c.status) << check.standardOutput;
    const std::string report = unwrapped(check.standardOutput + check.standardError);
    EXPECT_EQ(
        report.find("may write the folder it stands in but may not read it") != std::string::npos,
        !c.error.empty())
        << report;
  }
}

// The writers of a folder that its list names: a user it lets write, who
// may read a file through a group the user and group databases list her in,
// and not one that group may not read.
TEST_F(ReadsEndToEnd, ThoseTheFoldersListLetsWriteMustReadTheFile) {
  if (!runAsRoot())
    GTEST_SKIP() << "files of other groups take root to make";
  const std::optional<Supplementary> writer = userInAnotherGroup();
  if (!writer)
    GTEST_SKIP() << "no user here is listed in a group other than their own";
  const std::string folder = dir / "board";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  if (!keepsAcls(folder))
    GTEST_SKIP() << "no access control lists here";
  ASSERT_EQ(
      setAcl(folder, "u::rwx,u:" + std::to_string(writer->user) + ":rwx,g::r-x,m::rwx,o::r-x"), 0);
  writeFile(folder + "/FOOTER", "the group's footer\r\n");
  writeFile(dir / "quarlen.cnf",
            configLines({"USERS", "BLT", "board/FOOTER", "0", "0", "Test Board", "MA"}));
  const std::string footer = folder + "/FOOTER";
  ASSERT_EQ(::chown(footer.c_str(), 0, writer->group), 0);

  ASSERT_EQ(::chmod(footer.c_str(), 0640), 0);
  RunOutcome run = runQuarlenStreams({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_NE(readFile(dir / "BLT").find("the group's footer"), std::string::npos);

  ASSERT_EQ(::chmod(footer.c_str(), 0600), 0);
  run = runQuarlenStreams({"quarlen.cnf"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.standardError;
  const std::string user = std::to_string(writer->user);
  EXPECT_EQ(run.standardError,
            "\n\nWARNING:  Footer file not found.\nquarlen: footer board/FOOTER: user " + user +
                " may write the folder it stands in but may not read it (owner root, mode 0600), "
                "so it may be a file renamed there by one who could not read it, and is not "
                "read: let user " +
                user + " read it (setfacl -m u:" + user +
                ":r the file), or keep it in a folder that nobody but its owner and root may "
                "write\n");
  EXPECT_EQ(readFile(dir / "BLT").find("the group's footer"), std::string::npos);
}

// A FIFO at the configuration's name held the run and the check in their
// open for good. One of another user is refused without being opened; one
// of root is read, its open waiting for the writer.
TEST_F(ReadsEndToEnd, AFifoAtTheConfigurationsNameHoldsNothingUp) {
  if (!runAsRoot())
    GTEST_SKIP() << "a FIFO of another user takes root to make";
  constexpr int Seconds = 20;  // far more than a run takes; a hang is killed
  const std::string fifo = dir / "fifo.cnf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::chown(fifo.c_str(), nobody(), nobody()), 0);
  const std::string refused =
      NotFound + "quarlen: configuration fifo.cnf: owned by user " + std::to_string(nobody()) +
      ", who may change it, and a run as root obeys only a configuration of root's own: chown "
      "root the file, or run as the board's account\n";
  RunOutcome run = runQuarlenStreams({"fifo.cnf", "/G"}, dir.path(), Seconds);
  EXPECT_EQ(run.status, 2) << "137: the run hung in the FIFO's open";
  EXPECT_EQ(run.standardError, refused);
  EXPECT_FALSE(fileExists(dir / "BLT"));
  RunOutcome check = runQuarlenStreams({"--check", "fifo.cnf"}, dir.path(), Seconds);
  EXPECT_EQ(check.status, 2) << "137: the check hung in the FIFO's open";

  // Root's own FIFO, and a writer that comes to it.
  ASSERT_EQ(::chown(fifo.c_str(), 0, 0), 0);
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    const bool written =
        fd >= 0 && ::write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    ::_exit(written ? 0 : 1);
  }
  run = runQuarlenStreams({"fifo.cnf", "/G"}, dir.path(), Seconds);
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_TRUE(fileExists(dir / "BLT"));
}

}  // namespace
}  // namespace quarlen::test
