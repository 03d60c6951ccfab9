// quarlen: ranks a PCBoard board's callers by city and writes the bulletin.

#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quarlen::runQuarlen(args);
}
