// make_bases: writes a made-up user base of another BBS package, for the
// tests: Synchronet's user.tab or user.dat, WWIV's user.lst or Mystic 1.10's
// users.dat, each with the files a board keeps beside it, and a list of what
// every record holds for the count.
//
//     make_bases FORMAT FOLDER [--callers N] [--fields N] [--partial-last]
//
// FORMAT is tab, dat, wwiv, mystic or icy. Within FOLDER, as on a board:
//
//     tab     data/user/user.tab       1000-byte lines, --fields fields (68)
//     dat     data/user/user.dat       834-byte ETX-padded records
//     wwiv    data/user.lst            1024-byte records after the dummy record 0,
//                                      each with its first and last call's dates,
//             config.dat               userreclen 1024 at byte 5313
//     mystic  data/users.dat           1536-byte records, each with its first
//                                      call's date,
//             mystic.dat               5282 bytes, data version "1.10 A11"
//     icy     main/users.toml          a [[users]] table per caller, UTF-8
//     enigma  db/user.sqlite3          ENiGMA's tables, UTF-8, in WAL mode, its
//             db/user.sqlite3-wal      later half of callers in the log, not
//                                      yet checkpointed (where SQLite is)
//
// and FOLDER/COUNTS, one line per caller record in file order (WWIV's dummy
// record 0 has none; ENiGMA's removed callers have no row, and no line): 1 when the caller counts
// at all (neither deleted nor inactive, nor locked out or a network account on Mystic, nor at level
// 0 on Icy Board), 0 otherwise; a blank; the caller's level; a blank; and the label the location
// must get, in code page 437 bytes, or nothing when the caller gave no location.
//
// The locations carry the mess these packages let in: Synchronet's
// "Worcester, Ma", lower case, no blank after the comma, trailing blanks and
// dots, and one town whose "Town, ST" is 25 bytes, past PCBoard's 24. Mystic
// callers of the UTF-8 code page store "Montréal" as UTF-8, and so does Icy
// Board, the others as code page 437. Every form labels as TOWN, ST. With
// --partial-last a file of records ends in half a record, which no reader
// takes for a caller.
//
// The bytes depend only on the options: caller i's town, form, level and
// status follow from i alone.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#if QUARLEN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

struct Town {
  std::string_view cp437;  // the town's name in code page 437
  std::string_view utf8;   // and in UTF-8
  std::string_view state;
};

constexpr std::array<Town, 8> Towns = {{
    {"Worcester", "Worcester", "MA"},
    {"San Francisco", "San Francisco", "CA"},
    {"Cary", "Cary", "NC"},
    {"Boise", "Boise", "ID"},
    {"Reno", "Reno", "NV"},
    {"Salem", "Salem", "OR"},
    {"Truth or Consequences", "Truth or Consequences", "NM"},
    {"Montr\x82"
     "al",
     "Montr\xC3\xA9"
     "al",
     "QC"},
}};

constexpr std::array<int, 5> Levels = {10, 20, 30, 50, 90};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Caller {
  std::string town;      // as the base stores it (WWIV: the city alone)
  std::string state;     // WWIV's state field; empty for the others
  std::string location;  // the combined "Town, ST" of the others
  std::string phone;
  int level = 0;
  bool deleted = false;
  bool inactive = false;
  bool network = false;    // Mystic's QWK network accounts
  bool lockedOut = false;  // Icy Board's level 0
  bool utf8 = false;       // Mystic's caller code page
  std::string label;       // code page 437, empty for no location
};

