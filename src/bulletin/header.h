// The header block that opens every bulletin: the banner art beside the
// credits, the run's date and time, the top of the box, the centred title and
// the column headings.

#ifndef QUARLEN_BULLETIN_HEADER_H_
#define QUARLEN_BULLETIN_HEADER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "bulletin/bulletin.h"
#include "bulletin/cells.h"
#include "io/text_writer.h"

namespace quarlen {

inline constexpr std::string_view programCredit = "Compiled by QUARLEN, v1.0";
extern const std::string_view authorCredit;
extern const std::string_view boardCredit;

// The code page 437 double-line box characters the Ibm and Ansi styles draw
// with.
namespace box {
inline constexpr char Horizontal = static_cast<char>(0xCD);   // ═
inline constexpr char Vertical = static_cast<char>(0xBA);     // ║
inline constexpr char TopLeft = static_cast<char>(0xC9);      // ╔
inline constexpr char TopRight = static_cast<char>(0xBB);     // ╗
inline constexpr char BottomLeft = static_cast<char>(0xC8);   // ╚
inline constexpr char BottomRight = static_cast<char>(0xBC);  // ╝
inline constexpr char LeftTee = static_cast<char>(0xCC);      // ╠
inline constexpr char RightTee = static_cast<char>(0xB9);     // ╣
inline constexpr char TopTee = static_cast<char>(0xCB);       // ╦
inline constexpr char BottomTee = static_cast<char>(0xCA);    // ╩
inline constexpr char Cross = static_cast<char>(0xCE);        // ╬
}  // namespace box

// The box is two columns of 38 characters between three bars, 79 columns in
// all: every box line, and every row of cities, a cell in each column.
inline constexpr std::size_t ColumnWidth = 38;

// The longest board title whose title line keeps the 79-column box: its
// words fill the 77 columns between the side bars.
inline constexpr std::size_t LongestBoxedTitle = 51;

// A 79-column box line: `left`, ColumnWidth times `fill`, `middle`,
// ColumnWidth times `fill`, `right`.
std::string boxLine(char left, char fill, char middle, char right);

// The title line of a style, with its bars (and, for Ansi, its colours).
std::string titleLine(BulletinStyle style, const Text255& boardTitle);

// The Ansi header as drawn, one CellLine a file line: nine of them, which
// show as the eight lines of the Ibm header. The Ansi bulletin is written
// from them, and the web page shows them.
std::vector<CellLine> ansiHeader(const Text255& boardTitle, const RunStamp& stamp);
CellLine ansiTitleLine(const Text255& boardTitle);

// The style's header lines as written, without their line ends.
std::vector<std::string> headerLines(BulletinStyle style, const Text255& boardTitle,
                                     const RunStamp& stamp);
void writeHeader(BulletinStyle style, const Text255& boardTitle, const RunStamp& stamp,
                 TextWriter& out);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_HEADER_H_
