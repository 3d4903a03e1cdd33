/*
 * Checks calendar dates, the performance counter and the affine matrix with fixed inputs and exact
 * expected numbers. Dates are built from fields plus a zone and a daylight flag, reduced to
 * seconds since 1970 UTC, and then read back as UTC fields or as a local time description. Tests
 * that involve the local zone set TZ through a scope object, which restores the process
 * environment afterwards. Counter tests derive their counts from the counter's own frequency, so
 * they do not depend on the clock resolution of the machine.
 */
#include "app/foundation/CUDateTime.h"
#include "app/foundation/CUIAffine.h"
#include "app/foundation/CUPerformanceCounter.h"
#include "app/foundation/CUStringWin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 2000-01-01 00:00:00 UTC in seconds since 1970.
constexpr std::int64_t kY2K = 946684800;

// Defaults to midnight UTC without daylight time, so a case spells out just the fields it varies.
// The zone is in seconds, positive to the east.
CUDateTimeFields Fields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                        std::int32_t minute = 0, std::int32_t second = 0, std::int32_t zone = 0,
                        std::uint8_t daylight = 0) {
  return CUDateTimeFields{year, month, day, hour, minute, second, zone, daylight};
}

// Gives an empty description pointer a text of its own, so it can be compared and printed like any
// other result.
std::u16string DescriptionText(const CUObject& object) {
  CUSharedPtr<CUStringWin> description = object.Description();
  return description ? std::u16string(description->View()) : u"<empty pointer>";
}

// When valid is false, creation must yield an empty pointer and the instant is not looked at.
struct CreateCase {
  const char* name;
  CUDateTimeFields fields;
  bool valid;
  std::int64_t instant;
};

class DateCreateTable : public ::testing::TestWithParam<CreateCase> {};

TEST_P(DateCreateTable, Create) {
  const CreateCase& c = GetParam();
  CUSharedPtr<CUDateTime> date = CUDateTime::Create(c.fields);
  if (!c.valid) {
    EXPECT_TRUE(date.IsEmpty());
    return;
  }
  ASSERT_TRUE(date);
  // The instant is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(date->Instant());
  EXPECT_EQ(*date->Instant(), c.instant);
}

