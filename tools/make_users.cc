// make_users: writes a PCBoard USERS file of made-up callers, for the sample
// board, the tests and the benchmarks.
//
// Each record is 400 bytes, laid out as PCBoard lays them:
//
//     offset  width  field
//          0     25  name              upper case, blank padded
//         25     24  city              free text as the caller typed it
//         49     12  password
//         61     13  business phone
//         74     13  home phone
//         87      6  last date on      MMDDYY
//         93     14  (blanks)
//        107      1  security level    0 to 255
//        108    292  (zero bytes)
//
// The city field carries the mess real callers type: state names written out
// or shortened, no comma, zip codes, lower case, leading blanks, empty fields,
// a town with no state at all (its phone's area code or the board's default
// state decides). A few big cities take a large share of the callers and a
// long tail of small towns the rest.
//
// The mess that turns one city into several labels (lower case, a leading
// blank, a state shortening the label rules do not know) is typed only by the
// callers of the big cities and of the most popular small towns. Everyone
// else writes their town in one of the forms that still label as TOWN, ST, so
// a board of N small towns shows about N + 1500 cities, and a test can ask
// for thousands of cities without running past what a tally can hold apart.
//
// With --labels PATH the generator also says what it knows of each record's
// label, one line per record in order, so that a test can check a run
// without labelling the records itself: the label the record must get
// (TOWN, ST for every form of a small town it writes tidily, METROPOLIS, NY
// for the big city), an empty line when the caller typed no city, or "?"
// and the town's name for the messy forms only the labelling rules decide.
//
// The bytes depend only on the options: the generator draws from its own
// splitmix64 with integer arithmetic, never from the standard library's
// distributions or from floating point, so one seed gives one file on every
// machine.

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Record layout.
constexpr std::size_t RecordSize = 400;
constexpr std::size_t NameOffset = 0;
constexpr std::size_t NameWidth = 25;
constexpr std::size_t CityOffset = 25;
constexpr std::size_t CityWidth = 24;
constexpr std::size_t PasswordOffset = 49;
constexpr std::size_t PasswordWidth = 12;
constexpr std::size_t BusinessPhoneOffset = 61;
constexpr std::size_t HomePhoneOffset = 74;
constexpr std::size_t PhoneWidth = 13;
constexpr std::size_t LastDateOffset = 87;
constexpr std::size_t LastDateWidth = 6;
constexpr std::size_t SecurityOffset = 107;
constexpr std::size_t ZeroFrom = 108;

static_assert(NameOffset + NameWidth == CityOffset);
static_assert(CityOffset + CityWidth == PasswordOffset);
static_assert(PasswordOffset + PasswordWidth == BusinessPhoneOffset);
static_assert(BusinessPhoneOffset + PhoneWidth == HomePhoneOffset);
static_assert(HomePhoneOffset + PhoneWidth == LastDateOffset);
static_assert(LastDateOffset + LastDateWidth < SecurityOffset);
static_assert(SecurityOffset + 1 == ZeroFrom && ZeroFrom < RecordSize);

// The longest town name, so that "TOWN, ST" still fits the city field.
constexpr std::size_t MaxTownLength = CityWidth - 4;
constexpr std::uint64_t MaxDistinct = 100000;
// The pool's first towns, the ones skewed draws favour, spelled as messily as
// the big cities.
constexpr std::size_t MessyTowns = 100;

// The city every --big-city-users caller lives in, written exactly so. No
// other caller is put there, so its count is exactly the number asked for.
constexpr std::string_view ForcedCity = "METROPOLIS, NY";

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1 (n > 0). The modulo bias is far below anything a test sees.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // A percentage draw: true in `percent` cases out of a hundred.
  bool chance(unsigned percent) { return below(100) < percent; }

  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

struct Region {
  std::string_view abbreviation;  // what a tidy caller writes
  std::string_view name;          // written out
  std::string_view shortName;     // the usual shortening
  std::string_view areaCodes;     // three digits each, blank separated
  std::string_view zipPrefix;     // empty outside the United States
  unsigned weight;                // share of the small towns
  // Whether name and shortName label as the abbreviation (MASSACHUSETTS and
  // MASS give MA; FLA and ONTARIO give FLA and ONT).
  bool nameFolds;
  bool shortFolds;
};

