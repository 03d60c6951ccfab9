// The header block that opens every bulletin: the banner art beside the
// credits, the run's date and time, the top of the box, the centred title and
// the column headings.

#ifndef QUARLEN_BULLETIN_HEADER_H_
#define QUARLEN_BULLETIN_HEADER_H_

#include <string>
#include <string_view>

#include "bulletin/bulletin.h"
#include "platform/fixed_text.h"
#include "platform/text_writer.h"

namespace quarlen {

inline constexpr std::string_view programCredit = "Compiled by QUARLEN, v1.0";
extern const std::string_view authorCredit;
extern const std::string_view boardCredit;
// The console's credit line after its eight blanks.
extern const std::string_view consoleCredit;

// The title line of a style, with its bars (and, for Ansi, its colours).
std::string titleLine(BulletinStyle style, const Text255& boardTitle);

void writeHeader(BulletinStyle style, const Text255& boardTitle, const RunStamp& stamp,
                 TextWriter& out);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_HEADER_H_
