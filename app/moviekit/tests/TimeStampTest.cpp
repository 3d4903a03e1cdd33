#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"

namespace {

using Stamp = CUSharedPtr<FBCMovieKitTimeStamp>;

Stamp S(std::int64_t value, std::int32_t scale) { return FBCMovieKitTimeStamp::Create(value, scale); }

TEST(TimeStamp, CreateRefusesScalesThatAreNotPositive) {
  EXPECT_FALSE(S(5, 0));
  EXPECT_FALSE(S(5, -1000));
  Stamp negative = S(-5, 1000);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->GetValue(), -5);
  EXPECT_EQ(negative->GetTimeScale(), 1000);
  EXPECT_FALSE(FBCMovieKitTimeStamp::Copy(Stamp()));
  Stamp copy = FBCMovieKitTimeStamp::Copy(negative);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), negative.Get());
  EXPECT_EQ(copy->GetValue(), -5);
}

struct SubtractCase {
  std::int64_t p;
  std::int32_t s;
  std::int64_t q;
  std::int32_t t;
  std::int64_t value;
  std::int32_t scale;
};

TEST(TimeStamp, SubtractWorksOnTheCommonScale) {
  const SubtractCase cases[] = {
      {1001, 30000, 1, 1000, 971, 30000},                 // the common scale of 30000 and 1000 is 30000
      {1, 24000, 1, 1001, 1001 - 24000, 24000 * 1001},    // coprime scales multiply
      {7, 90, 3, 90, 4, 90},                              // same scale stays in integers
      // Two primes near one million have no common multiple below 2^31:
      // both convert to 241500000 (with truncation).
      {999983, 999983, 1000003, 1000003, 0, 241500000},
      {1, 999983, 0, 1000003, 241, 241500000},
  };
  for (const SubtractCase& c : cases) {
    Stamp d = S(c.p, c.s)->Subtract(S(c.q, c.t));
    ASSERT_TRUE(d) << c.p << "/" << c.s;
    EXPECT_EQ(d->GetValue(), c.value) << c.p << "/" << c.s << " - " << c.q << "/" << c.t;
    EXPECT_EQ(d->GetTimeScale(), c.scale) << c.p << "/" << c.s << " - " << c.q << "/" << c.t;
  }
  EXPECT_FALSE(S(1, 1000)->Subtract(Stamp()));
}

TEST(TimeStamp, ConvertScaleTruncatesTowardZeroAndRefusesOverflow) {
  struct Case {
    std::int64_t v;
    std::int32_t s;
    std::int32_t n;
    bool valid;
    std::int64_t value;
  };
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() / 2;
  const Case cases[] = {
      {3, 30000, 1000, true, 0},
      {-3, 30000, 1000, true, 0},
      {-30001, 30000, 1000, true, -1000},
      {90000, 90000, 48000, true, 48000},
      {5, 1, 0, false, 0},
      {5, 1, -3, false, 0},
      // Products beyond 64 bits go through double precision: halving the
      // scale keeps a large value representable ...
      {big, 2, 1, true, big / 2},
      // ... doubling it does not, on either side of zero.
      {big, 1, 4, false, 0},
      {-big, 1, 4, false, 0},
      // A large negative value whose product overflows is converted, not
      // wrapped around.
      {-big, 1000, 10, true, -big / 100},
  };
  for (const Case& c : cases) {
    Stamp r = S(c.v, c.s)->ConvertScale(c.n);
    EXPECT_EQ(static_cast<bool>(r), c.valid) << c.v << "/" << c.s << " to " << c.n;
    if (r && c.valid) {
      // The double path may be off in the last bits of very large values.
      const double tolerance = c.value > (std::int64_t{1} << 52) || c.value < -(std::int64_t{1} << 52) ? 4096.0 : 0.0;
      EXPECT_NEAR(static_cast<double>(r->GetValue()), static_cast<double>(c.value), tolerance) << c.v << "/" << c.s;
      EXPECT_EQ(r->GetTimeScale(), c.n);
    }
  }
}

