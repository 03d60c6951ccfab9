// quarlen: ranks a PCBoard board's callers by city and writes the bulletin.

#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  return quarlen::runQuarlen(quarlen::platform::arguments(argc, argv));
}
