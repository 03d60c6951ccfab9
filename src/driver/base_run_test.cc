#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver/base_run_fixture.h"
#include "driver/run.h"
#include "platform/fake.h"
#include "support/base_records.h"
#include "support/bulletin_text.h"
#include "support/console_text.h"
#include "users/enigma_database.h"
#include "users/record_reader.h"

namespace quarlen {
namespace {

using test::datRecord;
using test::mysticDat;
using test::mysticRecord;
using test::tabRecord;
using test::wwivRecord;

using test::Cities;

using BaseScan = test::BaseRun;

// `json` and blanks after it, `size` bytes in all: JSON still.
std::string paddedTo(const std::string& json, std::size_t size) {
  return json + std::string(size - json.size(), ' ');
}

// Each base's callers on one run: who counts, at which level, under which
// label, and what the counter counts.
TEST_F(BaseScan, EachBaseGivesItsCallersCities) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string progress;
    Cities cities;
  };
  const Case cases[] = {
      {"Synchronet user.tab",
       {{"bbs/data/user/user.tab",
         tabRecord(68, "Worcester, Ma", "", "0", "50") +
             tabRecord(68, "worcester, ma", "", "6", "20") +
             tabRecord(68, "Worcester, MA", "", "1", "50") +   // deleted
             tabRecord(68, "Worcester, MA", "", "40", "50") +  // inactive
             tabRecord(68, "Salem, Or", "", "0", "19") +       // below the minimum
             tabRecord(65, "Truth or Consequences, NM", "", "0", "90") +
             tabRecord(68, "Boise, Id", "", "0", "20").substr(0, 999)}},  // short last record
       "\r# 0\r# 6\n",
       {{"WORCESTER, MA", 2}, {"TRUTH OR CONSEQUENCES, NM", 1}}},
      {"Synchronet user.dat",
       {{"bbs/data/user/user.dat",
         datRecord("Boise, Id", "", "20", "0") + datRecord("BOISE,ID", "", "99", "4") +
             datRecord("Boise, Id", "", "20", "1") + datRecord("Boise, Id", "", "20", "40") +
             datRecord("Reno, Nv", "", "5", "0")}},
       "\r# 0\r# 5\n",
       {{"BOISE, ID", 2}}},
      {"WWIV user.lst, record 0 a dummy",
       {{"wwiv/data/user.lst",
         wwivRecord("Cary", "NC", "", 0, 255) +  // the dummy
             wwivRecord("Cary", "NC", "", 0, 30) + wwivRecord("cary", "nc", "", 0, 255) +
             wwivRecord("Cary", "NC", "", 0x01, 30) + wwivRecord("Cary", "NC", "", 0x02, 30) +
             wwivRecord("San Francisco", "CA", "", 0, 20)}},
       "\r# 0\r# 5\n",
       {{"CARY, NC", 2}, {"SAN FRANCISCO, CA", 1}}},
      {"WWIV user.lst, its record length from config.dat",
       {{"wwiv/config.dat", test::wwivConfigDat(1100)},
        {"wwiv/data/user.lst", std::string(1100, '\0') + wwivRecord("Cary", "NC", "", 0, 30, 1100) +
                                   wwivRecord("Reno", "NV", "", 0, 30, 1100)}},
       "\r# 0\r# 2\n",
       {{"CARY, NC", 1}, {"RENO, NV", 1}}},
      {"WWIV user.lst, its record length from config.json",
       {{"wwiv/config.json", R"({"version": 1, "config": {"userreclen": 1024}})"},
        {"wwiv/config.dat", std::string(6228, '\0')},  // left from before, not read
        {"wwiv/data/user.lst", std::string(1024, '\0') + wwivRecord("Cary", "NC", "", 0, 30) +
                                   wwivRecord("Reno", "NV", "", 0, 30)}},
       "\r# 0\r# 2\n",
       {{"CARY, NC", 1}, {"RENO, NV", 1}}},
      {"WWIV user.lst, a config.json of the most that is read, 1 MiB",
       {{"wwiv/config.json",
         paddedTo(R"({"version": 1, "config": {"userreclen": 1024}})", 1 << 20)},
        {"wwiv/data/user.lst", std::string(1024, '\0') + wwivRecord("Cary", "NC", "", 0, 30)}},
       "\r# 0\r# 1\n",
       {{"CARY, NC", 1}}},
      {"Icy Board users.toml",
       {{"icy/main/users.toml",
         "[[users]]\nname = \"SYSOP\"\ncity_or_state = \"Reno, Nv\"\nsecurity_level = 110\n"
         "[[users]]\nname = \"A\"\ncity = \"Reno\"\nstate = \"NV\"\nsecurity_level = 20\n"
         "[[users]]\nname = \"B\"\ncity_or_state = \"Reno, NV\"\nsecurity_level = 0\n"
         "[[users]]\nname = \"C\"\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n"
         "[users.flags]\ndelete_flag = true\n"
         "[[users]]\nname = \"D\"\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n"
         "[users.flags]\ndisabled_flag = true\n"
         "[[users]]\nname = \"E\"\ncity_or_state = \"Montr\xC3\xA9"
         "al, QC\"\n"
         "security_level = 20\n"}},
       "\r# 0\r# 6\n",
       {{"RENO, NV", 2},
        {"MONTR\x82"
         "AL, QC",
         1}}},
      {"Mystic 1.10 users.dat, mystic.dat one folder up",
       {{"mystic/mystic.dat", mysticDat("1.10 A11")},
        {"mystic/data/users.dat",
         mysticRecord("Montr\xC3\xA9"
                      "al, QC",
                      "", 0, 20, 1) +
             mysticRecord("Montr\x82"
                          "al, qc",
                          "", 0x08, 20, 0) +
             mysticRecord("Montreal, QC", "", 0x01, 20, 0) +   // locked out
             mysticRecord("Montreal, QC", "", 0x04, 20, 0) +   // deleted
             mysticRecord("Montreal, QC", "", 0x100, 20, 0) +  // a QWK network
             mysticRecord("Reno, NV", "", 0, -1, 0)}},
       "\r# 0\r# 6\n",
       {{"MONTR\x82"
         "AL, QC",
         2}}},
      {"Synchronet user.dat, the last record short",
       {{"bbs/data/user/user.dat", datRecord("Boise, Id", "", "20", "0") +
                                       datRecord("Reno, Nv", "", "20", "0").substr(0, 833)}},
       "\r# 0\r# 1\n",
       {{"BOISE, ID", 1}}},
      {"WWIV user.lst, the last record short",
       {{"wwiv/data/user.lst", wwivRecord("", "", "", 0, 0) + wwivRecord("Cary", "NC", "", 0, 30) +
                                   wwivRecord("Reno", "NV", "", 0, 30).substr(0, 1023)}},
       "\r# 0\r# 1\n",
       {{"CARY, NC", 1}}},
      {"Mystic users.dat, the last record short",
       {{"mystic/mystic.dat", mysticDat("1.10 A11")},
        {"mystic/data/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0) +
                                      mysticRecord("Cary, NC", "", 0, 20, 0).substr(0, 1535)}},
       "\r# 0\r# 1\n",
       {{"RENO, NV", 1}}},
      {"Mystic, mystic.dat beside users.dat",
       {{"mystic/data/mystic.dat", mysticDat("1.10 A11")},
        {"mystic/data/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "\r# 0\r# 1\n",
       {{"RENO, NV", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    for (const auto& [path, bytes] : c.files)
      fake::addFile(path, bytes);
    addConfig(c.files.back().first);
    ASSERT_EQ(run(), 0) << fake::console();
    EXPECT_TRUE(consoleHas("Checking user\n" + c.progress)) << fake::console();
    EXPECT_EQ(cities(), c.cities);
    EXPECT_EQ(fake::fileBytes(c.files.back().first), c.files.back().second);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// A malformed record ends the scan there; the run goes on with the callers
// before it. So does a record past the 16 judged before the scan that fails
// its base's proof: its fields never reach a bulletin.
TEST_F(BaseScan, AMalformedRecordEndsTheScan) {
  const std::string good = tabRecord(68, "Salem, Or", "", "0", "20");
  std::string noLineFeed = tabRecord(68, "Boise, Id", "", "0", "20");
  noLineFeed[999] = '\t';
  std::string good16;
  for (int i = 0; i < 16; ++i)
    good16 += good;
  struct Case {
    const char* what;
    std::string base;
    std::string lines;
    long long salem;
  };
  const Case cases[] = {
      {"no line feed, record 17", good16 + noLineFeed + good,
       "\r# 0\r# 16\nWARNING:  Record 17 of user.tab has 0x09 at byte 999, where a line feed ends "
       "it: the scan ends there.\n",
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::addFile("user.tab", c.base);
    addConfig("user.tab");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(consoleHas(c.lines +
                           "quarlen: user base user.tab: a record that does not decode\n1 cities "
                           "found.\n"))
        << fake::console();
    EXPECT_EQ(cities(), (Cities{{"SALEM, OR", c.salem}}));
    EXPECT_EQ(runQuarlen({"q.cnf", "/A", "/W"}), 0);
    EXPECT_NE(
        fake::fileBytes("BLT.json").find("\n  \"records\": " + std::to_string(c.salem) + ",\n"),
        std::string::npos)
        << fake::fileBytes("BLT.json");
  }
}

// Each proof's failing record: at record 1 and at record 16 the base is
// refused before the scan, naming the record and what it holds, with
// nothing written; at record 17 the scan ends there, with the 16 callers
// before it. --check says the same.
TEST_F(BaseScan, ARecordThatFailsItsProofIsRefusedOrEndsTheScan) {
  struct Format {
    const char* what;
    std::string path;
    std::vector<std::pair<std::string, std::string>> beside;
    std::string dummy;  // the bytes before the first caller's record
    std::string (*good)();
    std::string (*bad)();
    std::string words;  // what the bad record holds, after "record N "
  };
  const Format formats[] = {
      {"Synchronet user.tab",
       "user.tab",
       {},
       "",
       [] { return tabRecord(68, "Salem, Or", "", "0", "20"); },
       [] {
         std::string r = tabRecord(68, "Boise, Id", "", "0", "20");
         r[999] = '\t';
         return r;
       },
       "has 0x09 at byte 999, where a line feed ends it"},
      {"Synchronet user.dat",
       "user.dat",
       {},
       "",
       [] { return datRecord("Salem, Or", "", "20", "0"); },
       [] {
         std::string r = datRecord("Boise, Id", "", "20", "0");
         r[316] = '\x03';
         r[317] = '\x03';
         return r;
       },
       "has 0x03 0x03 at bytes 316-317, where every Synchronet record has CR LF"},
      {"WWIV user.lst",
       "wwiv/data/user.lst",
       {},
       std::string(1024, '\0'),
       [] { return wwivRecord("Salem", "OR", "", 0, 20); },
       [] { return wwivRecord("Bo\x01se", "ID", "", 0, 20); },
       "has 0x01 at byte 118, in its city, where WWIV keeps text"},
      {"Mystic users.dat",
       "users.dat",
       {{"mystic.dat", mysticDat("1.10 A11")}},
       "",
       [] { return mysticRecord("Salem, OR", "", 0, 20, 0); },
       [] {
         std::string r = mysticRecord("Boise, ID", "", 0, 20, 0);
         r[117] = 26;
         return r;
       },
       "has a length byte of 26 at byte 117, past its string's 25"},
  };
  for (const Format& f : formats) {
    for (const int at : {1, 16, 17}) {
      SCOPED_TRACE(std::string(f.what) + ", record " + std::to_string(at));
      std::string base = f.dummy;
      for (int i = 1; i <= 20; ++i)
        base += i == at ? f.bad() : f.good();
      const std::string name = f.path.substr(f.path.rfind('/') + 1);
      fake::reset();
      for (const auto& [path, bytes] : f.beside)
        fake::addFile(path, bytes);
      fake::addFile(f.path, base);
      addConfig(f.path);
      const int status = run();
      const std::string console = fake::console();
      const std::string words = "its record " + std::to_string(at) + " " + f.words;
      const int checked = runQuarlen({"--check", "q.cnf"});
      const std::string check = fake::console().substr(console.size());
      if (at <= 16) {
        EXPECT_EQ(status, 2);
        EXPECT_NE(console.find("ERROR:  " + name + " is not a "), std::string::npos) << console;
        EXPECT_NE(console.find(": " + words + ".\n"), std::string::npos) << console;
        EXPECT_EQ(console.find("Checking user"), std::string::npos) << console;
        EXPECT_FALSE(fake::fileExists("BLT"));
        EXPECT_EQ(checked, 2);
        EXPECT_NE(check.find("Problem:"), std::string::npos) << check;
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_NE(console.find("\r# 0\r# 16\nWARNING:  Record 17 of " + name + " " + f.words +
                               ": the scan ends there.\n"),
                  std::string::npos)
            << console;
        EXPECT_EQ(cities(), (Cities{{"SALEM, OR", 16}}));
        EXPECT_EQ(checked, 0) << check;
      }
      EXPECT_EQ(fake::fileBytes(f.path), base);
    }
  }
}

// An Icy Board users.toml that opens but does not read is a failed night;
// one of no callers at all an honest empty bulletin.
TEST_F(BaseScan, AnIcyBoardFileThatDoesNotReadIsAFailedNight) {
  fake::addFile("users.toml", "[[users]]\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n");
  fake::addFile("BLT", "yesterday's bulletin\r\n");
  addConfig("users.toml");
  fake::failReadAt("users.toml", 0, EIO);
  EXPECT_EQ(run(), 100) << fake::console();
  EXPECT_EQ(test::lastLines(fake::console(), 3),
            "DOS error [30]\nquarlen: user base users.toml: an input or output error\nRuntime "
            "error 100 at users read.");
  EXPECT_EQ(fake::fileBytes("BLT"), "yesterday's bulletin\r\n");
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(BaseScan, AMalformedIcyBoardTableEndsTheScan) {
  fake::addFile("users.toml",
                "[[users]]\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n"
                "[[users]]\ncity_or_state = \"Reno, NV\"\nsecurity_level = \"20\"\n"
                "[[users]]\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n");
  addConfig("users.toml");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(
      consoleHas("\r# 0\r# 1\nWARNING:  Record 2 of users.toml has no whole number as "
                 "security_level: the scan ends there.\nquarlen: user base users.toml: a record "
                 "that does not decode\n1 cities found.\n"))
      << fake::console();
  EXPECT_EQ(cities(), (Cities{{"RENO, NV", 1}}));
  // The web data counts the records read before the malformed one.
  EXPECT_EQ(runQuarlen({"q.cnf", "/A", "/W"}), 0);
  EXPECT_NE(fake::fileBytes("BLT.json").find("\n  \"records\": 1,\n"), std::string::npos)
      << fake::fileBytes("BLT.json");
}

// A base whose shape is not its name's, a version not known, or a base this
// build does not read: one line, status 2, and nothing written.
TEST_F(BaseScan, WhatIsNotReadEndsTheRunWithStatus2) {
  std::string pcboard(1200, ' ');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string line;
  };
  const Case cases[] = {
      {"a user.tab that is PCBoard's",
       {{"user.tab", pcboard}},
       "ERROR:  user.tab is not a Synchronet user.tab: its record 1 has 0x20 at byte 999, where a "
       "line feed ends it."},
      {"a Mystic of another version",
       {{"mystic.dat", mysticDat("1.12 A48")},
        {"users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "ERROR:  users.dat is a Mystic users.dat whose mystic.dat gives the data version 1.12 A48. "
       "Only the layout of version 1.10 A11 (Mystic 1.10) is known, and no other is guessed."},
      {"a mystic.dat of another size",
       {{"mystic.dat", mysticDat("1.10 A11", 5000)},
        {"users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "ERROR:  users.dat is a Mystic users.dat whose mystic.dat gives the data version 1.10 A11 "
       "in a file of 5000 bytes, not 5282. Only the layout of version 1.10 A11 (Mystic 1.10) is "
       "known, and no other is guessed."},
      {"a WWIV config.dat too short",
       {{"wwiv/config.dat", "WWIV"}, {"wwiv/data/user.lst", std::string(2048, '\0')}},
       "ERROR:  user.lst is a WWIV user.lst, but the config.dat in the folder above gives no "
       "record length of 585 bytes or more."},
      {"a WWIV config.json one byte past 1 MiB",
       {{"wwiv/config.json",
         paddedTo(R"({"version": 1, "config": {"userreclen": 1024}})", (1 << 20) + 1)},
        {"wwiv/data/user.lst", std::string(2048, '\0')}},
       "ERROR:  user.lst is a WWIV user.lst, but the config.json in the folder above is larger "
       "than WWIV writes one."},
      {"a WWIV config.json that is no JSON",
       {{"wwiv/config.json", "{\"config\": "}, {"wwiv/data/user.lst", std::string(2048, '\0')}},
       "ERROR:  user.lst is a WWIV user.lst, but the config.json in the folder above does not "
       "parse as JSON."},
      {"an ENiGMA header and nothing more",
       {{"user.sqlite3", std::string("SQLite format 3\0", 16)}},
       EnigmaDatabase::available()
           ? "ERROR:  user.sqlite3 is not an ENiGMA user.sqlite3: SQLite does not read it as a "
             "database (file is not a database)."
           : "ERROR:  user.sqlite3 is an ENiGMA user base, which this build of QUARLEN does not "
             "read: it has no SQLite."},
      {"an Icy Board users.toml that does not parse",
       {{"main/users.toml", "[[users]]\nname = \"SYSOP\"\nsecurity_level = 1 10\n"}},
       "ERROR:  users.toml does not parse as TOML at line 3, column 20: Error while parsing "
       "key-value pair: expected a comment or whitespace, saw '1'."},
      {"a users.toml of no [[users]]",
       {{"users.toml", "[paths]\nuser_file = \"x\"\n"}},
       "ERROR:  users.toml is not an Icy Board users.toml: it holds no [[users]] tables."},
      {"a USERS file that is SQLite",
       {{"USERS", std::string("SQLite format 3\0", 16) + pcboard}},
       "ERROR:  USERS is not a PCBoard USERS file: it is an SQLite database, as ENiGMA's "
       "user.sqlite3 is; give it the name user.sqlite3."},
      {"a USERS file that is TOML",
       {{"USERS", "[[users]]\nname = \"SYSOP\"\n" + pcboard}},
       "ERROR:  USERS is not a PCBoard USERS file: it starts with a TOML [[users]] table, as Icy "
       "Board's users.toml does; give it the name users.toml."},
      {"a USERS file that is a user.tab",
       {{"USERS", tabRecord(68, "Salem, Or", "", "0", "20")}},
       "ERROR:  USERS is not a PCBoard USERS file: its bytes prove a Synchronet user.tab; give it "
       "the name user.tab."},
      {"a WWIV config.json of another record length",
       {{"wwiv/config.json", R"({"version": 1, "config": {"userreclen": 1100}})"},
        {"wwiv/data/user.lst",
         std::string(1100, '\0') + wwivRecord("Cary", "NC", "", 0, 30, 1100)}},
       "ERROR:  user.lst is a WWIV user.lst, but the config.json in the folder above gives a "
       "\"userreclen\" of 1100, where the WWIV that keeps config.json reads only records of 1024 "
       "bytes."},
      {"a user.lst short of its record 0",
       {{"wwiv/config.dat", test::wwivConfigDat(1100)},
        {"wwiv/data/user.lst", std::string(1000, '\0')}},
       "ERROR:  user.lst is not a WWIV user.lst: it does not hold its record 0 whole at the record "
       "length of 1100 bytes (from the config.dat in the folder above): the file is 1000 bytes "
       "long."},
      {"an empty user.lst",
       {{"user.lst", ""}},
       "ERROR:  user.lst is not a WWIV user.lst: it does not hold its record 0 whole at the record "
       "length of 1024 bytes (WWIV's own, with no config.json or config.dat above): the file is 0 "
       "bytes long."},
      {"a users.dat that proves Mystic with no mystic.dat",
       {{"data/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "ERROR:  users.dat is not a PCBoard USERS file: its bytes prove a Mystic 1.10 users.dat, "
       "but no mystic.dat stands beside it or one folder up (looked for data/mystic.dat and "
       "data/../mystic.dat)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    for (const auto& [path, bytes] : c.files)
      fake::addFile(path, bytes);
    addConfig(c.files.back().first);
    EXPECT_EQ(run(), 2);
    // The line after names the file as line 1 does.
    const std::string& named = c.files.back().first;
    const std::string subject = named == "USERS" ? "USERS file " : "user base ";
    EXPECT_EQ(test::lastLines(fake::console(), 2),
              c.line + "\nquarlen: " + subject + named +
                  ": not a user base of a shape and version the run reads")
        << fake::console();
    EXPECT_FALSE(fake::fileExists("BLT"));
    for (const auto& [path, bytes] : c.files)
      EXPECT_EQ(fake::fileBytes(path), bytes);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// PCBoard's own names: users.dat without a mystic.dat, and a user.dat
// without Synchronet's framing, are PCBoard USERS files as ever.
TEST_F(BaseScan, PCBoardNamesStayPCBoards) {
  std::string record(400, ' ');
  record.replace(25, 13, "WORCESTER, MA");
  record[107] = 20;
  for (const char* name : {"USERS.DAT", "USER.DAT", "users.dat"}) {
    SCOPED_TRACE(name);
    fake::reset();
    fake::addFile(name, record + record);
    addConfig(name);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cities(), (Cities{{"WORCESTER, MA", 2}}));
  }
}

// Synchronet 3.20 converts user.dat into user.tab and leaves user.dat.
TEST_F(BaseScan, AUserTabBesideUserDatIsNamed) {
  fake::addFile("data/user/user.dat", datRecord("Boise, Id", "", "20", "0"));
  fake::addFile("data/user/user.tab", tabRecord(68, "Boise, Id", "", "0", "20"));
  addConfig("data/user/user.dat");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(
      consoleHas("WARNING:  user.tab stands beside user.dat: a Synchronet board of version "
                 "3.20 or later keeps its callers there, and user.dat is left from "
                 "before.\nquarlen: user base data/user/user.dat: a newer user base stands beside "
                 "it\n"))
      << fake::console();
}

// The base is only read: no open for writing, whatever its folder allows.
TEST_F(BaseScan, TheBaseIsOpenedForReadingOnly) {
  fake::addFile("user.tab", tabRecord(68, "Boise, Id", "", "0", "20"));
  addConfig("user.tab");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fake::opensForWriting("user.tab"), 0);
  struct Kind {
    void (*make)(const std::string&);
    const char* cause;
  };
  const Kind kinds[] = {{fake::addFifo, "not a regular file (a FIFO or a device)"},
                        {fake::addDevice, "not a regular file (a FIFO or a device)"},
                        {fake::addFolder, "a folder"}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.cause);
    fake::reset();
    kind.make("user.tab");
    addConfig("user.tab");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(
        test::lastLines(fake::console(), 2),
        std::string("ERROR:  Users file not found.\nquarlen: USERS file user.tab: ") + kind.cause);
    EXPECT_EQ(fake::specialReads(), 0);
  }
}

// In a folder others may write, a link of another user to root's file is not
// followed, for the base as for the files beside it that tell its version;
// one to her own file is.
TEST_F(BaseScan, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  constexpr std::uint32_t Member = 1001;
  const std::string RefusedWords =
      " stands in a folder that others may write and leads to a file of another owner, so it is "
      "not followed: replace it with the file itself, or make the link as the run's user";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // the base last
    std::string link;                                        // which of them is the link
    std::string ending;  // the console's last two lines, when refused
    std::string city;    // the one city, when followed
  };
  const Case cases[] = {
      {"user.tab",
       {{"board/user.tab", tabRecord(68, "Boise, Id", "", "0", "20")}},
       "board/user.tab",
       "ERROR:  Users file not found.\nquarlen: USERS file board/user.tab: the link "
       "board/user.tab (to /secret/file) of user 1001" +
           RefusedWords,
       "BOISE, ID"},
      {"mystic.dat",
       {{"board/mystic.dat", mysticDat("1.10 A11")},
        {"board/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "board/mystic.dat",
       "ERROR:  users.dat is a Mystic users.dat, but its mystic.dat does not read, so its "
       "version is not known.\nquarlen: user base board/users.dat: not a user base of a shape "
       "and version the run reads",
       "RENO, NV"},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t targetOwner : {std::uint32_t{0}, Member}) {
      SCOPED_TRACE(std::string(c.what) + (targetOwner == 0 ? " to root's file" : " to hers"));
      fake::reset();
      fake::addFolder("board");
      fake::setMode("board", 02775);
      fake::setOwner("board", 1000, 1000);
      fake::addFolder("/secret");
      for (const auto& [path, bytes] : c.files) {
        if (path != c.link) {
          fake::addFile(path, bytes);
          continue;
        }
        fake::addFile("/secret/file", bytes);
        fake::setOwner("/secret/file", targetOwner, targetOwner);
        fake::addSymlink(path, "/secret/file");
        fake::setOwner(path, Member, Member);
      }
      addConfig(c.files.back().first);
      if (targetOwner == Member) {
        EXPECT_EQ(run(), 0) << fake::console();
        EXPECT_EQ(cities(), (Cities{{c.city, 1}}));
        continue;
      }
      EXPECT_EQ(run(), 2);
      EXPECT_EQ(test::lastLines(fake::console(), 2), c.ending) << fake::console();
      EXPECT_FALSE(fake::fileExists("BLT"));
      EXPECT_EQ(fake::openHandles(), 0);
    }
  }
}

// The files a base's reader reads besides the base are guarded as the base
// is: a bulletin that would replace one, by the name it was read at, by
// another spelling, through a link or under a second name, ends the run
// before anything is written; a footer that is one is passed over. And
// --check says so, from the same list.
TEST_F(BaseScan, TheFilesReadBesidesTheBaseAreNeitherBulletinsNorFooters) {
  struct Base {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // the base last
    std::string auxiliary;                                   // as the fixture wrote it
    std::string words;                                       // what it is, after "it is "
  };
  const std::string json = R"({"version": 1, "config": {"userreclen": 1024}})";
  const std::string configDat = test::wwivConfigDat(1024, 'p');  // the sysop's password is in there
  const Base bases[] = {
      {"WWIV config.json",
       {{"wwiv/config.json", json},
        {"wwiv/data/user.lst", wwivRecord("", "", "", 0, 0) + wwivRecord("Cary", "NC", "", 0, 30)}},
       "wwiv/config.json",
       "the WWIV configuration config.json the user base's record length came from"},
      {"WWIV config.dat",
       {{"wwiv/config.dat", configDat},
        {"wwiv/data/user.lst", wwivRecord("", "", "", 0, 0) + wwivRecord("Cary", "NC", "", 0, 30)}},
       "wwiv/config.dat",
       "the WWIV configuration config.dat the user base's record length came from"},
      {"Mystic mystic.dat one folder up",
       {{"mystic/mystic.dat", mysticDat("1.10 A11")},
        {"mystic/data/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "mystic/mystic.dat",
       "the Mystic configuration mystic.dat the user base's version came from"},
      {"Mystic mystic.dat beside",
       {{"mystic/data/mystic.dat", mysticDat("1.10 A11")},
        {"mystic/data/users.dat", mysticRecord("Reno, NV", "", 0, 20, 0)}},
       "mystic/data/mystic.dat",
       "the Mystic configuration mystic.dat the user base's version came from"},
  };
  struct Way {
    const char* what;
    // Makes the name the configuration gives, for the file at `auxiliary`.
    std::string (*name)(const Base& base);
  };
  const Way ways[] = {
      {"by the name it was read at",
       [](const Base& base) {
         // The reader's own spelling: from the base's folder, one up.
         const std::string& users = base.files.back().first;
         const std::string folder = users.substr(0, users.rfind('/') + 1);
         return base.auxiliary.find("/data/") != std::string::npos
                    ? base.auxiliary
                    : folder + "../" + base.auxiliary.substr(base.auxiliary.rfind('/') + 1);
       }},
      {"by the fixture's spelling", [](const Base& base) { return base.auxiliary; }},
      {"through a link",
       [](const Base& base) {
         fake::addSymlink("LINK", base.auxiliary);
         return std::string("LINK");
       }},
      {"under a second name",
       [](const Base& base) {
         fake::linkFile("SECOND", base.auxiliary);
         return std::string("SECOND");
       }},
      {"as read, renamed away since",
       [](const Base& base) {
         fake::linkFile("OLD", base.auxiliary);
         fake::addFile("NEW", fake::fileBytes(base.auxiliary));
         fake::replaceDuringRead(base.auxiliary, 0, "NEW");
         return std::string("OLD");
       }},
      {"as its path stands now",
       [](const Base& base) {
         fake::addFile("NEW", fake::fileBytes(base.auxiliary));
         fake::linkFile("NOW", "NEW");
         fake::replaceDuringRead(base.auxiliary, 0, "NEW");
         return std::string("NOW");
       }},
  };
  for (const Base& base : bases) {
    for (const Way& way : ways) {
      for (const bool footer : {false, true}) {
        SCOPED_TRACE(std::string(base.what) + ", " + way.what + (footer ? ", footer" : ""));
        fake::reset();
        for (const auto& [path, bytes] : base.files)
          fake::addFile(path, bytes);
        const std::string secret = fake::fileBytes(base.auxiliary);
        const std::string name = way.name(base);
        const std::string users = base.files.back().first;
        fake::addFile("q.cnf", users + "\r\n" + (footer ? std::string("BLT") : name) + "\r\n" +
                                   (footer ? name : std::string("NUL")) +
                                   "\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
        // What stands once the board's rename is done, if there is one.
        std::vector<std::string> before = fake::fileNames();
        std::erase(before, "NEW");
        const int status = run();
        if (!footer) {
          EXPECT_EQ(status, 5);
          EXPECT_EQ(test::lastLines(fake::console(), 2),
                    "Runtime error 5 at bulletin create.\nquarlen: bulletin " + name + ": it is " +
                        base.words)
              << fake::console();
          EXPECT_EQ(fake::fileNames(), before);
        } else {
          EXPECT_EQ(status, 0) << fake::console();
          EXPECT_TRUE(consoleHas("WARNING:  Footer file not found.\nquarlen: footer " + name +
                                 ": it is " + base.words + "\n"))
              << fake::console();
          EXPECT_EQ(fake::fileBytes("BLT").find(secret.substr(0, 20)), std::string::npos);
        }
        EXPECT_EQ(fake::fileBytes(name), secret);
        EXPECT_EQ(fake::openHandles(), 0);

        // --check, from the same list.
        fake::reset();
        for (const auto& [path, bytes] : base.files)
          fake::addFile(path, bytes);
        const std::string checked = way.name(base);
        fake::addFile("q.cnf", users + "\r\n" + (footer ? std::string("BLT") : checked) + "\r\n" +
                                   (footer ? checked : std::string("NUL")) +
                                   "\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
        runQuarlen({"--check", "q.cnf"});
        const std::string report =
            std::regex_replace(std::regex_replace(fake::standardOutput(), std::regex("\n +"), " "),
                               std::regex(" +"), " ");
        const std::string statement =
            footer ? "Note: No footer: \"" + checked + "\" is " + base.words +
                         ", which never reaches a bulletin."
                   : "Problem: It would replace a file the run reads (" + base.words +
                         "), by this name or another: the run ends with \"Runtime error 5 at "
                         "bulletin create.\" before it writes anything.";
        EXPECT_NE(report.find(statement), std::string::npos) << fake::standardOutput();
      }
    }
  }
}

// The base as it was read is no bulletin, though another file has taken its
// name during the scan: the scanned file is known by its identity, not by
// its path.
TEST_F(BaseScan, TheBaseAsReadIsNoBulletinOnceAnotherTakesItsName) {
  std::string tab;
  for (int i = 0; i < 40; ++i)
    tab += tabRecord(68, "Salem, Or", "", "0", "20");
  struct Base {
    std::string name;
    std::string bytes;
    std::uint64_t replacedAt;  // a byte the scan reads, and the choice before it does not
  };
  const Base bases[] = {
      {"user.tab", tab, 30 * 1000},
      // Read whole once, by the choice.
      {"users.toml", "[[users]]\ncity_or_state = \"Reno, NV\"\nsecurity_level = 20\n", 0},
  };
  for (const auto& [name, bytes, replacedAt] : bases) {
    SCOPED_TRACE(name);
    fake::reset();
    fake::addFile(name, bytes);
    fake::linkFile("OLD", name);
    fake::addFile("NEW", bytes);
    fake::replaceDuringRead(name, replacedAt, "NEW");
    fake::addFile("q.cnf", name + "\r\nOLD\r\nNUL\r\n0\r\n20\r\nTest Board\r\nNH\r\n");
    EXPECT_EQ(run(), 5) << fake::console();
    EXPECT_EQ(
        test::lastLines(fake::console(), 2),
        "Runtime error 5 at bulletin create.\nquarlen: bulletin OLD: it is the USERS file " + name);
    EXPECT_TRUE(fake::fileBytes("OLD") == bytes);
    EXPECT_EQ(fake::openHandles(), 0);
  }
}

// A config.json that opens but does not read is still a file the run reads:
// no bulletin takes its name, and --check says so.
TEST_F(BaseScan, AConfigJsonThatDoesNotReadIsStillAFileTheRunReads) {
  const std::string json = R"({"version": 1, "config": {"userreclen": 1024}})";
  fake::addFile("wwiv/config.json", json);
  fake::addFile("wwiv/data/user.lst",
                std::string(1024, '\0') + wwivRecord("Cary", "NC", "", 0, 30));
  fake::failReadsOf("wwiv/config.json", 0, 1, EIO);
  fake::addFile("q.cnf",
                "wwiv/data/user.lst\r\nwwiv/config.json\r\nNUL\r\n0\r\n20\r\nTest "
                "Board\r\nNH\r\n");
  EXPECT_EQ(runQuarlen({"--check", "q.cnf"}), 2);
  const std::string report = std::regex_replace(
      std::regex_replace(fake::standardOutput(), std::regex("\n +"), " "), std::regex(" +"), " ");
  EXPECT_NE(report.find("Problem: It would replace a file the run reads (the WWIV configuration "
                        "config.json the user base's record length came from)"),
            std::string::npos)
      << fake::standardOutput();
  EXPECT_EQ(fake::fileBytes("wwiv/config.json"), json);
}

// A name of letters for record `i`, so that every record is a city of its own.
std::string townOf(std::size_t i) {
  std::string name = "Town";
  do {
    name += static_cast<char>('a' + i % 26);
    i /= 26;
  } while (i > 0);
  return name;
}

// The binary bases are read in blocks, and a block read that fails is read
// again one record a read. Whatever fails, the whole run is the run of a
// loop of one read per record: the run over the records that loop reads
// before the failure, with nothing failing, plus the DOS error and the line
// after it where the loop would stop. The malformed record's line and the
// end of the scan fall where that loop puts them.
TEST_F(BaseScan, BlockReadsStopWhereOneReadPerRecordStops) {
  struct Format {
    const char* what;
    std::string path;
    std::vector<std::pair<std::string, std::string>> beside;  // files the base needs
    std::size_t recordSize;
    bool dummy;  // WWIV's record 0
    std::string (*record)(std::size_t i, std::size_t size);
    // Record `i` made malformed, or empty when the format has none.
    std::string (*malformed)(std::size_t i, std::size_t size);
  };
  const Format formats[] = {
      {"Synchronet user.tab",
       "user.tab",
       {},
       1000,
       false,
       [](std::size_t i, std::size_t) { return tabRecord(68, townOf(i) + ", Ma", "", "0", "20"); },
       [](std::size_t i, std::size_t) {
         std::string r = tabRecord(68, townOf(i) + ", Ma", "", "0", "20");
         r[999] = '\t';
         return r;
       }},
      {"Synchronet user.dat",
       "user.dat",
       {},
       834,
       false,
       [](std::size_t i, std::size_t) { return datRecord(townOf(i) + ", Ma", "", "20", "0"); },
       [](std::size_t i, std::size_t) {
         std::string r = datRecord(townOf(i) + ", Ma", "", "20", "0");
         r[833] = 'x';
         return r;
       }},
      {"WWIV user.lst, 1024-byte records",
       "wwiv/data/user.lst",
       {},
       1024,
       true,
       [](std::size_t i, std::size_t size) { return wwivRecord(townOf(i), "MA", "", 0, 20, size); },
       nullptr},
      {"WWIV user.lst, records longer than a block's share",
       "wwiv/data/user.lst",
       {{"wwiv/config.dat", test::wwivConfigDat(40000)}},
       40000,
       true,
       [](std::size_t i, std::size_t size) { return wwivRecord(townOf(i), "MA", "", 0, 20, size); },
       nullptr},
      {"Mystic users.dat",
       "mystic/users.dat",
       {{"mystic/mystic.dat", mysticDat("1.10 A11")}},
       1536,
       false,
       [](std::size_t i, std::size_t) { return mysticRecord(townOf(i) + ", MA", "", 0, 20, 0); },
       [](std::size_t i, std::size_t) {
         std::string r = mysticRecord(townOf(i) + ", MA", "", 0, 20, 0);
         r[117] = 26;  // one past the city's field
         return r;
       }},
  };
  constexpr std::size_t None = static_cast<std::size_t>(-1);
  struct Case {
    std::string what;
    std::size_t records;
    std::size_t extraBytes;  // of a part record at the end
    std::size_t failing;     // the first record a read of which fails, or None
    std::size_t malformed;   // or None
    bool dummyFails = false;
  };
  enum class Kind { LockedRecord, FromTheRecordOn };
  for (const Format& f : formats) {
    // The records one block read asks for.
    const std::size_t b = std::max(BlockBytes, f.recordSize) / f.recordSize;
    const std::size_t n = 2 * b + b / 2 + 1;
    std::vector<Case> cases = {
        {"nothing fails", n, 0, None, None},
        {"the first record", n, 0, 0, None},
        {"inside the first block", n, 0, b / 2, None},
        {"the last of a block", n, 0, b - 1, None},
        {"the first of the next block", n, 0, b, None},
        {"in the short block at the end", n, 0, 2 * b + b / 2, None},
        {"the last whole record", n, 0, n - 1, None},
        {"past the end", n, 0, n, None},
        {"exactly one block", b, 0, None, None},
        {"exactly one block, its last record", b, 0, b - 1, None},
        {"exactly one block, past its end", b, 0, b, None},
        {"one block and a piece", b, 100, None, None},
        {"one block and a piece, the piece", b, 100, b, None},
        {"empty", 0, 0, None, None},
        {"empty, its first record", 0, 0, 0, None},
    };
    if (f.malformed != nullptr) {
      cases.push_back({"a malformed record", n, 0, None, b + 1});
      cases.push_back({"a malformed record, a failure after it", n, 0, b + 2, b + 1});
      cases.push_back({"a malformed record, a failure in its block before it", n, 0, b, b + 1});
      cases.push_back({"a malformed record, a failure before it", n, 0, b / 2, b + 1});
    }
    if (f.dummy)
      cases.push_back({"the dummy record 0, never read", n, 0, None, None, true});
    for (const Case& c : cases) {
      for (const Kind kind : {Kind::LockedRecord, Kind::FromTheRecordOn}) {
        SCOPED_TRACE(std::string(f.what) + ", " + c.what +
                     (kind == Kind::LockedRecord ? ", locked" : ", from there on"));
        auto base = [&](std::size_t records, std::size_t extra) {
          std::string bytes = f.dummy ? std::string(f.recordSize, '\0') : std::string();
          for (std::size_t i = 0; i < records; ++i)
            bytes += i == c.malformed ? f.malformed(i, f.recordSize) : f.record(i, f.recordSize);
          return bytes + std::string(extra, 'x');
        };
        auto setUp = [&](const std::string& bytes) {
          fake::reset();
          for (const auto& [path, beside] : f.beside)
            fake::addFile(path, beside);
          fake::addFile(f.path, bytes);
          addConfig(f.path);
        };
        setUp(base(c.records, c.extraBytes));
        const std::uint64_t first = f.dummy ? 1 : 0;
        const int error = kind == Kind::LockedRecord ? EAGAIN : EIO;
        if (c.dummyFails) {
          if (kind == Kind::LockedRecord)
            fake::failReadsOf(f.path, 0, f.recordSize, error);
          else
            continue;  // it would fail every record after it too
        }
        if (c.failing != None) {
          const std::uint64_t at = (first + c.failing) * f.recordSize;
          if (kind == Kind::LockedRecord)
            fake::failReadsOf(f.path, at, f.recordSize, error);
          else
            fake::failReadAt(f.path, at, error);
        }
        const int status = runQuarlen({"q.cnf", "/G"});
        const std::string console = fake::console();
        const std::string plain = fake::fileBytes("BLT");
        const std::string ansi = fake::fileBytes("BLTg");
        const bool wrote = fake::fileExists("BLT") || fake::fileExists("BLTg");
        EXPECT_EQ(fake::openHandles(), 0);
        // Whole blocks at a read, not a record: the run's other reads are a
        // handful.
        if (c.failing == None && c.records == n && b >= 8) {
          EXPECT_LT(fake::positionedReads(), static_cast<long>(n / 4));
        }

        // The loop of one read per record stops at the failing record, if it
        // gets there before a malformed one ends the scan.
        const bool fails = c.failing != None && c.failing <= c.records &&
                           (c.malformed == None || c.failing <= c.malformed);
        const std::size_t read = fails ? c.failing : c.records;
        // A failure before any record read is a failed night: the lines up
        // to the counter's, then the run-time error, and nothing written.
        const bool nothingRead = fails && read == 0;
        setUp(base(read, 0));
        const int modelStatus = runQuarlen({"q.cnf", "/G"});
        std::string expected = fake::console();
        if (fails) {
          const std::string last = "\r# " + std::to_string(read) + "\n";
          expected.insert(expected.find(last), kind == Kind::LockedRecord
                                                   ? "DOS error [33]\nquarlen: USERS file " +
                                                         f.path + ": locked by another program\n"
                                                   : "DOS error [30]\nquarlen: USERS file " +
                                                         f.path + ": an input or output error\n");
        }
        if (nothingRead) {
          EXPECT_EQ(status, 100);
          expected = expected.substr(0, expected.rfind("\r# 0\n") + 5) +
                     "Runtime error 100 at users read.\n";
          EXPECT_FALSE(wrote);
        } else {
          EXPECT_EQ(modelStatus, status);
          EXPECT_EQ(plain, fake::fileBytes("BLT"));
          EXPECT_EQ(ansi, fake::fileBytes("BLTg"));
        }
        EXPECT_EQ(console, expected);
      }
    }
  }
}

}  // namespace
}  // namespace quarlen
