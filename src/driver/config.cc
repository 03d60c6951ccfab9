#include "driver/config.h"

#include <cerrno>
#include <string>

#include "base/run_error.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "io/text_reader.h"
#include "platform/platform.h"

namespace quarlen {

namespace {

constexpr std::string_view Stage = "configuration read";
// Notepad and other Windows editors open a file saved as UTF-8 with this
// mark; the text after it is the configuration.
constexpr unsigned char ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char ThresholdMark = '>';
// The line the minimum security stands on when no blank lines come first.
constexpr int SecurityLine = 5;
// Only the first 32 characters of the line 5 token count.
constexpr std::size_t TokenLimit = 32;

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The minSecurity token: blanks, tabs and line ends are skipped, then the
// token runs to the next character of code 32 or less. Empty at the end.
// `lineEnds` counts the line ends skipped before it.
FixedText<TokenLimit> readToken(TextReader& in, int& lineEnds) {
  FixedText<TokenLimit> token;
  lineEnds = 0;
  while (in.peek() != TextReader::EndOfText && in.peek() <= Blank) {
    if (in.get() == TextReader::CarriageReturn)
      ++lineEnds;
  }
  while (in.peek() != TextReader::EndOfText && in.peek() > Blank) {
    token.push_back(static_cast<unsigned char>(in.get()));
  }
  return token;
}

// A folder counts as not found, as on a system where a folder cannot be
// opened as a file. So does a device: /dev/zero would never end, a terminal
// would wait for the sysop to type seven lines, and opening some devices
// does something (a modem line waits for its carrier). A FIFO or a pipe
// (quarlen <(make-config)) of the run's user or root is read, the run
// waiting for its writer; any other is refused unopened (openToRead opens
// no other).
bool isConfiguration(platform::FileKind kind) {
  return kind != platform::FileKind::Directory && kind != platform::FileKind::Device;
}

// The user who may do anything, and may therefore always be trusted with
// the configuration.
constexpr std::uint32_t Root = 0;

// Whether anyone but the run's user and root could have written the file
// open at `h`. Result: None when nobody could.
ConfigRefusal judge(platform::Handle h, ConfigReading& notes) {
  platform::NameStatus status;
  if (int error = platform::statusOf(h, status); error < 0) {
    notes.openError = -error;
    return ConfigRefusal::NotFound;
  }
  notes.owner = status.owner;
  notes.mode = status.mode;
  const std::uint32_t user = platform::runUser();
  if (status.owner != user && status.owner != Root)
    return ConfigRefusal::OwnedByAnother;
  if ((status.mode & OthersWritable) != 0)
    return ConfigRefusal::OthersMayWrite;
  if ((status.mode & GroupWritable) != 0)
    return ConfigRefusal::GroupMayWrite;
  platform::ListWriters writers;
  if (int error = platform::listWriters(h, writers); error < 0) {
    notes.openError = -error;
    return ConfigRefusal::NotFound;
  }
  bool others = writers.groups;
  for (std::uint32_t writer : writers.users)
    others = others || (writer != user && writer != Root);
  return others ? ConfigRefusal::ListLetsWrite : ConfigRefusal::None;
}

}  // namespace

std::optional<std::int16_t> parseInteger(Bytes text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size())
    return std::nullopt;
  // The magnitude must fit in 31 bits.
  constexpr std::uint32_t MagnitudeLimit = 0x7FFFFFFF;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    int digit =
        base == 16 ? hexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0)
      return std::nullopt;
    if (value >
        (MagnitudeLimit - static_cast<std::uint32_t>(digit)) / static_cast<std::uint32_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  std::uint32_t word = negative ? 0u - value : value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFF));
}

