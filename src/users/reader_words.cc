#include "users/reader_words.h"

namespace quarlen {

std::string refusalOf(std::string_view fileName, std::string_view words) {
  return std::string(fileName) + " " + std::string(words);
}

std::string notOpenedWords() {
  return "It does not open for reading as a regular file. The run ends with \"" +
         std::string(UsersNotFound) + "\"";
}

std::string progress(std::uint64_t recordNumber) {
  return "\r# " + std::to_string(recordNumber);
}

}  // namespace quarlen
