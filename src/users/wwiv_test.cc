#include "users/base_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base_records.h"

namespace quarlen {
namespace {

using test::expectCaller;
using test::Expected;
using test::wwivRecord;

// The records come from support/base_records.h, built from the layout as the
// package writes it, with offsets not taken from the header under test.

TEST(Wwiv, JoinsCityAndState) {
  struct Case {
    const char* what;
    std::string record;
    Expected expected;
  };
  const Case cases[] = {
      {"city and state",
       wwivRecord("San Francisco", "CA", "415-555-1212", 0, 30),
       {"San Francisco, CA", "415-555-1212", 30, true}},
      {"no state", wwivRecord("Springfield", "", "", 0, 30), {"Springfield", "", 30, true}},
      {"a blank state", wwivRecord("Springfield", "  ", "", 0, 30), {"Springfield", "", 30, true}},
      {"no city", wwivRecord("", "TX", "", 0, 30), {"", "", 30, true}},
      {"sysop", wwivRecord("Cary", "NC", "", 0, 255), {"Cary, NC", "", 255, true}},
      {"deleted", wwivRecord("Cary", "NC", "", 0x01, 30), {"Cary, NC", "", 30, false}},
      {"inactive", wwivRecord("Cary", "NC", "", 0x02, 30), {"Cary, NC", "", 30, false}},
      {"another bit counts", wwivRecord("Cary", "NC", "", 0x04, 30), {"Cary, NC", "", 30, true}},
      {"city filling 30 and its NUL",
       wwivRecord("Rancho Palos Verdes Estates CA", "CA", "", 0, 30),
       {"Rancho Palos Verdes Estates CA, CA", "", 30, true}},
      // WWIV's own read puts a NUL in each field's last byte.
      {"city of 31 bytes, no NUL, ends at byte 30",
       wwivRecord("Rancho Palos Verdes Estates CAL", "", "", 0, 30),
       {"Rancho Palos Verdes Estates CA", "", 30, true}},
      {"city of 31 bytes before a state",
       wwivRecord("Rancho Palos Verdes Estates CAL", "CA", "", 0, 30),
       {"Rancho Palos Verdes Estates CA, CA", "", 30, true}},
      {"state of 3 bytes, no NUL, ends at byte 2",
       wwivRecord("Cary", "NCX", "", 0, 30),
       {"Cary, NC", "", 30, true}},
      {"state of 1 byte", wwivRecord("Cary", "N", "", 0, 30), {"Cary, N", "", 30, true}},
      {"phone of 13 bytes, no NUL, ends at byte 12",
       wwivRecord("Cary", "NC", "919-555-01009", 0, 30),
       {"Cary, NC", "919-555-0100", 30, true}},
      {"record length from the configuration",
       wwivRecord("Cary", "NC", "919-555-0100", 0, 80, 1100),
       {"Cary, NC", "919-555-0100", 80, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeWwiv(bytesOf(c.record), caller), "");
    expectCaller(caller, c.expected);
  }
  BaseCaller caller;
  EXPECT_EQ(decodeWwiv(bytesOf(wwivRecord("Cary", "NC", "", 0, 30).substr(0, 584)), caller),
            "is too short for its fields");
}

}  // namespace
}  // namespace quarlen
