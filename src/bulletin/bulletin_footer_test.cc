// The footer under the list: which file, its lines copied as they stand, and
// the warning when there is none.

#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "bulletin/bulletin_test_support.h"
#include "bulletin/web.h"

namespace quarlen {
namespace {

using namespace bulletin_test;

// One bulletin and its footer.
class BulletinFooter : public BulletinTest {};

// The last line of a bulletin without footer is its closing line, in Ansi
// with no colour code before it and nothing resetting the colours after it.
TEST_F(BulletinFooter, WithoutFooterTheClosingLineIsLast) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), AsciiClosing);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ibm, cities)).back(), IbmClosing);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), IbmClosing);
  EXPECT_EQ(fake::console(), "");
}

TEST_F(BulletinFooter, UpperCaseNulMeansNoFooterAndNoFileIsOpened) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("NUL"));
  fake::addFile("NUL", "must not appear\r\n");
  fake::addFile("NULg", "must not appear\r\n");
  for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
    EXPECT_EQ(written(style, cities).find("must not appear"), std::string::npos);
  }
  EXPECT_EQ(fake::console(), "");
}

TEST_F(BulletinFooter, LowerCaseNulIsAFileName) {
  HandTally cities(GoldenCities);
  config.footerPath = Text255(std::string_view("nul"));
  fake::addFile("nul", "a footer called nul\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), "a footer called nul");
  BulletinRun run = runOf(cities);
  fake::removeFile("nul");
  writeBulletin(BulletinStyle::Ascii, run);
  EXPECT_EQ(fake::console(), WarningText + "quarlen: footer nul: not found\n");
}

// With /G the warning shows while the plain bulletin is written, and not
// again for the Ansi one.
TEST_F(BulletinFooter, MissingFooterWarnsOncePerRun) {
  HandTally cities(GoldenCities);
  BulletinRun run = runOf(cities);
  const std::string warned = WarningText + "quarlen: footer FOOTER: not found\n";
  writeBulletin(BulletinStyle::Ibm, run);
  EXPECT_EQ(fake::console(), warned);
  EXPECT_TRUE(run.footerWarned);
  writeBulletin(BulletinStyle::Ansi, run);
  EXPECT_EQ(fake::console(), warned);
  EXPECT_EQ(fake::standardError(), warned);
  EXPECT_EQ(linesOf(fake::fileBytes("BLT")).back(), IbmClosing);
  EXPECT_EQ(linesOf(fake::fileBytes("BLTg")).back(), IbmClosing);
}

TEST_F(BulletinFooter, AnsiTakesThePlainFooterWhenItHasNoneOfItsOwn) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "plain footer\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), "plain footer");
  fake::failOpen("FOOTERg", EACCES);
  fake::addFile("FOOTERg", "unreadable\r\n");
  EXPECT_EQ(linesOf(written(BulletinStyle::Ansi, cities)).back(), "plain footer");
  EXPECT_EQ(fake::console(), "");
  EXPECT_EQ(fake::openHandles(), 0);
}

TEST_F(BulletinFooter, AnyFooterOpenFailureGivesTheSameWarning) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "locked\r\n");
  fake::failOpen("FOOTER", EMFILE);
  EXPECT_EQ(linesOf(written(BulletinStyle::Ascii, cities)).back(), AsciiClosing);
  EXPECT_EQ(fake::console(), WarningText + "quarlen: footer FOOTER: too many open files\n");
}

struct FooterCase {
  const char* name;
  std::string footer;
  std::string copied;  // what follows the closing line
};
void PrintTo(const FooterCase& c, std::ostream* os) {
  *os << c.name;
}

class FooterCopyTest : public BulletinTest, public ::testing::WithParamInterface<FooterCase> {};

