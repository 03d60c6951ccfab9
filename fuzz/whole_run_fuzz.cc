// Any configuration, USERS and footer bytes through the whole run: no crash,
// an exit status the run documents, every bulletin row 79 columns wide (wider
// only by the extra digits of a count past five), no handle left open, and
// every file the run reads left as it was.
//
// The input is split by a small prefix:
//
//     byte 0       switches: bit 0 /A, bit 1 /G, bit 2 /I
//     bytes 1-2    length of the configuration, little-endian
//     bytes 3-4    length of the footer, little-endian
//     then         the configuration, the footer, and the rest is USERS
//
// The USERS and footer bytes are put where the configuration's own lines say
// (the footer under its name, and with "g" appended when /G makes the run look
// for that one too), so the fuzzer can also make those paths meet each other
// or the bulletins. Only the files the run reads count as its inputs: without
// /G the "g" name is nobody's footer, and a bulletin may rightly be written
// there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "driver/config.h"
#include "driver/run.h"
#include "platform/fake.h"

namespace {

using namespace quarlen;

constexpr std::size_t PrefixSize = 5;
constexpr std::string_view ConfigPath = "q.cnf";
constexpr std::size_t RowColumns = 79;
constexpr std::size_t CellColumns = 38;
constexpr std::size_t CountColumns = 5;
// What follows the count and its two blanks: the label and blanks to fill.
// Every counted label has at least 8 characters, so this is always 31 wide.
constexpr std::size_t LabelColumns = CellColumns - CountColumns - 2;

// How one style draws a row. The colours are written only in the ANSI style;
// an empty cell is blanks in every style.
struct RowStyle {
  std::string_view bar;
  std::string_view firstCount;
  std::string_view secondCount;
  std::string_view label;
  unsigned char closingStart;  // first byte of the line after the rows
  std::size_t headerLines;
};

constexpr RowStyle Ascii{"|", "", "", "", '+', 10};
constexpr RowStyle Ibm{"\xBA", "", "", "", 0xC8, 8};
constexpr RowStyle Ansi{"\x1b[1;34m\xBA", "\x1b[1;33m", "\x1b[1;32m", "\x1b[1;36m", 0xC8, 9};

bool takes(const std::string& text, std::size_t& at, std::string_view what) {
  if (text.compare(at, what.size(), what) != 0)
    return false;
  at += what.size();
  return true;
}

// Reads one cell from `at`. Result: the columns it takes on screen, or none
// when the bytes are not a cell.
std::optional<std::size_t> readCell(const std::string& text, std::size_t& at,
                                    std::string_view countColour, std::string_view labelColour) {
  std::size_t blanks = 0;
  while (at + blanks < text.size() && text[at + blanks] == ' ')
    ++blanks;
  if (blanks >= CellColumns) {  // an empty cell, which has no colour
    at += CellColumns;
    return CellColumns;
  }
  if (!takes(text, at, countColour))
    return std::nullopt;
  blanks = 0;
  while (at < text.size() && text[at] == ' ') {
    ++blanks;
    ++at;
  }
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    ++digits;
    ++at;
  }
  // Right-aligned in five columns, or wider with no blank before it.
  if (digits == 0 || blanks + digits != std::max(digits, CountColumns))
    return std::nullopt;
  if (!takes(text, at, "  ") || !takes(text, at, labelColour))
    return std::nullopt;
  if (at + LabelColumns > text.size())
    return std::nullopt;
  // What callers typed is shown, never obeyed: no control byte, DEL or '@'.
  for (std::size_t i = at; i < at + LabelColumns; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127 || c == '@')
      return std::nullopt;
  }
  at += LabelColumns;
  return blanks + digits + 2 + LabelColumns;
}

