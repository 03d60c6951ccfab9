#include "bulletin/web.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/cp437.h"
#include "bulletin/cells.h"
#include "bulletin/header.h"
#include "bulletin/web_map.h"

namespace quarlen {

namespace {

// The standard VGA palette, by the colour numbers of cells.h.
constexpr std::array<std::string_view, 16> Palette = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
};

constexpr std::string_view Policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// The art is 80 columns of DejaVu Sans Mono (0.602 em each, 48.2 em in all)
// in a font of at most 16 px that shrinks with a narrow window (1.98 vw
// keeps the 80 columns and the margins within it), never wrapped. The box
// lines join from row to row as on a terminal only where the rows overlap
// by more than a pixel's rounding: the font's box glyphs are 1.164 em tall
// but drawn a little shorter, so the line height is 1.1 em.
constexpr std::string_view Style =
    "html{background:#000;color:#AAAAAA}\n"
    "body{margin:0;padding:8px 0}\n"
    ".screen{width:max-content;margin:0 auto;padding:0.5em;"
    "font-family:\"DejaVu Sans Mono\",\"Bitstream Vera Sans Mono\",monospace;"
    "font-size:min(16px,1.98vw);line-height:1.1;font-kerning:none;"
    "font-variant-ligatures:none;background:#000}\n"
    ".screen div{white-space:pre;overflow:hidden}\n"
    ".vh{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;"
    "overflow:hidden;clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap}\n";

// One character, mapped from code page 437, for a text node.
void appendHtml(std::string& out, unsigned char byte) {
  switch (byte) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      fromCp437(byte, out);
  }
}

void appendHtml(std::string& out, std::string_view bytes) {
  for (char c : bytes)
    appendHtml(out, static_cast<unsigned char>(c));
}

// The sysop's own text (the title, a footer line) with its control bytes
// dropped.
std::string withoutControls(Bytes bytes) {
  std::string kept;
  for (unsigned char c : bytes) {
    if (!isControl(c))
      kept += static_cast<char>(c);
  }
  return kept;
}

void appendNumber(std::string& out, std::int64_t value) {
  out += std::to_string(value);
}
void appendNumber(std::string& out, std::uint64_t value) {
  out += std::to_string(value);
}

void appendRow(std::string& out, const std::vector<Cell>& row) {
  out += "<div>";
  std::size_t i = 0;
  while (i < row.size()) {
    const Cell& first = row[i];
    out += "<span class=\"f";
    appendNumber(out, static_cast<std::int64_t>(first.fg));
    out += " b";
    appendNumber(out, static_cast<std::int64_t>(first.bg));
    out += "\">";
    for (; i < row.size() && row[i].fg == first.fg && row[i].bg == first.bg; ++i)
      appendHtml(out, row[i].character);
    out += "</span>";
  }
  out += "</div>\n";
}

// The screen a caller's terminal shows for the Ansi bulletin, from the
// header to the closing line, and the plain footer under it.
Screen screenOf(const BulletinRun& run, const std::vector<Text255>& footer) {
  Screen screen;
  drawAnsiBulletin(run, [&](const CellLine& line) { screen.play(line); });
  CellLine line;
  for (const Text255& text : footer) {
    line.clear();
    line.pen(PenChange{true, false, -1, -1}).text(withoutControls(text.bytes()));
    screen.play(line);
  }
  return screen;
}

std::int64_t countedCallers(const CityTally& tally) {
  std::int64_t counted = 0;
  for (std::uint32_t i = 0; i < tally.cityCount; ++i)
    counted += tally.counts[i];
  return counted;
}

// Whether any byte of code page 437 is a character JSON must escape as
// \u00XX: none is, since the table gives the control bytes their pictures.
constexpr bool anyControlCharacter() {
  for (char16_t code : Cp437ToUnicode) {
    if (code < 0x20)
      return true;
  }
  return false;
}
static_assert(!anyControlCharacter());

// A JSON string of code page 437 bytes: only the quote and the backslash
// need escaping.
void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    const char16_t code = Cp437ToUnicode[byte];
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else {
      fromCp437(byte, out);
    }
  }
  out += '"';
}

}  // namespace

