// Derived lens parameters and the rotation matrices.
#include "libs/optra/params/OptraDerived.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlx::optra {
namespace {

constexpr double kPi = 3.141592653589793;
const Matrix3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Matrix3 Field(const double (&m)[9]) {
  Matrix3 out;
  for (int i = 0; i < 9; ++i) out[i] = m[i];
  return out;
}

void ExpectMatrixNear(const Matrix3& actual, const Matrix3& expected, double tolerance = 1e-12) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

std::array<double, 3> Apply(const Matrix3& m, std::array<double, 3> p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[3] * p[0] + m[4] * p[1] + m[5] * p[2],
          m[6] * p[0] + m[7] * p[1] + m[8] * p[2]};
}

OPTRA_T Prepared(void (*setUp)(OPTRA_T&)) {
  OPTRA_T r{};
  r.PIX_input_width = 8192;
  r.AOV_input_width = 8192;
  r.FOV = 190000;
  r.projection_FOV = 180000;
  setUp(r);
  PrepareDerivedParams(r);
  const double zero[3] = {0, 0, 0};
  SetRotation(r, zero, zero);
  return r;
}

TEST(OptraRotationTest, ElementaryRotations) {
  const auto p = Apply(MakeRotationZXY(90, 0, 0), {1, 0, 0});
  EXPECT_NEAR(p[0], 0, 1e-15);
  EXPECT_NEAR(p[1], 1, 1e-15);
  EXPECT_NEAR(p[2], 0, 1e-15);
  // ZXY is Rz * Rx * Ry and YXZ is Ry * Rx * Rz: with all three angles set
  // they differ, and each is the product of its single-axis factors.
  const Matrix3 zxy = MakeRotationZXY(10, 20, 30);
  const Matrix3 yxz = MakeRotationYXZ(10, 20, 30);
  ExpectMatrixNear(zxy, MultiplyMatrix(MultiplyMatrix(MakeRotationZXY(10, 0, 0), MakeRotationZXY(0, 20, 0)),
                                       MakeRotationZXY(0, 0, 30)));
  ExpectMatrixNear(yxz, MultiplyMatrix(MultiplyMatrix(MakeRotationZXY(0, 0, 30), MakeRotationZXY(0, 20, 0)),
                                       MakeRotationZXY(10, 0, 0)));
  EXPECT_GT(std::fabs(zxy[1] - yxz[1]), 1e-3);
  // Rx(90) turns y into z, Ry(90) turns z into x.
  const auto q = Apply(MakeRotationZXY(0, 90, 0), {0, 1, 0});
  EXPECT_NEAR(q[2], 1, 1e-15);
  const auto r = Apply(MakeRotationZXY(0, 0, 90), {0, 0, 1});
  EXPECT_NEAR(r[0], 1, 1e-15);
}

TEST(OptraDerivedTest, LevelCameraGivesIdentityRotations) {
  const OPTRA_T r = Prepared([](OPTRA_T&) {});
  EXPECT_EQ(r.upside_down_sign, 1.0);
  ExpectMatrixNear(Field(r.level_matrix), kIdentity, 0);
  ExpectMatrixNear(Field(r.correction_matrix), kIdentity, 0);
  ExpectMatrixNear(Field(r.left_eye_matrix), kIdentity, 0);
  ExpectMatrixNear(Field(r.right_eye_matrix), kIdentity, 0);
  ExpectMatrixNear(Field(r.left_matrix), kIdentity, 0);
  ExpectMatrixNear(Field(r.right_mask_matrix), kIdentity, 0);
}

