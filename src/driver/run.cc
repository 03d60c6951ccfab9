#include "driver/run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "bulletin/bulletin.h"
#include "bulletin/web.h"
#include "driver/check.h"
#include "driver/config.h"
#include "driver/map_run.h"
#include "driver/run_stamp.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "platform/platform.h"
#include "tally/city_tally.h"
#include "tally/ranking.h"
#include "users/base_scan.h"
#include "users/pcboard.h"

namespace quarlen {

namespace {

// Exit status of a run that found no configuration or no USERS file, or whose
// /W has no folder to write in, so that a batch job can tell nothing was
// written.
constexpr int NotFoundStatus = 2;

// Arguments that ask the program about itself, or check tonight's run. The
// long ones are options wherever they stand, before the configuration or
// after it and the switches, once or more; the short forms of --help only
// as the first argument, where no switch stands. A configuration file of
// such a name is given as ./--check.
constexpr std::string_view HelpOption = "--help";
constexpr std::array<std::string_view, 3> ShortHelpOptions = {"-h", "-?", "/?"};
constexpr std::string_view VersionOption = "--version";
constexpr std::string_view CheckOption = "--check";
// What starts an option of the long form: an argument that starts so and is
// none of the three is a mistyped option, never a file's name or a switch.
constexpr std::string_view LongOptionStart = "--";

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

// The help after the usage text: what each switch and option does, an
// example and where the manual is.
void printHelp() {
  consoleLine("Switches, after the configuration file, in upper or lower case:");
  consoleLine("  /A  writes the bulletin with ASCII characters only (+ - |)");
  consoleLine("  /I  writes the bulletin with the IBM double-line box (the default)");
  consoleLine("  /G  adds the ANSI colour bulletin <bulletin>g");
  consoleLine("  /W  adds the web page <bulletin>.html and its data <bulletin>.json");
  consoleLine("  /M  adds the map <bulletin>M (and <bulletin>Mg with /G); /M5 shows a place");
  consoleLine("      only from 5 callers (3 without a number)");
  consoleLine();
  consoleLine("Options, anywhere on the line:");
  consoleLine("  --check CONFIG [/G]  tells whether tonight's run would succeed, and why not;");
  consoleLine("                       nothing is scanned or written");
  consoleLine("  --help               shows this text, as do -h, -? and /? first on the line");
  consoleLine("  --version            shows the version and the licence");
  consoleLine("--help wins over --version, and both over --check. Any other argument that");
  consoleLine("starts with -- is refused: a configuration file so named is given as ./--check.");
  consoleLine();
  consoleLine("Example:");
  consoleLine("  quarlen quarlen.cnf /G");
  consoleLine();
  consoleLine("More in the manual, " + std::string(platform::manualName()) + ".");
}

void printVersion() {
  consoleLine("quarlen " + std::string(Version));
  consoleLine("Copyright (c) 2026 The QUARLEN developers");
  consoleLine("License: MIT, as the LICENSE file that comes with the program says.");
  consoleLine("The software is provided \"as is\", without warranty of any kind.");
}

// The command line sorted: the options asked for, the first mistyped one,
// and the rest (the configuration, then the switches) in their order.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;
  std::optional<std::string> mistyped;
  std::vector<std::string> operands;
};

CommandLine readCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == HelpOption || (i == 0 && std::find(ShortHelpOptions.begin(), ShortHelpOptions.end(),
                                                  arg) != ShortHelpOptions.end())) {
      line.help = true;
    } else if (arg == VersionOption) {
      line.version = true;
    } else if (arg == CheckOption) {
      line.check = true;
    } else if (arg.starts_with(LongOptionStart)) {
      if (!line.mistyped)
        line.mistyped = args[i];
    } else {
      line.operands.push_back(args[i]);
    }
  }
  return line;
}

int reportMistypedOption(std::string_view arg) {
  consoleErrorLine("quarlen: unrecognized option '" + visibleText(arg) + "'");
  consoleErrorLine("Try 'quarlen --help' for more information.");
  return NotFoundStatus;
}