std::string webPage(const BulletinRun& run, const std::vector<Text255>& footer) {
  const std::string title = withoutControls(run.config.boardTitle.bytes());
  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += Policy;
  page += "\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>";
  appendHtml(page, title);
  page += "</title>\n<style>\n";
  page += Style;
  for (std::size_t n = 0; n < Palette.size(); ++n) {
    page += ".f" + std::to_string(n) + "{color:" + std::string(Palette[n]) + "}";
    page += ".b" + std::to_string(n) + "{background:" + std::string(Palette[n]) + "}\n";
  }
  page += "</style>\n</head>\n<body>\n<main>\n";

  if (run.places != nullptr)
    page += svgMap(run, *run.places);
  page += "<div class=\"screen\" aria-hidden=\"true\">\n";
  const Screen screen = screenOf(run, footer);
  for (const std::vector<Cell>& row : screen.rows())
    appendRow(page, row);
  page += "</div>\n";

  page += "<div class=\"vh\">\n<table>\n<caption>What Cities ";
  appendHtml(page, title);
  page += " Users Live In, as of <time datetime=\"";
  page += run.stamp.dateTime;
  page += "\">";
  std::string shown = run.stamp.dateTime;
  if (shown.size() > 10)
    shown[10] = ' ';
  page += shown;
  page += "</time></caption>\n";
  page +=
      "<thead><tr><th scope=\"col\">Rank</th><th scope=\"col\">City</th>"
      "<th scope=\"col\">Callers</th>";
  if (run.places != nullptr)
    page += "<th scope=\"col\">Place</th>";
  page += "</tr></thead>\n<tbody>\n";
  const std::uint32_t listed = citiesListed(run.config, run.tally);
  for (std::uint32_t i = 0; i < listed; ++i) {
    page += "<tr><td>";
    appendNumber(page, static_cast<std::int64_t>(i) + 1);
    page += "</td><td>";
    appendHtml(page, shownLabel(run.tally.labels[run.tally.slots[i]]));
    page += "</td><td>";
    appendNumber(page, run.tally.counts[i]);
    if (run.places != nullptr)
      page += "</td><td>" + placeCell(*run.places, i);
    page += "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n";
  if (!footer.empty()) {
    page += "<div class=\"vh\">\n";
    for (const Text255& text : footer) {
      page += "<p>";
      appendHtml(page, withoutControls(text.bytes()));
      page += "</p>\n";
    }
    page += "</div>\n";
  }
  page += "</main>\n</body>\n</html>\n";
  return page;
}

std::string webData(const BulletinRun& run) {
  std::string data = "{\n  \"board\": ";
  appendJsonString(data, withoutControls(run.config.boardTitle.bytes()));
  data += ",\n  \"generated\": ";
  appendJsonString(data, run.stamp.dateTime);
  data += ",\n  \"records\": ";
  appendNumber(data, run.records);
  data += ",\n  \"counted\": ";
  appendNumber(data, countedCallers(run.tally));
  data += ",\n  \"cities\": ";
  appendNumber(data, static_cast<std::uint64_t>(run.tally.cityCount));
  data += ",\n  \"uncounted\": ";
  appendNumber(data, run.tally.uncounted);
  data += ",\n  \"listed\": [";
  const std::uint32_t listed = citiesListed(run.config, run.tally);
  for (std::uint32_t i = 0; i < listed; ++i) {
    data += i == 0 ? "\n" : ",\n";
    data += "    {\n      \"rank\": ";
    appendNumber(data, static_cast<std::uint64_t>(i) + 1);
    data += ",\n      \"city\": ";
    appendJsonString(data, shownLabel(run.tally.labels[run.tally.slots[i]]));
    data += ",\n      \"callers\": ";
    appendNumber(data, run.tally.counts[i]);
    if (run.places != nullptr)
      data += ",\n      \"place\": " + placeJson(*run.places, i);
    data += "\n    }";
  }
  data += listed == 0 ? "]" : "\n  ]";
  if (run.places != nullptr)
    data += placesJson(*run.places);
  data += "\n}\n";
  return data;
}

}  // namespace quarlen
