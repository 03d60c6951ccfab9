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

}  // namespace quarlen::test
