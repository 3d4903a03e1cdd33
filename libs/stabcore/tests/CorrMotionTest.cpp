#include "libs/stabcore/CorrMotion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gorvin {
namespace {

using Angles = tu::EulerAngles<double>;

constexpr double kDeg = 0.017453292519943295;

std::vector<Angles> Ramp(int count) {
  std::vector<Angles> m(count);
  for (int i = 0; i < count; ++i) m[i] = {0.001 * i, -0.0005 * i + 0.00001 * i * i, 0.01 * std::sin(0.1 * i)};
  return m;
}

Angles Corr(int frame, const std::vector<Angles>& m, int period, double sigma, std::uint64_t flags,
            double fps = 29.97) {
  Angles out{-9, -9, -9};
  EXPECT_EQ(calc_corr_motion(frame, out, m.data(), m.size(), fps, period, sigma, flags), 0);
  return out;
}

void ExpectNear(const Angles& got, const Angles& want, const char* what, double tolerance = 1e-12) {
  EXPECT_NEAR(got.pan, want.pan, tolerance) << what;
  EXPECT_NEAR(got.tilt, want.tilt, tolerance) << what;
  EXPECT_NEAR(got.roll, want.roll, tolerance) << what;
}

TEST(CorrMotion, MovingMeanOverThePeriod) {
  const std::vector<Angles> m = Ramp(200);
  // 121 frames at 29.97 fps: a window of 121 samples, 60 each side.
  Angles sum;
  for (int j = 40; j <= 160; ++j) sum += m[j];
  ExpectNear(Corr(100, m, 121, 15.0, 0), sum / 121.0 - m[100], "frame 100");

  // At the start the window reaches back to -60: those samples read M[0].
  Angles start = m[0] * 61.0;
  for (int j = 1; j <= 60; ++j) start += m[j];
  ExpectNear(Corr(0, m, 121, 15.0, 0), start / 121.0 - m[0], "frame 0");

  // At 59.94 fps the same period is twice the frames: 242, so 121 each side.
  Angles wide;
  for (int j = 100 - 121; j <= 100 + 121; ++j) wide += m[std::clamp(j, 0, 199)];
  ExpectNear(Corr(100, m, 121, 15.0, 0, 59.94), wide / 243.0 - m[100], "59.94 fps");
}

TEST(CorrMotion, LocksAndLimits) {
  std::vector<Angles> m(50, Angles{});
  m[25] = {0.5, -0.4, 0.3};  // the frame sits far off its neighbours' mean
  const Angles mean = m[25] / 121.0;
  const Angles free = mean - m[25];
  struct Case {
    std::uint64_t flags;
    Angles want;
  };
  const Case cases[] = {
      {0, free},
      {1000000000000ull, {free.pan, free.tilt, -0.3}},                   // roll locked to zero
      {10000000000000ull, {free.pan, 0.4, free.roll}},                   // tilt locked
      {100000000000000ull, {-0.5, free.tilt, free.roll}},                // pan locked
      {5000, {free.pan, free.tilt, -5 * kDeg}},                          // roll limited to 5 degrees
      {7000000, {free.pan, 7 * kDeg, free.roll}},                        // tilt to 7
      {3000000000ull, {-3 * kDeg, free.tilt, free.roll}},                // pan to 3
      {static_cast<std::uint64_t>(-5000LL), {free.pan, free.tilt, -5 * kDeg}},  // the sign is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ExpectNear(Corr(25, m, 121, 15.0, c.flags), c.want, "flags");
  }
  // The 90-degree default limit.
  std::vector<Angles> big(3, Angles{});
  big[1] = {3.0, 0, 0};
  EXPECT_NEAR(Corr(1, big, 1, 15.0, 0).pan, 0.0, 1e-15);  // a window of one sample
  EXPECT_NEAR(Corr(1, big, 121, 15.0, 0).pan, -90 * kDeg, 1e-15);
}

TEST(CorrMotion, WeightedModes) {
  // Zeros with two outliers 40 frames either side: outside the base window
  // (60 frames at 29.97 fps, 30 each side), inside the smoothing window.
  std::vector<Angles> m(201, Angles{});
  const int f = 100;
  m[f + 40] = {-0.25, 0.5, 0.5};  // pan + tilt^2 = 0
  m[f - 40] = {0.5, 0.0, 0.5};
  struct Case {
    std::uint64_t mode;
    Angles want;
  };
  const Case cases[] = {
      {0, {0.25 / 121, 0.5 / 121, 1.0 / 121}},
      {1, {0.0, 0.0, 1.0 / 121}},                // pan and tilt weighted, roll plain
      {2, {-0.25 / 120, 0.5 / 120, 1.0 / 121}},  // pan + tilt^2 decides pan and tilt
      {3, {-0.25 / 120, 0.5 / 120, 0.5 / 120}},  // ... and roll
      {4, {0.0, 0.0, 0.0}},                      // each axis by its own difference
      {5, {0.25 / 121, 0.5 / 121, 1.0 / 121}},   // plain means
      {99, {0.25 / 121, 0.5 / 121, 1.0 / 121}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ExpectNear(Corr(f, m, 121, 1.0, c.mode), c.want, "mode");
  }
}

TEST(CorrMotion, Guards) {
  const std::vector<Angles> m = Ramp(20);
  Angles out{7, 8, 9};
  EXPECT_EQ(calc_corr_motion(-1, out, m.data(), m.size(), 29.97, 121, 15.0, 1), kCorrFrameOutOfRange);
  EXPECT_EQ(calc_corr_motion(20, out, m.data(), m.size(), 29.97, 121, 15.0, 1), kCorrFrameOutOfRange);
  EXPECT_EQ(calc_corr_motion(0, out, nullptr, 5, 29.97, 121, 15.0, 1), kCorrFrameOutOfRange);
  EXPECT_EQ(calc_corr_motion(0, out, m.data(), 0, 29.97, 121, 15.0, 1), kCorrFrameOutOfRange);
  EXPECT_EQ(out, (Angles{7, 8, 9}));

  // A sigma of 0 or one too small to square: the plain mean, not NaN.
  const Angles plain = Corr(10, m, 121, 15.0, 5);
  for (double sigma : {0.0, 1e-200}) ExpectNear(Corr(10, m, 121, sigma, 1), plain, "tiny sigma");
  // A negative period is a window of one sample: no correction.
  ExpectNear(Corr(10, m, -7, 15.0, 1), Angles{}, "negative period");
  ExpectNear(Corr(10, m, 121, 15.0, 0, NAN), Angles{}, "no frame rate");
}

}  // namespace
}  // namespace gorvin
