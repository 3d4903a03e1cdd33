#include "libs/stabcore/Stabilizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "libs/stabcore/tests/StabRunParams.h"
#include "libs/stabcore/tests/StereoScene.h"

namespace gorvin {
namespace {
namespace stabilizer_test {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kFps = 30000.0 / 1001.0;

using test::KeypointText;

// The control record of the system's image-only text, with the long-period
// correction off.
StabCtrlParams SystemParams() { return test::RunParams(); }

// Per-frame turns of the camera (frame 0 has none), composed: the camera
// of frame i maps world points through D_i x ... x D_1.
struct Sequence {
  std::vector<Triple> turns;
  std::vector<Mat3> cameras;
  int reads = 0;

  explicit Sequence(const std::vector<Triple>& t) : turns(t) {
    Mat3 camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Triple& d : turns) {
      Mat3 r;
      EXPECT_TRUE(rotationFromAngles(d.pan, d.tilt, d.roll, 2, r));
      camera = matMul3(r, camera);
      cameras.push_back(camera);
    }
  }
  // The motion the stabiliser should find for frame i: the turn with pan and
  // tilt negated (its points have their depth axis negated).
  Triple expected(int i) const { return {-turns[i].pan, -turns[i].tilt, turns[i].roll}; }
  // Reads frame after frame; each frame is rendered once and kept for later
  // runs over the same sequence.
  FrameSource source(const STEREO_FISHEYE_T& lens) {
    return [this, &lens](int frame, zve::XMatM& image) {
      if (frame >= static_cast<int>(cameras.size())) return 1;
      ++reads;
      if (rendered.size() < cameras.size()) rendered.resize(cameras.size());
      zve::XMatM& kept = rendered[static_cast<size_t>(frame)];
      if (kept.data() == nullptr) kept = test::RenderScene(lens, cameras[static_cast<size_t>(frame)]);
      image = kept;
      return 0;
    };
  }
  std::vector<zve::XMatM> rendered;
};

bool SameMotions(const std::vector<Triple>& a, const std::vector<Triple>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Triple)) == 0;
}

void ExpectMotion(const Triple& got, const Triple& want, int frame) {
  EXPECT_NEAR(got.pan, want.pan, 0.05 * kDeg) << "frame " << frame;
  EXPECT_NEAR(got.tilt, want.tilt, 0.05 * kDeg) << "frame " << frame;
  EXPECT_NEAR(got.roll, want.roll, 0.05 * kDeg) << "frame " << frame;
}

TEST(Stabilizer, ImageMotionOfARenderedSequence) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  Sequence seq({{}, {1.0 * kDeg, -0.5 * kDeg, 0.3 * kDeg}, {-0.6 * kDeg, 0.8 * kDeg, -0.4 * kDeg},
                {0.2 * kDeg, 0.3 * kDeg, 0.9 * kDeg}});
  Stabilizer stab;
  ASSERT_EQ(stab.initialize(seq.source(lens), kFps, nullptr, lens, SystemParams(), KeypointText().c_str()), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(stab.processNextFrame(), 0) << i;
  EXPECT_EQ(stab.processNextFrame(), kStabStop);  // the input has ended
  EXPECT_EQ(stab.getProcessedCount(), 4);
  for (int i = 1; i < 4; ++i) ExpectMotion(stab.relativeMotions()[i], seq.expected(i), i);
  Triple m;
  stab.getMotion(3, m);
  EXPECT_NEAR(m.pan, stab.relativeMotions()[1].pan + stab.relativeMotions()[2].pan + stab.relativeMotions()[3].pan,
              1e-15);
  stab.getMotion(-1, m);
  EXPECT_EQ(m, Triple{});
  std::vector<Triple> corr(10, Triple{9, 9, 9});
  EXPECT_EQ(stab.getCorrMotions(corr.data(), 10), 0);
  EXPECT_EQ(corr[4], (Triple{9, 9, 9}));  // only the processed frames
  stab.getMotion(99, m);  // beyond the last frame: the last frame's
  EXPECT_EQ(m, stab.accumulatedMotions()[3]);
  EXPECT_EQ(stab.getMotions(corr.data(), 0), 0);
  EXPECT_EQ(stab.finish(true), 0);
  EXPECT_EQ(stab.emittedCount(), 4);
  EXPECT_EQ(stab.finish(false), kStabStop);

  // The same motions, to the bit, on four threads (as many as the machine
  // has when it has fewer).
  StabCtrlParams four = SystemParams();
  four.max_thread = 4;
  Stabilizer again;
  ASSERT_EQ(again.initialize(seq.source(lens), kFps, nullptr, lens, four, KeypointText().c_str()), 0);
  while (again.processNextFrame() == 0) {
  }
  EXPECT_TRUE(SameMotions(again.relativeMotions(), stab.relativeMotions()));
}

