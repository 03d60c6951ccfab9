// The USERS file generator, run as the built binary: repeatable output,
// PCBoard's record layout, the mess of real city and phone fields, and the
// options the tests and benchmarks lean on.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/processes.h"

namespace quarlen::test {
namespace {

constexpr std::size_t RecordSize = 400;

// Each run gets a folder of its own, so no run sees the files of another.
RunOutcome makeUsers(const std::vector<std::string>& args) {
  TempDir dir;
  return runMakeUsersBinary(args, dir.path());
}

// The bytes of a successful run on standard output.
std::string usersBytes(const std::vector<std::string>& args) {
  RunOutcome outcome = makeUsers(args);
  // EXPECT rather than ASSERT, which returns without a value and so cannot stand in a function
  // that returns a string.
  EXPECT_EQ(outcome.status, 0);
  return outcome.console;
}

// The views point into bytes, so the string must outlive them and must not be a temporary. A
// partial record at the end is left out: 1000 bytes give two records.
std::vector<std::string_view> records(const std::string& bytes) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at + RecordSize <= bytes.size(); at += RecordSize) {
    out.push_back(std::string_view(bytes).substr(at, RecordSize));
  }
  return out;
}

std::string_view field(std::string_view record, std::size_t offset, std::size_t width) {
  return record.substr(offset, width);
}

// Only trailing blanks go. A leading blank is part of what the caller typed, and isTidyCity
// rejects a city for it. A field of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Also true of empty text, so a caller that needs at least one character must check that itself.
bool allOf(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "555-0100" style: NNN-NNNN, or the area-code forms NNN-NNN-NNNN and (NNN)NNN-NNNN.
bool matchesShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // N stands for any digit and every other shape character for itself, so "(212)555-0100" fits
    // "(NNN)NNN-NNNN", which fills the phone field's 13 bytes.
    if (shape[i] == 'N' ? !isDigit(text[i]) : text[i] != shape[i])
      return false;
  }
  return true;
}

TEST(MakeUsers, SameSeedGivesSameBytesAndOtherSeedOtherBytes) {
  std::string first = usersBytes({"--records", "500", "--seed", "7"});
  std::string again = usersBytes({"--records", "500", "--seed", "7"});
  std::string other = usersBytes({"--records", "500", "--seed", "8"});
  ASSERT_EQ(first.size(), 500 * RecordSize);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 200000 bytes.
  EXPECT_TRUE(first == again);
  ASSERT_EQ(other.size(), first.size());
  EXPECT_FALSE(first == other);

  TempDir dir;
  // This run also covers the --name=value spelling, which must give the same bytes as the spaced
  // one, and a relative output path, which must land in the run's folder.
  RunOutcome toFile =
      runMakeUsersBinary({"--records=500", "--seed=7", "--output", "USERS"}, dir.path());
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.console, "");
  EXPECT_TRUE(readFile(dir / "USERS") == first);
}

// No records is a valid request: usersBytes expects status 0 here as well.
TEST(MakeUsers, ZeroRecordsGiveAnEmptyFile) {
  EXPECT_EQ(usersBytes({"--records", "0"}), "");
}

