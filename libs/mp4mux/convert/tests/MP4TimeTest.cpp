/*
 * Checks that calendar dates and the system clock become 32-bit counts of seconds since the start
 * of 1904, across leap years and the wrap at 2^32.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "libs/mp4mux/convert/HLXMP4Time.h"

namespace {

TEST(MP4Time, CountsFrom1904) {
  EXPECT_EQ(MP4TimeFromUTC(1904, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(MP4TimeFromUTC(1904, 1, 2, 0, 0, 0), 86400u);
  // One hour, two minutes and three seconds: 3600 + 120 + 3 = 3723.
  EXPECT_EQ(MP4TimeFromUTC(1904, 1, 1, 1, 2, 3), 3723u);
  // 1904 is a leap year: 366 days.
  EXPECT_EQ(MP4TimeFromUTC(1905, 1, 1, 0, 0, 0), 366u * 86400);
  EXPECT_EQ(MP4TimeFromUTC(1905, 1, 1, 0, 0, 0) - MP4TimeFromUTC(1904, 12, 31, 0, 0, 0), 86400u);
  // The Unix epoch lies 2082844800 seconds after 1904-01-01.
  EXPECT_EQ(MP4TimeFromUTC(1970, 1, 1, 0, 0, 0), 2082844800u);
  // February 2024 has 29 days; 1900 and 2100 are no leap years, 2000 is.
  EXPECT_EQ(MP4TimeFromUTC(2024, 3, 1, 0, 0, 0) - MP4TimeFromUTC(2024, 2, 1, 0, 0, 0), 29u * 86400);
  EXPECT_EQ(MP4TimeFromUTC(2023, 3, 1, 0, 0, 0) - MP4TimeFromUTC(2023, 2, 1, 0, 0, 0), 28u * 86400);
  EXPECT_EQ(MP4TimeFromUTC(2000, 3, 1, 0, 0, 0) - MP4TimeFromUTC(2000, 2, 1, 0, 0, 0), 29u * 86400);
  EXPECT_EQ(MP4TimeFromUTC(2100, 3, 1, 0, 0, 0) - MP4TimeFromUTC(2100, 2, 1, 0, 0, 0), 28u * 86400);
}

TEST(MP4Time, WrapsModulo2To32) {
  // 2040-02-06 06:28:16 is 2^32 seconds after 1904-01-01.
  EXPECT_EQ(MP4TimeFromUTC(2040, 2, 6, 6, 28, 16), 0u);
  // One second before the wrap the count is still at its largest value.
  EXPECT_EQ(MP4TimeFromUTC(2040, 2, 6, 6, 28, 15), 0xFFFFFFFFu);
}

TEST(MP4Time, CurrentTimeFollowsTheSystemClock) {
  const uint32_t before = uint32_t(2082844800ull + uint64_t(std::time(nullptr)));
  const uint32_t now = GetMP4CurrentTime();
  const uint32_t after = uint32_t(2082844800ull + uint64_t(std::time(nullptr)));
  // The call lies between two clock readings, so its distance from the first cannot exceed theirs.
  // Unsigned differences keep this true even if the count wraps in between.
  EXPECT_LE(now - before, after - before);
}

}  // namespace
