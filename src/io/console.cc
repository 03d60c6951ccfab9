#include "io/console.h"

#include <string>

#include "io/errors.h"
#include "platform/platform.h"

namespace quarlen {

void consoleText(std::string_view text) {
  int result = platform::consoleWrite(text);
  if (result < 0)
    failIo(result, IoKind::Console, ConsoleStage);
}

void consoleLine(std::string_view text) {
  // One write per line, so a line never reaches the console in pieces.
  std::string line(text);
  line += platform::consoleLineEnd();
  consoleText(line);
}

}  // namespace quarlen