// Prints the run's last two lines, to standard error: the run-time error and
// which file and why. The console may be what failed, so its own failure is
// ignored and the exit status still tells.
int reportRuntimeError(const RuntimeError& error) {
  try {
    consoleFlush();
  } catch (const RuntimeError&) {
  }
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

// A scan that read no record because a read or a lock failed: its lines
// have named the file and the cause, and the night ends as failed, with
// yesterday's bulletins left as they are.
int reportNothingRead() {
  consoleErrorLine("Runtime error " + std::to_string(runtime_code::DiskReadError) + " at " +
                   std::string(UsersReadStage) + ".");
  return runtime_code::DiskReadError;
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

// Why the configuration was not read or is not obeyed: what is wrong with a
// file that is there (a link not followed, another who may change it), the
// error of the open, or what stands at the name when the run would not open
// it.
std::string configCause(const std::string& path, const ConfigReading& reading) {
  if (std::string why = refusalWords(reading); !why.empty())
    return why;
  if (reading.openError != 0)
    return errorWords(reading.openError);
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
  if (!trouble.link.path.empty())
    return refusedCause(trouble.link, Cause::UsersFile);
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

// Reads the base line 1 names into the tally: what the scan read, or no
// value when the run ends here, its lines printed and `status` its exit
// status.
std::optional<ScanResult> readBase(const Config& config, CityTally& tally, int& status) {
  const std::string_view usersPath = asChars(config.usersPath.bytes());
  // Line 1 names PCBoard's USERS file or another package's user base.
  const BaseChoice base = chooseBase(config);
  if (!base.refusal.empty()) {
    consoleErrorLine(std::string(ErrorLead) + base.refusal);
    consoleCauseLine("user base", usersPath, causeWords(Cause::BaseNotRead));
    status = NotFoundStatus;
    return std::nullopt;
  }
  for (const std::string& warning : base.warnings) {
    consoleErrorLine(warning);
    consoleCauseLine("user base", usersPath, causeWords(Cause::BaseLeftOver));
  }
  UsersTrouble usersTrouble;
  std::optional<ScanResult> scan = base.format == BaseFormat::PCBoard
                                       ? scanUsers(config, tally, &usersTrouble)
                                       : scanBase(config, base, tally, &usersTrouble);
  if (!scan) {
    consoleErrorLine(UsersNotFound);
    consoleCauseLine("USERS file", usersPath,
                     usersCause(systemPathOf(config.usersPath), usersTrouble));
    status = NotFoundStatus;
    return std::nullopt;
  }
  if (!scan->refusal.empty()) {
    consoleErrorLine(std::string(ErrorLead) + scan->refusal);
    consoleCauseLine("user base", usersPath, causeWords(Cause::ReadNow));
    status = NotFoundStatus;
    return std::nullopt;
  }
  if (scan->readFailed && scan->records == 0) {
    status = reportNothingRead();
    return std::nullopt;
  }
  if (base.format == BaseFormat::PCBoard) {
    const std::string refusal = refusalOfLookAlike(config, scan->usersFile);
    if (!refusal.empty()) {
      consoleErrorLine(std::string(ErrorLead) + refusal);
      consoleCauseLine("USERS file", usersPath, causeWords(Cause::BaseNotRead));
      status = NotFoundStatus;
      return std::nullopt;
    }
  }
  return scan;
}

// Writes the bulletins the switches ask for, every name checked before the
// first byte is written: the exit status.
int writeBulletins(Config& config, const Switches& switches, const RunStamp& stamp,
                   CityTally& tally, const ScanResult& scan, const std::string& configPath,
                   const platform::FileId& configFile) {
  adjustListSize(config, tally);
  BulletinRun bulletins{
      config, stamp, tally, scan.usersFile, configPath, configFile, switches.graphicsSwitch};
  bulletins.records = scan.records;
  bulletins.auxiliaryFiles = scan.auxiliaryFiles;
  BulletinStyle plain = switches.asciiSwitch ? BulletinStyle::Ascii : BulletinStyle::Ibm;
  if (switches.webSwitch && bulletinWrittenInPlace(plain, bulletins)) {
    consoleErrorLine(std::string(NoWebFolderError));
    return NotFoundStatus;
  }
  std::unique_ptr<MapRun> maps;
  if (switches.mapSwitch)
    maps = prepareMaps(configPath, plain, switches.graphicsSwitch, switches.fewestShown, bulletins);
  checkBulletinName(plain, bulletins);
  if (switches.graphicsSwitch)
    checkBulletinName(BulletinStyle::Ansi, bulletins);
  if (switches.webSwitch) {
    checkWebFileName(WebFile::Page, bulletins);
    checkWebFileName(WebFile::Data, bulletins);
  }
  if (maps)
    checkMaps(*maps, bulletins);
  writeBulletin(plain, bulletins);
  if (switches.graphicsSwitch)
    writeBulletin(BulletinStyle::Ansi, bulletins);
  if (switches.webSwitch) {
    writeWebFile(WebFile::Page, bulletins);
    writeWebFile(WebFile::Data, bulletins);
  }
  if (maps)
    writeMaps(*maps, bulletins);
  return 0;
}

int run(const std::vector<std::string>& commandLine, CityTally& tally, const TallyBlock& block) {
  const CommandLine line = readCommandLine(commandLine);
  // A mistyped option is refused before anything else, with no banner,
  // wherever it stands and whatever else was asked, so that a mistyped
  // --check never runs the night.
  if (line.mistyped)
    return reportMistypedOption(*line.mistyped);
  if (line.version && !line.help) {
    printVersion();
    return 0;
  }
  if (block.memory() == nullptr)
    throw RuntimeError{runtime_code::OutOfMemory, OutOfMemoryStage, ENOMEM};
  createTally(tally, block.memory());
  printBanner();
  if (line.help) {
    printUsage();
    printHelp();
    return 0;
  }
  // The configuration and the switches, as if no option had stood among them.
  const std::vector<std::string>& args = line.operands;
  if (line.check) {
    if (args.empty()) {
      consoleErrorLine("ERROR:  Name the configuration file to check: quarlen --check quarlen.cnf");
      return NotFoundStatus;
    }
    return checkRun(args);
  }
  if (args.empty()) {
    printUsage();
    return 0;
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
    // A file that is there but is not obeyed says what is wrong with it.
    consoleCauseLine("configuration", args[0], configCause(args[0], reading));
    return NotFoundStatus;
  }
  clearTally(tally);
  int status = 0;
  const std::optional<ScanResult> scan = readBase(*config, tally, status);
  if (!scan)
    return status;
  const std::string_view usersPath = asChars(config->usersPath.bytes());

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

  status = writeBulletins(*config, switches, stamp, tally, *scan, args[0], configFile);
  if (status != 0)
    return status;
  consoleLine();
  consoleLine("Complete");
  return 0;
}

}  // namespace

namespace {

// The number after /M, when it is one (1 to 999999): the fewest callers a
// place needs to be shown on its own.
void readFewestShown(const std::string& arg, Switches& switches) {
  if (arg.size() < 3 || arg.size() > 8)
    return;
  std::uint32_t value = 0;
  for (std::size_t i = 2; i < arg.size(); ++i) {
    if (arg[i] < '0' || arg[i] > '9')
      return;
    value = value * 10 + static_cast<std::uint32_t>(arg[i] - '0');
  }
  if (value > 0)
    switches.fewestShown = value;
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
      case 'W':
      case 'w':
        switches.webSwitch = true;
        break;
      case 'M':
      case 'm':
        switches.mapSwitch = true;
        readFewestShown(args[i], switches);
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
  consoleStart();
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
