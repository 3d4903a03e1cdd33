#include "libs/stabcore/MotionMerger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace gorvin {
namespace {
namespace motion_merger_test {

constexpr double kDeg = 0.017453292519943295;

// A merger with no drift, set up at 29.97 fps, over count frames whose
// gyro rates (radians per second) come from rate(frame).
template <typename Rate>
MotionMerger* MergedGyro(int frames, Rate rate, MergerParams p = {}, int threads = 1) {
  auto* merger = new MotionMerger();
  for (double& d : p.def_drift_per_fr) d = 0.0;
  EXPECT_EQ(merger->setup(p, 30000.0 / 1001.0, threads), 0);
  const int perFrame = merger->params().timed_meta_per_frame;
  std::vector<Triple> samples;
  for (int f = 0; f < frames; ++f) {
    for (int s = 0; s < perFrame; ++s) samples.push_back(rate(f));
  }
  EXPECT_EQ(merger->mergeMotions(samples.data(), static_cast<int>(samples.size())), frames);
  return merger;
}

struct Released {
  void operator()(MotionMerger* m) const { m->release(); }
};
using MergerPtr = std::unique_ptr<MotionMerger, Released>;

TEST(MotionMerger, SetupRescalesSpansToTheFrameRate) {
  struct Case {
    double fps;
    int spans[5];  // img_motion_span, mean, short, base, edge
    double shutterDelay;
  };
  const Case cases[] = {
      {59.94, {10, 120, 14, 10, 60}, 0.01},
      {25.0, {4, 50, 6, 4, 25}, 0.01},
      {120.0, {20, 240, 28, 20, 120}, 1.0 / 120},
      {1.0, {1, 2, 0, 1, 1}, 0.01},  // the dividing spans stay at least 1
  };
  for (const Case& c : cases) {
    MotionMerger m;
    ASSERT_EQ(m.setup(MergerParams{}, c.fps, 1), 0) << c.fps;
    const MergerParams& p = m.params();
    EXPECT_EQ(p.img_motion_span, c.spans[0]) << c.fps;
    EXPECT_EQ(p.drift_update_mean_span, c.spans[1]) << c.fps;
    EXPECT_EQ(p.drift_update_mean_short_span, c.spans[2]) << c.fps;
    EXPECT_EQ(p.drift_update_base_span, c.spans[3]) << c.fps;
    EXPECT_EQ(p.edge_point, c.spans[4]) << c.fps;
    EXPECT_EQ(p.drift_update_3rd_mean_span, 30) << c.fps;
    EXPECT_DOUBLE_EQ(p.rolling_shutter_delay, c.shutterDelay) << c.fps;
  }
}

TEST(MotionMerger, SetupRefusesWhatItCannotWorkWith) {
  auto refused = [](auto change, double fps = 29.97) {
    MergerParams p;
    change(p);
    MotionMerger m;
    const int result = m.setup(p, fps, 1);
    EXPECT_EQ(m.params().img_motion_span, 5);  // nothing taken over
    return result;
  };
  const auto same = [](MergerParams&) {};
  EXPECT_EQ(refused(same, 0.0), kMergerRefused);
  EXPECT_EQ(refused(same, -30.0), kMergerRefused);
  EXPECT_EQ(refused(same, NAN), kMergerRefused);
  EXPECT_EQ(refused(same, INFINITY), kMergerRefused);
  EXPECT_EQ(refused([](MergerParams& p) { p.timed_meta_per_frame = 0; }), kMergerRefused);
  EXPECT_EQ(refused([](MergerParams& p) { p.binary_data_index[2] = 3; }), kMergerRefused);
  EXPECT_EQ(refused([](MergerParams& p) { p.binary_data_index[0] = -1; }), kMergerRefused);
  EXPECT_EQ(refused([](MergerParams& p) {
              p.reduce_img_motion_th = -1.0;
              p.ignore_img_motion_th = 2.0;
            }),
            kMergerRefused);
}

TEST(MotionMerger, GroupsSamplesIntoFrames) {
  for (int count : {41, 40}) {
    MotionMerger m;
    m.setup(MergerParams{}, 30.0, 1);
    std::vector<Triple> samples(count, Triple{0.3, -0.6, 0.9});
    samples[0] = {0.3 + 20 * 0.1, -0.6, 0.9};  // the first group's mean pan is 0.1 higher
    EXPECT_EQ(m.mergeMotions(samples.data(), count), 2) << count;
    ASSERT_EQ(m.gmot().size(), 3u);
    EXPECT_EQ(m.gmot()[0], Triple{});
    EXPECT_NEAR(m.gmot()[1].pan, 0.4 / 30, 1e-15);
    EXPECT_NEAR(m.gmot()[2].pan, 0.3 / 30, 1e-15);
    EXPECT_NEAR(m.gmot()[2].roll, 0.9 / 30, 1e-15);
  }
  // The same through setGyroSample, one sample at a time.
  MotionMerger m;
  m.setup(MergerParams{}, 30.0, 1);
  const Triple one{0.3, 0, 0};
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(m.setGyroSample(i, &one, i == 39));
  EXPECT_EQ(m.gmot().size(), 3u);
}

TEST(MotionMerger, GyroMotionOfAnInterval) {
  MotionMerger m;
  MergerParams p;
  p.def_drift_per_fr[0] = 0.001;
  m.setup(p, 30.0, 1);
  std::vector<Triple> samples(100, Triple{0.3, 0, 0});  // 0.01 rad per frame
  const int n = m.mergeMotions(samples.data(), 100) + 1;
  Triple out{9, 9, 9};
  EXPECT_EQ(m.getGyroMotion(3, 2, &out), 0);
  EXPECT_EQ(out, Triple{});
  EXPECT_EQ(m.getGyroMotion(1, 3, &out), 0);
  EXPECT_NEAR(out.pan, 3 * (0.01 - 0.001), 1e-15);
  EXPECT_EQ(m.getGyroMotion(0, n, &out), 1);
  EXPECT_EQ(m.getGyroMotion(-1, 2, &out), 1);
  EXPECT_EQ(m.getGyroMotion(0, n - 1, &out), 0);
}

TEST(MotionMerger, CandidateAgreeingWithTheGyroIsChosen) {
  const Triple gyro{0.02, 0.01, 0.0};
  const Triple far{-0.5, 0.3, 0.2};
  const Triple one[] = {far};
  EXPECT_EQ(selectCandidate(gyro, one, 1), 0);
  const Triple equal[] = {far, far};
  EXPECT_EQ(selectCandidate(gyro, equal, 2), 0);
  const Triple second[] = {far, {0.021, 0.01, 0.0}};
  EXPECT_EQ(selectCandidate(gyro, second, 2), 1);
  // Scores that are all negative keep the first.
  const Triple opposite[] = {{6.0, 0, 0}, {6.1, 0, 0}};
  EXPECT_EQ(selectCandidate({0, 0, 0}, opposite, 2), 0);
}

TEST(MotionMerger, WeightOfTheDisagreement) {
  // One frame with no gyro motion and an image motion of the given pan: the
  // disagreement is the whole image motion, and the merged motion is the
  // image motion times the weight.
  struct Case {
    double lo, hi, panDegrees, weight;
  };
  const double def = 3.336666666666667;
  const Case cases[] = {
      {def, def, 3.3, 1.0},  {def, def, 3.4, 0.0},   {2.0, 4.0, 3.0, 0.75}, {2.0, 4.0, 1.0, 1.0},
      {2.0, -4.0, 3.0, 0.5}, {2.0, -4.0, 4.5, 0.0},  {2.0, -4.0, 1.5, 1.0}, {-2.0, -4.0, 3.0, 0.5},
      {-2.0, -4.0, 1.0, 1.0}, {-2.0, -4.0, 5.0, 0.0},
  };
  for (const Case& c : cases) {
    MergerParams p;
    p.reduce_img_motion_th = c.lo;
    p.ignore_img_motion_th = c.hi;
    MergerPtr m(MergedGyro(10, [](int) { return Triple{}; }, p));
    const Triple image[] = {{c.panDegrees * kDeg, 0, 0}};
    ASSERT_EQ(m->setImgMotion(1, image, 1), 1);
    SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " " << c.panDegrees);
    EXPECT_NEAR(m->weights()[1].pan, c.weight, 1e-12);
    EXPECT_NEAR(m->hymot()[1].pan, c.panDegrees * kDeg * c.weight, 1e-12);
    EXPECT_EQ(m->weights()[1].tilt, 1.0);  // no disagreement there
  }
}

TEST(MotionMerger, KeyIntervalsDistributeTheImageMotion) {
  // Gyro 0.01 rad a frame, image 0.06 over five frames: close enough for the
  // full correction, so each frame moves by a fifth of the image motion.
  MergerPtr m(MergedGyro(30, [](int) { return Triple{0.01 * 30000.0 / 1001.0, 0, 0}; }));
  const Triple five[] = {{0.06, 0, 0}};
  EXPECT_EQ(m->setImgMotion(5, five, 1), 5);
  ASSERT_EQ(m->hymot().size(), 6u);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(m->hymot()[i].pan, 0.012, 1e-12) << i;
  EXPECT_EQ(m->setImgMotion(5, five, 1), -1);   // merged already
  EXPECT_EQ(m->setImgMotion(3, five, 1), -1);
  EXPECT_EQ(m->setImgMotion(8, nullptr, 1), -1);
  EXPECT_EQ(m->setImgMotion(8, five, 0), -1);
  EXPECT_EQ(m->setImgMotion(31, five, 1), -1);  // beyond the gyro motion
  EXPECT_EQ(m->setImgMotion(30, five, 1), 25);
  EXPECT_EQ(m->hymot().size(), 31u);

  MotionMerger empty;
  EXPECT_EQ(empty.setImgMotion(1, five, 1), -1);  // no gyro motion at all
}

TEST(MotionMerger, SyncFrameIsClosestToTheDrift) {
  // Pan rates around 0.15 rad/s with an alternating wobble, except frame
  // 120 which has none: it lies closest to the drift.
  const auto rate = [](int f) {
    const double wobble = f == 120 ? 0.0 : (f % 2 ? 0.06 : -0.06);
    return Triple{0.15 + wobble, 0.0, 0.0};
  };
  MergerPtr m(MergedGyro(400, rate));
  const int n = static_cast<int>(m->gmot().size());
  int out = -1;
  EXPECT_EQ(m->findSyncFrame(200, &out, 0), 0);  // span 0: the whole gyro motion
  EXPECT_EQ(out, 121);  // frame 121's motion comes from the samples of frame 120
  EXPECT_EQ(m->findSyncFrame(300, &out, 2), 0);
  EXPECT_GE(out, 298);
  EXPECT_LE(out, 302);
  EXPECT_EQ(m->findSyncFrame(n, &out, 0), kMergerOutOfRange);
  EXPECT_EQ(out, n);
  EXPECT_EQ(m->findSyncFrame(-1, &out, 0), kMergerOutOfRange);
  EXPECT_EQ(m->findSyncFrame(0, nullptr, 0), kMergerNullArgument);
}

TEST(MotionMerger, ShortTracksAndOddSpans) {
  // Tracks shorter than the edge means and the drift blocks; the windows
  // reflect and clamp inside the track. Run under AddressSanitizer too.
  for (int frames : {0, 1, 2, 3, 7}) {
    for (int span : {-3, 0, 1, 200}) {
      MergerParams p;
      p.drift_update_mean_span = span;
      p.drift_update_mean_short_span = span;
      p.edge_point = span;
      p.drift_update_3rd_mean_span = span;
      MergerPtr m(MergedGyro(frames, [](int f) { return Triple{0.1 * f, -0.05, 0.02}; }, p));
      SCOPED_TRACE(testing::Message() << frames << " frames, span " << span);
      for (const Triple& d : m->blockDrift()) EXPECT_TRUE(std::isfinite(d.pan));
      const Triple image[] = {{0.01, 0, 0}, {0.02, 0, 0}};
      if (frames >= 1) {
        EXPECT_EQ(m->setImgMotion(frames, image, 2), frames);
        EXPECT_TRUE(std::isfinite(m->drift().pan));
      }
      int out = 0;
      m->findSyncFrame(frames / 2, &out, span);
      EXPECT_GE(out, 0);
      EXPECT_LE(out, frames);
    }
  }
  // No block at all: the drift stays the default.
  MotionMerger few;
  MergerParams p;
  few.setup(p, 29.97, 1);
  std::vector<Triple> samples(60, Triple{0.1, 0, 0});
  few.mergeMotions(samples.data(), 60);
  EXPECT_TRUE(few.blockDrift().empty());
  const Triple image[] = {{0.01, 0, 0}};
  few.setImgMotion(3, image, 1);
  EXPECT_EQ(few.drift().pan, p.def_drift_per_fr[0]);
}

TEST(MotionMerger, BlockDriftDoesNotDependOnThreads) {
  const auto rate = [](int f) { return Triple{0.02 * std::sin(f * 0.05), 0.01 * std::cos(f * 0.031), 0.003}; };
  MergerPtr serial(MergedGyro(3000, rate, MergerParams{}, 1));
  ASSERT_GT(serial->blockDrift().size(), 500u);
  for (int threads : {4, 0, -1}) {
    MergerPtr parallel(MergedGyro(3000, rate, MergerParams{}, threads));
    ASSERT_EQ(parallel->blockDrift().size(), serial->blockDrift().size());
    EXPECT_EQ(std::memcmp(parallel->blockDrift().data(), serial->blockDrift().data(),
                          serial->blockDrift().size() * sizeof(Triple)),
              0)
        << threads;
  }
}

TEST(MotionMerger, WindowMeanReflectsAboutTheEnds) {
  const std::vector<Triple> v = {{1, 0, 0}, {2, 0, 0}, {4, 0, 0}};
  const Triple first{1, 0, 0}, last{4, 0, 0};
  // i = -1: 2 x 1 - v[1] = 0; i = 3: 2 x 4 - v[1] = 6.
  EXPECT_DOUBLE_EQ(windowMean(v, 0, 1, first, last).pan, (0.0 + 1 + 2) / 3);
  EXPECT_DOUBLE_EQ(windowMean(v, 2, 1, first, last).pan, (2.0 + 4 + 6) / 3);
  EXPECT_DOUBLE_EQ(windowMean(v, 1, -2, first, last).pan, 2.0);  // half-width 0
  EXPECT_EQ(windowMean({}, 0, 3, first, last), Triple{});
}

}  // namespace motion_merger_test
}  // namespace
}  // namespace gorvin
