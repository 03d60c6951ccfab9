// Helpers for tests that run the real quarlen binary on real files in a
// temporary folder: build USERS records and configuration files, run the
// program, read back what it wrote.

#ifndef QUARLEN_TESTS_E2E_E2E_SUPPORT_H_
#define QUARLEN_TESTS_E2E_E2E_SUPPORT_H_

#include <string>
#include <vector>

namespace quarlen::e2e {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunOutcome {
  std::string console;  // everything written to standard output
  int status = -1;      // exit status
};

// Runs a program with `args` (no program name) in folder `cwd`.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd);
// Runs the quarlen binary of this build.
RunOutcome runQuarlenBinary(const std::vector<std::string>& args, const std::string& cwd);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// One 400-byte USERS record: city at 25 (24 bytes), home phone at 74 (13
// bytes), security level at 107; text fields blank padded, the rest zero.
std::string userRecord(const std::string& city, const std::string& phone, int securityLevel);

// Seven (or any number of) configuration lines, each ended by CR LF.
std::string configLines(const std::vector<std::string>& lines);

// One city as an ASCII bulletin lists it.
struct ListedCity {
  std::string label;
  long long count;
};

// The cities of an ASCII-style bulletin, in the order listed.
std::vector<ListedCity> listedCities(const std::string& asciiBulletin);

// The console text of a run up to its first line after the banner: the four
// banner lines every run starts with.
std::string bannerText();

}  // namespace quarlen::e2e

#endif  // QUARLEN_TESTS_E2E_E2E_SUPPORT_H_
