// The bulletin for the board's web site, written with /W beside the
// bulletins: a page that shows what a caller's terminal shows for the Ansi
// bulletin, and the same list as data.
//
//     Page  bulletinPath + ".html"   one self-contained HTML file
//     Data  bulletinPath + ".json"   the run's counts and the listed cities
//
// Both are UTF-8 from code page 437 (base/cp437.h) with LF line ends on
// every system, and are written as a bulletin is (see writeBulletin): under
// a temporary name beside the old file, checked as the bulletins are checked
// before the run writes anything. The page holds no script and fetches
// nothing: its policy allows inline style and nothing else. What a caller
// typed reaches both only as text, with the bulletins' rule for the bytes a
// terminal or the board would obey; the sysop's title and footer have their
// control bytes dropped.

#ifndef QUARLEN_BULLETIN_WEB_H_
#define QUARLEN_BULLETIN_WEB_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "bulletin/bulletin.h"

namespace quarlen {

enum class WebFile { Page, Data };

// What the file's name adds to the bulletin's.
constexpr std::string_view webSuffix(WebFile file) {
  return file == WebFile::Page ? ".html" : ".json";
}

// The path the file is written to: bulletinPath with its webSuffix.
std::string webFileName(WebFile file, const Config& config);

// Whether the plain bulletin's path names a device, a FIFO or one of the
// run's descriptors, where a bulletin is written in place: there is then no
// folder to put the web files in. A path that cannot be followed is not
// such a place (checkBulletinName reports it).
bool bulletinWrittenInPlace(BulletinStyle style, const BulletinRun& run);

// What a run with /W says, and ends with before it writes anything, when
// bulletinWrittenInPlace.
inline constexpr std::string_view NoWebFolderError =
    "ERROR:  /W writes the web page and data beside the bulletin, and the bulletin is a "
    "device, a FIFO or a descriptor, with no folder for them.";

// As checkBulletinName, for the web file's name.
void checkWebFileName(WebFile file, const BulletinRun& run);

// Checks the name again, builds the file from the run and puts it in place
// as writeBulletin does; the page's footer is the plain bulletin's footer
// (never the Ansi one), chosen and guarded as the plain bulletin chooses it.
void writeWebFile(WebFile file, BulletinRun& run);

// As bulletinBytes, for the web file.
FileBytes webFileBytes(WebFile file, const BulletinRun& run);
// The page's and the data's bytes; `footer` holds the plain footer's lines
// as read.
std::string webPage(const BulletinRun& run, const std::vector<Text255>& footer);
std::string webData(const BulletinRun& run);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_WEB_H_
