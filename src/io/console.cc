#include "io/console.h"

#include <string>

#include "io/errors.h"
#include "platform/platform.h"

namespace quarlen {

namespace {

void write(platform::Stream stream, std::string_view text) {
  int result = platform::consoleWrite(stream, text);
  if (result < 0) {
    failIo(result, IoKind::Console, ConsoleStage,
           stream == platform::Stream::Output ? "standard output" : "standard error");
  }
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

std::string visibleText(std::string_view bytes) {
  constexpr unsigned char FirstPrintable = 32;
  constexpr unsigned char Delete = 127;
  constexpr std::string_view Hex = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (c < FirstPrintable) {
      text += '^';
      text += static_cast<char>(c + '@');
    } else if (c >= Delete) {
      text += '<';
      text += Hex[c >> 4];
      text += Hex[c & 0xF];
      text += '>';
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

void consoleCauseLine(std::string_view subject, std::string_view path, std::string_view cause) {
  writeLine(platform::Stream::Error, causeLine(subject, path, cause));
}

}  // namespace quarlen
