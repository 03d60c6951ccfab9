// Console output for the whole program. Console lines end with the platform's
// line end ("\n" on POSIX); the bulletins use CR LF everywhere. The lines that
// report a failure or a warning go to standard error, everything else to
// standard output; where both reach one terminal the lines keep their order.
// A failed console write ends the run with a run-time error, except where the
// stream's reader has gone (EPIPE: a pipe into `head` that has read its
// lines): the rest of that stream's output is dropped, and the run goes on
// and ends as it would have with a console.

#ifndef QUARLEN_IO_CONSOLE_H_
#define QUARLEN_IO_CONSOLE_H_

#include <string>
#include <string_view>

namespace quarlen {

// The stage a console failure is reported at.
inline constexpr std::string_view ConsoleStage = "console";

// A run's console as it starts: both streams written to, nothing gathered.
void consoleStart();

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

// Bytes from outside (a path, an argument) made safe to show in a console
// line: a control byte as ^ and its letter (^M for CR, ^[ for ESC), DEL and
// the bytes above ASCII as their code between angle brackets (<7F>, <82>),
// so that nothing reaches the terminal as a command.
std::string visibleText(std::string_view bytes);

// Writes the line that follows a failure or a warning line and says which
// file and why, to standard error: "quarlen: SUBJECT PATH: CAUSE" (see
// causeLine in io/errors.h), as in "quarlen: USERS file /srv/bbs/USERS:
// permission denied".
void consoleCauseLine(std::string_view subject, std::string_view path, std::string_view cause);

}  // namespace quarlen

#endif  // QUARLEN_IO_CONSOLE_H_