// Checks the rows of a bulletin: after the header lines, rows until the
// closing line, each as wide as it must be.
void checkRows(const std::string& bulletin, const RowStyle& style) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < style.headerLines; ++line) {
    at = bulletin.find("\r\n", at);
    if (at == std::string::npos)
      std::abort();
    at += 2;
  }
  std::size_t rows = 0;
  while (at < bulletin.size() && static_cast<unsigned char>(bulletin[at]) != style.closingStart) {
    if (!takes(bulletin, at, style.bar))
      std::abort();
    std::optional<std::size_t> first = readCell(bulletin, at, style.firstCount, style.label);
    if (!first || !takes(bulletin, at, style.bar))
      std::abort();
    std::optional<std::size_t> second = readCell(bulletin, at, style.secondCount, style.label);
    if (!second || !takes(bulletin, at, style.bar) || !takes(bulletin, at, "\r\n"))
      std::abort();
    const std::size_t columns = 3 + *first + *second;
    const std::size_t extra = (*first - CellColumns) + (*second - CellColumns);
    if (columns != RowColumns + extra)
      std::abort();
    ++rows;
  }
  // The first row is written even when no city is.
  if (rows == 0 || at >= bulletin.size())
    std::abort();
}

std::uint16_t lengthAt(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < PrefixSize)
    return 0;
  const std::uint8_t switches = data[0];
  std::size_t configSize = lengthAt(data, 1);
  std::size_t footerSize = lengthAt(data, 3);
  const char* rest = reinterpret_cast<const char*>(data + PrefixSize);
  std::size_t restSize = size - PrefixSize;
  configSize = std::min(configSize, restSize);
  footerSize = std::min(footerSize, restSize - configSize);
  const std::string config(rest, configSize);
  const std::string footer(rest + configSize, footerSize);
  const std::string users(rest + configSize + footerSize, restSize - configSize - footerSize);

  fake::reset();
  // Every file the run may read, with the bytes it must still hold at the end.
  std::map<std::string, std::string> inputs;
  inputs[std::string(ConfigPath)] = config;
  fake::addFile(std::string(ConfigPath), config);
  std::optional<Config> settings;
  try {
    settings = readConfig(std::string(ConfigPath));
  } catch (const RuntimeError&) {
    // The run ends at the same place; it reads nothing else.
  }
  if (settings) {
    // NUL names no footer: the run reads none, so none is put there. The
    // Ansi bulletin's own footer is looked for only with /G.
    const std::string footerPath = settings->footerPath.str();
    const bool noFooter = footerPath == "NUL";
    const bool ansi = (switches & 2) != 0;
    const std::pair<std::string, std::string> placed[] = {
        {settings->usersPath.str(), users},
        {noFooter ? std::string() : footerPath, footer},
        {noFooter || !ansi ? std::string() : footerPath + "g", footer},
    };
    for (const auto& [path, bytes] : placed) {
      // One file under two names or spellings ("a//b", "./a/b") holds what
      // it was given first; a name that ends in a separator names a folder
      // and holds no file.
      if (path.empty() || path.back() == '/' || fake::fileExists(path))
        continue;
      inputs[path] = bytes;
      fake::addFile(path, bytes);
    }
  }

  std::vector<std::string> args = {std::string(ConfigPath)};
  if (switches & 1)
    args.push_back("/A");
  if (switches & 2)
    args.push_back("/G");
  if (switches & 4)
    args.push_back("/I");
  const int status = runQuarlen(args);

  // The run-time errors that need no fault of the machine: a bulletin whose
  // path passes through one of the files placed here (path not found), one
  // that would replace a file the run reads (access denied), a descriptor
  // name such as /dev/fd/5 for a descriptor the run does not hold (invalid
  // handle), and a bad number on line 5.
  constexpr int Expected[] = {0,
                              2,
                              runtime_code::PathNotFound,
                              runtime_code::AccessDenied,
                              runtime_code::InvalidHandle,
                              runtime_code::InvalidNumericFormat};
  if (std::find(std::begin(Expected), std::end(Expected), status) == std::end(Expected))
    std::abort();
  if (fake::openHandles() != 0)
    std::abort();
  for (const auto& [path, bytes] : inputs) {
    if (!fake::fileExists(path) || fake::fileBytes(path) != bytes)
      std::abort();
  }
  if (status == 0) {
    if (!settings)
      std::abort();
    const std::string plain = settings->bulletinPath.str();
    checkRows(fake::fileBytes(plain), (switches & 1) ? Ascii : Ibm);
    if (switches & 2)
      checkRows(fake::fileBytes(plain + "g"), Ansi);
  }
  return 0;
}
