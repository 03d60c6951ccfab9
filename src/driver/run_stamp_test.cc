/*
 * Checks the padded numbers and the stamp's date and time by exact text.
 */
#include "driver/run_stamp.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(ZeroPad, Cases) {
  EXPECT_EQ(zeroPad(7, 2, '0'), "07");
  EXPECT_EQ(zeroPad(124, 2, '0'), "124");
  EXPECT_EQ(zeroPad(-5, 2, '0'), "-5");
  EXPECT_EQ(zeroPad(-5, 4, '0'), "00-5");  // blanks become the fill, wherever they are
  EXPECT_EQ(zeroPad(0, 3, '*'), "**0");
  EXPECT_EQ(zeroPad(42, 0, '0'), "42");
}

TEST(RunStamp, YearIsYearMinus1900) {
  RunStamp s = makeRunStamp({2004, 1, 9, 7, 5, 3});
  EXPECT_EQ(s.date, "01/09/104");
  EXPECT_EQ(s.time, "07:05:03");
  EXPECT_EQ(makeRunStamp({1995, 12, 31, 23, 59, 58}).date, "12/31/95");
  // 1905 gives 5, which the padding makes 05; from 2000 on the field has three digits, as 104
  // above.
  EXPECT_EQ(makeRunStamp({1905, 3, 4, 0, 0, 0}).date, "03/04/05");
}

}  // namespace
}  // namespace quarlen
