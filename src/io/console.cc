#include "io/console.h"

#include <string>

#include "io/errors.h"
#include "platform/platform.h"

namespace quarlen {

namespace {

void write(platform::Stream stream, std::string_view text) {
  int result = platform::consoleWrite(stream, text);
  if (result < 0)
    failIo(result, IoKind::Console, ConsoleStage);
}

// One write per line, so a line never reaches the console in pieces.
void writeLine(platform::Stream stream, std::string_view text) {
  std::string line(text);
  line += platform::consoleLineEnd();
  write(stream, line);
}

}  // namespace

void consoleText(std::string_view text) {
  write(platform::Stream::Output, text);
}

void consoleLine(std::string_view text) {
  writeLine(platform::Stream::Output, text);
}

void consoleErrorLine(std::string_view text) {
  writeLine(platform::Stream::Error, text);
}

}  // namespace quarlen
