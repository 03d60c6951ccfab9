// The sample board as the README's first command runs it: scripts/run-sample.sh
// in a fresh folder, with this build's binaries, must leave both bulletins
// there, each opening with its header and closing with its own footer.

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/bulletin_text.h"
#include "support/processes.h"

namespace quarlen::test {
namespace {

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find("\r\n"));
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every LF is the end of a CR LF pair.
bool linesEndCrLf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      return false;
  }
  return endsWith(text, "\r\n");
}

TEST(SampleBoard, RunSampleWritesBothBulletinsWithTheirHeaders) {
  TempDir dir;
  const std::string buildDir = std::filesystem::path(QUARLEN_BINARY).parent_path().string();
  RunOutcome outcome =
      runProgram("bash", {sourcePath("scripts/run-sample.sh"), dir / "work", buildDir}, dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("\nComplete\n"), std::string::npos) << outcome.console;
  EXPECT_NE(outcome.console.find("Bulletin written: " + dir / "work/CITIES\n"), std::string::npos)
      << outcome.console;
  EXPECT_NE(outcome.console.find("Bulletin written: " + dir / "work/CITIESg\n"), std::string::npos)
      << outcome.console;

  const std::string title = "What Cities Blue Harbor BBS Users Live In";
  const std::string ibm = readFile(dir / "work/CITIES");
  const std::string ansi = readFile(dir / "work/CITIESg");
  ASSERT_FALSE(ibm.empty());
  ASSERT_FALSE(ansi.empty());

  // IBM style: 43 columns of art, then the stamp's label and the program credit.
  EXPECT_TRUE(endsWith(firstLine(ibm), "As of:    Compiled by QUARLEN, v1.0")) << firstLine(ibm);
  EXPECT_EQ(firstLine(ibm).size(), 78u);
  const std::string boxTop = "\xC9" + std::string(77, '\xCD') + "\xBB\r\n";
  EXPECT_NE(ibm.find("\r\n" + boxTop), std::string::npos);
  EXPECT_NE(ibm.find(title), std::string::npos);
  EXPECT_NE(ibm.find("WORCESTER, MA"), std::string::npos);
  EXPECT_TRUE(endsWith(ibm, readFile(sourcePath("examples/FOOTER"))));
  EXPECT_TRUE(linesEndCrLf(ibm));

  // ANSI style: the colour of the art first, the same title, the "g" footer.
  EXPECT_EQ(ansi.rfind("\x1b[0;1;36;40m", 0), 0u) << firstLine(ansi);
  EXPECT_NE(firstLine(ansi).find("\x1b[0;32mCompiled by "), std::string::npos);
  EXPECT_NE(ansi.find(title), std::string::npos);
  EXPECT_NE(ansi.find("WORCESTER, MA"), std::string::npos);
  EXPECT_TRUE(endsWith(ansi, readFile(sourcePath("examples/FOOTERg"))));
  EXPECT_TRUE(linesEndCrLf(ansi));
}

}  // namespace
}  // namespace quarlen::test
