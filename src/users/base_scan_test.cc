#include "users/base_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base_records.h"

namespace quarlen {
namespace {

using test::datRecord;
using test::mysticRecord;
using test::tabRecord;
using test::wwivRecord;

// The scan's decoder: each base's, then the location's ASCII letters in
// capitals; other bytes stay.
TEST(BaseRecords, DecodeRecordUpperCasesTheLocation) {
  struct Case {
    BaseFormat format;
    std::string record;
    std::string location;
  };
  const Case cases[] = {
      {BaseFormat::SynchronetTab, tabRecord(68, "Worcester, Ma", "", "0", "5"), "WORCESTER, MA"},
      {BaseFormat::SynchronetTab, tabRecord(68, "Frazee, mn", "", "0", "5"), "FRAZEE, MN"},
      {BaseFormat::SynchronetDat, datRecord("worcester, ma", "", "5", "0"), "WORCESTER, MA"},
      {BaseFormat::Wwiv, wwivRecord("San Francisco", "ca", "", 0, 5), "SAN FRANCISCO, CA"},
      {BaseFormat::Mystic,
       mysticRecord("Montr\xC3\xA9"
                    "al, qc",
                    "", 0, 5, 1),
       "MONTR\x82"
       "AL, QC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    BaseCaller caller;
    EXPECT_EQ(decodeRecord(c.format, bytesOf(c.record), caller), "");
    EXPECT_EQ(caller.location.str(), c.location);
  }
}

}  // namespace
}  // namespace quarlen