std::string refusalWords(const ConfigReading& notes) {
  const std::uint32_t user = platform::runUser();
  const std::string obeyed = user == Root ? "a run as root obeys only a configuration of root's own"
                                          : "a run as " + ownerWords(user) +
                                                " obeys only a configuration of its own or of root";
  switch (notes.refusal) {
    case ConfigRefusal::None:
    case ConfigRefusal::NotFound:
      break;
    case ConfigRefusal::LinkRefused:
      return refusedCause(notes.link, Cause::Configuration);
    case ConfigRefusal::OwnedByAnother:
      return "owned by " + ownerWords(notes.owner) + ", who may change it, and " + obeyed +
             ": chown root the file, or run as the board's account";
    case ConfigRefusal::GroupMayWrite:
      return "its group may write it (mode " + octalMode(notes.mode) +
             "), and so choose what the run writes: chmod go-w the file";
    case ConfigRefusal::OthersMayWrite:
      return "everyone may write it (mode " + octalMode(notes.mode) +
             "), and so choose what the run writes: chmod go-w the file";
    case ConfigRefusal::ListLetsWrite:
      return "an entry of its access control list lets another user or a group write it, and "
             "so choose what the run writes: remove the entry (setfacl -x) or the whole list "
             "(setfacl -b)";
  }
  return std::string();
}

std::optional<Config> readConfig(const std::string& path, platform::FileId* file,
                                 ConfigReading* reading) {
  ConfigReading ignored;
  ConfigReading& notes = reading != nullptr ? *reading : ignored;
  notes = ConfigReading{};
  // Opened as isConfiguration accepts.
  TextReader in(Stage);
  {
    HeldHandle opened;
    int result =
        openToRead(path, platform::ReadMode::Waiting, isConfiguration, opened, &notes.link);
    if (result == -EACCES && !notes.link.path.empty()) {
      notes.refusal = ConfigRefusal::LinkRefused;
      return std::nullopt;
    }
    // A FIFO of another user, never opened: its owner chooses what it says.
    if (result == RefusedOwner) {
      notes.refusal = ConfigRefusal::OwnedByAnother;
      notes.owner = notes.link.owner;
      notes.mode = notes.link.mode;
      notes.link = RefusedLink{};
      return std::nullopt;
    }
    if (result < 0) {
      notes.refusal = ConfigRefusal::NotFound;
      notes.openError = result == RefusedKind ? 0 : -result;
      return std::nullopt;
    }
    notes.refusal = judge(opened.get(), notes);
    if (notes.refusal != ConfigRefusal::None)
      return std::nullopt;
    in.adopt(opened.release());
  }
  if (file != nullptr)
    *file = platform::idOfHandle(in.handle());

  notes.byteOrderMark = in.skipOpening(Bytes(ByteOrderMark, sizeof ByteOrderMark));
  Config config;
  in.readLine(config.usersPath);
  notes.usersPathCut = in.lineWasCut();
  in.readLine(config.bulletinPath);
  notes.bulletinPathCut = in.lineWasCut();
  in.readLine(config.footerPath);
  notes.footerPathCut = in.lineWasCut();

  Text255 line;
  in.readLine(line);
  notes.listSizeCut = in.lineWasCut();
  notes.listSizeLine = line;
  Bytes rest = line.bytes();
  if (!rest.empty() && rest.front() == ThresholdMark) {
    config.thresholdMode = true;
    rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.front() == Blank)
    rest.remove_prefix(1);
  notes.doubledLineEnds = in.doubledLineEnds() > 0;
  std::optional<std::int16_t> listSize = parseInteger(rest);
  notes.listSizeIsNumber = listSize.has_value();
  config.listSize = listSize.value_or(0);

  int lineEnds = 0;
  FixedText<TokenLimit> token = readToken(in, lineEnds);
  notes.securityWord = token;
  if (!token.empty()) {
    notes.securityLine = SecurityLine + lineEnds;
    std::optional<std::int16_t> level = parseInteger(token.bytes());
    if (!level) {
      // Doubled line ends put the footer's path, or another line, where the
      // number should be: the cause to mend is the line ends.
      std::string cause = causeWords(Cause::NotANumber);
      if (notes.doubledLineEnds)
        cause += ": " + causeWords(Cause::DoubledLineEnds) + ": convert it with " +
                 std::string(LineEndFix) + visibleText(path);
      throw RuntimeError{runtime_code::InvalidNumericFormat, Stage, 0, cause};
    }
    config.minSecurity = *level;
    in.skipLine();
  }

  in.readLine(config.boardTitle);
  notes.boardTitleCut = in.lineWasCut();
  in.readLine(config.defaultState);
  notes.defaultStateCut = in.lineWasCut();
  in.close();
  return config;
}

}  // namespace quarlen
