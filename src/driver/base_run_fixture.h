// The fixture of the whole-run tests of a user base over the fake platform:
// a configuration naming the base, a run, and the cities of its bulletin.

#ifndef QUARLEN_DRIVER_BASE_RUN_FIXTURE_H_
#define QUARLEN_DRIVER_BASE_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "platform/fake.h"
#include "support/bulletin_text.h"

namespace quarlen::test {

// A bulletin's cities in order, each with its count.
using Cities = std::vector<std::pair<std::string, long long>>;

class BaseRun : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  // A configuration whose line 1 names `base`, minimum level `level`.
  void addConfig(const std::string& base, const std::string& level = "20") {
    fake::addFile("q.cnf", base + "\r\nBLT\r\nNUL\r\n0\r\n" + level + "\r\nTest Board\r\nNH\r\n");
  }
  int run() { return runQuarlen({"q.cnf", "/A"}); }
  Cities cities() {
    Cities out;
    for (const ListedCity& c : listedCities(fake::fileBytes("BLT")))
      out.emplace_back(c.label, c.count);
    return out;
  }
  bool consoleHas(const std::string& text) {
    return fake::console().find(text) != std::string::npos;
  }
};

}  // namespace quarlen::test

#endif  // QUARLEN_DRIVER_BASE_RUN_FIXTURE_H_
