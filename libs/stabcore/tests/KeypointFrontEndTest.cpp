#include "libs/stabcore/KeypointFrontEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "libs/kpmatch/tests/KpSystemText.h"
#include "libs/stabcore/Projection.h"
#include "libs/stabcore/RotationEstimation.h"
#include "libs/stabcore/StabPrepare.h"
#include "libs/stabcore/tests/StabTestFolder.h"
#include "libs/stabcore/tests/StereoScene.h"

namespace gorvin {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr int kEye = test::kSceneEye;

void MakeLens(STEREO_FISHEYE_T& m) { test::MakeSceneLens(m); }

// The frame of the camera turned by pan.
zve::XMatM Render(const STEREO_FISHEYE_T& m, double pan) { return test::RenderScene(m, test::PanCamera(pan)); }

TEST(KeypointFrontEnd, StereoPointsAndPairsOfARenderedSphere) {
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  const zve::XMatM first = Render(lens, 0.0), second = Render(lens, 2.0 * kDeg);
  std::vector<ChronoPosInfo> pairs[2];
  for (int run = 0; run < 2; ++run) {
    KeypointFrontEnd front(lens);
    ASSERT_EQ(front.setup(fpu::test::SystemText().c_str(), kEye, kEye, 1.0f, 0, false, run == 0 ? 1 : 2, 6, 1.0), 0);
    ASSERT_EQ(front.detectFrame(0, first), 0);
    ASSERT_EQ(front.detectFrame(7, second), 0);  // slot 1 of six
    EXPECT_EQ(front.frameInSlot(1), 7);
    const std::vector<StereoPoint>& points = front.stereoPoints(0);
    ASSERT_GT(points.size(), 100u);
    int onSphere = 0;
    for (const StereoPoint& p : points) {
      const double r = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
      if (std::abs(r - 1.0) < 0.25) ++onSphere;
    }
    EXPECT_GT(onSphere, static_cast<int>(points.size() * 9 / 10));

    pairs[run] = front.makeChronoPos(0, 1, 1e6);
    ASSERT_GT(pairs[run].size(), 50u);
    // Most pairs turned about the vertical axis by the camera's 2 degrees (as
    // seen from the camera's centre, which lies between the eyes); a few are
    // mismatches.
    std::vector<double> turns;
    for (const ChronoPosInfo& c : pairs[run]) {
      turns.push_back(std::abs(std::atan2(c.later[0], c.later[2]) - std::atan2(c.earlier[0], c.earlier[2])));
    }
    std::nth_element(turns.begin(), turns.begin() + turns.size() / 2, turns.end());
    EXPECT_NEAR(turns[turns.size() / 2], 2.0 * kDeg, 0.1 * kDeg);
    // A limit of one pixel drops the pairs that moved.
    EXPECT_LT(front.makeChronoPos(0, 1, 1.0).size(), pairs[run].size() / 10);
  }
  ASSERT_EQ(pairs[0].size(), pairs[1].size());
  EXPECT_EQ(std::memcmp(pairs[0].data(), pairs[1].data(), pairs[0].size() * sizeof(ChronoPosInfo)), 0);
}

// The steps of the parameter text the system writes for image-only runs.
const char* const kSystemSteps =
    "gorvin_stab:\n"
    "  opt:\n"
    "    count: 4\n"
    "    0: {tilt_range: 4, tilt_step: 7, roll_opt_th: 0.0, ptr_opt_th: 0.2}\n"
    "    1: {pan_range: 4, pan_step: 7, roll_opt_th: 0.0, ptr_opt_th: 0.2}\n"
    "    2: {roll_range: 3, roll_step: 7, roll_opt_th: 0.4, ptr_opt_th: 0.4}\n"
    "    3: {tilt_range: 1.0, tilt_step: 1, roll_range: 0.7, roll_step: 1, pan_range: 1.0, pan_step: 1,\n"
    "        roll_opt_th: 0.4, ptr_opt_th: 0.4, method: 7, param: 100}\n";

TEST(KeypointFrontEnd, PairsGiveTheCameraTurn) {
  // Keypoints, pairs, selection and the system's plan together: the turn of
  // the rendered camera comes back.
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  test::TestFolder folder;
  StabCtrlParams p;
  p.det_angle = 180;
  p.min_z = 0;
  p.max_feat_num = 2800;
  p.opt_mode = 15;
  p.max_det_tilt = p.max_det_pan = 4;
  p.max_det_roll = 3;
  p.max_thread = 1;
  read_opt_info(folder.write("steps.yml", kSystemSteps).c_str(), p);
  ASSERT_EQ(p.opt_count, 4);
  prepareParams(p, 29.97, 1);

  KeypointFrontEnd front(lens);
  // Sub-pixel keypoints: at 2.2 pixels a degree, whole-pixel ones leave the
  // turn some 0.06 degrees off.
  std::string text = fpu::test::SystemText();
  text.replace(text.find("refining: 0"), 11, "refining: 1");
  ASSERT_EQ(front.setup(text.c_str(), kEye, kEye, 1.0f, 0, false, 1, 2, 1.0), 0);
  ASSERT_EQ(front.detectFrame(0, Render(lens, 0.0)), 0);
  ASSERT_EQ(front.detectFrame(1, Render(lens, 2.0 * kDeg)), 0);
  RotationEstimator estimator(p, 2);
  std::vector<AnglePos> points;
  ASSERT_EQ(estimator.cullData(front.makeChronoPos(0, 1, 1e6), points), 0);
  Triple rotation;
  ASSERT_EQ(estimator.estimateRotation(points, rotation, 0, 0.0), 0);
  EXPECT_NEAR(rotation.pan, 2.0 * kDeg, 0.05 * kDeg);
  EXPECT_NEAR(rotation.tilt, 0.0, 0.05 * kDeg);
  EXPECT_NEAR(rotation.roll, 0.0, 0.05 * kDeg);
}

TEST(KeypointFrontEnd, Refusals) {
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  KeypointFrontEnd front(lens);
  EXPECT_EQ(front.detectFrame(0, Render(lens, 0)), 13);  // no engine yet
  EXPECT_EQ(front.setup("grid: [unclosed\n", kEye, kEye, 1.0f, 0, false, 1, 3, 1.0), kEngineLayer | 4);
  EXPECT_EQ(front.setup("matching:\n  k: 2\n", kEye, kEye, 1.0f, 0, false, 1, 3, 1.0), kEngineLayer | 1);
  ASSERT_EQ(front.setup(fpu::test::SystemText().c_str(), kEye, kEye, 1.0f, 0, false, 1, 3, 1.0), 0);
  EXPECT_EQ(front.detectFrame(0, zve::XMatM(kEye, 2 * kEye, zve::kDepthU8)), 13);
  EXPECT_EQ(front.detectFrame(0, zve::XMatM(kEye, kEye, zve::kDepthF32)), 13);
  EXPECT_TRUE(front.makeChronoPos(0, 9, 1.0).empty());
}

TEST(KeypointFrontEnd, AnglesAndTheEpipolarTest) {
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  ConversionContext context{&lens, 1.0f, 1.0 * kDeg, 1};
  const float centre[2] = {kEye / 2.0f, kEye / 2.0f};
  ConvertedKeypoint p;
  pixelToAngles(centre, &p, &context);
  EXPECT_NEAR(p.a, 0.0, 1e-12);  // straight ahead
  EXPECT_NEAR(p.b, 0.0, 1e-12);
  const float corner[2] = {0.0f, 0.0f};  // outside the image circle
  pixelToAngles(corner, &p, &context);
  EXPECT_EQ(p.a, kUnmappedAzimuth);

  ConvertedKeypoint left{0, 0, 0.1, 0.2}, right{0, 0, std::tan(0.1) / std::cos(0.25), 0.25};
  EXPECT_TRUE(epipolarCheck(&left, &right, &context, nullptr));
  right.a = 0.15;  // a smaller azimuth than its partner: never a stereo match
  right.b = std::tan(0.1) / std::cos(0.2);
  EXPECT_FALSE(epipolarCheck(&left, &right, &context, nullptr));
  right = {0, 0, std::tan(0.1 + 1.5 * kDeg) / std::cos(0.2), 0.3};
  EXPECT_FALSE(epipolarCheck(&left, &right, &context, nullptr));
  right.a = kUnmappedAzimuth;
  EXPECT_FALSE(epipolarCheck(&left, &right, &context, nullptr));
}

// The matcher tests a left keypoint against its candidates, then the next
// keypoint against the same ones: each answer is that of its own keypoint,
// whichever keypoint came before.
TEST(KeypointFrontEnd, TheEpipolarTestOfOneKeypointAfterAnother) {
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  ConversionContext context{&lens, 1.0f, 1.0 * kDeg, 1};
  // Right keypoints on the epipolar lines of left ones at azimuth 0.2,
  // elevation 0.1 and at azimuth 1.0, elevation 0.3; the first is 2.6
  // degrees off the line of a keypoint at azimuth 1.0, elevation 0.1.
  const double onFirst = std::tan(0.1) / std::cos(0.2), onSecond = std::tan(0.3) / std::cos(1.0);
  const struct {
    double azimuth, elevation, rightB;
    bool onTheLine;
  } kSequence[] = {{0.2, 0.1, onFirst, true},  {0.2, 0.1, onFirst, true},   {1.0, 0.1, onFirst, false},
                   {1.0, 0.1, onFirst, false}, {0.2, 0.1, onFirst, true},   {1.0, 0.3, onSecond, true},
                   {1.0, 0.3, onFirst, false}, {0.2, 0.1, onSecond, false}, {1.0, 0.3, onSecond, true}};
  for (const auto& step : kSequence) {
    const ConvertedKeypoint left{0, 0, step.elevation, step.azimuth};
    const ConvertedKeypoint right{0, 0, step.rightB, 1.2};
    EXPECT_EQ(epipolarCheck(&left, &right, &context, nullptr), step.onTheLine)
        << "azimuth " << step.azimuth << ", elevation " << step.elevation << ", right " << step.rightB;
  }
}

// Right keypoints just inside and just outside the threshold, on both
// sides of the line and at elevations near the poles: the test's answers
// are the formula's.
TEST(KeypointFrontEnd, TheEpipolarTestAtItsThreshold) {
  STEREO_FISHEYE_T lens;
  MakeLens(lens);
  const double threshold = 1.0 * kDeg;
  ConversionContext context{&lens, 1.0f, threshold, 1};
  const double kAzimuth = 0.4;
  for (const double elevation : {-1.5, -0.7, 0.0, 0.25, 1.2, 1.56}) {
    const ConvertedKeypoint left{0, 0, elevation, kAzimuth};
    for (const double off : {-1.01, -0.999999, -0.5, 0.0, 0.5, 0.999999, 1.01, 3.0}) {
      const ConvertedKeypoint right{0, 0, std::tan(elevation + off * threshold) / std::cos(kAzimuth), kAzimuth};
      const bool formula = std::abs(std::atan(std::cos(kAzimuth) * right.b) - elevation) < threshold;
      EXPECT_EQ(epipolarCheck(&left, &right, &context, nullptr), formula) << "elevation " << elevation << ", off " << off;
      EXPECT_EQ(formula, std::abs(off) < 1.0 && std::abs(elevation + off * threshold) < std::numbers::pi / 2)
          << "elevation " << elevation << ", off " << off;
    }
  }
}

}  // namespace
}  // namespace gorvin
