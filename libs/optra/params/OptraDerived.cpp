/*
 * Computes the scalar fields and rotation matrices that follow from the lens record's input
 * fields. Derive writes the scalars and returns four separate rotations, and Combine multiplies
 * them with the stabilisation and mask rotations into the left and right matrices.
 * PrepareDerivedParams stores the separate rotations and must run before SetRotation, which can
 * then be called again for new angles without deriving anything anew.
 * CompleteDerivedParamsFromFile does both steps in one go.
 */
#include "libs/optra/params/OptraDerived.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace hlx::optra {
namespace {

constexpr double kPi = 3.141592653589793;

double Radians(double degrees) { return degrees * kPi / 180; }

// Positive angles turn y towards z here, z towards x in RotationY and x towards y in RotationZ.
Matrix3 RotationX(double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}
Matrix3 RotationY(double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}
Matrix3 RotationZ(double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

void Store(double (&field)[9], const Matrix3& m) { std::memcpy(field, m.data(), sizeof field); }
Matrix3 Load(const double (&field)[9]) {
  Matrix3 m;
  std::memcpy(m.data(), field, sizeof field);
  return m;
}

// The camera roll in degrees within [0, 360), so that -180 and 540 count as
// upside down like 180 does; a value that is not finite counts as level.
double NormalisedCameraRoll(double tenths) {
  double c = tenths / 10;
  if (!std::isfinite(c)) return 0.0;
  // fmod keeps the sign of its first argument: -1800 tenths give -180, and adding 360 gives 180.
  c = std::fmod(c, 360.0);
  if (c < 0) c += 360.0;
  return c;
}

struct SeparateRotations {
  Matrix3 correction;  // H
  Matrix3 leftEye;     // L
  Matrix3 rightEye;    // R
  Matrix3 level;       // Q
};

SeparateRotations Derive(OPTRA_T& p) {
  // 1. Projection radius: half of one eye's width (or of the whole width for
  // the one-lens projection), or for square output half the diagonal.
  const std::int64_t w = p.output_width;
  // 64 bits wide, so that the squares below can't overflow.
  const std::int64_t h = p.output_height;
  double diagonal;
  std::int64_t halfWidth;
  if (p.tf_mode == 4) {
    diagonal = std::sqrt(static_cast<double>(w * w + h * h));
    halfWidth = w / 2;
  } else {
    const std::int64_t half = w / 2;
    diagonal = std::sqrt(static_cast<double>(half * half + h * h));
    halfWidth = w / 4;
  }
  // A 7680 x 3840 two-eye output gives 1920 for the circle and sqrt(2 * 3840 * 3840) / 2, about
  // 2715, for the square.
  p.projection_radius = p.circle_or_square != 0 ? diagonal * 0.5 : static_cast<double>(halfWidth);

  // 2.
  p.projection_focal = 1 / std::tan(p.projection_FOV * 0.5 / 1000 / 180 * kPi);

  // 3.
  const double halfX = p.screen_size_X / 2, halfY = p.screen_size_Y / 2;
  p.screen_half_diagonal = std::sqrt(halfX * halfX + halfY * halfY);
  const double wd = static_cast<double>(w), hd = static_cast<double>(h);
  // Pixel centres sit on whole numbers, hence the half: a width of 3840 gives 959.5, 2879.5 and,
  // for the whole width, 1919.5.
  p.left_out_center_x = wd / 4 - 0.5;
  p.left_out_center_y = hd / 2 - 0.5;
  p.right_out_center_x = 3 * wd / 4 - 0.5;
  p.right_out_center_y = hd / 2 - 0.5;
  p.out_center_x = wd / 2 - 0.5;
  p.aov_per_pixel = p.AOV_input_width / static_cast<double>(p.PIX_input_width);
  // Pixels from the circle's centre to a ray 90 degrees off axis, if radius grows linearly with
  // angle: diameter 19, FOV 190000 and 0.004 per pixel give 9 / 0.004 = 2250.
  p.radius_90 = p.img_c_diameter * 90 / (p.FOV / 1000) / p.aov_per_pixel;
  p.mean_center_x =
      ((p.left_img_c_center_X + p.right_img_c_center_X) * 0.5 + p.AOV_input_width * 0.5) / p.aov_per_pixel;

  // 4. Level rotation from the attitude correction.
  const double tPsi = std::tan(Radians(p.m_camera_psi / 10));
  const double tRoll = std::tan(Radians(p.m_camera_roll / 10));
  const double n = std::sqrt((1 + tRoll * tRoll) * (1 + tPsi * tPsi));
  const double roll = NormalisedCameraRoll(p.camera_roll);
  const bool upright = roll <= 90 || roll > 270;
  // (b, a, d) is a unit vector; for a level, upright camera it is (0, -1, 0).
  const double a = upright ? -1 / n : 1 / n;
  const double b = upright ? -tRoll / n : tRoll / n;
  const double d = tPsi / std::sqrt(1 + tPsi * tPsi);

  // 5.
  const double s = a >= 0.173 ? -1.0 : 1.0;
  // This choice of sign keeps 1 - s * a above 0.827, so the divisor D further down can't approach
  // zero.
  p.upside_down_sign = s;

  // 6.
  p.projection_margin = kPi / 100;
  p.fov_rad = Radians(p.FOV / 1000);
  // With FOV 190000 and a shrink angle of 2000 the inner angle is 92 degrees, the outer 94 and the
  // clip angle 99, before conversion to radians.
  p.mask_inner_angle = Radians((p.FOV / 1000 - 4 - p.mask_shrink_angle / 1000) * 0.5);
  p.mask_outer_angle = Radians((p.FOV / 1000 - p.mask_shrink_angle / 1000) * 0.5);
  p.clip_angle = Radians((p.FOV / 1000 + 8) * 0.5);
  p.projection_inner_angle = Radians((p.projection_FOV - 4000) / 2000);
  p.projection_half_angle = Radians(p.projection_FOV / 2000);

  SeparateRotations r;
  // 7. One correction rotation, from the left eye's m_ angles, serves both eyes.
  r.correction = MakeRotationYXZ(p.m_left_eye_roll / 1000, s * p.m_left_eye_psi / 1000, s * p.m_left_eye_lambda / 1000);
  // 8.
  r.leftEye = MakeRotationZXY(p.left_eye_roll / 1000, p.left_eye_psi / 1000, p.left_eye_lambda / 1000);
  r.rightEye = MakeRotationZXY(p.right_eye_roll / 1000, p.right_eye_psi / 1000, p.right_eye_lambda / 1000);
  // 9. The unit quaternion (qw, qx, 0, qz); D is at least sqrt(2 * 0.827).
  const double oneMinus = 1 - s * a;
  const double D = std::sqrt(2 * oneMinus);
  const double qw = std::sqrt(oneMinus / 2);
  const double qx = -s * d / D;
  const double qz = s * b / D;
  // The middle column works out to -s * (b, a, d), so this turns the y axis onto that vector.
  // Level upright (a = -1, s = 1) and level upside down (a = 1, s = -1) both give qw = 1 and the
  // identity.
  r.level = {qw * qw + qx * qx - qz * qz, -2 * qz * qw,                  2 * qx * qz,
             2 * qz * qw,                  qw * qw - qx * qx - qz * qz, -2 * qx * qw,
             2 * qx * qz,                  2 * qx * qw,                  qw * qw - qx * qx + qz * qz};
  return r;
}

void Combine(OPTRA_T& p, const SeparateRotations& r, const double stabilisation[3], const double mask[3]) {
  p.is_lambda = stabilisation[0];
  p.is_psi = stabilisation[1];
  p.is_roll = stabilisation[2];
  p.mask_pan = mask[0];
  p.mask_tilt = mask[1];
  p.mask_roll = mask[2];
  // The triples hold roll last while MakeRotationZXY takes it first.
  const Matrix3 m1 = MakeRotationZXY(p.is_roll / 1000, p.is_psi / 1000, p.is_lambda / 1000);
  const Matrix3 m2 = MakeRotationZXY(p.mask_roll / 1000, p.mask_tilt / 1000, p.mask_pan / 1000);
  // For column vectors the rightmost factor acts first: the stabilisation or mask turn, then
  // correction, level and eye.
  const Matrix3 leftBase = MultiplyMatrix(MultiplyMatrix(r.leftEye, r.level), r.correction);
  const Matrix3 rightBase = MultiplyMatrix(MultiplyMatrix(r.rightEye, r.level), r.correction);
  Store(p.left_matrix, MultiplyMatrix(leftBase, m1));
  Store(p.right_matrix, MultiplyMatrix(rightBase, m1));
  Store(p.left_mask_matrix, MultiplyMatrix(leftBase, m2));
  Store(p.right_mask_matrix, MultiplyMatrix(rightBase, m2));
}

}  // namespace

Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * b[k * 3 + j];
      m[i * 3 + j] = sum;
    }
  return m;
}

