// The README's first night, run as written on a board of the test's own: the
// code blocks marked <!-- first-night --> (the copy of the examples, the edit
// of the seven lines, --check) in order, then the command of the cron line
// marked <!-- cron-line -->, as cron runs it: sh, a bare environment, no
// terminal. Only the board's folder and the examples' folder are put in
// their place, so the text cannot go stale.

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/bulletin_text.h"
#include "support/processes.h"

namespace quarlen::test {
namespace {

// The folders the README names, as a sysop's machine has them.
const std::string BoardFolder = "/srv/bbs";
const std::string ExamplesFolder = "/usr/share/doc/quarlen/examples";

// The body of every fenced block that follows a line `marker`, in order.
std::vector<std::string> markedBlocks(const std::string& readme, const std::string& marker) {
  std::vector<std::string> blocks;
  std::istringstream lines(readme);
  std::string line;
  bool marked = false;
  bool inside = false;
  std::string block;
  while (std::getline(lines, line)) {
    if (inside) {
      if (line == "```") {
        blocks.push_back(block);
        inside = false;
      } else {
        block += line + "\n";
      }
    } else if (line == marker) {
      marked = true;
    } else if (marked && line.rfind("```", 0) == 0) {
      inside = true;
      marked = false;
      block.clear();
    } else if (!line.empty()) {
      marked = false;
    }
  }
  EXPECT_FALSE(inside) << "a block after " << marker << " is not closed";
  return blocks;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A cron line of /etc/cron.d: five time fields and the user, then the command.
std::string cronCommand(const std::string& line) {
  std::istringstream fields(line);
  std::string field;
  for (int i = 0; i < 6; ++i)
    fields >> field;
  std::string command;
  std::getline(fields >> std::ws, command);
  return command;
}

TEST(ReadmeFirstNight, TheCopyTheEditTheCheckAndTheCronLineWorkAsWritten) {
  const std::string readme = readFile(sourcePath("README.md"));
  const std::vector<std::string> steps = markedBlocks(readme, "<!-- first-night -->");
  const std::vector<std::string> cron = markedBlocks(readme, "<!-- cron-line -->");
  ASSERT_FALSE(steps.empty()) << "README.md marks no first-night block";
  ASSERT_EQ(cron.size(), 1u) << "README.md marks no cron line, or more than one";

  // The board as the sysop has it before the first night: the board's own
  // USERS file and the folder of its bulletins, and quarlen on the path.
  TempDir dir;
  const std::string board = dir / "srv/bbs";
  std::filesystem::create_directories(board + "/main");
  std::filesystem::create_directories(board + "/gen");
  RunOutcome users = runMakeUsersBinary(
      {"--records", "300", "--seed", "11", "--output", board + "/main/USERS"}, dir.path());
  ASSERT_EQ(users.status, 0);
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_symlink(programsUnderTest().quarlen, dir / "bin/quarlen");

  std::string script = "set -eu\nexport PATH=" + dir / "bin" + ":$PATH\n";
  for (const std::string& step : steps) {
    // Nothing the steps do may reach the machine's own folders.
    ASSERT_EQ(step.find("sudo"), std::string::npos) << step;
    ASSERT_EQ(step.find("/etc/"), std::string::npos) << step;
    script += replaced(replaced(step, ExamplesFolder, sourcePath("examples")), BoardFolder, board);
  }
  ASSERT_NE(steps.front().find("cd " + BoardFolder + "\n"), std::string::npos)
      << "the first step does not start in the board's folder:\n"
      << steps.front();

  RunOutcome night = runProgram("bash", {"-c", script}, dir.path());
  ASSERT_EQ(night.status, 0) << night.console;
  EXPECT_NE(night.console.find("\nTonight's run would succeed.\n"), std::string::npos)
      << night.console;

  // The bulletin and its footer, as the edited configuration names them.
  const std::vector<std::string> config = linesOf(readFile(board + "/quarlen.cnf"));
  ASSERT_GE(config.size(), 3u);
  const std::string bulletin = board + "/" + config[1];
  const std::string footer = board + "/" + config[2];
  EXPECT_FALSE(fileExists(bulletin)) << "--check wrote the bulletin";

  // The cron line is the package's, and its command runs as cron runs it.
  const std::string line = cron.front().substr(0, cron.front().find('\n'));
  const std::string packaged = readFile(sourcePath("examples/quarlen.cron"));
  EXPECT_NE(packaged.find("\n" + line + "\n"), std::string::npos)
      << "examples/quarlen.cron lacks the README's line: " << line;
  const std::string command = replaced(cronCommand(line), BoardFolder, board);
  ASSERT_NE(command.find(board), std::string::npos) << line;
  RunOutcome nightly = runProgram(
      "bash",
      {"-c", "setsid -w env -i PATH=\"$1\":/usr/bin:/bin sh -c \"$2\" </dev/null 2>\"$3\"", "cron",
       dir / "bin", command, dir / "cron-mail"},
      dir.path());
  EXPECT_EQ(nightly.status, 0);
  EXPECT_EQ(nightly.console, "");
  EXPECT_EQ(readFile(dir / "cron-mail"), "") << "cron would mail this";

  for (const auto& [written, foot] :
       {std::pair{bulletin, footer}, std::pair{bulletin + "g", footer + "g"}}) {
    ASSERT_TRUE(fileExists(written)) << written;
    EXPECT_TRUE(endsWith(readFile(written), readFile(foot))) << written << " lacks " << foot;
  }
}

}  // namespace
}  // namespace quarlen::test
