// Reading the text files a sysop writes: the configuration and the footers.
//
// Both follow one line rule. A line ends at a carriage return (13); a line
// feed (10) right after it belongs to that line end, a line feed anywhere else
// is an ordinary character. A line longer than 255 characters keeps its first
// 255 and the rest of that line is skipped. The end-of-file mark (26) and the
// physical end of the file end the text. A read failure after the open ends
// the run with a run-time error naming the reader's stage.

#ifndef QUARLEN_IO_TEXT_READER_H_
#define QUARLEN_IO_TEXT_READER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace quarlen {

class TextReader {
 public:
  static constexpr int EndOfText = -1;
  // The line rule's two bytes.
  static constexpr int CarriageReturn = 13;
  static constexpr int LineFeed = 10;

  // `stage` names the reader in run-time error messages ("footer read").
  explicit TextReader(std::string_view stage) : stage_(stage) {}
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens the file for reading, waiting as the OS does (a FIFO's open waits
  // for its writer). Result: 0, or minus an error number.
  int open(const std::string& path);
  // The same, but never waits (see platform::openReadNoWait).
  int openNoWait(const std::string& path);
  // Reads from `h`, a handle opened elsewhere, and closes it in the end.
  void adopt(platform::Handle h);
  bool isOpen() const { return handle_ >= 0; }
  platform::Handle handle() const { return handle_; }
  // Closes the file; a failure to close a file that was only read is of no
  // consequence and is not reported.
  void close();

  // True once the text has ended (code 26 or the physical end).
  bool atEnd();
  // The next byte without taking it, or EndOfText.
  int peek();
  // Takes the next byte, or EndOfText.
  int get();

  // At the very start of the text, before anything is read: takes `prefix`
  // when the text opens with it. Result: whether it did.
  bool skipOpening(Bytes prefix);

  // Reads the next line into `line`. False, with `line` empty, when the text
  // had already ended; a last line without a line end is still a line.
  bool readLine(Text255& line);
  // Whether the line readLine read last was longer than 255 characters, so
  // that only its first 255 were kept.
  bool lineWasCut() const { return lineCut_; }
  // Skips to just past the end of the current line.
  void skipLine();
  // How many of the line ends readLine and skipLine have met were a CR
  // alone followed at once by a CR LF: a line and an empty one after it, the
  // line ends of a DOS file converted to DOS once more.
  long doubledLineEnds() const { return doubledLineEnds_; }

 private:
  void fill();
  int take(platform::Handle h);
  // The line rule, the one place it is written: the next byte of the
  // current line, or EndOfLine once the line has ended (its CR and the LF
  // after it taken) or the text has.
  static constexpr int EndOfLine = -2;
  int nextInLine();

  std::string_view stage_;
  platform::Handle handle_ = -1;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool physicalEnd_ = false;
  bool lineCut_ = false;
  // The last byte the line rule took ended a line with a CR alone.
  bool afterLoneCarriageReturn_ = false;
  long doubledLineEnds_ = 0;
};

}  // namespace quarlen

#endif  // QUARLEN_IO_TEXT_READER_H_
