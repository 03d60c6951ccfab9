#include "driver/run.h"

#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "bulletin/bulletin.h"
#include "driver/check.h"
#include "driver/config.h"
#include "driver/run_stamp.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "platform/platform.h"
#include "tally/city_tally.h"
#include "tally/ranking.h"
#include "users/user_scan.h"

namespace quarlen {

namespace {

// Exit status of a run that found no configuration or no USERS file, so that
// a batch job can tell nothing was written.
constexpr int NotFoundStatus = 2;

// Arguments that ask the program about itself when they stand alone. A file of
// that name, where there is one, is still the configuration.
constexpr std::array<std::string_view, 4> HelpOptions = {"--help", "-h", "-?", "/?"};
constexpr std::string_view VersionOption = "--version";
constexpr std::string_view CheckOption = "--check";

// The version in the build's project().
constexpr std::string_view Version = QUARLEN_VERSION;

// The console's credit line after its eight blanks.
constexpr std::string_view ConsoleCredit = "By the QUARLEN developers - Quiet Cove BBS.";
static_assert(ConsoleCredit.size() == 43);

void printBanner() {
  consoleLine();
  consoleLine("QUARLEN v1.0 -- PCBoard Quarlen Bulletin Generator");
  consoleLine("        " + std::string(ConsoleCredit));
  consoleLine();
}

void printUsage() {
  consoleLine("Usage:  quarlen quarlen.cnf /i /a /g");
  consoleLine();
  consoleLine("  quarlen.cnf = configuration file");
  consoleLine("  /a  output using only ASCII characters");
  consoleLine("  /i  output using IBM line drawing character set");
  consoleLine("  /g  output an IBM graphics file");
  consoleLine();
}

// Whether the first argument is `option` rather than the name of a
// configuration file: nothing a run could read stands at that name (a folder
// is no configuration either).
bool firstArgumentIs(const std::vector<std::string>& args, std::string_view option) {
  if (args.empty() || args[0] != option)
    return false;
  platform::FileKind kind = platform::kindOfPath(args[0]);
  return kind == platform::FileKind::Missing || kind == platform::FileKind::Directory;
}

bool onlyArgumentIs(const std::vector<std::string>& args, std::string_view option) {
  return args.size() == 1 && firstArgumentIs(args, option);
}

bool asksForHelp(const std::vector<std::string>& args) {
  for (std::string_view option : HelpOptions) {
    if (onlyArgumentIs(args, option))
      return true;
  }
  return false;
}

// Prints the run's last two lines, to standard error: the run-time error and
// which file and why. The console may be what failed, so its own failure is
// ignored and the exit status still tells.
int reportRuntimeError(const RuntimeError& error) {
  const std::string end(platform::consoleLineEnd());
  const std::string cause = !error.cause.empty() ? error.cause
                            : error.error != 0   ? errorWords(error.error)
                                                 : std::string(error.stage);
  platform::consoleWrite(platform::Stream::Error, "Runtime error " + std::to_string(error.code) +
                                                      " at " + std::string(error.stage) + "." +
                                                      end);
  platform::consoleWrite(platform::Stream::Error, causeLine(error.subject, {}, cause) + end);
  return error.code;
}

// Runs `step`; a run-time error that names no file yet names `subject`.
template <typename Step>
auto naming(const std::string& subject, Step step) {
  try {
    return step();
  } catch (RuntimeError& error) {
    if (error.subject.empty())
      error.subject = subject;
    throw;
  }
}

// Why the configuration was not read: the error of the open, or what stands
// at the name when the run would not open it.
std::string configCause(const std::string& path, int openError) {
  if (openError != 0)
    return errorWords(openError);
  switch (platform::kindOfPath(path)) {
    case platform::FileKind::Directory:
      return causeWords(Cause::Folder);
    case platform::FileKind::Device:
      return causeWords(Cause::Device);
    case platform::FileKind::Missing:
      break;
    default:
      return causeWords(Cause::NotRegular);
  }
  return errorWords(ENOENT);
}

std::string usersCause(const std::string& path, const UsersTrouble& trouble) {
  if (trouble.error == 0) {
    return causeWords(platform::kindOfPath(path) == platform::FileKind::Directory
                          ? Cause::Folder
                          : Cause::NotRegular);
  }
  return errorWords(trouble.error);
}

// The one block of memory a run obtains, for the tally, given back when the
// run ends however it ends.
class TallyBlock {
 public:
  TallyBlock() : memory_(platform::obtainMemory(sizeof(TallyTables))) {}
  ~TallyBlock() {
    if (memory_ != nullptr)
      platform::releaseMemory(memory_);
  }
  TallyBlock(const TallyBlock&) = delete;
  TallyBlock& operator=(const TallyBlock&) = delete;
  void* memory() const { return memory_; }

