// The bulletin: the ranked cities in two columns under a header, a closing
// line and the sysop's footer, in one of three styles.
//
//     Ascii  bulletinPath       plain characters only
//     Ibm    bulletinPath       code page 437 double-line box characters
//     Ansi   bulletinPath + g   the Ibm characters in ANSI colour
//
// Every line ends with CR LF and no end-of-file mark is written. A bulletin
// replaces yesterday's in one step when it is complete (see TextWriter), and
// never a file the run reads.

#ifndef QUARLEN_BULLETIN_BULLETIN_H_
#define QUARLEN_BULLETIN_BULLETIN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "bulletin/cells.h"
#include "io/auxiliary_file.h"
#include "io/file_place.h"
#include "io/text_writer.h"
#include "labels/city_label.h"
#include "platform/platform.h"
#include "tally/city_tally.h"

namespace quarlen {

enum class BulletinStyle { Ascii = 1, Ibm = 2, Ansi = 3 };

// The places of the run's cities, with /M (bulletin/web_map.h).
struct WebPlaces;

// What one run's bulletins are written from.
struct BulletinRun {
  const Config& config;
  const RunStamp& stamp;
  const CityTally& tally;
  // The USERS file the scan read. Neither it nor whatever file stands at its
  // path now is ever replaced by a bulletin or copied into one as a footer.
  platform::FileId usersFile;
  // The configuration file as named on the command line, and the file it was
  // when it was read; no bulletin replaces it either.
  std::string configPath{};
  platform::FileId configFile{};
  // Whether the run writes the Ansi bulletin too; its footer candidates are
  // then read as well.
  bool writesAnsi = false;
  // Set once the missing-footer warning has been printed.
  bool footerWarned = false;
  // The whole records the scan read, for the data file.
  std::uint64_t records = 0;
  // The files the user base's reader read besides the base. Like the USERS
  // file, none of them, as read or as its path stands now, is replaced by a
  // bulletin or copied into one as a footer.
  std::vector<AuxiliaryFile> auxiliaryFiles{};
  // With /M: the places the web page maps and the data lists; none without.
  const WebPlaces* places = nullptr;
};

// The stages a bulletin's failures are reported at: a refused name and
// every failure to create or open the file at "bulletin create", and one
// that may not replace the old file at "bulletin close".
inline constexpr WriterStages BulletinStages{"bulletin create", "bulletin write", "bulletin close"};
// The stage a read failure inside a footer is reported at.
inline constexpr std::string_view FooterStage = "footer read";
// What the run shows, once, when a bulletin has no footer to copy though
// the configuration names one.
inline constexpr std::string_view FooterNotFound = "WARNING:  Footer file not found.";

// Whether the configuration names no footer: line 3 is "NUL", exactly, so
// that "nul" is a file name.
bool namesNoFooter(const Config& config);
// The name of the Ansi bulletin, or of the Ansi footer, whose plain twin is
// `name`: "g" appended.
std::string ansiName(std::string_view name);

// Count mode: a list size of 0 or above the number of cities becomes the
// number of cities. Threshold mode: nothing changes.
void adjustListSize(Config& config, const CityTally& tally);

// The path the style's bulletin is written to: bulletinPath, with "g" appended
// for Ansi.
std::string bulletinName(BulletinStyle style, const Config& config);

// The footer files a bulletin of the style looks for, in order: footerPath
// and, for Ansi, its ansiName first; none for NUL.
std::vector<std::string> footerCandidates(BulletinStyle style, const Config& config);

// The footer the style's bulletin would copy now, chosen as writeBulletin
// chooses it, or empty when it would have none (NUL, or no candidate is a
// regular file other than the USERS file that opens). Reads nothing of it.
std::string footerFor(BulletinStyle style, const BulletinRun& run);

// What the run makes of a footer candidate: the one it copies, or why it
// passes over it (nothing there; a link on the way that the rule for the
// files the run reads does not follow, which counts as nothing there; a
// folder, a FIFO or a device; the USERS file; a file the user base's reader
// read besides it; the configuration; the bulletin being written; an open
// that fails).
enum class FooterVerdict {
  Copied,
  NotFound,
  LinkRefused,
  NoRegularFile,
  UsersFile,
  AuxiliaryFile,
  Configuration,
  Bulletin,
  DoesNotOpen
};
// The verdict writeBulletin would give the candidate `path` now (one of
// footerCandidates), found as it finds it, with the link refused in
// `refused` (when given) for LinkRefused, and for AuxiliaryFile which of
// run.auxiliaryFiles it is in `auxiliary` (when given). Reads nothing of it.
FooterVerdict judgeFooter(const std::string& path, const BulletinRun& run,
                          RefusedLink* refused = nullptr, std::size_t* auxiliary = nullptr);

// The bytes a file the run writes takes, bounded without a scan: at least
// what it holds with no city at all (the header, one row of blanks, the
// closing line and the footer as it stands now); at most what it holds with
// as many rows as the list size lets the tally fill (every city it can hold,
// when the list size bounds none), each as wide as a row gets.
struct FileBytes {
  std::uint64_t least = 0;
  std::uint64_t most = 0;
};
FileBytes bulletinBytes(BulletinStyle style, const BulletinRun& run);

// Ends the run with run-time error 5 at "bulletin create" when the place the
// style's bulletin goes to (its path followed once, links guarded as
// io/file_place.h says) holds a file the run reads, or is where one would
// be: the USERS file (as scanned, and as its path stands now), each file the
// user base's reader read besides it (likewise), the configuration file, or a footer the run will
// look for (footerPath, and footerPath + "g" when the run writes the Ansi bulletin; none for NUL).
// A folder there, or a link the rule does not follow on the way, is refused too; a path that cannot
// be followed ends the run with its error. The run checks every bulletin it will write before it
// writes the first.
void checkBulletinName(BulletinStyle style, const BulletinRun& run);

// Checks the style's name again (checkBulletinName), writes the header, the
// city rows, the closing line and the footer to a new file at the place that
// was checked and puts it in the bulletin's place. A footer candidate that is
// not a regular file, or that is the USERS file, a file its reader read
// besides it or the configuration (under any name), counts as missing. Any failure of the bulletin
// file, or a read failure inside a footer, ends the run with a run-time error and leaves
// yesterday's bulletin as it was.
void writeBulletin(BulletinStyle style, BulletinRun& run);

// A bulletin beside the others at `name` (a system path: the map bulletin),
// checked as checkBulletinName checks the plain one and written as
// writeBulletin writes it: `lines` each with CR LF, under a temporary name,
// put in place when whole. `what` names it in a run-time error ("map
// bulletin"); `style` says which footers it guards.
void checkSideBulletin(const std::string& name, std::string_view what, BulletinStyle style,
                       const BulletinRun& run);
void writeSideBulletin(const std::string& name, std::string_view what, BulletinStyle style,
                       BulletinRun& run, const std::vector<std::string>& lines);

// The row whose first city is at rank position `position`, without its line
// end: the side bar, the cities at `position` and `position` + 1, the side
// bar. A position that holds no city shows as 38 blanks. 79 columns on
// screen, wider only when a count has more than five digits. A label byte
// below 32, 127 or '@' is written as '?': callers' bytes are shown, never
// obeyed by a terminal or the board.
std::string cityRow(BulletinStyle style, const CityTally& tally, std::uint32_t position);

// The label as every bulletin shows it: each byte obeyedByTerminalOrBoard as
// ShownInstead.
std::string shownLabel(const CityLabel& label);

// The cities the bulletins list, from the first: each row shows two, and the
// rows end as writeBulletin ends them.
std::uint32_t citiesListed(const Config& config, const CityTally& tally);

// Hands `use` the Ansi bulletin's lines as drawn, from the header to the
// closing line, in the file's order; the footer is not among them.
void drawAnsiBulletin(const BulletinRun& run, const std::function<void(const CellLine&)>& use);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_BULLETIN_H_
