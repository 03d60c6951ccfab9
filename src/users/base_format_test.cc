#include "users/base_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "support/base_records.h"

namespace quarlen {
namespace {

void put(std::string& record, std::size_t offset, const std::string& value) {
  std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST(BaseFormat, TheNameChoosesTheReader) {
  struct Case {
    const char* path;
    BaseFormat format;
  };
  const Case cases[] = {
      {"USERS", BaseFormat::PCBoard},
      {"C:\\PCB\\MAIN\\USERS", BaseFormat::PCBoard},
      {"/sbbs/data/user/user.tab", BaseFormat::SynchronetTab},
      {"C:\\SBBS\\DATA\\USER\\USER.TAB", BaseFormat::SynchronetTab},
      {"User.Tab", BaseFormat::SynchronetTab},
      {"data/user/user.dat", BaseFormat::SynchronetDat},
      {"/bbs/wwiv/data/USER.LST", BaseFormat::Wwiv},
      {"mystic/data/users.dat", BaseFormat::Mystic},
      {"db/user.sqlite3", BaseFormat::Enigma},
      {"main/Users.Toml", BaseFormat::IcyBoard},
      // Only the whole last part counts.
      {"user.tab.bak", BaseFormat::PCBoard},
      {"olduser.tab", BaseFormat::PCBoard},
      {"user.tab/USERS", BaseFormat::PCBoard},
      {"user.tab ", BaseFormat::PCBoard},
      // A short name is not followed to its long one.
      {"USER~1.SQL", BaseFormat::PCBoard},
      {"", BaseFormat::PCBoard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(formatOfName(c.path), c.format);
  }
}

// First records of each shape, from the layouts.
std::string tabLine(std::size_t fields, char padding = '\t') {
  std::string line = "1";
  for (std::size_t i = 1; i < fields; ++i)
    line += "\tx";
  line += '\t';
  line.resize(999, padding);
  return line + '\n';
}

// `text` with its byte at `at` made `byte`.
std::string withByteAt(std::string text, std::size_t at, char byte) {
  text[at] = byte;
  return text;
}

std::string datRecord() {
  std::string record(834, '\x03');
  for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832})
    put(record, at, "\r\n");
  return record;
}

std::string pcboardRecords(std::size_t count) {
  std::string record(400, ' ');
  put(record, 0, "JOHN SMITH");
  put(record, 25, "WORCESTER, MA");
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += record;
  return out;
}

TEST(BaseFormat, TheShapeConfirmsTheName) {
  std::string withCr = tabLine(68);
  withCr[500] = '\r';
  std::string datNoPadding = datRecord();
  for (char& c : datNoPadding) {
    if (c == '\x03')
      c = ' ';
  }
  std::string datMissingPair = datRecord();
  put(datMissingPair, 316, "\x03\x03");
  std::string mysticLongCity = test::mysticRecord("Boise, ID", "", 0, 20, 0);
  mysticLongCity[117] = 40;
  const std::string wwivGood =
      std::string(1024, '\0') + test::wwivRecord("Reno", "NV", "775-555-0100", 0, 20);
  std::string wwivBlankName = wwivGood;
  put(wwivBlankName, 1024, std::string(31, ' '));
  // What a new installation's setup writes as user 1: deleted, no name, no
  // dates, the line colours and the menu set "wwiv".
  std::string wwivNewInstallation(2048, '\0');
  wwivNewInstallation[1024 + 576] = 0x01;
  put(wwivNewInstallation, 1024 + 639, std::string(32, '\x03'));
  put(wwivNewInstallation, 1024 + 671, "wwiv");
  std::string wwivNoDates = wwivNewInstallation;
  put(wwivNoDates, 1024 + 671, "mine");
  std::string wwivLowerName = wwivGood;
  put(wwivLowerName, 1024, std::string("John\0", 5));
  struct Case {
    const char* what;
    BaseFormat byName;
    std::string head;
    bool mysticDat;
    BaseFormat format;
    std::string refusal;
  };
  const Case cases[] = {
      {"user.tab, 65 fields", BaseFormat::SynchronetTab, tabLine(65), false,
       BaseFormat::SynchronetTab, ""},
      {"user.tab, 68 fields", BaseFormat::SynchronetTab, tabLine(68) + tabLine(68), false,
       BaseFormat::SynchronetTab, ""},
      {"user.tab, no whole record", BaseFormat::SynchronetTab, "1\tx\t", false,
       BaseFormat::SynchronetTab, ""},
      // TAB padding reads as empty fields; padded otherwise, 64 are too few.
      {"user.tab, 64 fields", BaseFormat::SynchronetTab, tabLine(64, ' '), false,
       BaseFormat::SynchronetTab,
       "is not a Synchronet user.tab: its record 1 has 64 fields, fewer than 65"},
      {"user.tab of digits up to its line feed", BaseFormat::SynchronetTab,
       std::string(999, '7') + "\n", false, BaseFormat::SynchronetTab,
       "is not a Synchronet user.tab: its record 1 starts with \"777777777777\", not a user "
       "number and a TAB"},
      {"user.tab with a CR", BaseFormat::SynchronetTab, withCr, false, BaseFormat::SynchronetTab,
       "is not a Synchronet user.tab: its record 1 has 0x0D at byte 500, a line end within the "
       "line"},
      {"user.tab that is a PCBoard file", BaseFormat::SynchronetTab, pcboardRecords(3), false,
       BaseFormat::SynchronetTab,
       "is not a Synchronet user.tab: its record 1 has 0x20 at byte 999, where a line feed ends "
       "it"},
      {"user.dat, Synchronet's", BaseFormat::SynchronetDat, datRecord(), false,
       BaseFormat::SynchronetDat, ""},
      // The sign is the CR LF that ends the first record; the proof, every CR
      // LF of every record.
      {"user.dat without ETX", BaseFormat::SynchronetDat, datNoPadding, false,
       BaseFormat::SynchronetDat, ""},
      {"user.dat missing a CR LF", BaseFormat::SynchronetDat, datMissingPair, false,
       BaseFormat::SynchronetDat,
       "is not a Synchronet user.dat: its record 1 has 0x03 0x03 at bytes 316-317, where every "
       "Synchronet record has CR LF"},
      {"USER.DAT of a PCBoard board", BaseFormat::SynchronetDat, pcboardRecords(3), false,
       BaseFormat::PCBoard, ""},
      // Synchronet's sign is CR and LF both: CR alone is no sign.
      {"user.dat whose first record ends in CR alone", BaseFormat::SynchronetDat,
       datRecord().substr(0, 833) + " ", false, BaseFormat::PCBoard, ""},
      {"users.dat beside mystic.dat", BaseFormat::Mystic, test::mysticRecord("", "", 0, 20, 0),
       true, BaseFormat::Mystic, ""},
      {"users.dat of zero bytes beside mystic.dat", BaseFormat::Mystic, std::string(1536, '\0'),
       true, BaseFormat::Mystic,
       "is not a Mystic 1.10 users.dat: its record 1 has 0x00 0x00 0x00 0x00 at byte 1044, where "
       "Mystic keeps the first call's date"},
      {"users.dat, no mystic.dat", BaseFormat::Mystic, std::string(1536, '\0'), false,
       BaseFormat::PCBoard, ""},
      {"users.dat that proves Mystic, no mystic.dat", BaseFormat::Mystic,
       test::mysticRecord("", "", 0, 20, 0), false, BaseFormat::PCBoard,
       "is not a PCBoard USERS file: its bytes prove a Mystic 1.10 users.dat, but no mystic.dat "
       "stands beside it or one folder up (looked for data/mystic.dat and data/../mystic.dat)"},
      {"users.dat, a city past 25", BaseFormat::Mystic, mysticLongCity, true, BaseFormat::Mystic,
       "is not a Mystic 1.10 users.dat: its record 1 has a length byte of 40 at byte 117, past "
       "its string's 25"},
      {"user.lst", BaseFormat::Wwiv, wwivGood, false, BaseFormat::Wwiv, ""},
      {"user.lst of a new installation", BaseFormat::Wwiv, wwivNewInstallation, false,
       BaseFormat::Wwiv, ""},
      {"user.lst with no dates", BaseFormat::Wwiv, wwivNoDates, false, BaseFormat::Wwiv,
       "is not a WWIV user.lst: its record 1 has \"<00><00><00><00><00><00><00><00><00>\" at byte "
       "183, where WWIV keeps the first call's date"},
      {"user.lst, only the dummy", BaseFormat::Wwiv, std::string(1024, '\0'), false,
       BaseFormat::Wwiv, ""},
      // WWIV's FixUp makes the last byte of a field without a NUL its end.
      {"user.lst with a blank-padded name", BaseFormat::Wwiv, wwivBlankName, false,
       BaseFormat::Wwiv, ""},
      {"user.lst with a lower-case name", BaseFormat::Wwiv, wwivLowerName, false, BaseFormat::Wwiv,
       "is not a WWIV user.lst: its record 1 has the name \"John\", in lower case, where WWIV "
       "keeps "
       "it upper case"},
      {"user.sqlite3", BaseFormat::Enigma, std::string("SQLite format 3\0rest", 20), false,
       BaseFormat::Enigma, ""},
      {"user.sqlite3 that is text", BaseFormat::Enigma, "hello", false, BaseFormat::Enigma,
       "is not an ENiGMA user.sqlite3: it does not start with the SQLite header"},
      // Read as PCBoard's, a file that looks like another base is refused.
      {"PCBoard", BaseFormat::PCBoard, pcboardRecords(3), false, BaseFormat::PCBoard, ""},
      {"PCBoard, empty", BaseFormat::PCBoard, "", false, BaseFormat::PCBoard, ""},
      {"USERS that is SQLite", BaseFormat::PCBoard, std::string("SQLite format 3\0\x10", 17), false,
       BaseFormat::PCBoard,
       "is not a PCBoard USERS file: it is an SQLite database, as ENiGMA's user.sqlite3 is; give "
       "it the name user.sqlite3"},
      {"USERS that is TOML", BaseFormat::PCBoard, "# users\n\n  [[users]]\nname = \"X\"\n", false,
       BaseFormat::PCBoard,
       "is not a PCBoard USERS file: it starts with a TOML [[users]] table, as Icy Board's "
       "users.toml does; give it the name users.toml"},
      {"USERS that is TOML, blanks in the brackets", BaseFormat::PCBoard,
       "\xEF\xBB\xBF[[ users ]]\r\n", false, BaseFormat::PCBoard,
       "is not a PCBoard USERS file: it starts with a TOML [[users]] table, as Icy Board's "
       "users.toml does; give it the name users.toml"},
      {"USERS with another TOML table", BaseFormat::PCBoard, "[[usersx]]\n", false,
       BaseFormat::PCBoard, ""},
      {"USERS that is a user.tab", BaseFormat::PCBoard, tabLine(68), false, BaseFormat::PCBoard,
       "is not a PCBoard USERS file: its bytes prove a Synchronet user.tab; give it the name "
       "user.tab"},
      {"users.dat with no mystic.dat that is SQLite", BaseFormat::Mystic,
       std::string("SQLite format 3\0", 16), false, BaseFormat::PCBoard,
       "is not a PCBoard USERS file: it is an SQLite database, as ENiGMA's user.sqlite3 is; give "
       "it the name user.sqlite3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeVerdict verdict = judgeShape(c.byName, bytesOf(c.head), c.mysticDat, 1024,
                                      "data/mystic.dat and data/../mystic.dat");
    EXPECT_EQ(verdict.format, c.format);
    EXPECT_EQ(verdict.refusal, c.refusal);
  }
}

std::string mysticDat(const std::string& version, std::size_t size) {
  std::string file(size, '\0');
  file[0] = static_cast<char>(version.size());
  put(file, 1, version);
  return file;
}

TEST(BaseFormat, OnlyMystic110IsKnown) {
  struct Case {
    std::string file;
    bool known;
    std::string found;
  };
  const Case cases[] = {
      {mysticDat("1.10 A11", 5282), true, "1.10 A11"},
      {mysticDat("1.12 A48", 5282), false, "1.12 A48"},
      {mysticDat("1.12 A47", 9000), false, "1.12 A47"},
      {mysticDat("1.10 A11", 6000), false, "1.10 A11 in a file of 6000 bytes, not 5282"},
      {mysticDat("1.10\x01"
                 "A11",
                 5282),
       false, "1.10?A11"},
      {std::string("\xFF"
                   "1.10",
                   5),
       false, "1.10"},
      {"", false, "(an empty file)"},
      // DEL is no printable byte.
      {mysticDat("1.10\x7F"
                 "A11",
                 5282),
       false, "1.10?A11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    std::string found;
    EXPECT_EQ(mysticVersionKnown(bytesOf(c.file), found), c.known);
    EXPECT_EQ(found, c.found);
  }
}

TEST(BaseFormat, WwivConfigDatGivesTheRecordLength) {
  std::string config(6228, '\0');
  put(config, 0, "WWIV");
  config[5313] = 0x00;
  config[5314] = 0x04;
  std::size_t size = 0;
  EXPECT_TRUE(wwivRecordSizeOfConfigDat(bytesOf(config), size));
  EXPECT_EQ(size, 1024u);
  config[5313] = 0x49;
  config[5314] = 0x02;  // 585, the shortest that holds the level's byte
  EXPECT_TRUE(wwivRecordSizeOfConfigDat(bytesOf(config), size));
  EXPECT_EQ(size, 585u);
  config[5313] = 0x48;  // 584, one short of it
  EXPECT_FALSE(wwivRecordSizeOfConfigDat(bytesOf(config), size));
  EXPECT_FALSE(wwivRecordSizeOfConfigDat(bytesOf(config.substr(0, 5314)), size));
}

// WWIV 5.6 and later keep the length in config.json's "config" object.
TEST(BaseFormat, WwivConfigJsonGivesTheRecordLength) {
  struct Case {
    std::string json;
    bool read;
    std::size_t size;
    std::string why;
  };
  const Case cases[] = {
      {R"({"version": 1, "config": {"datadir": "data", "userreclen": 1024, "maxusers": 500}})",
       true, 1024, ""},
      {R"({"config": {"userreclen": 1100}})", true, 1100, ""},
      {R"({"config": {"userreclen": 585}})", true, 585, ""},
      {R"({"config": {"userreclen": 584}})", false, 0,
       "gives a \"userreclen\" of 584, not 585 to 65535"},
      {R"({"config": {"userreclen": 65535}})", true, 65535, ""},
      {R"({"config": {"userreclen": 65536}})", false, 0,
       "gives a \"userreclen\" of 65536, not 585 to 65535"},
      {R"({"config": {"userreclen": -1024}})", false, 0,
       "gives a \"userreclen\" of -1024, not 585 to 65535"},
      {R"({"config": {"userreclen": 18446744073709551615}})", false, 0,
       "gives a \"userreclen\" of 18446744073709551615, not 585 to 65535"},
      {R"({"config": {"userreclen": 9223372036854775808}})", false, 0,
       "gives a \"userreclen\" of 9223372036854775808, not 585 to 65535"},
      {R"({"config": {"userreclen": -9223372036854775808}})", false, 0,
       "gives a \"userreclen\" of -9223372036854775808, not 585 to 65535"},
      {R"({"config": {"userreclen": "1024"}})", false, 0,
       "gives no whole number as \"userreclen\""},
      {R"({"config": {"userreclen": 1024.5}})", false, 0,
       "gives no whole number as \"userreclen\""},
      {R"({"config": {}})", false, 0, "gives no whole number as \"userreclen\""},
      {R"({"version": 1, "userreclen": 1024})", false, 0, "has no \"config\" object"},
      {R"([1024])", false, 0, "has no \"config\" object"},
      {R"({"config": {"userreclen": 1024})", false, 0, "does not parse as JSON"},
      {"", false, 0, "does not parse as JSON"},
      {"\xFF\xFE{}", false, 0, "does not parse as JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::size_t size = 0;
    std::string why;
    EXPECT_EQ(wwivRecordSizeOfConfigJson(bytesOf(c.json), size, why), c.read);
    if (c.read) {
      EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(why, c.why);
  }
}

// The proofs record by record, from the packages' own rules: what each
// package writes holds, and each rule's breach is named with what the
// record holds instead.
TEST(BaseProof, EachRuleOfEachProof) {
  auto wwiv = [](std::size_t offset, const std::string& bytes) {
    std::string r = test::wwivRecord("Reno", "NV", "775-555-0100", 0, 20);
    put(r, offset, bytes);
    return r;
  };
  auto mystic = [](std::size_t offset, const std::string& bytes) {
    std::string r = test::mysticRecord("Reno, NV", "775-555-0100", 0, 20, 0);
    put(r, offset, bytes);
    return r;
  };
  struct Case {
    const char* what;
    BaseFormat format;
    std::string record;
    std::string failure;
  };
  const Case cases[] = {
      {"WWIV as WWIV writes it", BaseFormat::Wwiv, wwiv(0, "SYSOP"), ""},
      {"WWIV, a last call's date", BaseFormat::Wwiv, wwiv(174, "12/31/99"), ""},
      {"WWIV, a state filling its field", BaseFormat::Wwiv, wwiv(147, "NV\x01"), ""},
      {"WWIV, 0x7F in the phone", BaseFormat::Wwiv, wwiv(60, "\x7F"),
       "has 0x7F at byte 60, in its phone, where WWIV keeps text"},
      {"WWIV, a control byte in the state", BaseFormat::Wwiv, wwiv(148, "\x1F"),
       "has 0x1F at byte 148, in its state, where WWIV keeps text"},
      {"WWIV, month 13", BaseFormat::Wwiv, wwiv(183, "13/01/24"),
       "has \"13/01/24<00>\" at byte 183, where WWIV keeps the first call's date"},
      {"WWIV, day 0", BaseFormat::Wwiv, wwiv(183, "12/00/24"),
       "has \"12/00/24<00>\" at byte 183, where WWIV keeps the first call's date"},
      {"WWIV, a last call that is no date", BaseFormat::Wwiv, wwiv(174, "Nevermore"),
       "has \"Nevermore\" at byte 174, where WWIV keeps the last call's date or \"Never.\""},
      {"Mystic as Mystic writes it", BaseFormat::Mystic, mystic(8, "\x1E"), ""},
      {"Mystic, the tenth option string", BaseFormat::Mystic, mystic(800, "\x3D"),
       "has a length byte of 61 at byte 800, past its string's 60"},
      {"Mystic, the peer host", BaseFormat::Mystic, mystic(993, "\x33"),
       "has a length byte of 51 at byte 993, past its string's 50"},
      {"Mystic, month 13", BaseFormat::Mystic, mystic(1046, "\xAE\x59"),
       "has 0x00 0x60 0xAE 0x59 at byte 1044, where Mystic keeps the first call's date"},
      {"Synchronet user.dat", BaseFormat::SynchronetDat, datRecord(), ""},
      {"Synchronet user.dat, its last CR LF", BaseFormat::SynchronetDat,
       datRecord().substr(0, 832) + "\n\r",
       "has 0x0A 0x0D at bytes 832-833, where every Synchronet record has CR LF"},
      {"Synchronet user.tab, a TAB first", BaseFormat::SynchronetTab,
       withByteAt(tabLine(68), 0, '\t'), "starts with \"<09>\", not a user number and a TAB"},
      {"Synchronet user.tab, a user number that is no number", BaseFormat::SynchronetTab,
       withByteAt(tabLine(68), 0, 'x'), "starts with \"x\", not a user number and a TAB"},
      {"Synchronet user.tab, a LF inside", BaseFormat::SynchronetTab,
       withByteAt(tabLine(68), 400, '\n'), "has 0x0A at byte 400, a line end within the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(proofFailure(c.format, bytesOf(c.record)), c.failure);
  }
}

}  // namespace
}  // namespace quarlen
