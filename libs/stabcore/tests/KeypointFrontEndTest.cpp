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

namespace gorvin {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr int kEye = 480;  // each eye's square half of the sensor image

// Two 190-degree eyes side by side, the right eye's image in the left half,
// both turned to look along +Z.
void MakeLens(STEREO_FISHEYE_T& m) {
  for (int e = 0; e < 2; ++e) {
    FISHEYE_T& eye = e == 0 ? m.left : m.right;
    eye.distortion.version = 2;
    eye.radius90_px = 200;
    eye.half_width = kEye;
    eye.input_height = kEye;
    eye.x_begin = e == 0 ? kEye : 0;
    eye.x_end = eye.x_begin + kEye;
    eye.centre_x = eye.x_begin + kEye / 2.0;
    eye.centre_y = kEye / 2.0;
    eye.eye_lambda = kPi;
    ASSERT_TRUE(buildIdealHeightTable(eye.distortion));
    ASSERT_TRUE(eye.rebuildRotation());
  }
  m.input_width = 2 * kEye;
  m.input_height = kEye;
  m.baseline = 0.064;
}

// Value noise on the sphere's directions: blobs and corners a detector finds.
float Hash(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffff) / 65535.0f;
}

float Noise(double u, double v) {
  const double fu = std::floor(u), fv = std::floor(v);
  const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
  const double su = u - fu, sv = v - fv;
  const double a = Hash(iu, iv), b = Hash(iu + 1, iv), c = Hash(iu, iv + 1), d = Hash(iu + 1, iv + 1);
  return static_cast<float>((a * (1 - su) + b * su) * (1 - sv) + (c * (1 - su) + d * su) * sv);
}

float Texture(const double p[3]) {
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double az = std::atan2(p[0], p[2]) / kDeg, el = std::asin(p[1] / r) / kDeg;
  return 0.6f * Noise(az / 1.5, el / 1.5) + 0.4f * Noise(az / 0.6 + 100, el / 0.6);
}

// The frame both eyes see of a textured sphere of radius 1 m around the
// camera turned by pan (about the vertical axis).
zve::XMatM Render(const STEREO_FISHEYE_T& m, double pan) {
  zve::XMatM image(kEye, 2 * kEye, zve::kDepthF32);
  const double c = std::cos(pan), s = std::sin(pan);
  for (int y = 0; y < kEye; ++y) {
    float* row = zve::rowPtr<float>(image.header(), y);
    for (int x = 0; x < 2 * kEye; ++x) {
      const FISHEYE_T& eye = x < kEye ? m.right : m.left;
      const double o[3] = {x < kEye ? m.baseline / 2 : -m.baseline / 2, 0, 0};
      double d[3];
      row[x] = 0.0f;
      if (!pixelToRay(eye, x + 0.5, y + 0.5, true, d[0], d[1], d[2])) continue;
      // |o + t d| = 1
      const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double od = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
      const double oo = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
      const double t = (-od + std::sqrt(od * od - dd * (oo - 1.0))) / dd;
      const double p[3] = {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
      const double q[3] = {c * p[0] + s * p[2], p[1], -s * p[0] + c * p[2]};  // the scene in the turned camera
      row[x] = Texture(q);
    }
  }
  return image;
}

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

}  // namespace
}  // namespace gorvin
