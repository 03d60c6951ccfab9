#include "driver/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/fixed_text.h"
#include "base/run_error.h"
#include "base/settings.h"
#include "bulletin/bulletin.h"
#include "bulletin/header.h"
#include "bulletin/web.h"
#include "driver/check_map.h"
#include "driver/config.h"
#include "driver/run.h"
#include "driver/run_stamp.h"
#include "io/auxiliary_file.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "platform/platform.h"
#include "tally/city_tally.h"
#include "users/base_scan.h"
#include "users/pcboard_record.h"
#include "users/users_file.h"

namespace quarlen {

namespace {

// The exit status of a check that found what would make tonight's run fail,
// and of one that found it would succeed only if what only the run itself
// can tell holds.
constexpr int FailStatus = 2;
constexpr int ConditionStatus = 3;

// The report is read on a terminal: its longer lines are broken at blanks,
// but never inside a command the sysop is to type (see command()).
constexpr std::size_t ReportWidth = 79;
constexpr char UnbrokenBlank = '\x1f';

constexpr unsigned char FirstPrintable = 32;

class Report {
 public:
  // A line as it stands.
  void line(std::string_view text) { consoleLine(text); }
  // What would make tonight's run fail.
  void problem(std::string_view text) {
    fails_ = true;
    wrapped("  Problem: ", text);
  }
  // What the run gets past, but perhaps not as the sysop meant.
  void note(std::string_view text) { wrapped("  Note: ", text); }
  // What only the run itself can tell, with the condition it must meet for
  // tonight's run to succeed.
  void condition(std::string_view text, std::string_view condition) {
    conditions_.emplace_back(condition);
    note(text);
  }
  // A line of its own broken to fit the width, its later lines indented.
  void paragraph(std::string_view text) { wrapped("", text, "  "); }
  // A fact under a heading.
  void fact(std::string_view text) { wrapped("  ", text); }
  // A value under a heading, after its name in a column of their own.
  void value(std::string_view name, std::string_view text) {
    constexpr std::size_t NameColumn = 27;
    std::string lead = "  " + std::string(name);
    lead.append(name.size() < NameColumn ? NameColumn - name.size() : 1, ' ');
    wrapped(lead, text);
  }
  bool fails() const { return fails_; }
  const std::vector<std::string>& conditions() const { return conditions_; }
  // Whether the hint named has not been given yet; from now on it has.
  bool firstTime(const std::string& hint) { return given_.insert(hint).second; }

 private:
  // Breaks the text at blanks to fit the width; later lines are indented
  // under the first one's text.
  void wrapped(std::string_view lead, std::string_view text, std::string_view under = {}) {
    std::string out(lead);
    std::string indent = under.empty() ? std::string(lead.size(), ' ') : std::string(under);
    std::size_t column = lead.size();
    bool first = true;
    while (!text.empty()) {
      std::size_t blank = text.find(' ');
      std::string word(text.substr(0, blank));
      std::replace(word.begin(), word.end(), UnbrokenBlank, ' ');
      text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
      if (!first && column + 1 + word.size() > ReportWidth) {
        while (!out.empty() && out.back() == ' ')
          out.pop_back();
        consoleLine(out);
        out = indent;
        column = indent.size();
        first = true;
      }
      if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      first = false;
    }
    consoleLine(out);
  }

