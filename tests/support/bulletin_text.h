// Bulletins as the tests read them: their lines, the golden files kept in
// tests/golden, a comparison that names the first line that differs, and the
// cities an ASCII bulletin lists.

#ifndef QUARLEN_TESTS_SUPPORT_BULLETIN_TEXT_H_
#define QUARLEN_TESTS_SUPPORT_BULLETIN_TEXT_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarlen::test {

// The lines of a text whose lines end in CR LF, without their line ends; a
// last line without one is a line too.
std::vector<std::string> linesOf(const std::string& bytes);

// A line with its escape characters and bytes outside 32 to 126 made visible.
std::string visible(std::string_view line);

// Exactly the same bytes; otherwise a failure that shows the first line that
// differs, made visible.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

// A file of the source tree, by its path from the top.
std::string sourcePath(const std::string& relative);
// The bytes of tests/golden/NAME.
std::string goldenBytes(const std::string& name);

// The closing line under the cities, without its line end: ASCII, and IBM
// and ANSI alike.
extern const std::string AsciiClosingLine;
extern const std::string IbmClosingLine;

// The footers of the golden bulletins' fixture, FOOTER and FOOTERg.
extern const std::string GoldenFooter;
extern const std::string GoldenAnsiFooter;

// A footer of `lines` numbered lines, each 78 characters and CR LF: the line
// number, then dots.
std::string numberedFooter(int lines);

// The run's date and time made those of the golden files and of the fake
// clock, 9 January 2004 at 07:05:03 (01/09/104 and 07:05:03), so that runs on
// the real clock compare. Any date from 2000 on has the golden date's length.
std::string withGoldenStamp(const std::string& bulletin);

// One city as an ASCII bulletin lists it.
struct ListedCity {
  std::string label;
  long long count;
};

// The city rows of an ASCII-style bulletin: its lines between the third and
// the fourth box line.
std::vector<std::string> cityRowsOf(const std::string& asciiBulletin);

// The cities of an ASCII-style bulletin, in the order listed.
std::vector<ListedCity> listedCities(const std::string& asciiBulletin);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_BULLETIN_TEXT_H_