// A board in central Massachusetts: most callers are local, the rest come
// from all over. Some shortenings (FLA, R.I, VERM) are what callers write even
// though they are not the tidy form.
constexpr std::array<Region, 19> Regions = {{
    {"MA", "MASSACHUSETTS", "MASS", "508 617 413", "01", 26, true, true},
    {"NH", "NEW HAMPSHIRE", "N.H", "603", "03", 8, true, true},
    {"CT", "CONNECTICUT", "CONN", "203", "06", 7, true, true},
    {"RI", "RHODE ISLAND", "R.I", "401", "028", 5, true, false},
    {"NY", "NEW YORK", "N.Y", "212 718 516 914 518 607 716 315", "1", 9, true, true},
    {"VT", "VERMONT", "VERM", "802", "05", 3, true, true},
    {"ME", "MAINE", "MAINE", "207", "04", 3, true, true},
    {"NJ", "NEW JERSEY", "N.J", "201 609", "07", 4, true, true},
    {"PA", "PENNSYLVANIA", "PENN", "215 412 717 814", "1", 4, true, true},
    {"OH", "OHIO", "OHIO", "216 419 513 614", "4", 3, true, true},
    {"IL", "ILLINOIS", "ILL", "312 618 309 217 815", "6", 3, true, true},
    {"TX", "TEXAS", "TEX", "214 713 512 806 409 915 817", "7", 4, true, true},
    {"CA", "CALIFORNIA", "CALIF", "408 415 213 714 619 818 916 805 707 209", "9", 6, true, true},
    {"FL", "FLORIDA", "FLA", "305 904 813", "3", 4, true, false},
    {"GA", "GEORGIA", "GEORGIA", "404 912", "3", 2, true, true},
    {"WA", "WASHINGTON", "WASH", "206 509", "98", 2, true, true},
    {"ON", "ONTARIO", "ONT", "416 613 519 705 807", "", 4, false, false},
    {"PQ", "QUEBEC", "QUE", "514 418 819", "", 2, false, false},
    {"BC", "BRITISH COLUMBIA", "B.C", "604", "", 1, true, true},
}};

struct BigCity {
  std::string_view name;
  std::string_view region;
  unsigned weight;
};

constexpr std::array<BigCity, 12> BigCities = {{
    {"WORCESTER", "MA", 60},
    {"SPRINGFIELD", "MA", 34},
    {"BOSTON", "MA", 25},
    {"NEW YORK", "NY", 20},
    {"SAN JOSE", "CA", 14},
    {"TORONTO", "ON", 12},
    {"CHICAGO", "IL", 10},
    {"HOUSTON", "TX", 9},
    {"PROVIDENCE", "RI", 8},
    {"HARTFORD", "CT", 7},
    {"LOS ANGELES", "CA", 6},
    {"MONTREAL", "PQ", 5},
}};

// Small-town names are stem + ending, sometimes with a word before or after.
constexpr std::array<std::string_view, 48> Stems = {
    "ASH",   "BIRCH", "BRIGHT", "CEDAR",  "CLEAR", "COLD",   "DEER",   "ELM",   "FAIR",  "FOX",
    "GLEN",  "GOLD",  "GREEN",  "HARTS",  "HAZEL", "HOLLY",  "IVY",    "KINGS", "LAKE",  "LONG",
    "MAPLE", "MARSH", "MEAD",   "MILL",   "NEW",   "OAK",    "PINE",   "RED",   "ROCK",  "ROSE",
    "SALT",  "SAND",  "SHER",   "SPRING", "STAR",  "STONE",  "SUMMER", "SUN",   "THORN", "WARE",
    "WATER", "WEST",  "WHITE",  "WILLOW", "WIND",  "WINTER", "WOLF",   "YORK"};
constexpr std::array<std::string_view, 31> Endings = {
    "BORO", "BOROUGH", "BRIDGE", "BROOK", "BURG",  "BURY",  "BY",    "DALE",
    "DEN",  "FIELD",   "FORD",   "GATE",  "HAM",   "HAVEN", "HURST", "LAND",
    "LEY",  "MONT",    "MOUTH",  "PORT",  "RIDGE", "STEAD", "STON",  "TON",
    "VALE", "VIEW",    "VILLE",  "WELL",  "WICK",  "WOOD",  "WORTH"};
