#include "users/base_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base_records.h"

namespace quarlen {
namespace {

using test::expectCaller;
using test::Expected;
using test::mysticRecord;
using test::put;

// The records come from support/base_records.h, built from the layout as the
// package writes it, with offsets not taken from the header under test.

TEST(Mystic, DecodesPascalStrings) {
  std::string leftovers = mysticRecord("Reno, NV", "", 0, 20, 0);
  put(leftovers, 118 + 8, "GARBAGE");
  struct Case {
    const char* what;
    std::string record;
    Expected expected;
  };
  const Case cases[] = {
      {"as written",
       mysticRecord("Reno, NV", "775-555-0100", 0, 20, 0),
       {"Reno, NV", "775-555-0100", 20, true}},
      {"leftover bytes after the length", leftovers, {"Reno, NV", "", 20, true}},
      {"locked out", mysticRecord("Reno, NV", "", 0x01, 20, 0), {"Reno, NV", "", 20, false}},
      {"deleted", mysticRecord("Reno, NV", "", 0x04, 20, 0), {"Reno, NV", "", 20, false}},
      {"QWK network account",
       mysticRecord("Reno, NV", "", 0x100, 20, 0),
       {"Reno, NV", "", 20, false}},
      {"no-kill counts", mysticRecord("Reno, NV", "", 0x08, 20, 0), {"Reno, NV", "", 20, true}},
      {"security 255", mysticRecord("Reno, NV", "", 0, 255, 0), {"Reno, NV", "", 255, true}},
      {"security is signed", mysticRecord("Reno, NV", "", 0, -1, 0), {"Reno, NV", "", -1, true}},
      {"security at its lowest",
       mysticRecord("Reno, NV", "", 0, -32768, 0),
       {"Reno, NV", "", -32768, true}},
      {"city filling its 25 bytes",
       mysticRecord("Truth or Consequences, NM", "", 0, 20, 0),
       {"Truth or Consequences, NM", "", 20, true}},
      {"code page 437 caller",
       mysticRecord("Montr\x82"
                    "al, QC",
                    "", 0, 20, 0),
       {"Montr\x82"
        "al, QC",
        "", 20, true}},
      {"UTF-8 caller",
       mysticRecord("Montr\xC3\xA9"
                    "al, QC",
                    "", 0, 20, 1),
       {"Montr\x82"
        "al, QC",
        "", 20, true}},
      {"UTF-8 with no code page 437 form",
       mysticRecord("\xE6\x9D\xB1\xE4\xBA\xAC, JP", "", 0, 20, 1),
       {"??, JP", "", 20, true}},
      {"the same bytes from a code page 437 caller",
       mysticRecord("\xE6\x9D\xB1\xE4\xBA\xAC, JP", "", 0, 20, 0),
       {"\xE6\x9D\xB1\xE4\xBA\xAC, JP", "", 20, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeMystic(bytesOf(c.record), caller), "");
    expectCaller(caller, c.expected);
  }
}

TEST(Mystic, MalformedRecordsSayWhy) {
  std::string longCity = mysticRecord("Reno, NV", "", 0, 20, 0);
  longCity[117] = 26;
  std::string longPhone = mysticRecord("Reno, NV", "", 0, 20, 0);
  longPhone[153] = 16;
  struct Case {
    const char* what;
    std::string record;
    std::string problem;
  };
  const Case cases[] = {
      {"short last record", mysticRecord("Reno, NV", "", 0, 20, 0).substr(0, 1000),
       "is not 1536 bytes long"},
      {"city length 26", longCity, "has a city longer than its field"},
      {"phone length 16", longPhone, "has a phone number longer than its field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseCaller caller;
    EXPECT_EQ(decodeMystic(bytesOf(c.record), caller), c.problem);
  }
}

}  // namespace
}  // namespace quarlen
