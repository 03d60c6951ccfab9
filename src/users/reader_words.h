// The words every reader of a user base shares, and the run and the check
// tell: one home each, so that a reader never spells them again.

#ifndef QUARLEN_USERS_READER_WORDS_H_
#define QUARLEN_USERS_READER_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quarlen {

// What leads a line that ends the run: the words of a refusal follow it.
inline constexpr std::string_view ErrorLead = "ERROR:  ";
// What leads a line the run gets past.
inline constexpr std::string_view WarningLead = "WARNING:  ";

// The line a run ends with, exit status 2, when its USERS file does not open.
inline constexpr std::string_view UsersNotFound = "ERROR:  Users file not found.";

// The check's words for a base that does not open as the run opens it.
std::string notOpenedWords();

// What the check adds to the words of a refusal the run would make.
inline constexpr std::string_view RunWouldEnd =
    " The run would end there, with exit status 2, and write nothing.";

// The words that refuse the file `fileName`: "NAME WORDS", which the run
// tells after ErrorLead and the check as a problem.
std::string refusalOf(std::string_view fileName, std::string_view words);

// The progress counter of a scan, "\r# N", shown every ProgressEvery
// records and once at the end.
inline constexpr std::uint64_t ProgressEvery = 25;
std::string progress(std::uint64_t recordNumber);

}  // namespace quarlen

#endif  // QUARLEN_USERS_READER_WORDS_H_
