// The DOS error codes of the USERS file's report, "DOS error [...]": what a
// failed read shows, by the DOS numbers a sysop would look up. The
// codes with words of their own print as those words, every other code as
// its number. io/errors.cc decides which OS error gives which code.

#ifndef QUARLEN_BASE_DOS_ERROR_H_
#define QUARLEN_BASE_DOS_ERROR_H_

#include <array>
#include <string_view>

namespace quarlen {

namespace dos_code {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int OutOfMemory = 8;
inline constexpr int SeekError = 25;
inline constexpr int ReadFault = 30;
inline constexpr int LockViolation = 33;
inline constexpr int DiskFull = 39;
}  // namespace dos_code

struct DosErrorWords {
  int code;
  std::string_view words;
};

// The codes that print as words, and their words.
inline constexpr std::array<DosErrorWords, 4> DosErrorTexts = {{
    {dos_code::FileNotFound, "file not found"},
    {dos_code::PathNotFound, "dir not found"},
    {dos_code::TooManyOpenFiles, "too many open files"},
    {dos_code::AccessDenied, "access denied"},
}};

}  // namespace quarlen

#endif  // QUARLEN_BASE_DOS_ERROR_H_