// Caller i of the base; `width` is the location field's, which a messy form
// must not pass. Only Mystic keeps a code page per caller.
Caller callerNumber(std::uint64_t i, std::size_t width, bool codePages, bool utf8) {
  Caller c;
  const Town& town = Towns[i % Towns.size()];
  c.utf8 = utf8 || (codePages && i % 3 == 1);
  const std::string name(c.utf8 ? town.utf8 : town.cp437);
  const std::string state(town.state);
  const std::string mixed = state.substr(0, 1) + lower(state.substr(1));
  // The combined field's forms, and WWIV's city and state for each.
  const std::string forms[][3] = {
      {name + ", " + state, name, state},
      {lower(name) + ", " + lower(state), lower(name), lower(state)},
      {upper(name) + "," + state, upper(name), state},
      {name + ", " + mixed, name, mixed},
      {name + ", " + state + "  ", name + " ", state},
      {name + ", " + state + ".", name + "  ", state},
  };
  std::size_t form = (i / Towns.size()) % std::size(forms);
  // WWIV's city and state, joined, must keep the state within the 25 bytes
  // the label rules read.
  if (forms[form][0].size() > width || forms[form][1].size() + 2 + forms[form][2].size() > 25)
    form = 0;
  c.location = forms[form][0];
  c.town = forms[form][1];
  c.state = forms[form][2];
  c.label = upper(std::string(town.cp437)) + ", " + state;
  if (i % 17 == 9) {
    c.location.clear();
    c.town.clear();
    c.state.clear();
    c.label.clear();
  }
  c.phone = "555-" + std::to_string(1000 + i % 9000);
  c.level = Levels[(i / 3) % Levels.size()];
  c.deleted = i % 7 == 3;
  c.inactive = i % 11 == 5;
  c.network = i % 13 == 6;
  c.lockedOut = i % 19 == 4;
  return c;
}

// Copied byte by byte: GCC 12 warns of an overlap that cannot be in
// string::replace on these short values (-Wrestrict).
void put(std::string& record, std::size_t offset, std::string_view value) {
  std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string hex(std::uint32_t value) {
  char buffer[16];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  return std::string(buffer, end);
}

std::string tabRecord(std::uint64_t i, const Caller& c, int fields) {
  std::string line;
  for (int f = 0; f < fields; ++f) {
    std::string value;
    switch (f) {
      case 0:
        value = std::to_string(i + 1);
        break;
      case 1:
        value = c.deleted ? "" : "Caller " + std::to_string(i + 1);
        break;
      case 9:
        value = c.location;
        break;
      case 11:
        value = c.phone;
        break;
      case 13:
        value = "?";
        break;
      case 16:
        value = hex((c.deleted ? 0x01u : 0u) | (c.inactive ? 0x40u : 0u) | 0x06u);
        break;
      case 19:
        value = "24";
        break;
      case 20:
        value = "80";
        break;
      case 49:
        value = std::to_string(c.level);
        break;
      default:
        value = f >= 32 && f <= 46 ? std::to_string(i % 50) : "";
        break;
    }
    line += value + '\t';
  }
  line.resize(999, '\t');
  return line + '\n';
}

std::string datRecord(std::uint64_t i, const Caller& c) {
  std::string record(834, '\x03');
  for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832})
    put(record, at, "\r\n");
  put(record, 0, "CALLER " + std::to_string(i + 1));
  put(record, 276, c.location);
  put(record, 326, c.phone);
  put(record, 388, std::to_string(i % 50));
  put(record, 497, std::to_string(c.level));
  put(record, 538, hex((c.deleted ? 0x01u : 0u) | (c.inactive ? 0x40u : 0u) | 0x06u));
  return record;
}