  bool fails_ = false;
  std::vector<std::string> conditions_;
  std::set<std::string> given_;
};

// A command to type, set off by two blanks and never broken.
std::string command(std::string_view text) {
  std::string kept(text);
  std::replace(kept.begin(), kept.end(), ' ', UnbrokenBlank);
  return " " + kept + " ";
}

// A console line of the run, quoted as it would show, never broken.
std::string said(std::string_view line) {
  std::string kept(line);
  std::replace(kept.begin(), kept.end(), ' ', UnbrokenBlank);
  return "\"" + kept + "\"";
}

std::string runtimeErrorLine(int code, std::string_view stage) {
  return said("Runtime error " + std::to_string(code) + " at " + std::string(stage) + ".");
}

// A text with its control characters and the bytes beyond ASCII made
// visible as every console line shows bytes from outside (^M for CR, ^J for
// LF, <82> for a byte of code page 437's upper half), between quotes, so
// that blanks at either end show too.
std::string quoted(Bytes bytes) {
  std::string text = "\"";
  text += visibleText(asChars(bytes));
  text += '"';
  return text;
}

std::string quoted(std::string_view text) {
  return quoted(asBytes(text));
}

// A link the run does not follow, as the report names it: where it stands,
// what it holds and whose it is, its bytes made visible.
std::string linkWords(const RefusedLink& link) {
  return "the link " + quoted(link.path) + " (to " + quoted(link.target) + ") of " +
         ownerWords(link.owner);
}

// Why the run does not follow a link on the path of a file it reads, or
// does not read a file that one who may write its folder may not (`what`
// the file is, for the fix).
std::string refusedLinkWords(const RefusedLink& link, Cause what) {
  if (link.unreadable)
    return refusedCause(link, what);
  return linkWords(link) + " " + causeWords(Cause::LinkRefused);
}

// Whether the bytes hold a character written in UTF-8: a well-formed
// sequence of two bytes or more, as the user bases' decoder reads one (so
// an overlong form or a surrogate is none).
bool holdsUtf8(Bytes bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8StepAt(bytes, i);
    if (step.wellFormed && step.length > 1)
      return true;
    i += step.length;
  }
  return false;
}

// What may be wrong with a configured path that leads nowhere, beyond the
// error itself.
void explainPath(Report& report, const Text255& configured, bool cut, int lineNumber) {
  // Each line is looked at once.
  if (!report.firstTime("line " + std::to_string(lineNumber)))
    return;
  Bytes bytes = configured.bytes();
  if (bytes.empty()) {
    report.fact("(Line " + std::to_string(lineNumber) + " is empty.)");
    return;
  }
  if (std::any_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c < FirstPrintable; }))
    report.fact("(The path holds control characters: see the line ends above.)");
  if (bytes.front() == Blank || bytes.back() == Blank)
    report.fact("(The path starts or ends with a blank, which is part of the name.)");
  if (cut)
    report.fact("(Line " + std::to_string(lineNumber) +
                " is longer than 255 characters: the run keeps its first 255.)");
  if (holdsUtf8(bytes) && report.firstTime("UTF-8")) {
    report.fact(
        "(The path holds letters written in UTF-8, but the configuration is read as "
        "code page 437, the board's own, and a name a DOS program made holds other "
        "bytes for the same letters: save the configuration as code page 437 (DOS) "
        "text, or give the file a name in ASCII letters.)");
  }
}

// The line ends of a text file as the run's reader meets them: a line ends
// at CR, an LF right after it belongs to it, an LF anywhere else is a
// character of the line; Ctrl-Z ends the text.
struct TextShape {
  long crLf = 0;
  long crAlone = 0;
  long lfAlone = 0;
  long crCrLf = 0;  // a CR alone right before a CR LF: an empty line in between
  long lines = 0;
  std::size_t longest = 0;
};

// Opened as the run opens the files it reads, its links followed by the same
// rule: the shape told is that of the file the run would read. No value when
// the file does not open; a read failure is a run-time error.
std::optional<TextShape> shapeOf(const std::string& path) {
  TextReader in("check read");
  HeldHandle opened;
  if (openToRead(path, platform::ReadMode::NoWait, isRegularKind, opened) != 0)
    return std::nullopt;
  in.adopt(opened.release());
  TextShape shape;
  std::size_t length = 0;
  bool afterCrAlone = false;
  for (int c = in.get(); c != TextReader::EndOfText; c = in.get()) {
    if (c != CarriageReturn) {
      afterCrAlone = false;
      if (c == LineFeed)
        ++shape.lfAlone;
      ++length;
      continue;
    }
    if (in.peek() == LineFeed) {
      in.get();
      ++shape.crLf;
      if (afterCrAlone)
        ++shape.crCrLf;
      afterCrAlone = false;
    } else {
      ++shape.crAlone;
      afterCrAlone = true;
    }
    ++shape.lines;
    shape.longest = std::max(shape.longest, length);
    length = 0;
  }
  if (length > 0) {
    ++shape.lines;
    shape.longest = std::max(shape.longest, length);
  }
  return shape;
}