constexpr std::array<std::string_view, 12> WordsBefore = {
    "", "", "", "", "", "NORTH ", "SOUTH ", "EAST ", "WEST ", "NEW ", "PORT ", "MOUNT "};
constexpr std::array<std::string_view, 12> WordsAfter = {
    "",        "",         "",         "",          "",       " FALLS",
    " CENTER", " HEIGHTS", " SPRINGS", " JUNCTION", " MILLS", " CORNER"};

constexpr std::array<std::string_view, 32> FirstNames = {
    "JOHN",  "MARY",   "ROBERT",  "LINDA", "JAMES",  "SUSAN", "MICHAEL", "KAREN",
    "DAVID", "NANCY",  "RICHARD", "LISA",  "THOMAS", "BETTY", "MARK",    "DONNA",
    "PAUL",  "SANDRA", "STEVEN",  "CAROL", "KEVIN",  "RUTH",  "BRIAN",   "SHARON",
    "GARY",  "LAURA",  "FRANK",   "DIANE", "PETER",  "JOYCE", "WALTER",  "ALICE"};
constexpr std::array<std::string_view, 32> LastNames = {
    "SMITH",    "JOHNSON", "WILLIAMS", "BROWN",  "JONES",  "MILLER",  "DAVIS",  "WILSON",
    "ANDERSON", "TAYLOR",  "THOMAS",   "MOORE",  "MARTIN", "JACKSON", "WHITE",  "HARRIS",
    "CLARK",    "LEWIS",   "ROBINSON", "WALKER", "YOUNG",  "ALLEN",   "KING",   "WRIGHT",
    "SCOTT",    "HILL",    "GREEN",    "ADAMS",  "BAKER",  "NELSON",  "CARTER", "MITCHELL"};

// Security levels as boards hand them out; a few callers get any level at all.
constexpr std::array<unsigned char, 18> CommonLevels = {0,  5,  10, 10, 10, 20,  20,  20,  20,
                                                        30, 30, 40, 50, 60, 100, 110, 120, 255};
constexpr std::array<unsigned char, 5> ForcedLevels = {20, 30, 50, 100, 110};

struct Town {
  std::string name;
  std::size_t region;
};

std::size_t regionIndex(std::string_view abbreviation) {
  for (std::size_t i = 0; i < Regions.size(); ++i) {
    if (Regions[i].abbreviation == abbreviation)
      return i;
  }
  return 0;
}

std::size_t pickRegion(SplitMix64& rng) {
  unsigned total = 0;
  for (const Region& region : Regions)
    total += region.weight;
  std::uint64_t draw = rng.below(total);
  for (std::size_t i = 0; i < Regions.size(); ++i) {
    if (draw < Regions[i].weight)
      return i;
    draw -= Regions[i].weight;
  }
  return 0;
}

const BigCity& pickBigCity(SplitMix64& rng) {
  unsigned total = 0;
  for (const BigCity& city : BigCities)
    total += city.weight;
  std::uint64_t draw = rng.below(total);
  for (const BigCity& city : BigCities) {
    if (draw < city.weight)
      return city;
    draw -= city.weight;
  }
  return BigCities[0];
}

std::vector<Town> makeTowns(std::uint64_t count, SplitMix64& rng) {
  std::vector<Town> towns;
  towns.reserve(count);
  std::unordered_set<std::string> seen;
  while (towns.size() < count) {
    std::string name;
    name += rng.pick(WordsBefore);
    name += rng.pick(Stems);
    name += rng.pick(Endings);
    name += rng.pick(WordsAfter);
    if (name.size() > MaxTownLength)
      continue;
    std::size_t region = pickRegion(rng);
    if (!seen.insert(name + '|' + std::string(Regions[region].abbreviation)).second)
      continue;
    towns.push_back(Town{std::move(name), region});
  }
  return towns;
}