TEST(MakeUsers, EveryRecordHoldsItsFieldsWherePcboardPutsThem) {
  std::string bytes = usersBytes({"--records", "5000", "--seed", "3"});
  ASSERT_EQ(bytes.size(), 5000 * RecordSize);
  const std::string printable = [] {
    std::string s;
    // The loop covers the 95 characters from blank to tilde; c stops at 127, which a signed char
    // still holds.
    for (char c = ' '; c <= '~'; ++c)
      s += c;
    return s;
  }();
  for (std::string_view record : records(bytes)) {
    // The first 108 bytes run up to and including the security level at 107; the rest should be
    // zeros and would only clutter the message.
    SCOPED_TRACE(std::string(record.substr(0, 108)));
    std::string_view name = field(record, 0, 25);
    EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z');
    EXPECT_TRUE(allOf(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ "));
    EXPECT_TRUE(allOf(field(record, 25, 24), printable));
    std::string_view password = trimmed(field(record, 49, 12));
    EXPECT_GE(password.size(), 4u);
    EXPECT_TRUE(allOf(password, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    EXPECT_TRUE(allOf(field(record, 61, 13), "0123456789()- "));
    EXPECT_TRUE(allOf(field(record, 74, 13), "0123456789()- "));
    std::string_view date = field(record, 87, 6);
    // Fatal, because std::stoi below throws on text that does not start with a number. The date
    // has the month first: "123194" is month 12, day 31, and its last two digits are not checked
    // further.
    ASSERT_TRUE(allOf(date, "0123456789"));
    int month = std::stoi(std::string(date.substr(0, 2)));
    int day = std::stoi(std::string(date.substr(2, 2)));
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    EXPECT_TRUE(allOf(field(record, 93, 14), " "));
    // The zero byte is passed as a std::string of length 1, since the literal "\0" would turn into
    // an empty view and allow nothing.
    EXPECT_TRUE(allOf(field(record, 108, RecordSize - 108), std::string(1, '\0')));
  }
}

TEST(MakeUsers, CityAndPhoneFieldsCarryTheMessCallersType) {
  std::string bytes = usersBytes({"--records", "5000", "--seed", "11"});
  std::vector<std::string_view> all = records(bytes);

  struct Kind {
    const char* what;
    std::size_t offset;
    std::function<bool(std::string_view)> matches;
  };
  // The kinds may overlap, and each is counted on its own: one record can add to a city kind and a
  // phone kind. Every matcher gets the whole padded field, so those that look at its end trim it
  // first.
  const std::vector<Kind> kinds = {
      {"empty city", 25, [](std::string_view f) { return trimmed(f).empty(); }},
      {"leading blank", 25, [](std::string_view f) { return f[0] == ' ' && !trimmed(f).empty(); }},
      {"lower case", 25,
       [](std::string_view f) { return f.find_first_of("abcdefghijklmnopqrstuvwxyz") == 0; }},
      {"zip code", 25,
       [](std::string_view f) {
         // A zip code is five digits after a blank, with something before them: in "CARY, NC
         // 27511" the blank is at 14 - 6 = 8. The size check comes first so that the subtractions
         // cannot wrap below zero.
         std::string_view t = trimmed(f);
         return t.size() > 6 && allOf(t.substr(t.size() - 5), "0123456789") &&
                t[t.size() - 6] == ' ';
       }},
      {"state written out", 25,
       [](std::string_view f) { return f.find("MASSACHUSETTS") != std::string_view::npos; }},
      {"no comma, state after a blank", 25,
       [](std::string_view f) {
         std::string_view t = trimmed(f);
         return t.find(',') == std::string_view::npos && t.size() > 3 &&
                t.substr(t.size() - 3) == " CA";
       }},
      {"town alone", 25,
       [](std::string_view f) { return trimmed(f) == "WORCESTER" || trimmed(f) == "BOSTON"; }},
      {"Mass", 25, [](std::string_view f) { return trimmed(f) == "Worcester, Mass"; }},
      {"area-code phone 508-555-0123", 74,
       [](std::string_view f) { return matchesShape(trimmed(f), "NNN-NNN-NNNN"); }},
      {"area-code phone (212)555-0100", 74,
       [](std::string_view f) { return matchesShape(trimmed(f), "(NNN)NNN-NNNN"); }},
      {"local phone 555-0100", 74,
       [](std::string_view f) { return matchesShape(trimmed(f), "NNN-NNNN"); }},
      {"empty phone", 74, [](std::string_view f) { return trimmed(f).empty(); }},
  };
  for (const Kind& kind : kinds) {
    // The width follows from the offset, as the table uses only the city field at 25 and the home
    // phone at 74. A kind for another field needs its own width here.
    std::size_t width = kind.offset == 25 ? 24 : 13;
    std::size_t seen = static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(),
        [&](std::string_view record) { return kind.matches(field(record, kind.offset, width)); }));
    EXPECT_GE(seen, 5u) << kind.what;
  }

  // The set is sorted, so its first and last elements are the lowest and highest level. Without
  // the cast, level 250 would read as -6 where char is signed.
  std::set<unsigned char> levels;
  for (std::string_view record : all)
    levels.insert(static_cast<unsigned char>(record[107]));
  EXPECT_LE(*levels.begin(), 5);
  EXPECT_GE(*levels.rbegin(), 250);
  EXPECT_GE(levels.size(), 100u);
}

TEST(MakeUsers, AFewBigCitiesAndALongTailOfSmallTowns) {
  std::string bytes = usersBytes({"--records", "5000", "--seed", "5"});
  // Spellings are counted as typed: "Worcester, Mass" and "WORCESTER, MA" are two keys, and blank
  // fields share the empty one. The keys are views into bytes, which must stay alive and
  // unchanged.
  std::map<std::string_view, std::size_t> perCity;
  for (std::string_view record : records(bytes))
    ++perCity[trimmed(field(record, 25, 24))];
  std::size_t largest = 0;
  std::size_t rare = 0;
  for (const auto& [city, count] : perCity) {
    largest = std::max(largest, count);
    if (count <= 2)
      ++rare;
  }
  EXPECT_GE(largest, 50u);              // one city holds 1% of the board or more
  EXPECT_GE(rare, perCity.size() / 2);  // and most cities hold a caller or two
}

// "TOWN NAME, ST": the tidy form, one per place, whatever else the callers of
// that place type.
bool isTidyCity(std::string_view city) {
  // After the comma come a blank and exactly two letters: "CARY, NC" has its comma at 4 and a size
  // of 8. A state written out or a zip code makes the text too long.
  std::size_t comma = city.find(", ");
  if (comma == std::string_view::npos || comma == 0 || city.size() != comma + 4)
    return false;
  return allOf(city.substr(0, comma), "ABCDEFGHIJKLMNOPQRSTUVWXYZ ") && city[0] != ' ' &&
         allOf(city.substr(comma + 2), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(MakeUsers, DistinctSetsHowManySmallTownsThereAre) {
  auto tidyPlaces = [](const std::string& distinct) {
    std::string bytes = usersBytes({"--records", "20000", "--distinct", distinct});
    std::set<std::string_view> places;
    for (std::string_view record : records(bytes)) {
      std::string_view city = trimmed(field(record, 25, 24));
      if (isTidyCity(city))
        places.insert(city);
    }
    // Only the number leaves the lambda, since the views in the set end with bytes.
    return places.size();
  };
  // A few more than the towns asked for: the big cities, and longer forms
  // cut to the field's 24 characters.
  EXPECT_LT(tidyPlaces("30"), 100u);
  // With 20000 callers there are fewer than 7 for each of 3000 towns on average, so some towns may
  // not turn up in tidy form; the bound leaves room for that.
  EXPECT_GT(tidyPlaces("3000"), 2000u);
}

TEST(MakeUsers, BigCityUsersPutsExactlyThatManyCallersInOneCity) {
  // 14 characters and 10 blanks fill the 24-byte field, which is compared untrimmed, so the
  // callers are counted only in this exact form.
  const std::string city = "METROPOLIS, NY" + std::string(10, ' ');
  // The values include both ends: no caller in the city, and all 3000 of them.
  for (const char* big : {"0", "1234", "3000"}) {
    std::string bytes = usersBytes({"--records", "3000", "--big-city-users", big});
    std::size_t inCity = 0;
    for (std::string_view record : records(bytes)) {
      if (field(record, 25, 24) != city)
        continue;
      ++inCity;
      EXPECT_GE(static_cast<unsigned char>(record[107]), 20);
    }
    EXPECT_EQ(inCity, std::stoul(big));
  }
}

// Empty lines are kept, because a record without a label has one and the lines must stay in step
// with the records: "A\n\nB\n" gives "A", "" and "B".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// Changes only the letters a to z, independent of the locale; other bytes pass through.
std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// What the generator says of each record's label agrees with the city field
// it wrote, and leaves most records with a label a test can count on.
TEST(MakeUsers, LabelsSaysWhatItKnowsOfEveryRecord) {
  TempDir dir;
  ASSERT_EQ(runProgram(QUARLEN_MAKE_USERS,
                       {"--records", "5000", "--seed", "4", "--big-city-users", "100", "--output",
                        "USERS", "--labels", "LABELS"},
                       dir.path())
                .status,
            0);
  std::string bytes = readFile(dir / "USERS");
  // Asking for labels must not disturb the generated records, so the same options without --labels
  // have to give identical bytes.
  EXPECT_TRUE(bytes == usersBytes({"--records", "5000", "--seed", "4", "--big-city-users", "100"}))
      << "--labels changes the USERS file";
  std::vector<std::string_view> all = records(bytes);
  std::vector<std::string> labels = lines(readFile(dir / "LABELS"));
  // Fatal, because the loop takes labels[i] for each record.
  ASSERT_EQ(labels.size(), all.size());

  std::size_t known = 0, metropolis = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& label = labels[i];
    std::string_view city = trimmed(field(all[i], 25, 24));
    SCOPED_TRACE("record " + std::to_string(i) + ": [" + std::string(city) + "] labelled [" +
                 label + "]");
    // A label line takes one of three forms: empty for a blank city, "?" and the capitals the
    // typed text must begin with, or the full "TOWN, ST".
    if (label.empty()) {
      EXPECT_TRUE(city.empty());
    } else if (label[0] == '?') {
      // For a field of blanks find_first_not_of gives npos, on which substr would throw; std::min
      // turns it into the size and so into empty text. Otherwise leading blanks are dropped: "
      // Boston" becomes "BOSTON".
      std::string typed =
          upperCase(city.substr(std::min(city.find_first_not_of(' '), city.size())));
      EXPECT_TRUE(typed.empty() || typed.starts_with(label.substr(1)));
    } else {
      ++known;
      metropolis += label == "METROPOLIS, NY";
      ASSERT_TRUE(isTidyCity(label));
      // Cuts the four characters of ", MA" from the label, so "WORCESTER, MA" requires a city
      // starting with "WORCESTER". No case is folded here: a full label goes only with a town in
      // capitals and no leading blank.
      EXPECT_TRUE(city.starts_with(label.substr(0, label.size() - 4)));
    }
  }
  // Exactly the number given to --big-city-users, so no other record may carry this label.
  EXPECT_EQ(metropolis, 100u);
  EXPECT_GE(known, all.size() / 2);
}

TEST(MakeUsers, BadOptionsWriteNothingToStandardOutput) {
  // Covers missing and empty values, numbers that are malformed or negative, an unknown option, a
  // stray argument, and more callers for the big city than there are records.
  const std::vector<std::vector<std::string>> cases = {
      {"--records"},
      {"--records", "many"},
      {"--records", "-1"},
      {"--records", "12x"},
      {"--frobnicate"},
      {"records", "12"},
      {"--records", "3", "--big-city-users", "4"},
      {"--distinct", "100001"},
      {"--output"},
      {"--output="},
      {"--labels"},
  };
  for (const std::vector<std::string>& args : cases) {
    RunOutcome outcome = makeUsers(args);
    // Status 2 and empty output together show that the options were refused before any record was
    // written.
    EXPECT_EQ(outcome.status, 2) << args[0];
    EXPECT_EQ(outcome.console, "") << args[0];
  }
}

}  // namespace
}  // namespace quarlen::test