 private:
  void* memory_;
};

int run(const std::vector<std::string>& args, CityTally& tally, const TallyBlock& block) {
  if (onlyArgumentIs(args, VersionOption)) {
    consoleLine("quarlen " + std::string(Version));
    return 0;
  }
  if (block.memory() == nullptr)
    throw RuntimeError{runtime_code::OutOfMemory, OutOfMemoryStage, ENOMEM};
  createTally(tally, block.memory());
  printBanner();
  if (args.empty()) {
    printUsage();
    return 0;
  }
  if (asksForHelp(args)) {
    printUsage();
    consoleLine("More in the manual, " + std::string(platform::manualName()) +
                ": --check, --version, the configuration file.");
    return 0;
  }
  if (firstArgumentIs(args, CheckOption)) {
    if (args.size() < 2) {
      consoleErrorLine("ERROR:  Name the configuration file to check: quarlen --check quarlen.cnf");
      return NotFoundStatus;
    }
    return checkRun(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  Switches switches = readSwitches(args);
  RunStamp stamp = makeRunStamp(platform::now());

  platform::FileId configFile;
  ConfigReading reading;
  std::optional<Config> config = naming("configuration " + visibleText(args[0]),
                                        [&] { return readConfig(args[0], &configFile, &reading); });
  if (!config) {
    consoleErrorLine(ConfigurationNotFound);
    // Why, in the one line after: the sysop reads it in the morning's mail.
    consoleCauseLine("configuration", args[0], configCause(args[0], reading.openError));
    return NotFoundStatus;
  }
  clearTally(tally);
  const std::string_view usersPath = asChars(config->usersPath.bytes());
  UsersTrouble usersTrouble;
  std::optional<ScanResult> scan = scanUsers(*config, tally, &usersTrouble);
  if (!scan) {
    consoleErrorLine(UsersNotFound);
    consoleCauseLine("USERS file", usersPath,
                     usersCause(systemPathOf(config->usersPath), usersTrouble));
    return NotFoundStatus;
  }

  consoleLine(std::to_string(tally.cityCount) + " cities found.");
  if (tally.uncounted > 0) {
    consoleErrorLine("WARNING:  " + std::to_string(tally.uncounted) +
                     " callers of further cities were not counted.");
    consoleCauseLine(
        "USERS file", usersPath,
        causeWords(Cause::TallyFull) + " (at most " + std::to_string(LabelCapacity) + ")");
  }
  consoleLine("Sorting...");
  rankCities(tally);

  adjustListSize(*config, tally);
  BulletinRun bulletins{
      *config, stamp, tally, scan->usersFile, args[0], configFile, switches.graphicsSwitch};
  // Every name the run will write is checked before the first byte is.
  BulletinStyle plain = switches.asciiSwitch ? BulletinStyle::Ascii : BulletinStyle::Ibm;
  checkBulletinName(plain, bulletins);
  if (switches.graphicsSwitch)
    checkBulletinName(BulletinStyle::Ansi, bulletins);
  writeBulletin(plain, bulletins);
  if (switches.graphicsSwitch)
    writeBulletin(BulletinStyle::Ansi, bulletins);

  consoleLine();
  consoleLine("Complete");
  return 0;
}

}  // namespace

Switches readSwitches(const std::vector<std::string>& args) {
  Switches switches;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].size() < 2)
      continue;
    switch (args[i][1]) {
      case 'A':
      case 'a':
        switches.asciiSwitch = true;
        break;
      case 'I':
      case 'i':
        switches.ibmSwitch = true;
        break;
      case 'G':
      case 'g':
        switches.graphicsSwitch = true;
        break;
      default:
        break;
    }
  }
  return switches;
}

int runQuarlen(const std::vector<std::string>& args) {
  // Before anything is opened: a closed standard stream would otherwise hand
  // its number to the next file opened, perhaps the USERS file.
  int guarded = platform::guardStandardStreams();
  if (guarded < 0)
    return reportRuntimeError(RuntimeError{
        runtimeCodeOf(-guarded, IoKind::Open), ConsoleStage, -guarded, {}, "standard streams"});
  TallyBlock block;
  CityTally tally;
  int status;
  try {
    status = run(args, tally, block);
  } catch (const RuntimeError& error) {
    status = reportRuntimeError(error);
  } catch (const std::bad_alloc&) {
    status = reportRuntimeError(RuntimeError{runtime_code::OutOfMemory, OutOfMemoryStage, ENOMEM});
  }
  releaseTally(tally);
  return status;
}

}  // namespace quarlen
