// The web page and the data: code page 437 as Unicode, what a caller typed
// as text only, the page's cells against the IBM bulletin, and the data read
// back by a parser of the test's own.

#include "bulletin/web.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "bulletin/bulletin_test_support.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// Code page 437 as the page and the data show it, sixteen characters a row:
// 0x00 as a blank, the IBM PC's glyphs for 0x01 to 0x1F and 0x7F, 0xFF as the
// no-break space.
const std::string Cp437Table =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"        // 0_
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"        // 1_
    " !\"#$%&'()*+,-./"       // 2_
    "0123456789:;<=>?"        // 3_
    "@ABCDEFGHIJKLMNO"        // 4_
    "PQRSTUVWXYZ[\\]^_"       // 5_
    "`abcdefghijklmno"        // 6_
    "pqrstuvwxyz{|}~⌂"        // 7_
    "ÇüéâäàåçêëèïîìÄÅ"        // 8_
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 9_
    "áíóúñÑªº¿⌐¬½¼¡«»"        // A_
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // B_
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // C_
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // D_
    "αßΓπΣσµτΦΘΩδ∞φε∩"        // E_
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";  // F_

// The characters of a UTF-8 text, each as its own bytes.
std::vector<std::string> utf8Characters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

const std::vector<std::string>& unicodeOf() {
  static const std::vector<std::string> table = utf8Characters(Cp437Table);
  return table;
}

std::string mapped(std::string_view bytes) {
  std::string text;
  for (char c : bytes)
    text += unicodeOf()[static_cast<unsigned char>(c)];
  return text;
}

TEST(Cp437, EveryByteHasTheCharacterOfTheTable) {
  ASSERT_EQ(unicodeOf().size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    std::string out;
    fromCp437(static_cast<unsigned char>(byte), out);
    EXPECT_EQ(out, unicodeOf()[static_cast<std::size_t>(byte)]) << "byte " << byte;
  }
}

// The page as the test reads it: tags, and text between them with the five
// entities a page of text needs decoded. Any other '&' in text, or a '<' or
// '>' in text, fails the test.
struct PagePart {
  bool tag;
  std::string text;
};

std::vector<PagePart> partsOf(const std::string& page) {
  std::vector<PagePart> parts;
  std::size_t i = 0;
  while (i < page.size()) {
    if (page[i] == '<') {
      std::size_t end = page.find('>', i);
      EXPECT_NE(end, std::string::npos);
      parts.push_back({true, page.substr(i + 1, end - i - 1)});
      i = end + 1;
      continue;
    }
    std::size_t end = page.find('<', i);
    std::string raw = page.substr(i, end - i);
    EXPECT_EQ(raw.find('>'), std::string::npos) << raw;
    std::string text;
    static const std::vector<std::pair<std::string, std::string>> Entities = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    for (std::size_t k = 0; k < raw.size();) {
      if (raw[k] != '&') {
        text += raw[k++];
        continue;
      }
      bool known = false;
      for (const auto& [entity, character] : Entities) {
        if (raw.compare(k, entity.size(), entity) == 0) {
          text += character;
          k += entity.size();
          known = true;
          break;
        }
      }
      EXPECT_TRUE(known) << raw.substr(k, 8);
      if (!known)
        ++k;
    }
    parts.push_back({false, text});
    i = end;
  }
  return parts;
}

// The texts that follow each tag named `name` up to the next tag.
std::vector<std::string> textsAfter(const std::vector<PagePart>& parts, const std::string& name) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& tag = parts[i].text;
    if (!parts[i].tag || (tag != name && !tag.starts_with(name + " ")))
      continue;
    texts.push_back(i + 1 < parts.size() && !parts[i + 1].tag ? parts[i + 1].text : "");
  }
  return texts;
}

// The art's rows: the text of every <div> inside <div class="screen" ...>.
std::vector<std::string> artRows(const std::vector<PagePart>& parts) {
  std::vector<std::string> rows;
  int depth = 0;
  for (const PagePart& part : parts) {
    if (depth == 0) {
      if (part.tag && part.text.starts_with("div class=\"screen\""))
        depth = 1;
      continue;
    }
    if (part.tag && (part.text == "div" || part.text.starts_with("div "))) {
      if (++depth == 2)
        rows.emplace_back();
    } else if (part.tag && part.text == "/div") {
      if (--depth == 0)
        break;
    } else if (!part.tag && depth == 2) {
      rows.back() += part.text;
    }
  }
  return rows;
}