TEST(Stabilizer, LongPeriodCorrectionBendsTheSpan) {
  // The camera turns 1.5 degrees in pan at frames 1, 31 and 61 and holds
  // still in between, but the neighbouring-frame plan is one pan grid limited
  // to 0.5 degrees: each turn falls short. Every 30th frame the long-period
  // correction measures the turn over the last 30 frames directly and bends
  // the span to it. Frames of the same camera share one rendering.
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  std::vector<Triple> turns = {{}};
  for (int i = 1; i <= 90; ++i) turns.push_back(i % 30 == 1 ? Triple{1.5 * kDeg, 0, 0} : Triple{});
  Sequence seq(turns);
  std::vector<zve::XMatM> views(4);
  const FrameSource source = [&](int frame, zve::XMatM& image) {
    if (frame >= static_cast<int>(seq.cameras.size())) return 1;
    const int turned = (frame + 29) / 30;  // turns taken by this frame
    zve::XMatM& kept = views[static_cast<size_t>(turned)];
    if (kept.data() == nullptr) kept = test::RenderScene(lens, seq.cameras[static_cast<size_t>(frame)]);
    image = kept;
    return 0;
  };
  StabCtrlParams p = SystemParams();
  p.max_det_pan = p.max_det_tilt = p.max_det_roll = 0.5;
  p.opt_count = 1;
  p.opt[0] = p.opt[1];  // pan, 4 degrees in 7 steps each side before the limit
  p.drift_offset_span = 30;  // drift mode 1: frames 30, 60 and 90
  p.opt_long_count = 2;
  p.opt_long[0] = OptEntry{};
  p.opt_long[0].pan_range = 4;
  p.opt_long[0].pan_step = 8;
  p.opt_long[0].tilt_range = p.opt_long[0].roll_range = 0;
  p.opt_long[0].ptr_opt_th = 0.2;
  p.opt_long[0].roll_opt_th = 0.0;
  p.opt_long[1] = p.opt[3];
  Stabilizer stab;
  ASSERT_EQ(stab.initialize(source, kFps, nullptr, lens, p, KeypointText().c_str()), 0);
  EXPECT_EQ(stab.prepared().drift_mode, 1);
  for (int i = 0; i <= 29; ++i) ASSERT_EQ(stab.processNextFrame(), 0) << i;
  EXPECT_NEAR(stab.accumulatedMotions()[29].pan, -0.5 * kDeg, 0.05 * kDeg);  // short of the turn
  for (int i = 30; i <= 90; ++i) ASSERT_EQ(stab.processNextFrame(), 0) << i;
  for (int f : {30, 60, 90}) EXPECT_NEAR(stab.accumulatedMotions()[f].pan, -1.5 * (f / 30) * kDeg, 0.1 * kDeg) << f;
  // The bent span's relative motions follow the accumulated ones.
  EXPECT_NEAR(stab.relativeMotions()[59].pan,
              stab.accumulatedMotions()[59].pan - stab.accumulatedMotions()[58].pan, 1e-15);
}

TEST(Stabilizer, HybridKeyFramesMergeImageAndGyro) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  std::vector<Triple> turns = {{}};
  for (int i = 1; i <= 8; ++i) turns.push_back({0.3 * kDeg * std::sin(i), -0.25 * kDeg, 0.1 * kDeg * (i % 3)});
  Sequence seq(turns);

  // Gyro rates that integrate to the stored motions (frame f's motion is
  // the mean rate of sample group f - 1 over one frame period), plus a bias
  // of 0.1 degrees a frame in pan that only the image motions can remove.
  const Triple bias{0.1 * kDeg, 0, 0};
  std::vector<Triple> samples;
  for (int f = 1; f <= 8; ++f) {
    for (int s = 0; s < 20; ++s) samples.push_back((Triple{} - seq.expected(f) + bias) * kFps);
  }
  const auto run = [&](int mode, int threads, std::vector<Triple>& motions) {
    MergerParams mp;
    for (double& d : mp.def_drift_per_fr) d = 0.0;
    auto* merger = static_cast<MotionMerger*>(create_motion_merger());
    ASSERT_EQ(merger->setup(mp, kFps, 1), 0);
    ASSERT_EQ(merger->params().img_motion_span, 5);
    ASSERT_EQ(merger->mergeMotions(samples.data(), static_cast<int>(samples.size())), 8);

    StabCtrlParams p = SystemParams();
    p.hybrid_mode = mode;
    p.end_frame = 8;
    p.max_thread = threads;
    p.opt2_count = p.opt_count;
    std::copy(std::begin(p.opt), std::end(p.opt), std::begin(p.opt2));
    Stabilizer stab;
    ASSERT_EQ(stab.initialize(seq.source(lens), kFps, merger, lens, p, KeypointText().c_str()), 0);
    EXPECT_EQ(stab.ringSize(), 6);
    seq.reads = 0;
    for (int i = 0; i <= 8; ++i) ASSERT_EQ(stab.processNextFrame(), 0) << i;
    EXPECT_EQ(seq.reads, 3);  // key frames 0 and 5, and the end frame 8
    ASSERT_EQ(merger->hymot().size(), 9u);
    motions = stab.relativeMotions();
    merger->release();
  };
  // Mode 1 searches one image motion per key interval; mode 2 two at once
  // (lists opt and opt2) and lets the merger choose. Four threads give the
  // same motions to the bit.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "hybrid mode " << mode);
    std::vector<Triple> one, four;
    run(mode, 1, one);
    ASSERT_EQ(one.size(), 9u);
    for (int i = 1; i <= 8; ++i) ExpectMotion(one[static_cast<size_t>(i)], seq.expected(i), i);
    run(mode, 4, four);
    EXPECT_TRUE(SameMotions(one, four));
  }
}

