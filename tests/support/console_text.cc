/*
 * Builds the expected banner and cuts the closing lines off a console text, dropping its last
 * character as the final line end.
 */
#include "support/console_text.h"

namespace quarlen::test {

std::string bannerText() {
  return "\nQUARLEN v1.0 -- PCBoard Quarlen Bulletin Generator\n"
         "        By the QUARLEN developers - Quiet Cove BBS.\n\n";
}

std::string lastLine(const std::string& console) {
  std::string text = console.substr(0, console.empty() ? 0 : console.size() - 1);
  std::size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string lastLines(const std::string& console, std::size_t count) {
  std::string text = console.substr(0, console.empty() ? 0 : console.size() - 1);
  std::size_t start = text.size();
  // Each pass steps back over one line end. Asking for more lines than there are leaves npos, and
  // the whole text is returned.
  for (std::size_t i = 0; i < count && start != std::string::npos; ++i)
    start = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
  return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace quarlen::test