class WebTest : public BulletinTest {
 protected:
  void SetUp() override {
    BulletinTest::SetUp();
    stamp.dateTime = "2004-01-09T07:05:03";
  }
  std::string page(const HandTally& cities, const std::vector<Text255>& footer = {}) {
    BulletinRun run = runOf(cities);
    return webPage(run, footer);
  }
  std::string data(const HandTally& cities, std::uint64_t records = 0) {
    BulletinRun run = runOf(cities);
    run.records = records;
    return webData(run);
  }
};

bool shownAsQuestionMark(unsigned char c) {
  return c < 32 || c == 127 || c == '@';
}
bool dropped(unsigned char c) {
  return c < 32 || c == 127;
}

// Every byte a caller may type, in a label, and every byte a sysop may put in
// the title: text, never markup or an attribute.
TEST_F(WebTest, EveryByteOfALabelAndOfTheTitleIsText) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const std::string typed = std::string("QX") + static_cast<char>(byte) + "QX";
    HandTally cities({{7, typed}});
    config.boardTitle = Text255(std::string_view(typed));
    const std::vector<PagePart> parts = partsOf(page(cities));
    const std::string shownLabel =
        "QX" + (shownAsQuestionMark(byte) ? std::string("?") : mapped(std::string(1, byte))) + "QX";
    const std::string shownTitle =
        "QX" + (dropped(byte) ? std::string() : mapped(std::string(1, byte))) + "QX";
    SCOPED_TRACE("byte " + std::to_string(value));
    EXPECT_EQ(textsAfter(parts, "td"), (std::vector<std::string>{"1", shownLabel, "7"}));
    EXPECT_EQ(textsAfter(parts, "title"), std::vector<std::string>{shownTitle});
    EXPECT_EQ(textsAfter(parts, "caption"),
              std::vector<std::string>{"What Cities " + shownTitle + " Users Live In, as of "});
    for (const PagePart& part : parts) {
      if (part.tag) {
        EXPECT_EQ(part.text.find("QX"), std::string::npos) << part.text;
      }
    }
    // The art shows the label and the title too, in text.
    std::string art;
    for (const std::string& row : artRows(parts))
      art += row;
    EXPECT_NE(art.find(shownLabel), std::string::npos);
    EXPECT_NE(art.find(shownTitle), std::string::npos);
  }
}

// The title's quotes and the markup's own characters, as the page holds them.
TEST_F(WebTest, TheTitlesMarkupCharactersAreEscaped) {
  HandTally cities({{3, "AYER, MA"}});
  config.boardTitle = Text255(std::string_view("O'Brien's & <Co> \"x\""));
  EXPECT_NE(page(cities).find("<title>O&#39;Brien&#39;s &amp; &lt;Co&gt; &quot;x&quot;</title>"),
            std::string::npos);
}