// Most callers come from a few towns of the pool: half the draws are skewed
// toward its front, the other half spread evenly so that the tail shows up.
std::size_t pickTown(std::size_t poolSize, SplitMix64& rng) {
  std::uint64_t index = rng.below(poolSize);
  if (rng.chance(50))
    index = rng.below(index + 1);
  return static_cast<std::size_t>(index);
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "NORTH ASHFIELD" -> "North Ashfield"
std::string titleCase(std::string_view text) {
  std::string out = lowerCase(text);
  bool wordStart = true;
  for (char& c : out) {
    if (wordStart && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    wordStart = c == ' ' || c == '.';
  }
  return out;
}

std::string digits(SplitMix64& rng, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += static_cast<char>('0' + rng.below(10));
  return out;
}

std::string_view pickAreaCode(const Region& region, SplitMix64& rng) {
  std::size_t codes = (region.areaCodes.size() + 1) / 4;
  return region.areaCodes.substr(4 * rng.below(codes), 3);
}

std::string cityField(std::string_view town, const Region& region, bool messy, SplitMix64& rng) {
  const std::string t(town);
  const std::string abbr(region.abbreviation);
  const std::string name(region.name);
  const std::string shortName(region.shortName);
  std::string zip;
  if (!region.zipPrefix.empty()) {
    zip = std::string(region.zipPrefix) + digits(rng, 5 - region.zipPrefix.size());
  }
  const std::string tidy = t + ", " + abbr;
  const std::uint64_t form = rng.below(100);
  if (messy) {
    // Anything goes, and a form too long for the field is cut as PCBoard
    // would cut it.
    if (form < 38)
      return tidy;
    if (form < 46)
      return t + " " + abbr;
    if (form < 52)
      return t + ", " + name;
    if (form < 57)
      return t + ", " + shortName;
    if (form < 61)
      return zip.empty() ? tidy : t + ", " + shortName + " " + zip;
    if (form < 64)
      return zip.empty() ? t + " " + name : tidy + " " + zip;
    if (form < 70)
      return lowerCase(tidy);
    if (form < 75)
      return titleCase(t) + ", " + titleCase(shortName);
    if (form < 79)
      return std::string(1 + rng.below(3), ' ') + tidy;
    if (form < 88)
      return t;
    if (form < 90)
      return t + "," + abbr;
    if (form < 92)
      return t + " " + name;
    if (form < 93)
      return "";
    if (form < 95)
      return lowerCase(t);
    if (form < 97)
      return tidy + (zip.empty() ? ", CANADA" : ", USA");
    return t + " , " + abbr;
  }
  // Only forms that label as TOWN, ST, and never one the field would cut.
  std::string field = tidy;
  if (form < 45) {
    field = tidy;
  } else if (form < 60) {
    field = t + " " + abbr;
  } else if (form < 67) {
    if (region.nameFolds)
      field = t + ", " + name;
  } else if (form < 75) {
    if (region.shortFolds)
      field = t + ", " + shortName;
  } else if (form < 80) {
    if (region.shortFolds && !zip.empty())
      field = t + ", " + shortName + " " + zip;
  } else if (form < 86) {
    if (!zip.empty())
      field = tidy + " " + zip;
  } else if (form < 90) {
    field = t + "," + abbr;
  } else if (form < 93) {
    field = t + " , " + abbr;
  } else if (form < 95) {
    if (region.nameFolds && name.find(' ') == std::string::npos)
      field = t + " " + name;
  } else if (form < 96) {
    field = "";
  }
  return field.size() <= CityWidth ? field : tidy;
}

std::string phoneField(const Region& region, SplitMix64& rng) {
  std::string area(pickAreaCode(region, rng));
  std::string exchange = std::to_string(200 + rng.below(800));
  std::string line = digits(rng, 4);
  std::uint64_t form = rng.below(100);
  if (form < 35)
    return area + "-" + exchange + "-" + line;
  if (form < 50)
    return "(" + area + ")" + exchange + "-" + line;
  if (form < 58)
    return area + exchange + line;
  if (form < 63)
    return area + " " + exchange + "-" + line;
  if (form < 66)
    return "1-" + area + "-" + exchange + "-" + line;
  if (form < 82)
    return exchange + "-" + line;
  if (form < 85)
    return "(" + area + ") " + exchange + "-" + line;
  return "";
}

std::string password(SplitMix64& rng) {
  static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  std::size_t length = 4 + rng.below(PasswordWidth - 3);
  for (std::size_t i = 0; i < length; ++i)
    out += Alphabet[rng.below(Alphabet.size())];
  return out;
}

std::string lastDateOn(SplitMix64& rng) {
  static constexpr std::array<unsigned, 12> DaysIn = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
  unsigned month = 1 + static_cast<unsigned>(rng.below(12));
  unsigned day = 1 + static_cast<unsigned>(rng.below(DaysIn[month - 1]));
  unsigned year = 88 + static_cast<unsigned>(rng.below(12));
  std::string text;
  for (unsigned part : {month, day, year}) {
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

void putField(char* record, std::size_t offset, std::size_t width, std::string_view text) {
  std::size_t n = text.size() < width ? text.size() : width;
  std::memcpy(record + offset, text.data(), n);
  std::memset(record + offset + n, ' ', width - n);
}

struct Options {
  std::uint64_t records = 2000;
  std::uint64_t seed = 1;
  std::uint64_t distinct = 0;  // 0: chosen from the number of records
  std::uint64_t bigCityUsers = 0;
  std::string output;  // empty: standard output
  std::string labels;  // empty: none written
};

void printUsage(std::FILE* to) {
  std::fputs(
      "usage: make_users [--records N] [--seed S] [--distinct N] [--big-city-users N]\n"
      "                  [--output PATH] [--labels PATH]\n"
      "\n"
      "Writes a PCBoard USERS file of made-up callers (400-byte records).\n"
      "\n"
      "  --records N         records to write (default 2000)\n"
      "  --seed S            seed; the same seed gives the same bytes (default 1)\n"
      "  --distinct N        how many small towns (default a quarter of the records,\n"
      "                      20 to 20000; at most 100000); a large board of N towns\n"
      "                      shows about N + 1500 city labels\n"
      "  --big-city-users N  put N of the callers in METROPOLIS, NY, written exactly\n"
      "                      so, each with security level 20 or more\n"
      "  --output PATH       write to PATH instead of standard output\n"
      "  --labels PATH       write to PATH, one line per record, the label the record\n"
      "                      must get, an empty line for no city, or ? and the town\n"
      "                      where only the labelling rules decide\n",
      to);
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// False (after a message) when the options do not make sense.
bool parseOptions(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    if (std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    std::uint64_t* number = nullptr;
    std::string* path = nullptr;
    if (name == "--records") {
      number = &options.records;
    } else if (name == "--seed") {
      number = &options.seed;
    } else if (name == "--distinct") {
      number = &options.distinct;
    } else if (name == "--big-city-users") {
      number = &options.bigCityUsers;
    } else if (name == "--output") {
      path = &options.output;
    } else if (name == "--labels") {
      path = &options.labels;
    } else {
      std::fprintf(stderr, "make_users: unknown option %s\n", argv[i]);
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "make_users: %s needs a value\n", argv[i]);
        return false;
      }
      value = argv[++i];
    }
    if (path != nullptr) {
      if (value.empty()) {
        std::fprintf(stderr, "make_users: %.*s needs a path\n", static_cast<int>(name.size()),
                     name.data());
        return false;
      }
      *path = std::string(value);
    } else if (!parseNumber(value, *number)) {
      std::fprintf(stderr, "make_users: %.*s is not a number for %.*s\n",
                   static_cast<int>(value.size()), value.data(), static_cast<int>(name.size()),
                   name.data());
      return false;
    }
  }
  if (options.bigCityUsers > options.records) {
    std::fprintf(stderr, "make_users: --big-city-users is more than --records\n");
    return false;
  }
  if (options.distinct > MaxDistinct) {
    std::fprintf(stderr, "make_users: --distinct is at most %llu\n",
                 static_cast<unsigned long long>(MaxDistinct));
    return false;
  }
  if (options.distinct == 0) {
    std::uint64_t quarter = options.records / 4;
    options.distinct = quarter < 20 ? 20 : quarter > 20000 ? 20000 : quarter;
  }
  return true;
}

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(Capacity); }

  void append(const char* bytes, std::size_t n) {
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    if (buffer_.size() >= Capacity)
      flush();
  }
  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t Capacity = 1 << 20;
  std::FILE* file_;
  std::vector<char> buffer_;
  bool failed_ = false;
};

// The --labels line of a record whose label only the labelling rules decide.
std::string undecidedLabel(std::string_view town) {
  std::string line;
  line.reserve(town.size() + 1);
  line.push_back('?');
  line.append(town);
  return line;
}

// `labels`, when there is one, receives a line per record (see the top).
void writeUsers(const Options& options, Output& out, Output* labels) {
  SplitMix64 rng(options.seed);
  std::vector<Town> towns = makeTowns(options.distinct, rng);
  const std::size_t forcedRegion = regionIndex("NY");

  std::uint64_t forcedLeft = options.bigCityUsers;
  char record[RecordSize];
  for (std::uint64_t r = 0; r < options.records; ++r) {
    // Selection sampling: exactly bigCityUsers records, spread over the file.
    bool forced = forcedLeft > 0 && rng.below(options.records - r) < forcedLeft;
    std::string city;
    std::string label;
    std::size_t region;
    unsigned char level;
    if (forced) {
      --forcedLeft;
      city = std::string(ForcedCity);
      label = city;
      region = forcedRegion;
      level = rng.pick(ForcedLevels);
    } else {
      if (rng.chance(25)) {
        const BigCity& big = pickBigCity(rng);
        region = regionIndex(big.region);
        city = cityField(big.name, Regions[region], true, rng);
        label = undecidedLabel(big.name);
      } else {
        std::size_t index = pickTown(towns.size(), rng);
        const Town& town = towns[index];
        region = town.region;
        bool messy = index < MessyTowns;
        city = cityField(town.name, Regions[region], messy, rng);
        if (messy) {
          label = undecidedLabel(town.name);
        } else if (!city.empty()) {
          label = town.name + ", " + std::string(Regions[region].abbreviation);
        }
      }
      level = rng.chance(8) ? static_cast<unsigned char>(rng.below(256)) : rng.pick(CommonLevels);
    }

    // Two draws in two statements: within one expression the compiler may
    // make them in either order, and a seed must give the same file on every
    // machine (g++ for x86 and for ARM made them in opposite orders).
    const std::string_view lastName = rng.pick(LastNames);
    const std::string_view firstName = rng.pick(FirstNames);
    std::string name = std::string(firstName) + " " + std::string(lastName);
    std::string business = rng.chance(40) ? std::string() : phoneField(Regions[region], rng);
    std::string home = phoneField(Regions[region], rng);

    putField(record, NameOffset, NameWidth, name);
    putField(record, CityOffset, CityWidth, city);
    putField(record, PasswordOffset, PasswordWidth, password(rng));
    putField(record, BusinessPhoneOffset, PhoneWidth, business);
    putField(record, HomePhoneOffset, PhoneWidth, home);
    putField(record, LastDateOffset, LastDateWidth, lastDateOn(rng));
    putField(record, LastDateOffset + LastDateWidth,
             SecurityOffset - LastDateOffset - LastDateWidth, "");
    record[SecurityOffset] = static_cast<char>(level);
    std::memset(record + ZeroFrom, 0, RecordSize - ZeroFrom);
    out.append(record, RecordSize);
    if (labels != nullptr) {
      label += '\n';
      labels->append(label.data(), label.size());
    }
  }
  out.flush();
  if (labels != nullptr)
    labels->flush();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!parseOptions(argc, argv, options, help)) {
    printUsage(stderr);
    return 2;
  }
  if (help) {
    printUsage(stdout);
    return 0;
  }

  std::FILE* file = stdout;
#ifdef _WIN32
  // Records are bytes: no LF may turn into CR LF on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (!options.output.empty()) {
    file = std::fopen(options.output.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "make_users: cannot create %s: %s\n", options.output.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::FILE* labelFile = nullptr;
  if (!options.labels.empty()) {
    labelFile = std::fopen(options.labels.c_str(), "wb");
    if (labelFile == nullptr) {
      std::fprintf(stderr, "make_users: cannot create %s: %s\n", options.labels.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  Output out(file);
  Output labels(labelFile);
  writeUsers(options, out, labelFile != nullptr ? &labels : nullptr);
  bool failed = out.failed() || std::fflush(file) != 0;
  if (file != stdout && std::fclose(file) != 0)
    failed = true;
  if (failed) {
    std::fprintf(stderr, "make_users: cannot write %s\n",
                 options.output.empty() ? "standard output" : options.output.c_str());
    return 1;
  }
  if (labelFile != nullptr && (labels.failed() || std::fclose(labelFile) != 0)) {
    std::fprintf(stderr, "make_users: cannot write %s\n", options.labels.c_str());
    return 1;
  }
  return 0;
}