Matrix3 MakeRotationZXY(double a1, double a2, double a3) {
  return MultiplyMatrix(MultiplyMatrix(RotationZ(Radians(a1)), RotationX(Radians(a2))), RotationY(Radians(a3)));
}

// The reverse order of MakeRotationZXY, so with negated angles it gives that rotation's inverse.
Matrix3 MakeRotationYXZ(double a1, double a2, double a3) {
  return MultiplyMatrix(MultiplyMatrix(RotationY(Radians(a3)), RotationX(Radians(a2))), RotationZ(Radians(a1)));
}

void PrepareDerivedParams(OPTRA_T& record) {
  const SeparateRotations r = Derive(record);
  Store(record.correction_matrix, r.correction);
  Store(record.left_eye_matrix, r.leftEye);
  Store(record.right_eye_matrix, r.rightEye);
  Store(record.level_matrix, r.level);
}

void SetRotation(OPTRA_T& record, const double stabilisation[3], const double mask[3]) {
  SeparateRotations r;
  r.correction = Load(record.correction_matrix);
  r.leftEye = Load(record.left_eye_matrix);
  r.rightEye = Load(record.right_eye_matrix);
  r.level = Load(record.level_matrix);
  Combine(record, r, stabilisation, mask);
}

void CompleteDerivedParamsFromFile(OPTRA_T& record) {
  const SeparateRotations r = Derive(record);
  // A later SetRotation would use the separate matrices stored in the record, which this function
  // does not write, so PrepareDerivedParams has to come before it.
  const double stabilisation[3] = {record.is_lambda, record.is_psi, record.is_roll};
  const double mask[3] = {record.mask_pan, record.mask_tilt, record.mask_roll};
  Combine(record, r, stabilisation, mask);
}

}  // namespace hlx::optra