std::string wwivRecord(std::uint64_t i, const Caller& c) {
  std::string record(1024, '\0');
  put(record, 0, c.deleted ? "" : "CALLER " + std::to_string(i + 1));
  put(record, 59, c.phone);
  put(record, 116, c.town);
  put(record, 147, c.state);
  put(record, 150, "USA");
  // Every record WWIV makes has the first call's date, and the last call's
  // or "Never.".
  put(record, 174,
      i % 4 == 1 ? std::string("Never.")
                 : "0" + std::to_string(1 + i % 9) + "/2" + std::to_string(i % 8) + "/24");
  put(record, 183, "0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10) + "/23");
  record[576] = static_cast<char>((c.deleted ? 0x01 : 0) | (c.inactive ? 0x02 : 0));
  record[584] = static_cast<char>(c.level);
  return record;
}

// An Icy Board [[users]] table; the texts hold no quote or backslash. Every
// third caller gives the separate city and state in place of city_or_state.
std::string icyTable(std::uint64_t i, const Caller& c) {
  std::string table = "[[users]]\nname = \"CALLER " + std::to_string(i + 1) + "\"\n";
  if (i % 3 == 2) {
    if (!c.town.empty())
      table += "city = \"" + c.town + "\"\nstate = \"" + c.state + "\"\n";
  } else if (!c.location.empty()) {
    table += "city_or_state = \"" + c.location + "\"\n";
  }
  table += "home_voice_phone = \"" + c.phone + "\"\n";
  table += "security_level = " + std::to_string(c.lockedOut ? 0 : c.level) + "\n";
  table += "exp_security_level = 10\nprotocol = \"Z\"\npage_len = 23\n";
  table += "[users.password]\npassword = \"\\\"secret\\\"\"\n";
  if (c.deleted || c.inactive) {
    table += "[users.flags]\n";
    if (c.deleted)
      table += "delete_flag = true\n";
    if (c.inactive)
      table += "disabled_flag = true\n";
  }
  table += "[users.stats]\nnum_times_on = " + std::to_string(i % 50) + "\n";
  return table;
}

std::string pascal(std::string_view text) {
  return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

std::string mysticRecord(std::uint64_t i, const Caller& c) {
  std::string record(1536, '\0');
  const std::uint32_t number = static_cast<std::uint32_t>(i + 1);
  const std::uint32_t flags = (c.inactive ? 0x01u : 0u) | (c.deleted ? 0x04u : 0u) |
                              (c.network ? 0x100u : 0u) | (i % 5 == 0 ? 0x08u : 0u);
  for (int b = 0; b < 4; ++b) {
    record[b] = static_cast<char>(number >> (8 * b));
    record[4 + b] = static_cast<char>(flags >> (8 * b));
  }
  put(record, 8, pascal("Caller " + std::to_string(i + 1)));
  put(record, 117, pascal(c.location));
  put(record, 153, pascal(c.phone));
  record[921] = static_cast<char>(c.level & 0xFF);
  record[922] = static_cast<char>(c.level >> 8);
  record[1147] = c.utf8 ? 1 : 0;
  // The first call, a DOS date and time: 2023, month 1 to 12, day 1 to 28,
  // at 12:00:00.
  const std::uint32_t firstOn =
      (2023u - 1980u) << 25 | (1u + i % 12) << 21 | (1u + i % 28) << 16 | 12u << 11;
  for (int b = 0; b < 4; ++b)
    record[1044 + b] = static_cast<char>(firstOn >> (8 * b));
  return record;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

#if QUARLEN_HAVE_SQLITE

// ENiGMA's account_status of caller i, as text, and whether it is active:
// the inactive are 1, and a few callers are disabled (0) or locked (3);
// some actives hold "2.0", as boards wrote it for a while, or a text that
// ENiGMA's parseInt still reads as 2 (" +2.5"); some callers a status that
// is no number to it, or none at all.
struct EnigmaStatus {
  std::string text;  // empty: no property
  bool active;
};
EnigmaStatus enigmaStatus(std::uint64_t i, const Caller& c) {
  if (c.inactive)
    return {"1", false};
  if (i % 13 == 4)
    return {"0", false};
  if (i % 19 == 7)
    return {"3", false};
  if (i % 23 == 8)
    return {"x2", false};
  if (i % 29 == 3)
    return {"", false};
  if (i % 31 == 5)
    return {" +2.5", true};
  return {i % 5 == 2 ? "2.0" : "2", true};
}

// The legacy level of caller i's groups: user 1 and `sysops` 100, `users`
// 30, no group 10.
int enigmaLevel(std::uint64_t id, const Caller& c) {
  if (id == 1 || c.level >= 90)
    return 100;
  return c.level >= 30 ? 30 : 10;
}

bool exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
    return true;
  std::fprintf(stderr, "make_bases: %s\n", message != nullptr ? message : "SQLite failed");
  sqlite3_free(message);
  return false;
}

std::string quotedSql(const std::string& text) {
  std::string out = "'";
  for (char ch : text)
    out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

// Writes the base and the list. Callers are ids i + 1; a deleted caller's
// rows are gone. The first half is checkpointed into the file, the rest
// stays in the log, which the close leaves as a running board's would be.
bool writeEnigma(const std::filesystem::path& folder, std::uint64_t callers, std::string& counts) {
  std::error_code ignored;
  std::filesystem::create_directories(folder / "db", ignored);
  const std::filesystem::path path = folder / "db" / "user.sqlite3";
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(path.string() + suffix, ignored);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    return false;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  bool ok = exec(db,
                 "PRAGMA journal_mode = WAL;"
                 "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
                 "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
                 " prop_value VARCHAR, UNIQUE(user_id, prop_name),"
                 " FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
                 "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL,"
                 " user_id INTEGER NOT NULL, UNIQUE(group_name, user_id));");
  for (std::uint64_t i = 0; ok && i < callers; ++i) {
    if (i == callers / 2) {
      ok = exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
      sqlite3_wal_autocheckpoint(db, 0);
    }
    const Caller c = callerNumber(i, 64, false, true);
    if (c.deleted)
      continue;
    const std::uint64_t id = i + 1;
    const std::string n = std::to_string(id);
    const EnigmaStatus status = enigmaStatus(i, c);
    const int level = enigmaLevel(id, c);
    std::string sql = "BEGIN; INSERT INTO user VALUES (" + n + ", 'caller" + n + "');";
    if (!c.location.empty())
      sql += "INSERT INTO user_property VALUES (" + n + ", 'location', " + quotedSql(c.location) +
             ");";
    if (!status.text.empty())
      sql += "INSERT INTO user_property VALUES (" + n + ", 'account_status', " +
             quotedSql(status.text) + ");";
    sql += "INSERT INTO user_property VALUES (" + n + ", 'real_name', 'Caller " + n + "');";
    if (level == 100 && id != 1)
      sql += "INSERT INTO user_group_member VALUES ('sysops', " + n + ");";
    if (level >= 30)
      sql += "INSERT INTO user_group_member VALUES ('users', " + n + ");";
    ok = exec(db, sql + "COMMIT;");
    counts += (status.active ? "1 " : "0 ") + std::to_string(level) + " " + c.label + "\n";
  }
  return sqlite3_close(db) == SQLITE_OK && ok;
}

#endif

int usage() {
  std::fputs(
      "Usage: make_bases tab|dat|wwiv|mystic|icy|enigma FOLDER [--callers N] [--fields N] "
      "[--partial-last]\n",
      stderr);
  return 2;
}

bool number(std::string_view text, std::uint64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return usage();
  const std::string_view format = argv[1];
  const std::filesystem::path folder = argv[2];
  std::uint64_t callers = 200;
  std::uint64_t fields = 68;
  bool partialLast = false;
  for (int a = 3; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "--partial-last") {
      partialLast = true;
    } else if (arg == "--callers" && a + 1 < argc && number(argv[a + 1], callers)) {
      ++a;
    } else if (arg == "--fields" && a + 1 < argc && number(argv[a + 1], fields) && fields >= 65 &&
               fields <= 68) {
      ++a;
    } else {
      return usage();
    }
  }

  std::string base;
  std::string counts;
  std::filesystem::path basePath;
  std::size_t width = 30;
  if (format == "tab") {
    basePath = folder / "data" / "user" / "user.tab";
  } else if (format == "dat") {
    basePath = folder / "data" / "user" / "user.dat";
  } else if (format == "wwiv") {
    basePath = folder / "data" / "user.lst";
    base.assign(1024, '\0');
    std::string config(6228, '\0');
    put(config, 0, "WWIV");
    config[5313] = 0x00;
    config[5314] = 0x04;
    if (!writeFile(folder / "config.dat", config))
      return 1;
  } else if (format == "mystic") {
    basePath = folder / "data" / "users.dat";
    width = 25;
    std::string config(5282, '\0');
    put(config, 0, pascal("1.10 A11"));
    if (!writeFile(folder / "mystic.dat", config))
      return 1;
  } else if (format == "icy") {
    basePath = folder / "main" / "users.toml";
    width = 64;
#if QUARLEN_HAVE_SQLITE
  } else if (format == "enigma") {
    return writeEnigma(folder, callers, counts) && writeFile(folder / "COUNTS", counts) ? 0 : 1;
#endif
  } else {
    return usage();
  }

  std::string record;
  for (std::uint64_t i = 0; i < callers; ++i) {
    const Caller c = callerNumber(i, width, format == "mystic", format == "icy");
    bool counted = !c.deleted && !c.inactive;
    if (format == "tab") {
      record = tabRecord(i, c, static_cast<int>(fields));
    } else if (format == "dat") {
      record = datRecord(i, c);
    } else if (format == "wwiv") {
      record = wwivRecord(i, c);
    } else if (format == "icy") {
      record = icyTable(i, c);
      counted = counted && !c.lockedOut;
    } else {
      record = mysticRecord(i, c);
      counted = counted && !c.network;
    }
    base += record;
    const int level = format == "icy" && c.lockedOut ? 0 : c.level;
    counts += (counted ? "1 " : "0 ") + std::to_string(level) + " " + c.label + "\n";
  }
  if (partialLast && !record.empty() && format != "icy")
    base += record.substr(0, record.size() / 2);
  if (!writeFile(basePath, base) || !writeFile(folder / "COUNTS", counts))
    return 1;
  return 0;
}