std::string count(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The line ends of `shape`, and what to do where they are not what the run
// reads. Result: the line telling them.
std::string lineEndsOf(const TextShape& shape) {
  if (shape.lines == 0)
    return "empty";
  std::string ends;
  auto add = [&ends](long n, std::string_view what) {
    if (n == 0)
      return;
    if (!ends.empty())
      ends += ", ";
    ends += std::to_string(n) + " " + std::string(what);
  };
  add(shape.crLf, "CR LF");
  add(shape.crAlone, "CR alone");
  add(shape.lfAlone, "LF alone");
  return count(shape.lines, "line", "lines") + "; line ends: " + (ends.empty() ? "none" : ends);
}

// Result: whether the line ends make the file read otherwise than meant.
bool reportLineEnds(Report& report, const TextShape& shape, const std::string& name,
                    bool configuration) {
  const std::string fix = command(std::string(LineEndFix) + name);
  bool crs = shape.crLf + shape.crAlone > 0;
  if (shape.lfAlone > 0 && !crs) {
    std::string what = configuration
                           ? "the whole file reads as line 1, the USERS file's path, and lines 2 "
                             "to 7 as empty, so the run ends with " +
                                 said(UsersNotFound)
                           : "the whole footer is one line, of which the run copies the first 255 "
                             "characters, and on a caller's terminal each line starts below the "
                             "end of the one before, a staircase.";
    std::string text = "Its lines end with LF alone, but a line ends at CR (DOS text): " + what +
                       " Convert it with " + fix + " or " +
                       command(std::string(configuration ? "unix2dos " : "unix2dos -f ") + name) +
                       " (package dos2unix).";
    if (configuration)
      report.problem(text);
    else
      report.note(text);
    return true;
  }
  if (shape.crCrLf > 0) {
    std::string text = count(shape.crCrLf, "line ends", "lines end") +
                       " with CR CR LF, each a line and an empty line after it (a file converted "
                       "twice?)" +
                       (configuration ? ", so the values are read from the wrong lines." : ".") +
                       " Convert it with " + fix + " (unix2dos would add a third CR).";
    if (configuration)
      report.problem(text);
    else
      report.note(text);
  }
  if (shape.lfAlone > 0 && crs) {
    report.note(count(shape.lfAlone, "LF stands", "LFs stand") +
                " alone: each is a character of its line, not a line end. Convert the file with " +
                fix + " to make each a line end.");
  }
  return shape.crCrLf > 0;
}

// Line 4 in words.
std::string listSizeWords(const Config& config, const ConfigReading& reading) {
  const std::int32_t n = config.listSize;
  if (config.thresholdMode) {
    return "threshold mode: every city with " + std::to_string(n) +
           (n == 1 ? " caller" : " callers") +
           " or more, in rows of two; the first row is written in any case, and the last row's "
           "second city may have fewer";
  }
  if (n < 0)
    return "a negative list size: only the first row, the two largest cities";
  if (n > 0) {
    return "the top " + std::to_string(n) + " cities" +
           (n % 2 == 1 ? " (rows of two: " + std::to_string(n + 1) + " when there are more)" : "");
  }
  if (reading.listSizeLine.empty())
    return "empty: 0, every city";
  return "every city";
}

// Whether line 4 holds something the run reads as 0 without meaning it.
bool listSizeMisread(const ConfigReading& reading) {
  return !reading.listSizeLine.empty() && !reading.listSizeIsNumber;
}

void reportConfiguration(Report& report, const Config& config, const ConfigReading& reading) {
  if (reading.byteOrderMark)
    report.fact("It opens with a UTF-8 byte-order mark, which is skipped.");
  const int titleLine = reading.securityLine == 0 ? 6 : reading.securityLine + 1;
  auto value = [&report](int line, std::string_view name, const std::string& text) {
    report.value("Line " + std::to_string(line) + ", " + std::string(name) + ":", text);
  };
  value(1, "USERS file", quoted(config.usersPath.bytes()));
  value(2, "bulletin", quoted(config.bulletinPath.bytes()));
  value(3, "footer", quoted(config.footerPath.bytes()));
  value(4, "list size",
        quoted(reading.listSizeLine.bytes()) + ": " + listSizeWords(config, reading));
  if (listSizeMisread(reading)) {
    report.note(
        "Line 4 reads as 0, every city: it is read only as a number, with blanks "
        "before it and nothing after it, not even a blank.");
  }
  if (reading.securityLine == 0) {
    value(5, "minimum security", "none before the file ends: 0, every caller is counted");
  } else {
    value(reading.securityLine, "minimum security",
          quoted(reading.securityWord.bytes()) + ": callers below " +
              std::to_string(config.minSecurity) + " are not counted");
    if (reading.securityLine > 5) {
      report.note("Line 5 is empty, so the minimum security comes from line " +
                  std::to_string(reading.securityLine) + ", and the title and the state move " +
                  count(reading.securityLine - 5, "line", "lines") + " down.");
    }
  }
  value(titleLine, "board title",
        quoted(config.boardTitle.bytes()) + ": " +
            count(static_cast<long>(config.boardTitle.size()), "character", "characters") + "; " +
            std::to_string(LongestBoxedTitle) + " fit the box");
  if (config.boardTitle.size() > LongestBoxedTitle) {
    report.note("The title is longer than the " + std::to_string(LongestBoxedTitle) +
                " characters that keep the bulletin's box 79 columns wide: the title line's "
                "right side bar moves out of line.");
  }
  value(titleLine + 1, "default state", quoted(config.defaultState.bytes()));
  const std::array<std::pair<bool, int>, 4> cuts = {{{reading.usersPathCut, 1},
                                                     {reading.bulletinPathCut, 2},
                                                     {reading.footerPathCut, 3},
                                                     {reading.listSizeCut, 4}}};
  for (const auto& [cut, line] : cuts) {
    if (cut) {
      report.note("Line " + std::to_string(line) +
                  " is longer than 255 characters: the run keeps its first 255.");
    }
  }
  if (reading.boardTitleCut || reading.defaultStateCut)
    report.note("A line after line 5 is longer than 255 characters: the run keeps its first 255.");
}

// Whether the USERS file opens, and how many whole records it holds, found
// with a few positioned reads. Result: the file, for the guards; none when it
// does not open.
platform::FileId reportUsers(Report& report, const Config& config, const ConfigReading& reading,
                             std::vector<AuxiliaryFile>& auxiliaryFiles) {
  const std::string path = systemPathOf(config.usersPath);
  report.line("USERS file " + quoted(config.usersPath.bytes()) + ":");
  // Another package's base, read for reading only.
  const BaseChoice base = chooseBase(config);
  // The files the run's reader reads besides the base, as the run guards them.
  auxiliaryFiles = base.auxiliaryFiles;
  if (base.format != BaseFormat::PCBoard || !base.refusal.empty()) {
    const BaseDescription described = describeBase(config, base);
    for (const std::string& fact : described.facts)
      report.fact(fact);
    for (const std::string& note : described.notes)
      report.note(note);
    if (!described.problem.empty())
      report.problem(described.problem);
    return described.id;
  }
  // Opened as the run opens it, which tells why it does not.
  int error = 0;
  RefusedLink refused;
  platform::Handle handle = openShared(path, error, &refused);
  if (handle < 0) {
    platform::FileKind kind = platform::kindOfPath(path);
    std::string why;
    if (!refused.path.empty()) {
      why = refusedLinkWords(refused, Cause::UsersFile);
    } else if (error != 0 && kind == platform::FileKind::Missing) {
      // A folder missing on the way is "path not found" on Windows.
      why = errorWords(error == ENOTDIR ? ENOENT : error);
    } else if (error != 0) {
      why = errorWords(error) +
            ": the run opens it for reading and writing, with no lock, though it never "
            "writes to it";
    } else if (kind == platform::FileKind::Directory) {
      why = "a folder";
    } else {
      why = "not a regular file (a FIFO or a device, whose reading would never end)";
    }
    report.problem("It does not open: " + why + ". The run ends with " + said(UsersNotFound));
    if (kind == platform::FileKind::Missing)
      explainPath(report, config.usersPath, reading.usersPathCut, 1);
    return platform::FileId{};
  }

  platform::FileId id = platform::idOfHandle(handle);
  const RecordCount counted = countRecords(RecordSize, [&](std::uint64_t n, unsigned char* buffer) {
    return readRecord(handle, n, buffer, RecordSize, asChars(config.usersPath.bytes()));
  });
  const std::uint64_t records = counted.whole;
  const long rest = counted.rest;
  const bool failed = counted.failed;
  closeHandle(handle);
  if (records == 0 && failed) {
    report.problem(
        "It opens, but the read of its first record fails (the DOS error above): the run reads "
        "no record and ends with " +
        runtimeErrorLine(runtime_code::DiskReadError, UsersReadStage) + ", writing nothing.");
    return id;
  }
  if (failed) {
    report.problem(
        "It opens, but a read failed (the DOS error above): the run's scan would "
        "stop there.");
    return id;
  }
  std::string text =
      "Opens for reading and writing; " + count(static_cast<long>(records), "record", "records");
  if (rest > 0)
    text += ", and " + std::to_string(rest) +
            " bytes of a part record at the end, which the run ignores";
  report.fact(text + ".");
  const std::string lookAlike = refusalOfLookAlike(config, id);
  if (!lookAlike.empty())
    report.problem(lookAlike + std::string(RunWouldEnd));
  return id;
}

// The bulletin's name as the configuration gives it.
std::string configuredName(BulletinStyle style, const Config& config) {
  std::string_view name = asChars(config.bulletinPath.bytes());
  return style == BulletinStyle::Ansi ? ansiName(name) : std::string(name);
}

std::string heading(BulletinStyle style, const Config& config) {
  std::string name = quoted(configuredName(style, config));
  switch (style) {
    case BulletinStyle::Ascii:
      return "Plain bulletin " + name + ", ASCII style (/A):";
    case BulletinStyle::Ibm:
      return "Plain bulletin " + name + ", IBM style:";
    case BulletinStyle::Ansi:
      break;
  }
  return "ANSI bulletin " + name + " (/G):";
}

// Whether a file of `bytes` (shown as `configured`) fits in what the OS lets
// the run write in the place's folder: its file-size limit and the room on
// that file system. The check writes nothing: a file whose smallest form
// does not fit fails tonight's run, and one whose largest form does not is a
// condition on the number of cities.
void reportRoom(Report& report, const FilePlace& place, const FileBytes& bytes,
                const std::string& configured) {
  const std::string shown = quoted(configured);
  const std::string least = "It takes at least " + std::to_string(bytes.least) +
                            " bytes (as written with no city at all)";
  const std::string most =
      "With the list size it may take up to " + std::to_string(bytes.most) + " bytes";
  const std::string fails =
      runtimeErrorLine(runtimeCodeOf(EFBIG, IoKind::Write), BulletinStages.write);
  const std::uint64_t limit = platform::fileSizeLimit();
  if (limit != platform::NoFileSizeLimit) {
    const std::string bound =
        "the file-size limit the run is started with lets it write no file longer than " +
        std::to_string(limit) + " bytes";
    if (bytes.least > limit) {
      report.problem(least + ", and " + bound + ": the run ends with " + fails +
                     " and leaves the old file as it was. Raise the limit where the run is "
                     "started: " +
                     command("ulimit -f unlimited") +
                     " or LimitFSIZE=infinity in its systemd unit.");
      return;
    }
    if (bytes.most > limit) {
      report.condition(
          most + ", and " + bound + ": a longer one ends the run with " + fails,
          shown + " fits in the file-size limit of " + std::to_string(limit) + " bytes");
    }
  }
  std::uint64_t free = 0;
  if (platform::freeSpaceAt(place.folder.get(), free) != 0)
    return;
  const std::string room =
      "the file system of its folder has " + std::to_string(free) + " bytes free";
  if (bytes.least > free) {
    report.problem(least + ", and " + room + ": the run ends with " + fails +
                   " and leaves the old file as it was. Make room there first.");
  } else if (bytes.most > free) {
    report.condition(
        most + ", and " + room + ": should it not fit, the run ends with " + fails,
        shown + " fits in the " + std::to_string(free) + " bytes free on its file system");
  }
}

// A device or FIFO, written in place: whether the run's open for writing
// reaches it, and what only its writes can tell (`unknown`) with the
// condition that makes (`condition`). False once a problem is reported.
bool judgeDeviceWrite(Report& report, const std::string& name, const std::string& configured,
                      const FilePlace& place, int& allowed, std::string& unknown,
                      std::string& condition) {
  const bool fifo = place.status.kind == platform::FileKind::Other;
  const std::string shown = quoted(configured);
  const std::string refused =
      runtimeErrorLine(runtimeCodeOf(ENXIO, IoKind::Open), BulletinStages.create);
  int opens = platform::mayOpenForWritingAt(place.folder.get(), place.name);
  if (opens == -ENXIO) {
    report.problem(std::string(fifo ? "It is a socket, which no open for writing reaches"
                                    : "It is the terminal device (/dev/tty), and the run has "
                                      "no controlling terminal here") +
                   ": the run ends with " + refused + " before it writes anything.");
    return false;
  }
  allowed = opens < 0 ? opens : platform::mayWrite(name);
  if (opens == platform::OwnTerminal) {
    unknown =
        "It is the terminal device (/dev/tty): the run writes to its controlling "
        "terminal, and a run that has none (one started by cron, or by a systemd "
        "timer) ends with " +
        refused;
    condition = "the run has a controlling terminal, for " + shown;
  } else if (fifo) {
    unknown =
        "It is a FIFO, which the check does not open, since that would end its "
        "reader's input: the run writes to it only if a program reads it then; if "
        "none does, the run ends with " +
        refused;
    condition = "a program reads the FIFO " + shown + " when the run writes it";
  } else {
    unknown =
        "It is a device: whether it takes the bytes only the writes tell. A full "
        "device refuses them, and then the run ends with " +
        runtimeErrorLine(runtimeCodeOf(ENOSPC, IoKind::Write), BulletinStages.write);
    condition = "the device " + shown + " takes the bytes";
  }
  return true;
}

// Whether the file could be written now, as the run would write it: its path
// (`name`, shown as `configured`) followed as the run follows it, then the
// place checked with `checkName`, and whether `bytes` fit there.
void reportWriting(Report& report, const std::string& name, const std::string& configured,
                   const std::function<void()>& checkName, const FileBytes& bytes,
                   const BulletinRun& run) {
  FilePlace place;
  RefusedLink link;
  int allowed = findPlace(name, LinkRule::GuardSharedFolders, place, &link);
  if (allowed == -EACCES && !link.path.empty()) {
    report.problem("On its path, " + linkWords(link) + " " + causeWords(Cause::WriteLinkRefused) +
                   ". The run ends with " +
                   runtimeErrorLine(runtime_code::AccessDenied, BulletinStages.create) +
                   " before it writes anything.");
    return;
  }
  if (allowed == -EACCES) {
    report.problem("A folder on its path may not be searched: the run ends with " +
                   runtimeErrorLine(runtime_code::AccessDenied, BulletinStages.create) +
                   " before it writes anything.");
    return;
  }
  if (allowed == 0 && place.status.kind == platform::FileKind::Directory)
    allowed = -EISDIR;
  if (allowed == 0) {
    try {
      checkName();
    } catch (const RuntimeError& error) {
      // A file the user base's reader read besides it is named: the sysop
      // may not know the run reads it.
      std::string which = "the USERS file, the configuration or a footer";
      for (const AuxiliaryFile& file : run.auxiliaryFiles) {
        if (error.cause == "it is " + file.what)
          which = file.what;
      }
      report.problem("It would replace a file the run reads (" + which +
                     "), by this name or another: the run ends with " +
                     runtimeErrorLine(error.code, error.stage) + " before it writes anything.");
      return;
    }
  }
  std::string how;
  // What only the run's open and writes can tell, for a name written in
  // place, and the condition it makes.
  std::string unknown;
  std::string condition;
  bool replaced = false;
  if (allowed == 0) {
    if (place.descriptor.held()) {
      how = "in place, through the run's own descriptor";
      if (int taken = platform::mayWriteThrough(place.descriptor.get()); taken < 0) {
        report.problem(
            "It names a descriptor of the run's own that is open for reading only, so that "
            "no write to it is taken: the run ends with " +
            runtimeErrorLine(runtimeCodeOf(-taken, IoKind::Write), BulletinStages.write));
        return;
      }
    } else if (place.status.kind == platform::FileKind::Device ||
               place.status.kind == platform::FileKind::Other) {
      how = "in place, since it is a device or a FIFO";
      if (!judgeDeviceWrite(report, name, configured, place, allowed, unknown, condition))
        return;
    } else {
      replaced = true;
      how = "under a temporary name of its own beside it (" + std::string(TemporaryPrefix) +
            " and " + std::to_string(TemporaryRandomLength) +
            " letters and digits), renamed over it when complete";
      allowed = platform::mayCreateAt(place.folder.get());
      platform::NameStatus folder;
      if (allowed == 0 && platform::statusOf(place.folder.get(), folder) == 0 &&
          !mayReplaceIn(folder, place.status)) {
        report.problem(
            "It belongs to a user other than the run's and the folder's owner, in a sticky "
            "folder, where the run may write beside it but not rename over it: the run ends "
            "with " +
            runtimeErrorLine(runtimeCodeOf(EPERM, IoKind::Close), BulletinStages.close) +
            " once it has written the new bulletin, leaving the old one as it was.");
        return;
      }
    }
  }
  if (allowed == 0) {
    report.fact("Can be written, " + how + ".");
    if (!condition.empty())
      report.condition(unknown, condition);
    if (replaced)
      reportRoom(report, place, bytes, configured);
  }
  if (allowed < 0) {
    report.problem(
        "It cannot be written: " +
        (allowed == -ENOENT ? "a folder on its path is not found" : errorWords(-allowed)) +
        ". The run ends with " +
        runtimeErrorLine(runtimeCodeOf(-allowed, IoKind::Open), BulletinStages.create));
    if (allowed == -ENOENT || allowed == -ENOTDIR)
      explainPath(report, run.config.bulletinPath, false, 2);
  }
}

void reportFooter(Report& report, BulletinStyle style, const BulletinRun& run,
                  const ConfigReading& reading) {
  if (namesNoFooter(run.config)) {
    report.fact("Footer: none (NUL).");
    return;
  }
  const std::string footer = footerFor(style, run);
  if (footer.empty()) {
    const std::string plain = quoted(run.config.footerPath.bytes());
    std::string why;
    if (style == BulletinStyle::Ansi) {
      why = "neither " + quoted(ansiName(asChars(run.config.footerPath.bytes()))) + " nor " +
            plain + " is a footer the run can copy (a regular file that opens, " +
            "neither the USERS file nor the configuration)";
      for (const std::string& candidate : footerCandidates(style, run.config)) {
        RefusedLink refused;
        if (judgeFooter(candidate, run, &refused) == FooterVerdict::LinkRefused)
          why += "; " + refusedLinkWords(refused, Cause::Footer);
      }
    } else {
      const std::string path = systemPathOf(run.config.footerPath);
      RefusedLink refused;
      std::size_t auxiliary = 0;
      switch (judgeFooter(path, run, &refused, &auxiliary)) {
        case FooterVerdict::NotFound:
          why = "not found";
          break;
        case FooterVerdict::LinkRefused:
          why = "not found to the run: " + refusedLinkWords(refused, Cause::Footer);
          break;
        case FooterVerdict::NoRegularFile:
          why = platform::kindOfPath(path) == platform::FileKind::Directory
                    ? "a folder"
                    : "a FIFO or a device, which is never read";
          break;
        case FooterVerdict::UsersFile:
          why = "the USERS file, which never reaches a bulletin";
          break;
        case FooterVerdict::AuxiliaryFile:
          why = run.auxiliaryFiles[auxiliary].what + ", which never reaches a bulletin";
          break;
        case FooterVerdict::Configuration:
          why = "the configuration, which never reaches a bulletin";
          break;
        case FooterVerdict::Copied:
        case FooterVerdict::Bulletin:
        case FooterVerdict::DoesNotOpen:
          why = "a file that does not open";
          break;
      }
      why = plain + " is " + why;
    }
    report.note("No footer: " + why + ". The run shows " + said(FooterNotFound) +
                " and writes the bulletin "
                "without one.");
    if (style != BulletinStyle::Ansi)
      explainPath(report, run.config.footerPath, reading.footerPathCut, 3);
    return;
  }
  // A candidate passed over for a link the run does not follow is named, so
  // that the sysop who made FOOTERg a link learns why the ANSI bulletin
  // ends with the plain footer.
  for (const std::string& candidate : footerCandidates(style, run.config)) {
    if (candidate == footer)
      break;
    RefusedLink refused;
    if (judgeFooter(candidate, run, &refused) == FooterVerdict::LinkRefused) {
      report.note(quoted(candidate) +
                  " is passed over: " + refusedLinkWords(refused, Cause::Footer) + ".");
    }
  }
  std::optional<TextShape> shape = shapeOf(footer);
  if (!shape) {
    report.fact("Footer: " + quoted(footer) + ".");
    return;
  }
  report.fact("Footer: " + quoted(footer) + ", " + lineEndsOf(*shape) + ".");
  reportLineEnds(report, *shape, footer, false);
  if (shape->longest > Text255::Capacity) {
    report.note("It has a line of " + std::to_string(shape->longest) +
                " characters: the run copies the first 255 of each line.");
  }
}

// The web page and the data /W writes beside the bulletins.
void reportWebFiles(Report& report, BulletinStyle plain, const BulletinRun& run) {
  const std::string configured(asChars(run.config.bulletinPath.bytes()));
  if (bulletinWrittenInPlace(plain, run)) {
    report.line("Web page and data (/W):");
    report.problem(
        "The bulletin is a device, a FIFO or a descriptor, with no folder beside it: "
        "the run ends with " +
        said(NoWebFolderError) + " before it writes anything.");
    return;
  }
  for (WebFile file : {WebFile::Page, WebFile::Data}) {
    const std::string shown = configured + std::string(webSuffix(file));
    report.line(std::string(file == WebFile::Page ? "Web page " : "Web data ") + quoted(shown) +
                " (/W):");
    reportWriting(
        report, webFileName(file, run.config), shown, [&] { checkWebFileName(file, run); },
        webFileBytes(file, run), run);
  }
}

int finish(Report& report) {
  report.line("");
  if (report.fails()) {
    report.line("Tonight's run would fail: see the problems above.");
    return FailStatus;
  }
  if (!report.conditions().empty()) {
    std::string all;
    for (const std::string& condition : report.conditions())
      all += (all.empty() ? "" : ", and ") + condition;
    report.paragraph("Tonight's run would succeed only if " + all + ".");
    return ConditionStatus;
  }
  report.line("Tonight's run would succeed.");
  return 0;
}

}  // namespace