TEST(OptraDerivedTest, CameraRollDecidesUpsideDown) {
  struct Case {
    double cameraRoll;  // tenths of a degree
    double sign;
  } cases[] = {{0, 1}, {900, 1}, {901, -1}, {1800, -1}, {2700, -1}, {2701, 1}, {3599, 1},
               // Rolls outside [0, 360) degrees count as the same attitude.
               {-1800, -1}, {-900, -1}, {-450, 1}, {5400, -1}, {3600 + 450, 1}, {NAN, 1}};
  for (const Case& c : cases) {
    OPTRA_T r{};
    r.camera_roll = c.cameraRoll;
    PrepareDerivedParams(r);
    EXPECT_EQ(r.upside_down_sign, c.sign) << c.cameraRoll;
    // With no attitude correction the level rotation stays the identity.
    ExpectMatrixNear(Field(r.level_matrix), kIdentity, 0);
  }
}

TEST(OptraDerivedTest, AttitudeCorrectionTiltsTheLevelRotation) {
  OPTRA_T r{};
  r.m_camera_psi = 100;  // 10 degrees
  PrepareDerivedParams(r);
  const Matrix3 q = Field(r.level_matrix);
  // A rotation about the x axis by the tilt, in the quaternion's sense.
  ExpectMatrixNear(q, MakeRotationZXY(0, -10, 0));
  // Rotations stay orthonormal.
  ExpectMatrixNear(MultiplyMatrix(q, {q[0], q[3], q[6], q[1], q[4], q[7], q[2], q[5], q[8]}), kIdentity);
}

TEST(OptraDerivedTest, ProjectionRadiusByModeAndShape) {
  struct Case {
    int tfMode, circleOrSquare, width, height;
    double radius;
  } cases[] = {
      {4, 0, 3840, 1920, 1920},
      {0, 0, 3840, 1920, 960},
      {0, 0, 3842, 1920, 960},  // integer division
      {0, 1, 3840, 1920, std::sqrt(1920.0 * 1920 + 1920.0 * 1920) / 2},
      {4, 1, 3840, 1920, std::sqrt(3840.0 * 3840 + 1920.0 * 1920) / 2},
      {0, 1, 100000, 100000, std::sqrt(50000.0 * 50000 + 100000.0 * 100000) / 2},  // no 32-bit overflow
  };
  for (const Case& c : cases) {
    OPTRA_T r{};
    r.tf_mode = c.tfMode;
    r.circle_or_square = c.circleOrSquare;
    r.output_width = c.width;
    r.output_height = c.height;
    PrepareDerivedParams(r);
    EXPECT_DOUBLE_EQ(r.projection_radius, c.radius) << c.tfMode << " " << c.circleOrSquare << " " << c.width;
  }
  EXPECT_NEAR(cases[3].radius, 1357.6, 0.05);
}

TEST(OptraDerivedTest, AnglesCentresAndScales) {
  OPTRA_T r{};
  r.FOV = 190000;
  r.mask_shrink_angle = 0;
  r.projection_FOV = 90000;
  r.output_width = 3840;
  r.output_height = 1920;
  r.PIX_input_width = 8192;
  r.AOV_input_width = 36000000;
  r.img_c_diameter = 17060578;
  r.left_img_c_center_X = 9250000;
  r.right_img_c_center_X = -9250000;
  r.screen_size_X = 6;
  r.screen_size_Y = 8;
  PrepareDerivedParams(r);
  const double degree = kPi / 180;
  EXPECT_DOUBLE_EQ(r.mask_inner_angle, 93 * degree);
  EXPECT_DOUBLE_EQ(r.mask_outer_angle, 95 * degree);
  EXPECT_DOUBLE_EQ(r.clip_angle, 99 * degree);
  EXPECT_DOUBLE_EQ(r.fov_rad, 190 * degree);
  EXPECT_DOUBLE_EQ(r.projection_inner_angle, 43 * degree);
  EXPECT_DOUBLE_EQ(r.projection_half_angle, 45 * degree);
  EXPECT_NEAR(r.projection_focal, 1.0, 1e-15);
  EXPECT_EQ(r.projection_margin, 0.031415926535897934);
  EXPECT_EQ(r.left_out_center_x, 959.5);
  EXPECT_EQ(r.left_out_center_y, 959.5);
  EXPECT_EQ(r.right_out_center_x, 2879.5);
  EXPECT_EQ(r.out_center_x, 1919.5);
  EXPECT_DOUBLE_EQ(r.aov_per_pixel, 36000000.0 / 8192);
  EXPECT_DOUBLE_EQ(r.radius_90, 17060578.0 * 90 / 190 / (36000000.0 / 8192));
  EXPECT_DOUBLE_EQ(r.mean_center_x, 4096.0);
  EXPECT_EQ(r.screen_half_diagonal, 5.0);
}

