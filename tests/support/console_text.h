// What the console of a run shows, as the tests expect it.

#ifndef QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_
#define QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_

#include <string>

namespace quarlen::test {

// The four banner lines every run starts with.
std::string bannerText();

// The last line of a console text that ends with a line end, without it.
std::string lastLine(const std::string& console);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_
