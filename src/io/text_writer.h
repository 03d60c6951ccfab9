// Writing a bulletin file: code page 437 bytes, every line ended by CR LF, no
// end-of-file mark. Output is gathered in a buffer and every write to the OS
// is checked; any failure ends the run with a run-time error (a full disk
// gives 101).
//
// A file that others read is replaced rather than rewritten: the new text goes
// to a temporary file beside it, which is synced, closed and only then renamed
// over the old file in one step. Readers see yesterday's file or today's,
// never half of one, and a failed run leaves yesterday's as it was.

#ifndef QUARLEN_IO_TEXT_WRITER_H_
#define QUARLEN_IO_TEXT_WRITER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace quarlen {

// Appended to the name of the file being replaced to name its temporary file.
inline constexpr std::string_view TemporarySuffix = ".quarlen-tmp";

// The temporary file that replaces the file at `path` is written under: the
// name of the file that will be replaced (a symbolic link at `path` followed
// to its end, so the link stays and its target is replaced), in that file's
// folder, with TemporarySuffix appended. The same on every run, so a file
// left by a killed run is simply written over by the next. Empty when `path`
// is written in place: it names something other than a regular file (a
// device, a FIFO), leads among the system's devices (/dev/stdout), or cannot
// be followed.
std::string temporaryNameFor(const std::string& path);

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file, or truncates it, and writes at `path` itself; failure is
  // a run-time error.
  void create(const std::string& path);
  // Writes a file that replaces the one at `path` when closed, under the name
  // temporaryNameFor gives (in place when that is empty). The new file keeps
  // the old one's permission bits. Failure is a run-time error.
  void replace(const std::string& path);
  platform::Handle handle() const { return handle_; }

  void write(std::string_view text);
  void write(Bytes bytes);
  void endLine();
  void line(std::string_view text) {
    write(text);
    endLine();
  }

  // Writes what is buffered and closes the file; a replacing file is synced
  // first and then takes the old file's place. Failure is a run-time error,
  // and a replacing file is then removed, the old one left as it was; so is
  // one whose writer ends without close().
  void close();

 private:
  void flush();
  // Removes the temporary file, if there is one still to be renamed.
  void discard();

  platform::Handle handle_ = -1;
  std::string temporary_;  // empty when writing in place
  std::string target_;
  std::array<unsigned char, 16384> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace quarlen

#endif  // QUARLEN_IO_TEXT_WRITER_H_
