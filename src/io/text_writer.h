// Writing a bulletin file: code page 437 bytes, every line ended by CR LF, no
// end-of-file mark. Output is gathered in a buffer and every write to the OS
// is checked; any failure ends the run with a run-time error (a full disk
// gives 101).
//
// A file that others read is replaced rather than rewritten: the new text goes
// to a temporary file of the run's own beside it, which takes the old file's
// permission bits, owner and group, is synced and closed, and only then is
// renamed over the old file in one step. Readers see yesterday's file or
// today's, never half of one; a failed run leaves yesterday's as it was, and
// several runs at once each write their own temporary file. Only a device, a
// FIFO or one of the run's own descriptors is written in place, and such a
// write never waits without end: it fails when the file has taken no byte
// for WriteIdleSeconds, or the whole file has taken WriteWholeSeconds.
//
// Where runs lock their temporary files (POSIX), a run also removes what
// runs killed outright left in the folder it writes in: a file of the
// temporary files' names that is regular, unlocked, belongs to the run's
// user or to the bulletin's owner-to-be, and was last written at least
// StaleTemporarySeconds before the run's own temporary file.

#ifndef QUARLEN_IO_TEXT_WRITER_H_
#define QUARLEN_IO_TEXT_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "io/file_place.h"
#include "platform/platform.h"

namespace quarlen {

// The temporary files' names: this prefix and TemporaryRandomLength letters
// and digits (a to z, 2 to 7), the same length for every bulletin, so that
// any name a folder allows can be replaced.
inline constexpr std::string_view TemporaryPrefix = ".quarlen-";
inline constexpr std::size_t TemporaryRandomLength = 8;
// Whether `name` is one of those names.
bool isTemporaryName(std::string_view name);

// How long a FIFO, socket or terminal may hold a bulletin's write up: no
// byte taken for this long, or the whole write taking this long, fails it
// (run-time error 101 at the write stage: "bulletin write" for a bulletin).
inline constexpr int WriteIdleSeconds = 30;
inline constexpr int WriteWholeSeconds = 300;

// How much older than the run's own temporary file another one must be for
// the run to take it for what a killed run left.
inline constexpr std::int64_t StaleTemporarySeconds = 3600;

// Replacing a file that another program holds open (Windows) is tried this
// many times, this many seconds apart, before the run ends with its error.
inline constexpr int ReplaceAttempts = 10;
inline constexpr int SecondsBetweenAttempts = 1;

// The stages a writer's failures are reported at, named by its caller: the
// creation of the file (and the open of one written in place), the writes,
// and the close with the replacement.
struct WriterStages {
  std::string_view create;
  std::string_view write;
  std::string_view close;
};

class TextWriter {
 public:
  explicit TextWriter(const WriterStages& stages) : stages_(stages) {}
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Writes the file at `path`, found as findPlace does with links guarded
  // (a link the rule does not follow is access denied); failure is a run-time
  // error.
  void open(const std::string& path);
  // Writes the file at a place already found and checked: in place for a
  // device, a FIFO or a descriptor, otherwise under a temporary name in the
  // place's folder that replaces what stands at the place's name when
  // closed (a new file gets newFilePermissions). Failure is a run-time error.
  void open(FilePlace place);
  platform::Handle handle() const { return handle_; }

  void write(std::string_view text);
  void write(Bytes bytes);
  void endLine();
  void line(std::string_view text) {
    write(text);
    endLine();
  }

  // Files whose name the replacing file must never take: what stands at the
  // name is looked at again just before the rename, and should it have
  // become one of these meanwhile, the run ends with run-time error 5 and
  // nothing is replaced.
  void protect(std::vector<platform::FileId> files) { protected_ = std::move(files); }

  // Writes what is buffered and closes the file; a replacing file takes the
  // old file's permission bits, owner and group, is synced and then takes
  // the old file's place, and the folder is synced. Failure is a run-time
  // error, and a replacing file is then removed, the old one left as it was;
  // so is one whose writer ends without close().
  void close();

 private:
  void flush();
  // Writes n bytes in place, within the bounds above.
  int writeInPlace(const unsigned char* data, std::size_t n);
  void createTemporary();
  // Removes the files killed runs left beside the run's own temporary.
  void removeStaleTemporaries();
  // What stands at the place's name now; a run-time error when it is a
  // folder or a protected file.
  platform::NameStatus targetNow() const;
  // Gives the new file the access of `yesterday`, the file at the name now.
  // Result: 0, or minus an error number (-ENOENT: that file is gone).
  int keepPermissions(const platform::NameStatus& yesterday);
  void replaceTarget();
  // Removes the temporary file, if it is still there and still this run's.
  void discard();

  WriterStages stages_;
  platform::Handle handle_ = -1;
  FilePlace place_;
  std::string temporary_;  // empty when writing in place
  platform::FileId temporaryId_;
  std::vector<platform::FileId> protected_;
  std::array<unsigned char, 16384> buffer_{};
  std::size_t used_ = 0;
  std::int64_t started_ = 0;  // steady milliseconds when writing in place began
};

}  // namespace quarlen

#endif  // QUARLEN_IO_TEXT_WRITER_H_