TEST(Stabilizer, InitializeRefusals) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  Sequence seq(std::vector<Triple>{Triple{}});
  const std::string text = KeypointText();
  struct Case {
    const char* what;
    std::function<void(StabCtrlParams&, STEREO_FISHEYE_T&)> change;
    int result;
  };
  const Case cases[] = {
      {"hybrid without merger", [](StabCtrlParams& p, STEREO_FISHEYE_T&) { p.hybrid_mode = 2; }, kStabNullArgument},
      {"negative drift span", [](StabCtrlParams& p, STEREO_FISHEYE_T&) { p.drift_offset_span = -5; }, kStabNullArgument},
      {"camera angles differ", [](StabCtrlParams&, STEREO_FISHEYE_T& l) { l.left.camera_psi = 0.1; }, kStabNullArgument},
      {"no lens version",
       [](StabCtrlParams&, STEREO_FISHEYE_T& l) { l.left.distortion.version = l.right.distortion.version = 0; },
       kStabNullArgument},
      {"odd shrink", [](StabCtrlParams& p, STEREO_FISHEYE_T&) { p.base_height = 7; }, kStabNullArgument},
      {"fine", [](StabCtrlParams&, STEREO_FISHEYE_T&) {}, 0},
      {"shrink 2", [](StabCtrlParams& p, STEREO_FISHEYE_T&) { p.base_height = 240; }, 0},
  };
  for (const Case& c : cases) {
    STEREO_FISHEYE_T copy;
    ASSERT_TRUE(copy.copyModel(lens));
    StabCtrlParams p = SystemParams();
    c.change(p, copy);
    Stabilizer stab;
    EXPECT_EQ(stab.initialize(seq.source(lens), kFps, nullptr, copy, p, text.c_str()), c.result) << c.what;
  }
  Stabilizer stab;
  EXPECT_EQ(stab.initialize(nullptr, kFps, nullptr, lens, SystemParams(), text.c_str()), kStabNullArgument);
  EXPECT_EQ(stab.processNextFrame(), kStabNullArgument);  // not initialised
  StabCtrlParams p = SystemParams();
  p.period = 0;
  ASSERT_EQ(stab.initialize(seq.source(lens), kFps, nullptr, lens, p, text.c_str()), 0);
  EXPECT_EQ(stab.halfPeriod(), 1);
  EXPECT_STREQ(stab.getVersion(), "stabcore ver 2.0.2.3");
}

TEST(Stabilizer, ReaderErrorsAndTheDelayWindow) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  const zve::XMatM blank(test::kSceneEye, 2 * test::kSceneEye, zve::kDepthF32);
  int failAt = -1;
  const FrameSource source = [&](int frame, zve::XMatM& image) {
    if (frame == failAt) return -21;
    image = blank;
    return 0;
  };
  StabCtrlParams p = SystemParams();
  p.period = 11;  // half period 5
  Stabilizer stab;
  ASSERT_EQ(stab.initialize(source, kFps, nullptr, lens, p, KeypointText().c_str()), 0);
  // Featureless frames: too few pairs, zero motions, the run goes on.
  for (int i = 0; i <= 6; ++i) {
    ASSERT_EQ(stab.processNextFrame(), 0);
    EXPECT_EQ(stab.emittedCount(), i >= 6 ? 1 : 0) << i;  // frame 0 leaves while frame 6 is processed
  }
  EXPECT_EQ(stab.relativeMotions()[3], Triple{});
  failAt = 7;
  EXPECT_EQ(stab.processNextFrame(), kStabReaderLayer | 21);
  EXPECT_EQ(stab.getProcessedCount(), 7);  // nothing stored
}

}  // namespace stabilizer_test
}  // namespace
}  // namespace gorvin
