/*
 * Splits bulletins into lines and cells that a test can compare or report, and supplies fixed
 * texts to compare with. The line handling rests on linesOf: sameBytes pairs the lines of two
 * texts by index and prints them through visible, while cityRowsOf counts box lines to find the
 * rows that listedCities then cuts into cells. No call leaves state behind for the next.
 */
#include "support/bulletin_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

namespace quarlen::test {

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only the pair CR LF ends a line, so a lone CR or LF stays inside it. "a\r\n\r\nb" gives "a",
  // an empty line and "b".
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  // After a final CR LF, start equals the size, so no empty line is added.
  if (start < bytes.size())
    lines.push_back(bytes.substr(start));
  return lines;
}

std::string visible(std::string_view line) {
  std::string shown;
  // The byte must be unsigned: 0xC8 then prints as \xC8, where a negative char would widen to an
  // int with more hex digits.
  for (unsigned char c : line) {
    if (c == 27) {
      shown += "\\e";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected)
    return ::testing::AssertionSuccess();
  std::vector<std::string> got = linesOf(actual);
  std::vector<std::string> want = linesOf(expected);
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    std::string g = i < got.size() ? visible(got[i]) : "(no line)";
    std::string w = i < want.size() ? visible(want[i]) : "(no line)";
    if (g != w) {
      return ::testing::AssertionFailure()
             << "line " << i + 1 << " differs\n  actual:   " << g << "\n  expected: " << w;
    }
  }
  // Reached when the lines pair up equal although the bytes do not, as with "a\r\n" against "a".
  return ::testing::AssertionFailure() << "the line ends differ";
}

std::string sourcePath(const std::string& relative) {
  return std::string(QUARLEN_SOURCE_DIR) + "/" + relative;
}

std::string goldenBytes(const std::string& name) {
  std::ifstream in(sourcePath("tests/golden/" + name), std::ios::binary);
  // EXPECT_TRUE does not end the test: a missing file is recorded as a failure and an empty string
  // is still returned.
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

const std::string AsciiClosingLine = "+" + std::string(38, '-') + "+" + std::string(38, '-') + "+";
const std::string IbmClosingLine =
    "\xc8" + std::string(38, '\xcd') + "\xca" + std::string(38, '\xcd') + "\xbc";

const std::string GoldenFooter =
    "Thanks for calling Harbor Town!\r\nSysop: \xb0\xb1\xb2 the keeper \xb2\xb1\xb0\r\n"
    "Last line without an end";
const std::string GoldenAnsiFooter = "\x1b[0;1;33mThanks for calling!\x1b[0m\r\n";

std::string numberedFooter(int lines) {
  std::string footer;
  for (int i = 0; i < lines; ++i) {
    std::string number = std::to_string(i);
    footer += number + std::string(78 - number.size(), '.') + "\r\n";
  }
  return footer;
}

std::string withGoldenStamp(const std::string& bulletin) {
  // The pattern takes years 100 to 199, counted from 1900. Only the first date and the first time
  // are replaced; later ones stay as they are.
  std::string fixed = std::regex_replace(bulletin, std::regex("[0-9]{2}/[0-9]{2}/1[0-9]{2}"),
                                         "01/09/104", std::regex_constants::format_first_only);
  return std::regex_replace(fixed, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "07:05:03",
                            std::regex_constants::format_first_only);
}

// Every row of an ASCII bulletin holds one or two cells of "|", a count, two
// blanks, a label and its blanks, between the third and the fourth box line.
std::vector<std::string> cityRowsOf(const std::string& bulletin) {
  std::vector<std::string> rows;
  int boxLines = 0;
  for (std::string& line : linesOf(bulletin)) {
    if (line.rfind("+-", 0) == 0) {
      if (++boxLines == 4)
        break;
      continue;
    }
    if (boxLines == 3)
      rows.push_back(std::move(line));
  }
  return rows;
}

std::vector<ListedCity> listedCities(const std::string& bulletin) {
  std::vector<ListedCity> cities;
  for (const std::string& line : cityRowsOf(bulletin)) {
    // Position 0 is the row's opening bar, and each cell must be closed by a bar of its own.
    std::size_t pos = 1;
    while (pos < line.size()) {
      std::size_t bar = line.find('|', pos);
      std::string cell = line.substr(pos, bar - pos);
      pos = bar + 1;
      std::size_t start = cell.find_first_not_of(' ');
      if (start == std::string::npos)
        continue;
      // The first two blanks after the count end it, so a label may hold single blanks: "  12
      // Harbor Town  " has start 2 and gap 4, which gives 12 and "Harbor Town".
      std::size_t gap = cell.find("  ", start);
      std::string label = cell.substr(gap + 2);
      label.erase(label.find_last_not_of(' ') + 1);
      cities.push_back({label, std::stoll(cell.substr(start, gap - start))});
    }
  }
  return cities;
}

}  // namespace quarlen::test
