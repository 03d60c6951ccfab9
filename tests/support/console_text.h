// What the console of a run shows, as the tests expect it.

#ifndef QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_
#define QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_

#include <cstddef>
#include <string>

namespace quarlen::test {

// The four banner lines every run starts with.
std::string bannerText();

// The last line of a console text that ends with a line end, without it.
std::string lastLine(const std::string& console);
// The last `count` lines, joined by "\n", without the final line end: a
// failure's line and the line after it that names the file and the cause.
std::string lastLines(const std::string& console, std::size_t count);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_CONSOLE_TEXT_H_
