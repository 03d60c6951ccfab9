// Console output for the whole program. Console lines end with the platform's
// line end ("\n" on POSIX); the bulletins use CR LF everywhere. A failed
// console write ends the run with a run-time error.

#ifndef QUARLEN_IO_CONSOLE_H_
#define QUARLEN_IO_CONSOLE_H_

#include <string_view>

namespace quarlen {

// The stage a console failure is reported at.
inline constexpr std::string_view ConsoleStage = "console";

// Writes `text` as it stands, shown at once (the progress counter needs this).
void consoleText(std::string_view text);
// Writes `text` and a line end.
void consoleLine(std::string_view text = {});

}  // namespace quarlen

#endif  // QUARLEN_IO_CONSOLE_H_
