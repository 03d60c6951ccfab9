/*
 * Runs a program on files in a temporary folder and turns its output and exit into values a test
 * can compare. Input is built with userRecord and configLines and stored by writeFile; runProgram
 * starts the program, and listedCities takes the resulting bulletin apart. Failing to make a
 * folder, spawn, wait or write throws, while readFile gives an empty string for a file it cannot
 * open.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quarlen::e2e {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlen-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string names the real folder only after this call.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is not thrown, which from a destructor would end the
  // process; the folder then stays behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
  // Deleted on return, so the captured output must be read before then. Standard error is not
  // captured.
  TempDir scratch;
  std::string outPath = scratch / "stdout";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argvStrings is complete, since growing it could move the strings.
  for (std::string& s : argvStrings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  // posix_spawn has no portable way to set the working folder; go through sh.
  std::string script = "cd \"$0\" && exec \"$@\"";
  // The shell sees cwd as $0 and the program with its arguments as "$@", so spaces in them need no
  // quoting. A relative program path resolves from cwd. If cd fails, the program never starts and
  // the shell's nonzero status is returned; otherwise exec makes the status the program's own.
  std::vector<char*> shArgv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), script.data(),
                            const_cast<char*>(cwd.c_str())};
  for (char* a : argv)
    shArgv.push_back(a);

  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, shArgv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("posix_spawn failed");
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) < 0)
    throw std::runtime_error("waitpid failed");

  RunOutcome outcome;
  outcome.console = readFile(outPath);
  // Death by signal 11 gives 139, as a shell reports it.
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

RunOutcome runQuarlenBinary(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram(QUARLEN_BINARY, args, cwd);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool fileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

namespace {
// Longer text is cut at width. The caller must keep offset + width inside the record.
void putField(std::string& record, std::size_t offset, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i)
    record[offset + i] = i < text.size() ? text[i] : ' ';
}
}  // namespace

std::string userRecord(const std::string& city, const std::string& phone, int securityLevel) {
  std::string record(400, '\0');
  putField(record, 0, 25, "TEST USER");
  putField(record, 25, 24, city);
  putField(record, 49, 12, "SECRET");
  putField(record, 61, 13, "");
  putField(record, 74, 13, phone);
  // Kept as a single byte, so 255 fits but 256 would become 0.
  record[107] = static_cast<char>(static_cast<unsigned char>(securityLevel));
  return record;
}

std::string configLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// The cities of an ASCII bulletin, in the order listed: every row holds one
// or two cells of "|", a count, two blanks, a label and its blanks.
std::vector<ListedCity> listedCities(const std::string& bulletin) {
  std::vector<ListedCity> cities;
  std::istringstream in(bulletin);
  std::string line;
  bool inRows = false;
  int boxLines = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("+-", 0) == 0) {
      ++boxLines;
      inRows = boxLines == 3;  // after the lines above and below the headings
      if (boxLines == 4)
        break;
      continue;
    }
    if (!inRows)
      continue;
    // Cells are separated by bars; the count comes before the first two blanks.
    std::size_t pos = 1;
    // For "|  2  SALEM, OR  |" the cell is "  2  SALEM, OR  ": start is 2, gap is 3, so the count
    // is 2 and the label begins at 5. A blank cell is skipped.
    while (pos < line.size()) {
      std::size_t bar = line.find('|', pos);
      std::string cell = line.substr(pos, bar - pos);
      pos = bar + 1;
      std::size_t start = cell.find_first_not_of(' ');
      if (start == std::string::npos)
        continue;
      std::size_t gap = cell.find("  ", start);
      std::string label = cell.substr(gap + 2);
      label.erase(label.find_last_not_of(' ') + 1);
      cities.push_back({label, std::stoll(cell.substr(start, gap - start))});
    }
  }
  return cities;
}

std::string bannerText() {
  return "\nQUARLEN v1.0 -- PCBoard Quarlen Bulletin Generator\n"
         "        By the QUARLEN developers - Quiet Cove BBS.\n\n";
}

}  // namespace quarlen::e2e