TEST_F(WebTest, APageOfItsOwnThatRunsNothing) {
  HandTally cities(GoldenCities);
  const std::string text = page(cities);
  EXPECT_TRUE(
      text.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_NE(text.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"),
            std::string::npos);
  EXPECT_NE(text.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(text.find(".f3{color:#AA5500}"), std::string::npos);
  EXPECT_NE(text.find("<time datetime=\"2004-01-09T07:05:03\">2004-01-09 07:05:03</time>"),
            std::string::npos);
  for (std::string_view never :
       {"<script", "<link", "<img", "url(", "@import", "http:", "https:", " on", "\r"}) {
    EXPECT_EQ(text.find(never), std::string::npos) << never;
  }
  EXPECT_TRUE(text.ends_with("</html>\n"));
}

// The art is the IBM bulletin's characters, line for line, each row 80
// columns; the plain footer follows, its control bytes dropped.
TEST_F(WebTest, TheArtShowsTheIbmBulletinsCharacters) {
  HandTally cities(GoldenCities);
  const std::vector<std::string> plain = linesOf(written(BulletinStyle::Ibm, cities));
  fake::reset();
  const std::vector<Text255> footer = {Text255(std::string_view("Call \x01"
                                                                "again\x7f \x82!")),
                                       Text255(std::string(100, 'x'))};
  const std::vector<std::string> rows = artRows(partsOf(page(cities, footer)));
  std::vector<std::string> expected;
  for (const std::string& line : plain) {
    if (expected.size() < HeaderLines(BulletinStyle::Ibm) + 4 + 1)
      expected.push_back(mapped(line + std::string(80 - line.size(), ' ')));
  }
  expected.push_back(mapped("Call again \x82!" + std::string(80 - 13, ' ')));
  expected.push_back(std::string(80, 'x'));
  expected.push_back(std::string(20, 'x') + std::string(60, ' '));
  EXPECT_EQ(rows, expected);
}

// The colours a caller's terminal shows at a few cells, as the page's classes.
TEST_F(WebTest, TheArtHasTheTerminalsColours) {
  HandTally cities(GoldenCities);
  const std::string text = page(cities);
  for (std::string_view run :
       {"<span class=\"f14 b0\"> \xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97</span>"
        "<span class=\"f7 b0\">   </span>",
        "<span class=\"f7 b0\">As of:    </span><span class=\"f2 b0\">Compiled by </span>"
        "<span class=\"f11 b0\">Q</span><span class=\"f13 b0\">U</span>"
        "<span class=\"f9 b0\">AR</span><span class=\"f14 b0\">L</span>",
        "<span class=\"f12 b0\">\xe2\x95\x91</span><span class=\"f11 b0\">  120  </span>"
        "<span class=\"f14 b0\">WORCESTER, MA                  </span>",
        "<span class=\"f10 b0\">   45  </span>"}) {
    EXPECT_NE(text.find(run), std::string::npos) << run;
  }
}

// A JSON reader of the test's own: objects (their members in order),
// arrays, strings with every escape, and integers; nothing else, and no
// byte after the value but the one line end.
struct Json {
  enum class Kind { Object, Array, String, Number } kind = Kind::Number;
  // An object's member names, and their values in `items`, in order (a
  // pair of a name and a Json would need Json whole where it is declared).
  std::vector<std::string> members;
  std::vector<Json> items;
  std::string text;
  std::int64_t number = 0;
  const Json& operator[](const std::string& key) const {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i] == key)
        return items[i];
    }
    ADD_FAILURE() << "no member " << key;
    static const Json none;
    return none;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  std::optional<Json> document() {
    std::optional<Json> value = read();
    if (!value || at_ + 1 != text_.size() || text_[at_] != '\n')
      return std::nullopt;
    return value;
  }

 private:
  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n'))
      ++at_;
  }
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::optional<std::string> string() {
    if (!take('"'))
      return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c < 0x20)
        return std::nullopt;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size())
        return std::nullopt;
      char e = text_[at_++];
      static const std::string_view Simple = "\"\\/bfnrt";
      static const std::string_view Meant = "\"\\/\b\f\n\r\t";
      if (std::size_t k = Simple.find(e); k != std::string_view::npos) {
        out += Meant[k];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        unsigned code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
        at_ += 4;
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        return std::nullopt;
      }
    }
    if (at_ >= text_.size())
      return std::nullopt;
    ++at_;
    return out;
  }
  std::optional<Json> read() {
    blanks();
    if (at_ >= text_.size())
      return std::nullopt;
    Json value;
    char c = text_[at_];
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      if (take('}'))
        return value;
      do {
        std::optional<std::string> name = string();
        if (!name || !take(':'))
          return std::nullopt;
        std::optional<Json> member = read();
        if (!member)
          return std::nullopt;
        value.members.push_back(*name);
        value.items.push_back(*member);
      } while (take(','));
      return take('}') ? std::optional<Json>(value) : std::nullopt;
    }
    if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      if (take(']'))
        return value;
      do {
        std::optional<Json> item = read();
        if (!item)
          return std::nullopt;
        value.items.push_back(*item);
      } while (take(','));
      return take(']') ? std::optional<Json>(value) : std::nullopt;
    }
    if (c == '"') {
      std::optional<std::string> text = string();
      if (!text)
        return std::nullopt;
      value.kind = Json::Kind::String;
      value.text = *text;
      return value;
    }
    std::size_t start = at_;
    if (text_[at_] == '-')
      ++at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      ++at_;
    if (at_ == start)
      return std::nullopt;
    value.number = std::stoll(std::string(text_.substr(start, at_ - start)));
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::vector<std::string> namesOf(const Json& object) {
  return object.members;
}

