// The lens models: output pixel to source pixel for each transform mode, at
// the image centre, the horizon, the circle's edge and beyond it, with and
// without rotations; the shared fisheye stage's edge cases; the direct
// transform and the flat fits.
#include "libs/optra/models/HLXOptraCoordTransformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace hlx::optra {
namespace {

constexpr double kHalfTurn = 3.141592653589793;

// A 2000 x 1000 sensor image, one input pixel per sensor unit, the left
// circle centred at (500, 500) and the right one at (1500, 500). The field
// of view is 160 degrees and the diameter is chosen so that 90 degrees off
// axis lies 500 pixels from the centre (an equidistant lens without
// distortion): a source point is centre + 500 * (angle / 90 degrees) in the
// direction of the view. With shade_mask 1 the weight fades from 78 to 80
// degrees, and beyond 84 degrees the point is clipped.
//
// The outputs are 18 x 9 (each eye 9 x 9, so equirectangular columns and
// rows step by 20 degrees from -80 to 80 around the eye's centre pixel 4
// or 13) or, for the one-lens projection, 18 x 10 with its centre (9, 5).
OPTRA_T Record(std::int32_t mode, std::int32_t width = 18, std::int32_t height = 9) {
  OPTRA_T r{};
  r.PIX_input_width = 2000;
  r.PIX_input_height = 1000;
  r.AOV_input_width = 2000;
  r.AOV_input_height = 1000;
  r.left_img_c_center_X = -500;
  r.right_img_c_center_X = 500;
  r.img_c_diameter = 8000.0 / 9;
  r.FOV = 160000;
  r.left_eye_magnify_v = r.right_eye_magnify_v = r.left_eye_magnify_h = r.right_eye_magnify_h = 16384;
  r.shade_mask = 1;
  r.projection_FOV = 90000;  // the projections' focal length is 1 (45 degrees at radius 1)
  r.output_width = width;
  r.output_height = height;
  r.tf_mode = mode;
  if (mode == kModeTwoEyeEquiScreen) {
    r.projection_FOV = 63000;
    r.screen_dist = 2000;
    r.offset_parallax = 5.868;
    r.screen_size_X = r.screen_size_Y = 1732.4116;
  }
  return r;
}

struct PointCase {
  const char* name;
  std::int32_t mode;
  std::int32_t height;  // output height; the width is 18
  std::function<void(OPTRA_T&)> change;
  double stabilisation[3];  // lambda, psi, roll in 1/1000 degree
  std::uint32_t column, row;
  double x, y, weight;
  bool inside;
};

const auto kNoChange = [](OPTRA_T&) {};
constexpr double kYaw10[3] = {10000, 0, 0};
constexpr double kTilt10[3] = {0, 10000, 0};

// Expected values worked out by hand from the geometry above (and checked
// with an independent script): e.g. 60 degrees to the right is
// 500 + 500 * 60 / 90 = 833.33; a yaw of 10 degrees brings the view centre
// 10 degrees to the left, 444.44.
const PointCase kPointCases[] = {
    // Two-eye equirectangular.
    {"EquiCentre", 0, 9, kNoChange, {0, 0, 0}, 4, 4, 500, 500, 1, true},
    {"EquiHorizon60", 0, 9, kNoChange, {0, 0, 0}, 7, 4, 833.333333333, 500, 1, true},
    {"EquiUp40", 0, 9, kNoChange, {0, 0, 0}, 4, 2, 500, 277.777777778, 1, true},
    {"EquiCircleEdge", 0, 9, kNoChange, {0, 0, 0}, 8, 4, 944.444444444, 500, 0, true},
    {"EquiBeyondClip", 0, 9, kNoChange, {0, 0, 0}, 0, 8, 420.158994119, 959.786028015, 0, true},
    {"EquiRightCentre", 0, 9, kNoChange, {0, 0, 0}, 13, 4, 1500, 500, 1, true},
    {"EquiRightHorizon", 0, 9, kNoChange, {0, 0, 0}, 10, 4, 1166.666666667, 500, 1, true},
    {"EquiBelowImage", 0, 9, [](OPTRA_T& r) { r.left_img_c_center_Y = -400; }, {0, 0, 0}, 4, 6, 500,
     1122.222222222, 0, false},
    {"EquiYawCentre", 0, 9, kNoChange, {10000, 0, 0}, 4, 4, 444.444444444, 500, 1, true},
    {"EquiYawHorizon", 0, 9, kNoChange, {10000, 0, 0}, 7, 4, 777.777777778, 500, 1, true},
    {"EquiTiltCentre", 0, 9, kNoChange, {0, 10000, 0}, 4, 4, 500, 444.444444444, 1, true},
    {"EquiRightEyePsi", 0, 9, [](OPTRA_T& r) { r.right_eye_psi = 5000; }, {0, 0, 0}, 13, 4, 1500, 472.222222222, 1,
     true},
    {"EquiRightEyePsiLeavesLeft", 0, 9, [](OPTRA_T& r) { r.right_eye_psi = 5000; }, {0, 0, 0}, 4, 4, 500, 500, 1,
     true},
    // Upside down: pixel (0, 0) is evaluated as (17, 8), beyond the clip.
    {"EquiUpsideDown", 0, 9, [](OPTRA_T& r) { r.camera_roll = 1800; }, {0, 0, 0}, 0, 0, 1579.841005881,
     959.786028015, 0, true},
    // One-lens equirectangular: 10 degrees per column around 8.5.
    {"SingleEquiNearCentre", 3, 9, kNoChange, {0, 0, 0}, 9, 4, 527.777777778, 500, 1, true},
    {"SingleEquiLeft", 3, 9, kNoChange, {0, 0, 0}, 1, 4, 83.333333333, 500, 1, true},
    {"SingleEquiCorner", 3, 9, kNoChange, {0, 0, 0}, 0, 0, 419.263302555, 40.370406236, 0, true},
    {"SingleEquiYaw", 3, 9, kNoChange, {10000, 0, 0}, 9, 4, 472.222222222, 500, 1, true},
    // Two-eye projection without margin: radius 4 pixels to 45 degrees.
    {"ProjCentre", 5, 9, kNoChange, {0, 0, 0}, 4, 4, 500, 500, 1, true},
    {"ProjSide", 5, 9, kNoChange, {0, 0, 0}, 7, 4, 704.832764699, 500, 1, true},
    {"ProjBeyondView", 5, 9, kNoChange, {0, 0, 0}, 7, 1, 683.400491913, 316.599508087, 0, true},
    {"ProjCorner", 5, 9, kNoChange, {0, 0, 0}, 0, 0, 284.978215402, 284.978215402, 0, true},
    {"ProjYawCentre", 5, 9, kNoChange, {10000, 0, 0}, 4, 4, 444.444444444, 500, 1, true},
    // With the margin: the same points.
    {"ProjMarginSide", 1, 9, kNoChange, {0, 0, 0}, 7, 4, 704.832764699, 500, 1, true},
    {"ProjMarginCorner", 1, 9, kNoChange, {0, 0, 0}, 0, 0, 284.978215402, 284.978215402, 0, true},
    // One-lens projection, centre (9, 5), radius 9 pixels to 45 degrees,
    // no view weight.
    {"SingleProjCentre", 4, 10, kNoChange, {0, 0, 0}, 9, 5, 500, 500, 1, true},
    {"SingleProjSide", 4, 10, kNoChange, {0, 0, 0}, 17, 5, 731.297440759, 500, 1, true},
    {"SingleProjCorner", 4, 10, kNoChange, {0, 0, 0}, 0, 0, 262.805031966, 368.225017759, 1, true},
    {"SingleProjTilt", 4, 10, kNoChange, {0, 10000, 0}, 9, 5, 500, 444.444444444, 1, true},
    // Equirectangular onto a screen: the parallax moves the eyes apart.
    {"ScreenCentre", 2, 9, kNoChange, {0, 0, 0}, 4, 4, 500.934377162, 500, 1, true},
    {"ScreenRightCentre", 2, 9, kNoChange, {0, 0, 0}, 13, 4, 1499.065622838, 500, 1, true},
    {"ScreenOffScreen", 2, 9, kNoChange, {0, 0, 0}, 6, 4, 722.846481133, 500, 0, true},
    {"ScreenYaw", 2, 9, kNoChange, {10000, 0, 0}, 4, 4, 445.378821607, 500, 1, true},
};

class LensModelPointTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(LensModelPointTest, SourcePointAndWeight) {
  const PointCase& c = GetParam();
  OPTRA_T record = Record(c.mode, 18, c.height);
  c.change(record);
  auto transformer = CreateCoordTransformer(c.mode);
  ASSERT_NE(transformer, nullptr);
  transformer->Prepare(record, c.stabilisation);
  double x = 0, y = 0, weight = -1;
  EXPECT_EQ(transformer->Transform(x, y, weight, c.column, c.row), c.inside);
  EXPECT_NEAR(x, c.x, 1e-6);
  EXPECT_NEAR(y, c.y, 1e-6);
  EXPECT_NEAR(weight, c.weight, 1e-9);

