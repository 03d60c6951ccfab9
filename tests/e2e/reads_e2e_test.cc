// The real binary and the files it reads, as others on the machine could
// have made them: a configuration that another user owns, or that its group,
// everyone or an access control list lets others write, and links to the
// configuration, the USERS file and the footers planted in the board's
// shared folder. After every run the files read are as they were, and
// nothing is written where the run refused. POSIX only.

#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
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

}  // namespace
}  // namespace quarlen::test