TEST_F(WebTest, TheDataInItsOrderAndForm) {
  HandTally cities({{5, "AYER, MA"}, {2, "BANGOR, ME"}, {1, "NASHUA, NH"}});
  cities.tally.uncounted = 4;
  config.listSize = 2;
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  EXPECT_EQ(data(cities, 12),
            "{\n"
            "  \"board\": \"Harbor Town\",\n"
            "  \"generated\": \"2004-01-09T07:05:03\",\n"
            "  \"records\": 12,\n"
            "  \"counted\": 8,\n"
            "  \"cities\": 3,\n"
            "  \"uncounted\": 4,\n"
            "  \"listed\": [\n"
            "    {\n"
            "      \"rank\": 1,\n"
            "      \"city\": \"AYER, MA\",\n"
            "      \"callers\": 5\n"
            "    },\n"
            "    {\n"
            "      \"rank\": 2,\n"
            "      \"city\": \"BANGOR, ME\",\n"
            "      \"callers\": 2\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(WebTest, NoCitiesListNone) {
  HandTally none({});
  const std::optional<Json> read = JsonReader(data(none)).document();
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["listed"].kind, Json::Kind::Array);
  EXPECT_TRUE((*read)["listed"].items.empty());
  EXPECT_EQ((*read)["cities"].number, 0);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  EXPECT_EQ(data(none),
            "{\n"
            "  \"board\": \"Harbor Town\",\n"
            "  \"generated\": \"2004-01-09T07:05:03\",\n"
            "  \"records\": 0,\n"
            "  \"counted\": 0,\n"
            "  \"cities\": 0,\n"
            "  \"uncounted\": 0,\n"
            "  \"listed\": []\n"
            "}\n");
}

// Every byte value in a label and in the title, read back by the test's
// own parser: UTF-8 from code page 437, the label as the bulletin shows it,
// the title without its control bytes.
TEST_F(WebTest, TheDataReadsBackForEveryByte) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const std::string typed = std::string("QX") + static_cast<char>(byte) + "QX";
    HandTally cities({{70000, typed}, {3, "AYER, MA"}});
    config.boardTitle = Text255(std::string_view(typed));
    SCOPED_TRACE("byte " + std::to_string(value));
    const std::string text = data(cities, 70010);
    const std::optional<Json> read = JsonReader(text).document();
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(namesOf(*read), (std::vector<std::string>{"board", "generated", "records", "counted",
                                                        "cities", "uncounted", "listed"}));
    EXPECT_EQ((*read)["board"].text,
              "QX" + (dropped(byte) ? std::string() : mapped(std::string(1, byte))) + "QX");
    EXPECT_EQ((*read)["generated"].text, "2004-01-09T07:05:03");
    EXPECT_EQ((*read)["records"].number, 70010);
    EXPECT_EQ((*read)["counted"].number, 70003);
    EXPECT_EQ((*read)["cities"].number, 2);
    EXPECT_EQ((*read)["uncounted"].number, 0);
    const std::vector<Json>& listed = (*read)["listed"].items;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(namesOf(listed[0]), (std::vector<std::string>{"rank", "city", "callers"}));
    EXPECT_EQ(listed[0]["rank"].number, 1);
    EXPECT_EQ(listed[0]["city"].text,
              "QX" + (shownAsQuestionMark(byte) ? std::string("?") : mapped(std::string(1, byte))) +
                  "QX");
    EXPECT_EQ(listed[0]["callers"].number, 70000);
    EXPECT_EQ(listed[1]["city"].text, "AYER, MA");
  }
}

}  // namespace
}  // namespace quarlen

namespace quarlen {
namespace {

using namespace bulletin_test;

// The golden board's page and data, byte for byte: the same on every build.
// The page's footer is the plain one, even with the Ansi footer there. (The
// page's golden file is named .txt: Debian's lintian takes an .html file of
// long lines for a minified one without its source.)
TEST_F(BulletinTest, WebFilesMatchTheGoldenBytes) {
  HandTally cities(GoldenCities);
  config.boardTitle = Text255(std::string_view("Harbor Town"));
  stamp.dateTime = "2004-01-09T07:05:03";
  fake::addFile("FOOTER", GoldenFooter);
  fake::addFile("FOOTERg", GoldenAnsiFooter);
  BulletinRun run = runOf(cities);
  run.records = 200;
  writeWebFile(WebFile::Page, run);
  writeWebFile(WebFile::Data, run);
  EXPECT_TRUE(sameBytes(fake::fileBytes("BLT.html"), goldenBytes("web.html.txt")));
  EXPECT_TRUE(sameBytes(fake::fileBytes("BLT.json"), goldenBytes("web.json")));
  EXPECT_EQ(fake::console(), "");
}

}  // namespace
}  // namespace quarlen