TEST_P(FooterCopyTest, CopiesTheFooterLineByLine) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", GetParam().footer);
  std::string bytes = written(BulletinStyle::Ibm, cities);
  std::string closing = IbmClosing + "\r\n";
  std::size_t end = bytes.find(closing);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(visible(bytes.substr(end + closing.size())), visible(GetParam().copied));
  EXPECT_EQ(fake::console(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FooterCopyTest,
    ::testing::Values(
        FooterCase{"Empty", "", ""}, FooterCase{"CrLfLines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        FooterCase{"LastLineWithoutEnd", "one\r\ntwo", "one\r\ntwo\r\n"},
        FooterCase{"EmptyLinesKept", "\r\n\r\nthree\r\n", "\r\n\r\nthree\r\n"},
        FooterCase{"CrAlone", "one\rtwo\r", "one\r\ntwo\r\n"},
        FooterCase{"LineFeedAloneIsACharacter", "one\ntwo\r\n", "one\ntwo\r\n"},
        FooterCase{"EndOfFileMarkMidLine", "one\r\ntw\x1ao\r\nthree\r\n", "one\r\ntw\r\n"},
        FooterCase{"EndOfFileMarkAtLineStart", "one\r\n\x1atwo\r\n", "one\r\n"},
        FooterCase{"LongLineKeeps255", std::string(300, 'a') + "\r\nnext\r\n",
                   std::string(255, 'a') + "\r\nnext\r\n"},
        // Only the configuration skips a UTF-8 byte-order mark.
        FooterCase{"ByteOrderMarkKept", "\xEF\xBB\xBFone\r\n", "\xEF\xBB\xBFone\r\n"},
        FooterCase{"BytesUnchanged", std::string("\x1b[1;31m\xb0\xdb\x00\xff\r\n", 13),
                   std::string("\x1b[1;31m\xb0\xdb\x00\xff\r\n", 13)}),
    [](const ::testing::TestParamInfo<FooterCase>& info) { return std::string(info.param.name); });

TEST_F(BulletinFooter, AReadErrorInsideTheFooterEndsTheRun) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "one\r\ntwo\r\n");
  fake::failReadAt("FOOTER", 0, EIO);
  BulletinRun run = runOf(cities);
  std::optional<RuntimeError> error =
      runtimeErrorOf([&] { writeBulletin(BulletinStyle::Ascii, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, runtime_code::DiskReadError);
  EXPECT_EQ(error->stage, "footer read");
  EXPECT_EQ(error->subject, "footer FOOTER");
}

// The web page copies the footer too: a read of it that fails names the
// footer, not the page.
TEST_F(BulletinFooter, AReadErrorInsideTheFooterOfTheWebPageNamesTheFooter) {
  HandTally cities(GoldenCities);
  fake::addFile("FOOTER", "one\r\ntwo\r\n");
  fake::failReadAt("FOOTER", 0, EIO);
  BulletinRun run = runOf(cities);
  std::optional<RuntimeError> error = runtimeErrorOf([&] { writeWebFile(WebFile::Page, run); });
  ASSERT_TRUE(error) << "no run-time error";
  EXPECT_EQ(error->code, runtime_code::DiskReadError);
  EXPECT_EQ(error->stage, "footer read");
  EXPECT_EQ(error->subject, "footer FOOTER");
}

// The board title and the footers are the sysop's own: '@' codes and escape
// sequences in them reach the bulletin as they stand, beside a city whose
// '@' does not.
TEST_F(BulletinFooter, TheTitleAndTheFooterKeepTheirBytes) {
  HandTally cities({{5, "A@B\x1b[2J, MA"}});
  config.boardTitle = Text255(std::string_view("@X1F Cove\x1b[5m"));
  const std::string footer = "@CLS@\x1b[1;31mThanks\x07 for calling!\x1b[0m\r\n";
  fake::addFile("FOOTER", footer);
  fake::addFile("FOOTERg", footer);
  for (BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ibm, BulletinStyle::Ansi}) {
    SCOPED_TRACE(static_cast<int>(style));
    std::string bulletin = written(style, cities);
    EXPECT_NE(bulletin.find("What Cities @X1F Cove\x1b[5m Users Live In"), std::string::npos)
        << visible(bulletin);
    EXPECT_TRUE(bulletin.ends_with("\r\n" + footer)) << visible(bulletin);
    EXPECT_NE(bulletin.find("A?B?[2J, MA"), std::string::npos) << visible(bulletin);
    EXPECT_EQ(bulletin.find("A@B"), std::string::npos) << visible(bulletin);
  }
}

}  // namespace
}  // namespace quarlen