// Local fields become UTC by subtraction: a zone of 3600 takes off 3600 seconds, and the daylight
// flag takes off 3600 more, 7200 in all. Days are limited to 1 through 31 without regard to the
// month, so 31 February 2023 is accepted and rolls over to 3 March. Accepted years run from 1970
// to 3000.
INSTANTIATE_TEST_SUITE_P(
    Fields, DateCreateTable,
    ::testing::Values(CreateCase{"utc", Fields(2000, 1, 1), true, kY2K},
                      CreateCase{"zone_east_one_hour", Fields(2000, 1, 1, 0, 0, 0, 3600), true, kY2K - 3600},
                      CreateCase{"zone_and_daylight", Fields(2000, 1, 1, 0, 0, 0, 3600, 1), true, kY2K - 7200},
                      CreateCase{"zone_west", Fields(2000, 1, 1, 0, 0, 0, -18000), true, kY2K + 18000},
                      CreateCase{"epoch", Fields(1970, 1, 1), true, 0},
                      CreateCase{"time_of_day", Fields(2000, 1, 1, 23, 59, 59), true, kY2K + 86399},
                      CreateCase{"leap_day", Fields(2024, 2, 29, 12), true, 1709208000},
                      CreateCase{"day_past_month_rolls_over", Fields(2023, 2, 31), true, 1677801600},
                      CreateCase{"last_year", Fields(3000, 12, 31, 23, 59, 59), true, 32535215999},
                      CreateCase{"year_1969", Fields(1969, 12, 31), false, 0},
                      CreateCase{"month_13", Fields(2000, 13, 1), false, 0},
                      CreateCase{"month_0", Fields(2000, 0, 1), false, 0},
                      CreateCase{"day_0", Fields(2000, 1, 0), false, 0},
                      CreateCase{"day_32", Fields(2000, 1, 32), false, 0},
                      CreateCase{"hour_24", Fields(2000, 1, 1, 24), false, 0},
                      CreateCase{"minute_60", Fields(2000, 1, 1, 0, 60), false, 0},
                      CreateCase{"second_60", Fields(2000, 1, 1, 0, 0, 60), false, 0},
                      CreateCase{"beyond_calendar", Fields(3001, 1, 1), false, 0},
                      CreateCase{"huge_year", Fields(2147483647, 1, 1), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUDateTime, CalendarReadersAreUtc) {
  // 13:05:09 two hours east of UTC is 11:05:09 UTC, so the hour reads 11 while the date stays the
  // same.
  CUSharedPtr<CUDateTime> date = CUDateTime::Create(Fields(2021, 7, 4, 13, 5, 9, 7200));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->Year(), 2021);
  EXPECT_EQ(date->Month(), 7);
  EXPECT_EQ(date->Day(), 4);
  EXPECT_EQ(date->Hour(), 11);
  EXPECT_EQ(date->Minute(), 5);
  EXPECT_EQ(date->Second(), 9);
}

TEST(CUDateTime, UnsetDate) {
  CUDateTime unset;
  CUSharedPtr<CUDateTime> date = CUDateTime::Create(Fields(2000, 1, 1));
  ASSERT_TRUE(date);
  EXPECT_TRUE(unset.Description().IsEmpty());
  EXPECT_FALSE(unset.IsEqualToDateTime(*date));
  EXPECT_FALSE(date->IsEqualToDateTime(unset));
  // An unset date is not equal even to itself, so equality cannot be used to detect one.
  // Comparisons for earlier are false in both directions too.
  EXPECT_FALSE(unset.IsEqualToDateTime(unset));
  EXPECT_FALSE(unset.IsEarlierThan(*date));
  EXPECT_FALSE(date->IsEarlierThan(unset));
  // These are the readings of an all-zero std::tm: years count from 1900 and months from 0, while
  // the day is taken as it is, hence day 0.
  EXPECT_EQ(unset.Year(), 1900);
  EXPECT_EQ(unset.Month(), 1);
  EXPECT_EQ(unset.Day(), 0);
  EXPECT_EQ(unset.Hour(), 0);
}

TEST(CUDateTime, CompareAndSet) {
  CUSharedPtr<CUDateTime> early = CUDateTime::Create(Fields(2000, 1, 1));
  CUSharedPtr<CUDateTime> late = CUDateTime::Create(Fields(2000, 1, 1, 0, 0, 1));
  ASSERT_TRUE(early && late);
  EXPECT_TRUE(early->IsEarlierThan(*late));
  EXPECT_FALSE(late->IsEarlierThan(*early));
  EXPECT_FALSE(early->IsEarlierThan(*early));
  EXPECT_TRUE(early->IsEqualToDateTime(*early));

  CUDateTime copy;
  copy.SetDateTime(*late);
  EXPECT_TRUE(copy.IsEqualToDateTime(*late));
  // Copying from an unset date clears the target; the instant set above must not linger.
  copy.SetDateTime(CUDateTime());
  EXPECT_FALSE(copy.Instant());
}

// Sets TZ for one test and puts the previous zone back.
class ZoneScope {
 public:
  // Copies the old value into a string before setenv, which may invalidate the pointer getenv
  // returned. The tzset call makes the C library take up the new zone. TZ belongs to the whole
  // process, so no other thread may depend on it meanwhile.
  explicit ZoneScope(const char* zone) {
    if (const char* previous = std::getenv("TZ")) m_previous = previous;
    m_hadZone = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Removes the variable if there was none before, since an empty TZ is not the same as an unset
  // one, then lets the C library read the zone again.
  ~ZoneScope() {
    if (m_hadZone) {
      setenv("TZ", m_previous.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string m_previous;
  // Tells an unset TZ from one set to empty text; m_previous is empty in both cases.
  bool m_hadZone = false;
};

TEST(CUDateTime, DescriptionIsLocalTime) {
  ZoneScope zone("UTC-2");  // POSIX sign: two hours east of UTC
  // Two hours added to 22:30:05 UTC cross midnight, so the description must move the date to 2
  // January as well.
  CUSharedPtr<CUDateTime> date = CUDateTime::Create(Fields(2000, 1, 1, 22, 30, 5));
  ASSERT_TRUE(date);
  EXPECT_EQ(DescriptionText(*date), u"LocalTime:2000/01/02 00:30:05");
}

TEST(CUDateTime, CreateDoesNotDependOnTheLocalZone) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Noon less one hour of zone and one of daylight time is 10:00 UTC. The process zone has summer
  // time rules of its own, which must not be applied on top.
  CUSharedPtr<CUDateTime> summer = CUDateTime::Create(Fields(2021, 7, 1, 12, 0, 0, 3600, 1));
  ASSERT_TRUE(summer);
  EXPECT_EQ(summer->Hour(), 10);
}

TEST(CUPerformanceCounter, ElapsedTimeAndDescription) {
  CUPerformanceCounter counter;
  ASSERT_GT(counter.Frequency(), 0);
  EXPECT_EQ(counter.ElapsedMicroseconds(), 0);
  EXPECT_EQ(DescriptionText(counter), u"CUPerformanceCounter err.");

  // 1.5 s in counts of the counter's own frequency.
  counter.SetStartCount(1000);
  // Multiplies before dividing to keep the half second in integer arithmetic. The result, 1500000
  // microseconds, is described as 1500 msec and 1 sec because seconds are rounded down.
  counter.SetStopCount(1000 + counter.Frequency() * 3 / 2);
  EXPECT_EQ(counter.ElapsedMicroseconds(), 1500000);
  EXPECT_EQ(DescriptionText(counter), u"Processing time:1500000micro sec, 1500msec, 1sec.");

  // A start count of 0 yields no elapsed time although the stop count is still set, which is why
  // the tests start at 1000 or 1.
  counter.SetStartCount(0);
  EXPECT_EQ(counter.ElapsedMicroseconds(), 0);
}

TEST(CUPerformanceCounter, LongRunsDoNotOverflow) {
  CUPerformanceCounter counter;
  // Ten hours of timed work.
  counter.SetStartCount(1);
  // At a frequency of 1000000000, ten hours are 3.6e13 counts. Multiplying that by 1000000 before
  // dividing would give 3.6e19, beyond the 64-bit signed limit of about 9.2e18.
  counter.SetStopCount(1 + counter.Frequency() * 36000);
  EXPECT_EQ(counter.ElapsedMicroseconds(), 36000LL * 1000000);
}

TEST(CUPerformanceCounter, RealReadingsAdvance) {
  CUPerformanceCounter counter;
  counter.Start();
  const std::int64_t first = CUPerformanceCounter::QueryCounter();
  // Spins until the reading changes, so that Stop() is sure to record a count above the first one.
  while (CUPerformanceCounter::QueryCounter() == first) {
  }
  counter.Stop();
  // The reading changed between the start and the stop: the counts differ.
  EXPECT_LE(counter.StartCount(), first);
  EXPECT_GT(counter.StopCount(), first);
  // Zero is acceptable: the counts differ, but by possibly less than a microsecond.
  EXPECT_GT(counter.ElapsedMicroseconds(), -1);
}

TEST(CUIAffine, NewAndScaleTranslation) {
  CUIAffine zero;
  // A default matrix is all zeros, not the identity.
  EXPECT_EQ(zero.m11, 0.0f);
  EXPECT_EQ(zero.dy, 0.0f);
  // Takes the two scales first and then the two offsets. The scales land on the diagonal, and m12
  // and m21 stay 0.
  std::shared_ptr<CUIAffine> affine = CUIAffine::MakeScaleTranslation(2.0f, 0.5f, -10.0f, 20.0f);
  ASSERT_TRUE(affine);
  EXPECT_EQ(affine->m11, 2.0f);
  EXPECT_EQ(affine->m12, 0.0f);
  EXPECT_EQ(affine->m21, 0.0f);
  EXPECT_EQ(affine->m22, 0.5f);
  EXPECT_EQ(affine->dx, -10.0f);
  EXPECT_EQ(affine->dy, 20.0f);
}

}  // namespace