TEST(OptraDerivedTest, SetRotationCombinesEyeLevelCorrectionAndTriples) {
  OPTRA_T r{};
  r.left_eye_roll = 5000;
  r.left_eye_psi = -2000;
  r.right_eye_lambda = 3000;
  r.m_left_eye_lambda = 1000;
  r.m_left_eye_psi = 500;
  r.m_left_eye_roll = 250;
  r.m_right_eye_lambda = 99000;  // not used
  r.m_camera_psi = 30;
  PrepareDerivedParams(r);
  const double stabilisation[3] = {1500, -700, 300};
  const double mask[3] = {-400, 800, 1200};
  SetRotation(r, stabilisation, mask);
  EXPECT_EQ(r.is_lambda, 1500);
  EXPECT_EQ(r.is_roll, 300);
  EXPECT_EQ(r.mask_pan, -400);
  EXPECT_EQ(r.mask_roll, 1200);
  const Matrix3 l = MakeRotationZXY(5, -2, 0);
  const Matrix3 rr = MakeRotationZXY(0, 0, 3);
  const Matrix3 h = MakeRotationYXZ(0.25, 0.5, 1);  // s = +1
  const Matrix3 q = Field(r.level_matrix);
  ExpectMatrixNear(Field(r.left_eye_matrix), l, 0);
  ExpectMatrixNear(Field(r.right_eye_matrix), rr, 0);
  ExpectMatrixNear(Field(r.correction_matrix), h, 0);
  const Matrix3 m1 = MakeRotationZXY(0.3, -0.7, 1.5);
  const Matrix3 m2 = MakeRotationZXY(1.2, 0.8, -0.4);
  ExpectMatrixNear(Field(r.left_matrix), MultiplyMatrix(MultiplyMatrix(MultiplyMatrix(l, q), h), m1), 0);
  ExpectMatrixNear(Field(r.right_matrix), MultiplyMatrix(MultiplyMatrix(MultiplyMatrix(rr, q), h), m1), 0);
  ExpectMatrixNear(Field(r.left_mask_matrix), MultiplyMatrix(MultiplyMatrix(MultiplyMatrix(l, q), h), m2), 0);
  ExpectMatrixNear(Field(r.right_mask_matrix), MultiplyMatrix(MultiplyMatrix(MultiplyMatrix(rr, q), h), m2), 0);
}

TEST(OptraDerivedTest, UpsideDownFlipsTheCorrectionAngles) {
  OPTRA_T r{};
  r.camera_roll = 1800;
  r.m_left_eye_lambda = 1000;
  r.m_left_eye_psi = 500;
  r.m_left_eye_roll = 250;
  PrepareDerivedParams(r);
  EXPECT_EQ(r.upside_down_sign, -1.0);
  ExpectMatrixNear(Field(r.correction_matrix), MakeRotationYXZ(0.25, -0.5, -1), 0);
  ExpectMatrixNear(Field(r.level_matrix), kIdentity, 0);
}

TEST(OptraDerivedTest, DegenerateInputsGiveNonFiniteValuesWithoutFailing) {
  OPTRA_T r{};  // PIX_input_width 0, FOV 0
  PrepareDerivedParams(r);
  EXPECT_FALSE(std::isfinite(r.radius_90));
  EXPECT_TRUE(std::isinf(r.projection_focal));
}

}  // namespace
}  // namespace hlx::optra