int checkRun(const std::vector<std::string>& args) {
  Report report;
  const std::string& path = args[0];
  std::string command = "quarlen";
  for (const std::string& arg : args)
    command += " " + arg;
  report.line("Checking the run  " + command +
              (readSwitches(args).mapSwitch ? "  (nothing is written; /M scans the user base)."
                                            : "  (nothing is scanned or written)."));
  report.line("");

  report.line("Configuration " + quoted(path) + ":");
  ConfigReading reading;
  platform::FileId configFile;
  std::optional<Config> config;
  std::optional<RuntimeError> readError;
  try {
    config = readConfig(path, &configFile, &reading);
  } catch (const RuntimeError& error) {
    readError = error;
  }
  platform::FileKind kind = platform::kindOfPath(path);
  if (!config && !readError && !refusalWords(reading).empty()) {
    report.problem("It is not obeyed: " + refusalWords(reading) + ". The run ends with " +
                   said(ConfigurationNotFound));
    return finish(report);
  }
  if (!config && !readError) {
    std::string why = reading.openError != 0                  ? errorWords(reading.openError)
                      : kind == platform::FileKind::Directory ? "a folder"
                      : kind == platform::FileKind::Device
                          ? "a device, which is never read as the configuration"
                          : "it does not open";
    report.problem("It does not open: " + why + ". The run ends with " +
                   said(ConfigurationNotFound));
    return finish(report);
  }
  // A pipe is read once, by the reading above.
  bool misread = false;
  if (kind == platform::FileKind::Regular) {
    if (std::optional<TextShape> shape = shapeOf(path)) {
      report.fact(lineEndsOf(*shape) + ".");
      misread = reportLineEnds(report, *shape, path, true);
    }
  } else {
    report.fact("Not a regular file: read once, its line ends not counted.");
  }
  if (readError) {
    std::string why = "It cannot be read";
    if (readError->code == runtime_code::InvalidNumericFormat) {
      why = "Line " + std::to_string(reading.securityLine) + ", the minimum security, reads " +
            quoted(reading.securityWord.bytes()) + ", which is not a number";
    }
    report.problem(why + ". The run ends with " +
                   runtimeErrorLine(readError->code, readError->stage));
    return finish(report);
  }
  reportConfiguration(report, *config, reading);
  report.line("");
  if (misread) {
    report.line("The rest is looked at once the line ends are mended.");
    return finish(report);
  }

  std::vector<AuxiliaryFile> auxiliaryFiles;
  platform::FileId usersFile = reportUsers(report, *config, reading, auxiliaryFiles);

  Switches switches = readSwitches(args);
  const RunStamp stamp = makeRunStamp(platform::now());
  CityTally noCities;
  BulletinRun run{*config, stamp, noCities, usersFile, path, configFile, switches.graphicsSwitch};
  run.auxiliaryFiles = std::move(auxiliaryFiles);
  BulletinStyle plain = switches.asciiSwitch ? BulletinStyle::Ascii : BulletinStyle::Ibm;
  for (BulletinStyle style : {plain, BulletinStyle::Ansi}) {
    if (style == BulletinStyle::Ansi && !switches.graphicsSwitch) {
      report.line("No ANSI bulletin: the run writes one only with /G.");
      continue;
    }
    report.line(heading(style, *config));
    reportWriting(
        report, bulletinName(style, run.config), configuredName(style, run.config),
        [&] { checkBulletinName(style, run); }, bulletinBytes(style, run), run);
    reportFooter(report, style, run, reading);
  }
  if (switches.webSwitch)
    reportWebFiles(report, plain, run);
  if (switches.mapSwitch)
    for (const std::string& line : checkMapLines(*config, path))
      report.line(line);
  return finish(report);
}

}  // namespace quarlen
