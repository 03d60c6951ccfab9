// Console output for the whole program. Console lines end with the platform's
// line end ("\n" on POSIX); the bulletins use CR LF everywhere. The lines that
// report a failure or a warning go to standard error, everything else to
// standard output; where both reach one terminal the lines keep their order.
// A failed console write ends the run with a run-time error.

#ifndef QUARLEN_IO_CONSOLE_H_
#define QUARLEN_IO_CONSOLE_H_

#include <string_view>

namespace quarlen {

// The stage a console failure is reported at.
inline constexpr std::string_view ConsoleStage = "console";

// Writes `text` to standard output as it stands (the progress counter). On a
// terminal it is shown at once; elsewhere (a file, a pipe) it may be gathered
// and written with later text in one larger write, of up to 4 KiB. Gathered
// text is written before any other console write, on either stream, so the
// order of everything shown stays as written.
void consoleText(std::string_view text);
// Writes any gathered text now.
void consoleFlush();
// Writes `text` and a line end to standard output.
void consoleLine(std::string_view text = {});
// Writes `text` and a line end to standard error: for the lines that report a
// failure or a warning ("ERROR:  ...", "DOS error [...]", "WARNING:  ...").
void consoleErrorLine(std::string_view text = {});

}  // namespace quarlen

#endif  // QUARLEN_IO_CONSOLE_H_