TEST(TimeStamp, DivideBy) {
  EXPECT_EQ(S(90000, 30000)->DivideBy(S(1001, 30000)), 89);
  EXPECT_EQ(S(3000, 1000)->DivideBy(S(90000, 90000)), 3);
  EXPECT_EQ(S(3000, 1000)->DivideBy(S(0, 90000)), 0);
  EXPECT_EQ(S(3000, 1000)->DivideBy(S(0, 1000)), 0);
  EXPECT_EQ(S(3000, 1000)->DivideBy(Stamp()), 0);
  EXPECT_EQ(S(-7, 10)->DivideBy(S(2, 10)), -3);
  // Same scale: the 64-bit quotient cut to its low 32 bits.
  EXPECT_EQ(S(std::int64_t{1} << 32 | 5, 1)->DivideBy(S(1, 1)), 5);
  EXPECT_EQ(S(std::numeric_limits<std::int64_t>::min(), 1)->DivideBy(S(-1, 1)), 0);
  // Another scale with a negative divisor gives 0.
  EXPECT_EQ(S(3000, 1000)->DivideBy(S(-1, 90000)), 0);
}

TEST(TimeStamp, LeastCommonMultiple) {
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(30000, 1000), 30000);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(24000, 1001), 24024000);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(4, 6), 12);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(0, 6), -1);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(6, -1), -1);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(65536, 32768), 65536);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(65536, 32769), -1);  // 2^31 + 65536
  // Two large primes: answered at once (no trial division to 2^31).
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(2147483647, 2147483629), -1);
  EXPECT_EQ(FBCMovieKitTimeStamp::LeastCommonMultiple(2147483647, 2147483647), 2147483647);
}

TEST(ReferenceTime, StartsAtZeroAndKeepsCopies) {
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = FBCMovieKitMovieReferenceTime::Create();
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->GetRate(), 0.0f);
  Stamp now = clock->GetTime();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->GetValue(), 0);
  EXPECT_EQ(now->GetTimeScale(), 1);

  Stamp set = S(1001, 30000);
  clock->SetTime(set);
  clock->SetTime(Stamp());  // ignored
  Stamp a = clock->GetTime();
  Stamp b = clock->GetTime();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), set.Get());
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->GetValue(), 1001);
  EXPECT_EQ(a->GetTimeScale(), 30000);
  clock->SetRate(1.5f);
  EXPECT_EQ(clock->GetRate(), 1.5f);
}

TEST(ClassifyTimeStampInRange, AcrossScales) {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(16, 2);
  CUSharedPtr<FBCMovieKitMediaSample> sample = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(sample);
  EXPECT_EQ(ClassifyTimeStampInRange(sample, S(0, 1)), 0u);  // no stamps yet
  // Frame 3 of a 1001/30000 s clip: [3003, 4004) / 30000.
  sample->SetTimeStamps(S(3003, 30000), S(4004, 30000));
  struct Case {
    std::int64_t value;
    std::int32_t scale;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {3003, 30000, 2},  // at the start: inside
      {4004, 30000, 3},  // at the end: after
      {4003, 30000, 2},
      {3002, 30000, 1},
      {100, 1000, 1},    // 0.100 s < 0.1001 s
      {101, 1000, 2},    // 0.101 s
      {133, 1000, 2},    // 0.133 s < 0.13347 s
      {134, 1000, 3},    // 0.134 s
      {-1, 1000, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTimeStampInRange(sample, S(c.value, c.scale)), c.expected) << c.value << "/" << c.scale;
  }
  EXPECT_EQ(ClassifyTimeStampInRange(sample, Stamp()), 0u);
  EXPECT_EQ(ClassifyTimeStampInRange(CUSharedPtr<FBCMovieKitMediaSample>(), S(0, 1)), 0u);
  sample->SetTimeStamps(S(3003, 30000), Stamp());
  EXPECT_EQ(ClassifyTimeStampInRange(sample, S(3003, 30000)), 0u);
}

}  // namespace
