#include "io/console.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "io/errors.h"
#include "platform/platform.h"

namespace quarlen {

namespace {

// The streams whose reader has gone (EPIPE): standard output, standard error.
bool gone[2] = {false, false};

bool& goneFlag(platform::Stream stream) {
  return gone[stream == platform::Stream::Error ? 1 : 0];
}

// Text for standard output that nobody watches as it comes, held back to be
// written in pieces of up to this size.
constexpr std::size_t GatherSize = 4096;
std::array<char, GatherSize> gathered;
std::size_t gatheredSize = 0;

void writeNow(platform::Stream stream, std::string_view text) {
  if (goneFlag(stream))
    return;
  int result = platform::consoleWrite(stream, text);
  // Whoever read the stream stopped reading (`| head`): nobody is left to
  // tell, and the run goes on as it would with a console.
  if (result == -EPIPE) {
    goneFlag(stream) = true;
    return;
  }
  if (result < 0) {
    failIo(result, IoKind::Console, ConsoleStage,
           stream == platform::Stream::Output ? "standard output" : "standard error");
  }
}

// Gathered text goes first, so both streams show everything in the order it
// was written.
void write(platform::Stream stream, std::string_view text) {
  consoleFlush();
  writeNow(stream, text);
}

// One write per line, so a line never reaches the console in pieces.
void writeLine(platform::Stream stream, std::string_view text) {
  std::string line(text);
  line += platform::consoleLineEnd();
  write(stream, line);
}

}  // namespace

void consoleStart() {
  gone[0] = gone[1] = false;
  gatheredSize = 0;
}

void consoleText(std::string_view text) {
  if (platform::consoleIsTerminal(platform::Stream::Output)) {
    write(platform::Stream::Output, text);
    return;
  }
  if (text.size() > GatherSize - gatheredSize) {
    consoleFlush();
    if (text.size() > GatherSize) {
      writeNow(platform::Stream::Output, text);
      return;
    }
  }
  std::memcpy(gathered.data() + gatheredSize, text.data(), text.size());
  gatheredSize += text.size();
}

void consoleFlush() {
  if (gatheredSize == 0)
    return;
  // Emptied before the write: a failed write is reported once, not again by
  // the report itself.
  const std::string_view text(gathered.data(), gatheredSize);
  gatheredSize = 0;
  writeNow(platform::Stream::Output, text);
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
