#include "bulletin/bulletin.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "base/run_error.h"
#include "bulletin/cells.h"
#include "bulletin/header.h"
#include "bulletin/web.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace quarlen {

namespace {

// A city cell fills a column of the box: the count right-aligned in five
// columns (a wider count widens the cell), two blanks, the label (at most 25
// characters) and blanks to the end of the column.
constexpr std::size_t CellWidth = ColumnWidth;
constexpr std::size_t CountWidth = 5;
constexpr std::size_t LabelField = CellWidth - CountWidth - 2;  // label and its blanks: 31
static_assert(LabelField == 31);
static_assert(LabelField > CityLabel::Capacity, "every label has blanks after it");

// Ansi colours in a row.
constexpr PenChange AnsiFirstCount{false, true, 3, -1};
constexpr PenChange AnsiSecondCount{false, true, 2, -1};
constexpr PenChange AnsiLabel{false, true, 6, -1};
constexpr PenChange AnsiSideBar{false, true, 4, -1};

std::string closingLine(BulletinStyle style) {
  if (style == BulletinStyle::Ascii)
    return boxLine('+', '-', '+', '+');
  return boxLine(box::BottomLeft, box::Horizontal, box::BottomTee, box::BottomRight);
}

// The count of the city at `position`, in decimal, into `count`; result: its
// digits.
std::size_t countDigits(const CityTally& tally, std::uint32_t position, char (&count)[24]) {
  const std::to_chars_result counted =
      std::to_chars(std::begin(count), std::end(count), tally.counts[position]);
  return static_cast<std::size_t>(counted.ptr - count);
}

void appendCell(std::string& row, const CityTally& tally, std::uint32_t position) {
  if (position >= tally.cityCount) {
    row.append(CellWidth, ' ');
    return;
  }
  // Built in place, with no text of its own: a bulletin that lists every city
  // of a large board writes tens of thousands of cells. The cell is made
  // blank at once and the count and the label are copied over its blanks.
  char count[24];
  const std::size_t digits = countDigits(tally, position, count);
  const std::size_t countField = std::max(digits, CountWidth);
  const CityLabel& label = tally.labels[tally.slots[position]];
  const std::size_t start = row.size();
  row.resize(start + countField + 2 + LabelField, ' ');
  char* const cell = row.data() + start;
  std::memcpy(cell + countField - digits, count, digits);
  char* const shown = cell + countField + 2;
  std::memcpy(shown, label.data(), label.size());
  showCallersBytes(shown, shown + label.size());
}

void drawCell(CellLine& line, PenChange countColour, const CityTally& tally,
              std::uint32_t position) {
  if (position >= tally.cityCount) {
    line.blanks(CellWidth);
    return;
  }
  char count[24];
  const std::size_t digits = countDigits(tally, position, count);
  line.pen(countColour);
  if (digits < CountWidth)
    line.blanks(CountWidth - digits);
  line.text(std::string_view(count, digits)).blanks(2).pen(AnsiLabel);
  const CityLabel& label = tally.labels[tally.slots[position]];
  line.callerText(asChars(label.bytes())).blanks(LabelField - label.size());
}

void drawAnsiRow(CellLine& line, const CityTally& tally, std::uint32_t position) {
  const std::string_view bar(&box::Vertical, 1);
  line.pen(AnsiSideBar).text(bar);
  drawCell(line, AnsiFirstCount, tally, position);
  line.pen(AnsiSideBar).text(bar);
  drawCell(line, AnsiSecondCount, tally, position + 1);
  line.pen(AnsiSideBar).text(bar);
}

// Whether a row starts at position `next`. The first row is written in any
// case. In threshold mode a row follows while the city that would open it has
// at least listSize users; its second cell then shows whatever city follows,
// as the last row of a count-mode list does.
bool anotherRow(const Config& config, const CityTally& tally, std::uint32_t next) {
  if (next >= tally.cityCount)
    return false;
  if (config.thresholdMode)
    return tally.counts[next] >= config.listSize;
  return static_cast<std::int64_t>(next) < config.listSize;
}

// Whether `id` is a file whose bytes no caller may read: the USERS file (as
// scanned, or as its path stands now), a file the user base's reader read
// besides it (likewise; which one in `auxiliary`, when given) or the
// configuration (as read, or as its path stands now), whose paths are the
// board's layout. Result: which, or Copied for none.
FooterVerdict privateFileOf(platform::FileId id, const BulletinRun& run,
                            std::size_t* auxiliary = nullptr) {
  if (!id.valid)
    return FooterVerdict::Copied;
  if (id == run.usersFile || id == platform::idOfPath(systemPathOf(run.config.usersPath)))
    return FooterVerdict::UsersFile;
  for (std::size_t i = 0; i < run.auxiliaryFiles.size(); ++i) {
    const AuxiliaryFile& file = run.auxiliaryFiles[i];
    if (id == file.id || id == platform::idOfPath(file.path)) {
      if (auxiliary != nullptr)
        *auxiliary = i;
      return FooterVerdict::AuxiliaryFile;
    }
  }
  if (id == run.configFile || (!run.configPath.empty() && id == platform::idOfPath(run.configPath)))
    return FooterVerdict::Configuration;
  return FooterVerdict::Copied;
}

bool isRegular(platform::FileKind kind) {
  return kind == platform::FileKind::Regular;
}

// Whether `handle` is open on the file `writer` is writing to.
bool isSameFile(platform::Handle handle, const TextWriter& writer) {
  platform::FileId read = platform::idOfHandle(handle);
  return read.valid && read == platform::idOfHandle(writer.handle());
}

// Opens the footer candidate when it is a regular file other than the USERS
// file, the configuration and the bulletin being written (when one is), and
// can be read. Folders, FIFOs and devices are passed over before anything is
// opened, and the open never waits, so that nothing can hold the run up;
// what was opened is looked at again, since the path may have changed
// meanwhile. The path is followed as for every file the run reads: a footer
// behind a link the rule refuses counts as missing (LinkRefused, the link in
// `refused` when given). `openError`, when given, receives the error of an
// open that failed, 0 otherwise. Result: Copied, with `footer` open on it, or
// why not.
FooterVerdict openCandidate(const std::string& candidate, const BulletinRun& run,
                            const TextWriter* bulletin, TextReader& footer,
                            RefusedLink* refused = nullptr, int* openError = nullptr,
                            std::size_t* auxiliary = nullptr) {
  int ignored = 0;
  int& error = openError != nullptr ? *openError : ignored;
  error = 0;
  HeldHandle opened;
  RefusedLink link;
  if (int result = openToRead(candidate, platform::ReadMode::NoWait, isRegular, opened, &link);
      result != 0) {
    if (result == -EACCES && !link.path.empty()) {
      if (refused != nullptr)
        *refused = link;
      return FooterVerdict::LinkRefused;
    }
    if (result != RefusedKind)
      error = -result;
    return result == RefusedKind                     ? FooterVerdict::NoRegularFile
           : result == -ENOENT || result == -ENOTDIR ? FooterVerdict::NotFound
                                                     : FooterVerdict::DoesNotOpen;
  }
  platform::Handle h = opened.release();
  footer.adopt(h);
  FooterVerdict verdict = privateFileOf(platform::idOfHandle(h), run, auxiliary);
  if (verdict == FooterVerdict::Copied && bulletin != nullptr && isSameFile(h, *bulletin))
    verdict = FooterVerdict::Bulletin;
  if (verdict != FooterVerdict::Copied)
    footer.close();
  return verdict;
}

// The footer candidates as the configuration names them, in the order of
// footerCandidates: for the sysop's eyes.
std::vector<std::string> configuredFooters(BulletinStyle style, const Config& config) {
  const std::string footer(asChars(config.footerPath.bytes()));
  if (style == BulletinStyle::Ansi)
    return {ansiName(footer), footer};
  return {footer};
}

// Why a footer candidate was passed over, in the sysop's words.
std::string footerCause(FooterVerdict verdict, int error, const RefusedLink& link,
                        const std::string& candidate, const AuxiliaryFile* auxiliary) {
  switch (verdict) {
    case FooterVerdict::Copied:
      break;
    case FooterVerdict::NotFound:
      return errorWords(ENOENT);
    case FooterVerdict::NoRegularFile:
      return causeWords(platform::kindOfPath(candidate) == platform::FileKind::Directory
                            ? Cause::Folder
                            : Cause::NotRegular);
    case FooterVerdict::UsersFile:
      return causeWords(Cause::UsersFile);
    case FooterVerdict::AuxiliaryFile:
      return "it is " + (auxiliary != nullptr ? auxiliary->what : std::string());
    case FooterVerdict::Configuration:
      return causeWords(Cause::Configuration);
    case FooterVerdict::Bulletin:
      return causeWords(Cause::Bulletin);
    case FooterVerdict::DoesNotOpen:
      return errorWords(error);
    case FooterVerdict::LinkRefused:
      return refusedCause(link, Cause::Footer);
  }
  return std::string();
}

// A read of the footer failed: it is the footer that says so, the one the
// candidates passed over before it point at.
void nameFooter(RuntimeError& error, BulletinStyle style, const Config& config,
                std::size_t passedOver) {
  if (error.stage != FooterStage)
    return;
  const std::vector<std::string> names = configuredFooters(style, config);
  error.subject = "footer " + visibleText(names[std::min(passedOver, names.size() - 1)]);
}

// Opens the first footer candidate the style's bulletin copies. Result: the
// candidate opened, or empty; `passed`, when given, receives why each
// candidate before it was passed over.
std::string openFooter(BulletinStyle style, const BulletinRun& run, const TextWriter* bulletin,
                       TextReader& footer, std::vector<std::string>* passed = nullptr) {
  for (const std::string& candidate : footerCandidates(style, run.config)) {
    int error = 0;
    RefusedLink link;
    std::size_t auxiliary = 0;
    FooterVerdict verdict =
        openCandidate(candidate, run, bulletin, footer, &link, &error, &auxiliary);
    if (verdict == FooterVerdict::Copied)
      return candidate;
    if (passed != nullptr)
      passed->push_back(footerCause(
          verdict, error, link, candidate,
          verdict == FooterVerdict::AuxiliaryFile ? &run.auxiliaryFiles[auxiliary] : nullptr));
  }
  return std::string();
}

void copyFooter(BulletinStyle style, BulletinRun& run, TextWriter& out) {
  if (namesNoFooter(run.config))
    return;
  TextReader footer(FooterStage);
  std::vector<std::string> passed;
  const std::string chosen = openFooter(style, run, &out, footer, &passed);
  const std::vector<std::string> names = configuredFooters(style, run.config);
  if (chosen.empty()) {
    if (!run.footerWarned) {
      consoleErrorLine();
      consoleErrorLine();
      consoleErrorLine(FooterNotFound);
      // Every candidate, and why it was passed over.
      for (std::size_t i = 0; i < passed.size() && i < names.size(); ++i)
        consoleCauseLine("footer", names[i], passed[i]);
      run.footerWarned = true;
    }
    return;
  }
  try {
    Text255 line;
    while (footer.readLine(line)) {
      out.write(line.bytes());
      out.endLine();
    }
    footer.close();
  } catch (RuntimeError& error) {
    nameFooter(error, style, run.config, passed.size());
    throw;
  }
}

// What a bulletin of the run must never replace: the files the run reads
// (the USERS file as scanned and as its path stands now, the files the user
// base's reader read besides it likewise, the configuration
// as read and as its path stands now, the footers the run will look for),
// and where those of them that do not exist yet would be.
// Each file and place comes with what it is, in the sysop's words ("it is
// the footer file FOOTERg"), for the line after the run-time error.
struct ReadFiles {
  std::vector<platform::FileId> files;
  std::vector<FilePlace> places;
  std::vector<std::string> fileWords;
  std::vector<std::string> placeWords;
};

ReadFiles filesTheRunReads(BulletinStyle style, const BulletinRun& run) {
  ReadFiles read;
  const std::string usersWords =
      causeWords(Cause::UsersFile) + " " + visibleText(asChars(run.config.usersPath.bytes()));
  const std::string configWords =
      causeWords(Cause::Configuration) + " " + visibleText(run.configPath);
  read.files = {run.usersFile, run.configFile};
  read.fileWords = {usersWords, configWords};
  std::vector<std::string> paths{systemPathOf(run.config.usersPath), run.configPath};
  std::vector<std::string> words{usersWords, configWords};
  for (const AuxiliaryFile& file : run.auxiliaryFiles) {
    const std::string what = "it is " + file.what;
    read.files.push_back(file.id);
    read.fileWords.push_back(what);
    paths.push_back(file.path);
    words.push_back(what);
  }
  bool ansi = run.writesAnsi || style == BulletinStyle::Ansi;
  const BulletinStyle footerStyle = ansi ? BulletinStyle::Ansi : BulletinStyle::Ibm;
  for (const std::string& footer : footerCandidates(footerStyle, run.config))
    paths.push_back(footer);
  for (const std::string& footer : configuredFooters(footerStyle, run.config))
    words.push_back(causeWords(Cause::Footer) + " " + visibleText(footer));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    // A folder, a FIFO or a device is no file a bulletin could replace (the
    // configuration may come from a pipe, and is in the list as read).
    platform::FileKind kind = platform::kindOfPath(path);
    if (kind != platform::FileKind::Regular && kind != platform::FileKind::Missing)
      continue;
    // The file it is, as the run's open finds it; and for a name that stands
    // for nothing yet, where a file would be made.
    read.files.push_back(platform::idOfPath(path));
    read.fileWords.push_back(words[i]);
    FilePlace place;
    if (findPlace(path, LinkRule::AsTheSystem, place) == 0 &&
        place.status.kind == platform::FileKind::Missing) {
      read.places.push_back(std::move(place));
      read.placeWords.push_back(words[i]);
    }
  }
  for (std::size_t i = read.files.size(); i-- > 0;) {
    if (!read.files[i].valid) {
      read.files.erase(read.files.begin() + static_cast<std::ptrdiff_t>(i));
      read.fileWords.erase(read.fileWords.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return read;
}

// Finds where the style's bulletin goes, once. Ends the run with run-time
// error 5 at "bulletin create" when that is a file the run reads or where
// one would be, a folder, or when a link on the way may not be followed.
FilePlace checkedPlace(const std::string& name, BulletinStyle style, const BulletinRun& run) {
  FilePlace place;
  RefusedLink link;
  int result = findPlace(name, LinkRule::GuardSharedFolders, place, &link);
  if (result == -EACCES && !link.path.empty()) {
    throw RuntimeError{
        runtimeCodeOf(EACCES, IoKind::Open), BulletinStages.create, EACCES,
        refusedLinkCause(link.path, link.target, link.owner, Cause::WriteLinkRefused)};
  }
  if (result < 0)
    failIo(result, IoKind::Open, BulletinStages.create);
  ReadFiles read = filesTheRunReads(style, run);
  std::string refused;
  if (place.status.kind == platform::FileKind::Directory)
    refused = causeWords(Cause::Folder);
  for (std::size_t i = 0; refused.empty() && i < read.files.size(); ++i) {
    if (place.status.id.valid && read.files[i] == place.status.id)
      refused = read.fileWords[i];
  }
  for (std::size_t i = 0; refused.empty() && i < read.places.size(); ++i) {
    if (samePlace(place, read.places[i]))
      refused = read.placeWords[i];
  }
  if (!refused.empty())
    throw RuntimeError{runtime_code::AccessDenied, BulletinStages.create, 0, refused};
  return place;
}

FilePlace checkedPlace(BulletinStyle style, const BulletinRun& run) {
  return checkedPlace(bulletinName(style, run.config), style, run);
}

// The web files guard what the plain bulletin guards, the Ansi footers too
// when the run writes the Ansi bulletin.
constexpr BulletinStyle WebFilesRead = BulletinStyle::Ibm;

// A run-time error that names no file yet names the style's bulletin, as the
// configuration names it.
void nameBulletin(RuntimeError& error, BulletinStyle style, const Config& config) {
  if (!error.subject.empty())
    return;
  std::string name(asChars(config.bulletinPath.bytes()));
  error.subject = "bulletin " + visibleText(style == BulletinStyle::Ansi ? ansiName(name) : name);
}

// A ranked tally of its own, for the bounds of a file's size: `cities`
// cities, each counted `count` times under `label`.
class SampleTally {
 public:
  SampleTally(std::uint32_t cities, std::int64_t count, const CityLabel& label)
      : counts_(cities, count), slots_(cities), labels_(cities + 1, label) {
    for (std::uint32_t i = 0; i < cities; ++i)
      slots_[i] = static_cast<std::uint16_t>(i + 1);
    tally_.counts = counts_.data();
    tally_.slots = slots_.data();
    tally_.labels = labels_.data();
    tally_.cityCount = cities;
  }
  const CityTally& tally() const { return tally_; }

 private:
  std::vector<std::int64_t> counts_;
  std::vector<std::uint16_t> slots_;
  std::vector<CityLabel> labels_;
  CityTally tally_;
};

// The widest count a city can have, with room to add four of them up.
constexpr std::int64_t WidestCount = std::numeric_limits<std::int64_t>::max() / 4;

// A label as long as labels get, of one byte throughout.
CityLabel labelOf(unsigned char byte) {
  CityLabel label;
  while (!label.full())
    label.push_back(byte);
  return label;
}

// The largest of `size(label)` over the labels of every byte: each byte of a
// label is written on its own, so that no mix of them takes more.
std::uint64_t widestOverLabels(const std::function<std::uint64_t(const CityLabel&)>& size) {
  std::uint64_t widest = 0;
  for (unsigned byte = 0; byte <= 0xFF; ++byte)
    widest = std::max(widest, size(labelOf(static_cast<unsigned char>(byte))));
  return widest;
}

// The rows a bulletin has at most: as many as the list size lets the tally
// fill, at least the first.
std::uint64_t mostRows(const Config& config) {
  std::uint64_t cities = LabelCapacity;
  if (!config.thresholdMode && config.listSize < 0)
    cities = 1;
  else if (!config.thresholdMode && config.listSize > 0)
    cities = std::min<std::uint64_t>(static_cast<std::uint64_t>(config.listSize), LabelCapacity);
  return std::max<std::uint64_t>(1, (cities + 1) / 2);
}

// The run as it would be with `tally` and `records` in place of its own, and
// a list of every city, for the bounds of a file's size.
BulletinRun sampleRun(const BulletinRun& run, const Config& config, const CityTally& tally,
                      std::uint64_t records) {
  BulletinRun sample{config,         run.stamp,      tally,         run.usersFile,
                     run.configPath, run.configFile, run.writesAnsi};
  sample.records = records;
  sample.auxiliaryFiles = run.auxiliaryFiles;
  return sample;
}

// The footer's lines as the style's bulletin would copy them now, none when
// it has none or a read of it fails (which the run reports itself).
std::vector<Text255> footerLines(BulletinStyle style, const BulletinRun& run) {
  std::vector<Text255> lines;
  if (namesNoFooter(run.config))
    return lines;
  TextReader reader(FooterStage);
  try {
    if (!openFooter(style, run, nullptr, reader).empty()) {
      Text255 line;
      while (reader.readLine(line))
        lines.push_back(line);
    }
  } catch (const RuntimeError&) {
    lines.clear();
  }
  reader.close();
  return lines;
}

}  // namespace

void adjustListSize(Config& config, const CityTally& tally) {
  if (config.thresholdMode)
    return;
  // A negative size stays: it still lists the first row.
  if (config.listSize == 0 ||
      (config.listSize > 0 && static_cast<std::uint32_t>(config.listSize) > tally.cityCount)) {
    config.listSize = static_cast<std::int32_t>(tally.cityCount);
  }
}

// Appends the row of a plain (ASCII or code page 437) bulletin that starts at
// `position` to `row`.
void appendPlainRow(std::string& row, BulletinStyle style, const CityTally& tally,
                    std::uint32_t position) {
  const char bar = style == BulletinStyle::Ascii ? '|' : box::Vertical;
  row += bar;
  appendCell(row, tally, position);
  row += bar;
  appendCell(row, tally, position + 1);
  row += bar;
}

// Room for the widest row there is, so that building one never grows the
// text.
constexpr std::size_t RowRoom = 128;
static_assert(RowRoom >= 3 + 2 * CellWidth);

std::string cityRow(BulletinStyle style, const CityTally& tally, std::uint32_t position) {
  if (style == BulletinStyle::Ansi) {
    CellLine line;
    drawAnsiRow(line, tally, position);
    return ansiBytes(line);
  }
  std::string row;
  row.reserve(RowRoom);
  appendPlainRow(row, style, tally, position);
  return row;
}

std::string shownLabel(const CityLabel& label) {
  std::string shown(asChars(label.bytes()));
  showCallersBytes(shown.data(), shown.data() + shown.size());
  return shown;
}

std::uint32_t citiesListed(const Config& config, const CityTally& tally) {
  std::uint32_t position = 0;
  do {
    position += 2;
  } while (anotherRow(config, tally, position));
  return std::min(position, tally.cityCount);
}

void drawAnsiBulletin(const BulletinRun& run, const std::function<void(const CellLine&)>& use) {
  for (const CellLine& line : ansiHeader(run.config.boardTitle, run.stamp))
    use(line);
  CellLine line;
  std::uint32_t position = 0;
  do {
    line.clear();
    drawAnsiRow(line, run.tally, position);
    use(line);
    position += 2;
  } while (anotherRow(run.config, run.tally, position));
  // No colour comes before the closing line: it keeps the side bars' bold
  // blue, which stays in effect to the end of the file.
  line.clear();
  line.text(closingLine(BulletinStyle::Ansi));
  use(line);
}

bool namesNoFooter(const Config& config) {
  return config.footerPath == "NUL";
}

std::string ansiName(std::string_view name) {
  return std::string(name) + "g";
}

std::vector<std::string> footerCandidates(BulletinStyle style, const Config& config) {
  if (namesNoFooter(config))
    return {};
  std::string footer = systemPathOf(config.footerPath);
  if (style == BulletinStyle::Ansi)
    return {ansiName(footer), footer};
  return {footer};
}

std::string bulletinName(BulletinStyle style, const Config& config) {
  std::string path = systemPathOf(config.bulletinPath);
  return style == BulletinStyle::Ansi ? ansiName(path) : path;
}

std::string footerFor(BulletinStyle style, const BulletinRun& run) {
  TextReader footer(FooterStage);
  std::string chosen = openFooter(style, run, nullptr, footer);
  footer.close();
  return chosen;
}

FooterVerdict judgeFooter(const std::string& candidate, const BulletinRun& run,
                          RefusedLink* refused, std::size_t* auxiliary) {
  TextReader footer(FooterStage);
  FooterVerdict verdict =
      openCandidate(candidate, run, nullptr, footer, refused, nullptr, auxiliary);
  footer.close();
  return verdict;
}

FileBytes bulletinBytes(BulletinStyle style, const BulletinRun& run) {
  constexpr std::uint64_t LineEnd = 2;
  std::uint64_t frame = 0;
  for (const std::string& line : headerLines(style, run.config.boardTitle, run.stamp))
    frame += line.size() + LineEnd;
  frame += closingLine(style).size() + LineEnd;
  for (const Text255& line : footerLines(style, run))
    frame += line.size() + LineEnd;
  const SampleTally none(0, 0, CityLabel());
  const std::uint64_t blankRow = cityRow(style, none.tally(), 0).size() + LineEnd;
  const std::uint64_t widestRow = std::max(blankRow, widestOverLabels([&](const CityLabel& label) {
                                             const SampleTally two(2, WidestCount, label);
                                             return cityRow(style, two.tally(), 0).size() + LineEnd;
                                           }));
  return FileBytes{frame + blankRow, frame + mostRows(run.config) * widestRow};
}

void checkBulletinName(BulletinStyle style, const BulletinRun& run) try {
  checkedPlace(style, run);
} catch (RuntimeError& error) {
  nameBulletin(error, style, run.config);
  throw;
}

void writeBulletin(BulletinStyle style, BulletinRun& run) try {
  // Checked again at the moment of creation, and written where it was
  // checked: the board may have replaced its USERS file since the run began.
  TextWriter out(BulletinStages);
  out.protect(filesTheRunReads(style, run).files);
  out.open(checkedPlace(style, run));
  if (style == BulletinStyle::Ansi) {
    std::string bytes;
    drawAnsiBulletin(run, [&](const CellLine& line) {
      bytes.clear();
      appendAnsi(line, bytes);
      out.line(bytes);
    });
  } else {
    writeHeader(style, run.config.boardTitle, run.stamp, out);
    // One text for every row: a bulletin that lists every city writes
    // thousands of them.
    std::string row;
    row.reserve(RowRoom);
    std::uint32_t position = 0;
    do {
      row.clear();
      appendPlainRow(row, style, run.tally, position);
      out.line(row);
      position += 2;
    } while (anotherRow(run.config, run.tally, position));
    out.line(closingLine(style));
  }
  copyFooter(style, run, out);
  out.close();
} catch (RuntimeError& error) {
  nameBulletin(error, style, run.config);
  throw;
}

}  // namespace quarlen

namespace quarlen {

std::string webFileName(WebFile file, const Config& config) {
  return systemPathOf(config.bulletinPath) + std::string(webSuffix(file));
}

namespace {

// A run-time error that names no file yet names the web file, as the
// configuration names the bulletin it goes with.
void nameWebFile(RuntimeError& error, WebFile file, const Config& config) {
  if (!error.subject.empty())
    return;
  error.subject =
      std::string(file == WebFile::Data ? "web data " : "web page ") +
      visibleText(std::string(asChars(config.bulletinPath.bytes())) + std::string(webSuffix(file)));
}

}  // namespace

// The page and the data grow by the same bytes with each row of two more
// cities: the bound is the file with one full row, and as many more as the
// list may have.
FileBytes webFileBytes(WebFile file, const BulletinRun& run) {
  const std::vector<Text255> footer =
      file == WebFile::Page ? footerLines(WebFilesRead, run) : std::vector<Text255>();
  auto bytesOf = [&](const BulletinRun& sample) -> std::uint64_t {
    return file == WebFile::Page ? webPage(sample, footer).size() : webData(sample).size();
  };
  const SampleTally none(0, 0, CityLabel());
  const std::uint64_t least = bytesOf(sampleRun(run, run.config, none.tally(), 0));
  Config everyCity = run.config;
  everyCity.thresholdMode = false;
  everyCity.listSize = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint64_t MostRecords = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t oneRow = widestOverLabels([&](const CityLabel& label) {
    const SampleTally two(2, WidestCount, label);
    return bytesOf(sampleRun(run, everyCity, two.tally(), MostRecords));
  });
  const std::uint64_t eachRow = widestOverLabels([&](const CityLabel& label) {
    const SampleTally two(2, WidestCount, label);
    const SampleTally four(4, WidestCount, label);
    const std::uint64_t more = bytesOf(sampleRun(run, everyCity, four.tally(), MostRecords));
    const std::uint64_t fewer = bytesOf(sampleRun(run, everyCity, two.tally(), MostRecords));
    return more > fewer ? more - fewer : 0;
  });
  return FileBytes{least, std::max(least, oneRow + (mostRows(run.config) - 1) * eachRow)};
}

bool bulletinWrittenInPlace(BulletinStyle style, const BulletinRun& run) {
  FilePlace place;
  if (findPlace(bulletinName(style, run.config), LinkRule::GuardSharedFolders, place) != 0)
    return false;
  return place.descriptor.held() || place.status.kind == platform::FileKind::Device ||
         place.status.kind == platform::FileKind::Other;
}

void checkWebFileName(WebFile file, const BulletinRun& run) try {
  checkedPlace(webFileName(file, run.config), WebFilesRead, run);
} catch (RuntimeError& error) {
  nameWebFile(error, file, run.config);
  throw;
}

void writeWebFile(WebFile file, BulletinRun& run) try {
  TextWriter out(BulletinStages);
  out.protect(filesTheRunReads(WebFilesRead, run).files);
  out.open(checkedPlace(webFileName(file, run.config), WebFilesRead, run));
  if (file == WebFile::Data) {
    out.write(webData(run));
    out.close();
    return;
  }
  std::vector<Text255> footer;
  if (!namesNoFooter(run.config)) {
    TextReader reader(FooterStage);
    std::vector<std::string> passed;
    if (!openFooter(WebFilesRead, run, &out, reader, &passed).empty()) {
      try {
        Text255 line;
        while (reader.readLine(line))
          footer.push_back(line);
        reader.close();
      } catch (RuntimeError& error) {
        nameFooter(error, WebFilesRead, run.config, passed.size());
        throw;
      }
    }
  }
  out.write(webPage(run, footer));
  out.close();
} catch (RuntimeError& error) {
  nameWebFile(error, file, run.config);
  throw;
}

namespace {

void nameSideBulletin(RuntimeError& error, const std::string& name, std::string_view what) {
  if (error.subject.empty())
    error.subject = std::string(what) + " " + visibleText(name);
}

}  // namespace

void checkSideBulletin(const std::string& name, std::string_view what, BulletinStyle style,
                       const BulletinRun& run) try {
  checkedPlace(name, style, run);
} catch (RuntimeError& error) {
  nameSideBulletin(error, name, what);
  throw;
}

void writeSideBulletin(const std::string& name, std::string_view what, BulletinStyle style,
                       BulletinRun& run, const std::vector<std::string>& lines) try {
  TextWriter out(BulletinStages);
  out.protect(filesTheRunReads(style, run).files);
  out.open(checkedPlace(name, style, run));
  for (const std::string& line : lines)
    out.line(line);
  out.close();
} catch (RuntimeError& error) {
  nameSideBulletin(error, name, what);
  throw;
}

}  // namespace quarlen