  // The direct transform evaluates the same model without a map.
  double dx = 0, dy = 0, dw = -1;
  const EOptraResult direct = TransformDirect(record, c.stabilisation, dx, dy, dw, static_cast<std::int32_t>(c.column),
                                              static_cast<std::int32_t>(c.row));
  EXPECT_EQ(dx, x);
  EXPECT_EQ(dy, y);
  EXPECT_EQ(dw, weight);
  EXPECT_EQ(direct, weight > 0 ? kOptraInside : kOptraOutside);
}

INSTANTIATE_TEST_SUITE_P(Points, LensModelPointTest, ::testing::ValuesIn(kPointCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The shared stage ----

struct Stage {
  OPTRA_T record = Record(0);
  std::unique_ptr<HLXOptraCoordTransformer> transformer;
  void Prepare(const double* stabilisation = nullptr, const double* mask = nullptr) {
    transformer = CreateCoordTransformer(record.tf_mode);
    transformer->Prepare(record, stabilisation, mask);
  }
};

TEST(LensModelStageTest, ColumnsSplitBetweenTheEyesAtTheMiddle) {
  Stage s;
  s.record.output_width = 20;  // eyes of 10 columns: 9 is left, 10 is right
  s.Prepare();
  double x, y, w;
  s.transformer->Transform(x, y, w, 9, 4);
  EXPECT_LT(x, 1000);
  s.transformer->Transform(x, y, w, 10, 4);
  EXPECT_GT(x, 1000);
}

TEST(LensModelStageTest, ClipAngleItselfIsNotClipped) {
  OPTRA_T r = Record(0);
  PrepareDerivedParams(r);
  double theta = r.clip_angle;
  EXPECT_EQ(lens::ShadingWeight(r, 0.0, theta, 0.0), 1);
  EXPECT_EQ(theta, r.clip_angle);
  theta = std::nextafter(r.clip_angle, 4.0);
  EXPECT_EQ(lens::ShadingWeight(r, 0.0, theta, 0.0), 0);
  EXPECT_EQ(theta, r.clip_angle);  // clamped: the point is still computed, at the clip radius
  theta = r.clip_angle + 0.01;
  EXPECT_EQ(lens::ShadingWeight(r, 0.02, theta, 0.0), 1);  // the margin moves the clip outward
}

TEST(LensModelStageTest, PlainFieldOfViewTestWithoutShadeMask) {
  Stage s;
  s.record.shade_mask = 0;
  s.record.FOV = 140000;  // 70 degrees; the clip angle becomes 74 degrees
  s.Prepare();
  double x, y, w;
  EXPECT_TRUE(s.transformer->Transform(x, y, w, 7, 4));  // 60 degrees
  EXPECT_EQ(w, 1);
  EXPECT_TRUE(s.transformer->Transform(x, y, w, 4, 0));  // 80 degrees up: beyond the clip
  EXPECT_EQ(w, 0);
}

TEST(LensModelStageTest, MaskRotationMovesOnlyTheWeight) {
  // A mask panned by 20 degrees: the view at 60 degrees sits at 80 degrees
  // off the mask axis, at the end of the fade, while its source point stays.
  Stage s;
  const double mask[3] = {-20000, 0, 0};
  s.Prepare(nullptr, mask);
  double x, y, w;
  EXPECT_TRUE(s.transformer->Transform(x, y, w, 7, 4));
  EXPECT_NEAR(x, 833.333333333, 1e-6);
  EXPECT_NEAR(w, 0, 1e-9);
  EXPECT_TRUE(s.transformer->Transform(x, y, w, 1, 4));  // -60 degrees: 40 off the mask axis
  EXPECT_EQ(w, 1);
}

TEST(LensModelStageTest, LensMaskWeight) {
  EXPECT_NEAR(lens::LensMaskWeight(0.919), 0.5, 1e-12);
  EXPECT_NEAR(lens::LensMaskWeight(-0.919), 0.5, 1e-12);
  EXPECT_EQ(lens::LensMaskWeight(0.908), 1);
  EXPECT_EQ(lens::LensMaskWeight(0.931), 0);
  // In a model: 80 degrees to the right is u = 0.889 (inside the band's
  // start), and only lens_mask 1 applies it, and only in the models that
  // support it.
  Stage s;
  s.record.shade_mask = 0;
  s.record.FOV = 190000;
  s.record.lens_mask = 1;
  const double yaw[3] = {-4000, 0, 0};  // the 80-degree column at 84 degrees: u = 0.9333
  s.Prepare(yaw);
  double x, y, w;
  s.transformer->Transform(x, y, w, 8, 4);
  EXPECT_EQ(w, 0);
  s.record.lens_mask = 0;
  s.Prepare(yaw);
  s.transformer->Transform(x, y, w, 8, 4);
  EXPECT_EQ(w, 1);
  // The one-lens model has no lens mask: 84 degrees at its right edge stay.
  s.record.lens_mask = 1;
  s.record.tf_mode = kModeSingleLensEquirect;
  s.record.output_width = 9;
  s.Prepare(yaw);
  s.transformer->Transform(x, y, w, 8, 4);
  EXPECT_EQ(w, 1);
}

TEST(LensModelStageTest, DistortionStretchesTheRadius) {
  Stage s;
  s.record.distortion_coeff1 = 10;  // k = 1 + 0.1 r
  s.Prepare();
  double x, y, w;
  s.transformer->Transform(x, y, w, 7, 4);  // r = 2/3
  EXPECT_NEAR(x, 500 + 500 * (2.0 / 3) * (1 + 0.1 * 2.0 / 3), 1e-6);
}

TEST(LensModelStageTest, MagnificationAndEyeOrigin) {
  Stage s;
  s.record.left_eye_magnify_v = 2 * 16384;  // doubles the horizontal displacement
  s.record.left_eye_magnify_h = 16384 / 2;  // halves the vertical one
  s.record.left_eye_x0 = 10;
  s.record.m_left_eye_y0 = 4;
  s.Prepare();
  double x, y, w;
  s.transformer->Transform(x, y, w, 7, 4);
  EXPECT_NEAR(x, 500 + 2 * 333.333333333 + 10, 1e-6);
  EXPECT_NEAR(y, 500 - 4, 1e-9);
  s.transformer->Transform(x, y, w, 4, 2);
  EXPECT_NEAR(y, 500 - 0.5 * 222.222222222 - 4, 1e-6);
}

TEST(LensModelStageTest, SourceOneRowBelowTheImageIsOutside) {
  Stage s;
  s.record.left_img_c_center_Y = -500;  // the left centre on the row below the image: y = 1000
  s.Prepare();
  double x, y, w = 1;
  EXPECT_FALSE(s.transformer->Transform(x, y, w, 4, 4));
  EXPECT_EQ(y, 1000);
  EXPECT_EQ(w, 0);
}

TEST(LensModelStageTest, ZeroSensorScaleEndsOutside) {
  Stage s;
  s.record.AOV_input_width = 0;
  s.Prepare();
  double x, y, w = 1;
  EXPECT_FALSE(s.transformer->Transform(x, y, w, 4, 4));
  EXPECT_EQ(w, 0);
}

TEST(LensModelStageTest, ScreenWeightFadesOverTheLastSixPercent) {
  OPTRA_T r = Record(kModeTwoEyeEquiScreen);
  r.screen_half_diagonal = 100;
  r.shade_mask = 1;
  EXPECT_NEAR(lens::ScreenWeight(r, 97), 0.5, 1e-12);
  EXPECT_EQ(lens::ScreenWeight(r, 94), 1);
  EXPECT_EQ(lens::ScreenWeight(r, 100.5), 0);
  r.shade_mask = 0;
  EXPECT_EQ(lens::ScreenWeight(r, 97), 1);
}

TEST(LensModelStageTest, ProjectionWeightFadesOverTwoDegrees) {
  OPTRA_T r = Record(kModeTwoEyeProjection);
  r.projection_FOV = 180000;
  PrepareDerivedParams(r);
  const double degree = kHalfTurn / 180;
  EXPECT_NEAR(lens::ProjectionWeight(r, 89 * degree), 0.5, 1e-9);
  EXPECT_EQ(lens::ProjectionWeight(r, 90 * degree), 0);
  EXPECT_EQ(lens::ProjectionWeight(r, 87 * degree), 1);
  r.circle_or_square = 1;
  EXPECT_EQ(lens::ProjectionWeight(r, 95 * degree), 1);
  r.shade_mask = 0;
  EXPECT_EQ(lens::ProjectionWeight(r, 91 * degree), 0);
  EXPECT_EQ(lens::ProjectionWeight(r, 89.5 * degree), 1);
}

TEST(LensModelStageTest, MarginClampsLater) {
  // Beyond the clip angle the margin model clamps 1.8 degrees further out.
  OPTRA_T r = Record(kModeTwoEyeProjection);
  r.projection_FOV = 170000;  // corner pixel at about 86 degrees off axis
  double x1, y1, w1, x5, y5, w5;
  r.tf_mode = kModeTwoEyeProjection;
  TransformDirect(r, nullptr, x1, y1, w1, 0, 0);
  r.tf_mode = kModeTwoEyeProjectionNoMargin;
  TransformDirect(r, nullptr, x5, y5, w5, 0, 0);
  const double clip = 84.0, margin = 1.8;
  EXPECT_NEAR(std::hypot(x5 - 500, y5 - 500), 500 * clip / 90, 1e-6);
  EXPECT_NEAR(std::hypot(x1 - 500, y1 - 500), 500 * (clip + margin) / 90, 1e-6);
}

TEST(LensModelDirectTest, UnknownModeIsOutside) {
  OPTRA_T r = Record(6);
  double x = 0, y = 0, w = 1;
  EXPECT_EQ(TransformDirect(r, nullptr, x, y, w, 4, 4), kOptraOutside);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(CreateCoordTransformer(6), nullptr);
  EXPECT_EQ(CreateCoordTransformer(-1), nullptr);
}

// ---- Flat fits ----

// A 2000 x 1000 sensor whose circle centres lie at 1500 (left eye) and 500
// (right eye): mid 1000, shift 1000; into outputs of different aspect.
OPTRA_T FlatRecord(std::int32_t width, std::int32_t height) {
  OPTRA_T r = Record(0, width, height);
  r.img_c_diameter = 1000;
  r.left_img_c_center_X = 500;  // the left eye images onto the right sensor half
  r.right_img_c_center_X = -500;
  return r;
}

TEST(LensModelFlatTest, SingleFitKeepsTheAspect) {
  // 1000 x 1000 output: k = 2, a picture 1000 x 500 letterboxed by 250 rows.
  const OPTRA_T r = FlatRecord(1000, 1000);
  double x, y, w = 0;
  EXPECT_EQ(FitSingle2D(r, x, y, w, 500, 250), kOptraInside);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(FitSingle2D(r, x, y, w, 500, 249), kOptraOutside);
  EXPECT_EQ(w, 1);  // the weight stays 1 either way
  EXPECT_EQ(FitSingle2D(r, x, y, w, 500, 750), kOptraOutside);
  // 4000 x 1000 output: pillarboxed, k = 1, the picture 2000 wide from 1000.
  const OPTRA_T wide = FlatRecord(4000, 1000);
  EXPECT_EQ(FitSingle2D(wide, x, y, w, 1000, 10), kOptraInside);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(FitSingle2D(wide, x, y, w, 999, 10), kOptraOutside);
}

TEST(LensModelFlatTest, DualFitExchangesTheHalves) {
  // 2000 x 1000 output, k = 1: the left output half shows the right sensor
  // half and the other way round.
  const OPTRA_T r = FlatRecord(2000, 1000);
  double x, y, w = 0;
  EXPECT_EQ(FitDual2D(r, x, y, w, 500, 100), kOptraInside);
  EXPECT_EQ(x, 1500);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(FitDual2D(r, x, y, w, 1500, 100), kOptraInside);
  EXPECT_EQ(x, 500);
}

TEST(LensModelFlatTest, DualFitMidBelongsToTheLeftHalfOnly) {
  // Centres at 1300 and 700: mid 1000, shift 600. Left-half column 400 and
  // right-half column 1600 both land on x = mid.
  OPTRA_T r = FlatRecord(2000, 1000);
  r.left_img_c_center_X = 300;
  r.right_img_c_center_X = -300;
  double x, y, w;
  EXPECT_EQ(FitDual2D(r, x, y, w, 400, 10), kOptraInside);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(FitDual2D(r, x, y, w, 399, 10), kOptraOutside);
  EXPECT_EQ(FitDual2D(r, x, y, w, 1600, 10), kOptraOutside);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(FitDual2D(r, x, y, w, 1599, 10), kOptraInside);
  EXPECT_EQ(x, 999);
  EXPECT_EQ(y, 10);
}

TEST(LensModelFlatTest, DualFitIsBlackAboveAndBelowThePicture) {
  // 1000 x 1000 output, k = 2: rows 0 to 249 and 750 to 999 lie outside the
  // sensor image and are black, as with the single fit.
  const OPTRA_T r = FlatRecord(1000, 1000);
  double x, y, w;
  EXPECT_EQ(FitDual2D(r, x, y, w, 250, 300), kOptraInside);
  EXPECT_EQ(FitDual2D(r, x, y, w, 250, 249), kOptraOutside);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(FitDual2D(r, x, y, w, 250, 750), kOptraOutside);
  EXPECT_EQ(FitDual2D(r, x, y, w, 250, 749), kOptraInside);
}

TEST(LensModelFlatTest, EmptyInputOrOutputIsOutside) {
  OPTRA_T r = FlatRecord(0, 1000);
  double x, y, w;
  EXPECT_EQ(FitSingle2D(r, x, y, w, 0, 0), kOptraOutside);
  EXPECT_EQ(FitDual2D(r, x, y, w, 0, 0), kOptraOutside);
  r = FlatRecord(100, 100);
  r.PIX_input_height = 0;
  EXPECT_EQ(FitSingle2D(r, x, y, w, 0, 0), kOptraOutside);
  EXPECT_EQ(FitDual2D(r, x, y, w, 0, 0), kOptraOutside);
}

}  // namespace
}  // namespace hlx::optra
