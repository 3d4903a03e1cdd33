/*
 * Checks the lens geometry from the distortion curve up to a whole lens record. A distortion model
 * is inverted through a table that BuildTable fills from the coefficients, and an eye combines
 * that model with scale, centre, offsets and a rotation to turn pixels into rays and back. Tests
 * that change coefficients or angles call BuildTable or UpdateRotation before they use the eye,
 * because the table and the matrices are derived data. Several tests run for versions 1 and 2,
 * which differ in the rotation order and in how they treat rays behind the lens.
 */
#include "libs/autocalib/CalibLens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace hlx::autocalib;

// Builds an eye whose two magnifications and two offsets all differ, so a swapped axis or a wrong
// sign shows up in the results. The table is built after the coefficients are set, since it is
// computed from them.
CalibEye Eye(int version, double k1, double k2) {
  CalibEye e;
  e.distortion.version = version;
  e.distortion.k[0] = k1;
  e.distortion.k[1] = k2;
  e.distortion.BuildTable();
  e.width = 2000;
  e.height = 2000;
  e.xMin = 0;
  e.xMax = 2000;
  e.scale = 950.0;
  e.cx = 1000.0;
  e.cy = 1000.0;
  e.magH = 1.01;
  e.magV = 0.99;
  e.offsetX = 3.5;
  e.offsetY = -2.25;
  return e;
}

TEST(CalibDistortion, ForwardTableAndLimits) {
  for (const int version : {1, 2}) {
    DistortionModel m;
    m.version = version;
    // Forward needs no table: it works here before BuildTable, and with zero coefficients it
    // returns its input unchanged.
    EXPECT_EQ(m.Forward(0.0), 0.0);
    EXPECT_EQ(m.Forward(0.7), 0.7);
    m.BuildTable();
    EXPECT_EQ(m.entries, 4589);  // ceil(4096 x 1.12) + 1
    EXPECT_EQ(m.steps, 4096);
    // Without distortion the table is the identity, entry i holding i / 4096. Entry 4096 is
    // therefore 1.0, and 4588 is the last valid index.
    for (const int i : {0, 1, 100, 4096, 4588}) EXPECT_NEAR(m.table[i], i / 4096.0, 1e-12) << i;
    EXPECT_NEAR(m.Lookup(0.3), 0.3, 1e-12);
    // Input that isn't finite comes back as NaN, not as a table entry.
    EXPECT_TRUE(std::isnan(m.Lookup(std::nan(""))));
    EXPECT_TRUE(std::isnan(m.Lookup(INFINITY)));
    m.k[0] = 3.0;  // a real distortion: the table inverts it
    m.BuildTable();
    EXPECT_NEAR(m.Forward(m.Lookup(0.8)), 0.8, 1e-7) << version;
  }
  DistortionModel poles;
  poles.version = 1;
  poles.k[0] = 100.0;
  // A coefficient this large takes the version 1 curve out of its valid range at 1.0, which
  // Forward reports as NaN and not as an exception.
  EXPECT_TRUE(std::isnan(poles.Forward(1.0)));

  struct Case {
    int bits;
    double maximum;
    bool builds;
  };
  // The cases sit on both sides of the limits: 0 and 21 bits are refused while 1 and 20 pass, and
  // a maximum of 0 or 16.5 is refused while 16.0 passes. BuildTable must throw for the same models
  // that Usable turns down.
  const Case cases[] = {{0, 1.12, false}, {21, 1.12, false}, {20, 1.12, true}, {12, 0.0, false},
                        {12, 16.5, false}, {1, 16.0, true}};
  for (const Case& c : cases) {
    DistortionModel m;
    m.bits = c.bits;
    m.maximum = c.maximum;
    EXPECT_EQ(m.Usable(), c.builds) << c.bits << " " << c.maximum;
    if (c.builds) {
      if (c.bits <= 12) {  // 20 bits: a million entries, not worth the time
        EXPECT_NO_THROW(m.BuildTable());
      }
    } else {
      EXPECT_THROW(m.BuildTable(), CalibModelError);
    }
  }
  DistortionModel empty;
  // Lookup has no fallback to the curve: without a built table it throws.
  EXPECT_THROW(empty.Lookup(0.5), CalibModelError);
}

TEST(CalibDistortion, AssignCopiesTheTableOfTheSameShape) {
  DistortionModel a;
  a.k[1] = 2.0;
  a.BuildTable();
  a.table[7] = 123.0;  // marks the copy
  DistortionModel b;
  b.k[1] = 2.0;
  // The coefficients of a and b already agree, so the table comes over as it is, marker included,
  // though b never built one.
  b.Assign(a);
  EXPECT_EQ(b.table[7], 123.0);
  DistortionModel c;
  c.k[1] = 1.0;  // another shape: built anew
  c.Assign(a);
  // The coefficients are taken over even where the table isn't: c ends with 2.0 and a table
  // computed from it, which lacks the marker.
  EXPECT_EQ(c.k[1], 2.0);
  EXPECT_NE(c.table[7], 123.0);
  // Assigning a model to itself must leave its table intact.
  b.Assign(b);
  EXPECT_EQ(b.table[7], 123.0);
}

TEST(CalibRotation, OrdersByVersion) {
  const Matrix3 pan1 = RotationFromAngles(0.3, 0, 0, 1);
  const Matrix3 pan2 = RotationFromAngles(0.3, 0, 0, 2);
  // With pan as the only angle there is nothing to reorder, so both versions give the same matrix.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(pan1[i], pan2[i], 1e-15);
  // Fixes the layout and the sign: the matrix is stored row by row, and a positive pan puts +sin
  // in row 0, column 2.
  EXPECT_NEAR(pan1[2], std::sin(0.3), 1e-15);
  const Matrix3 a = RotationFromAngles(0.3, -0.2, 0.1, 1);
  const Matrix3 b = RotationFromAngles(0.3, -0.2, 0.1, 2);
  const Matrix3 ry = RotationFromAngles(0.3, 0, 0, 1);
  const Matrix3 rx = RotationFromAngles(0, -0.2, 0, 1);
  const Matrix3 rz = RotationFromAngles(0, 0, 0.1, 1);
  // Version 1 multiplies pan, tilt, roll from left to right and version 2 multiplies roll, tilt,
  // pan. All three angles are nonzero here, so the two orders give different matrices.
  const Matrix3 v1 = MultiplyMatrix3(MultiplyMatrix3(ry, rx), rz);
  const Matrix3 v2 = MultiplyMatrix3(MultiplyMatrix3(rz, rx), ry);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(a[i], v1[i], 1e-15);
    EXPECT_NEAR(b[i], v2[i], 1e-15);
  }
  EXPECT_THROW(RotationFromAngles(0, 0, 0, 3), CalibModelError);
}

TEST(CalibEyeModel, TheCentrePixelLooksAlongTheAxis) {
  CalibEye e = Eye(2, 0, 0);
  e.shiftX = 0.01;
  e.shiftY = -0.02;
  e.centre = Vec3{0.1, 0.2, 0.3};
  e.pan = 0.2;
  e.tilt = 0.1;
  e.roll = -0.3;
  e.UpdateRotation();
  Vec3 ray;
  // The offsets enter with opposite signs: x is added and y is subtracted, so the optical centre
  // lies at pixel (1003.5, 1002.25).
  ASSERT_TRUE(e.PixelToRay(e.cx + e.offsetX, e.cy - e.offsetY, true, ray));
  // At the optical centre the ray before rotation is (0, 0, -1) plus the shift and the eye's
  // centre, here (0.11, 0.18, -0.7). The expected ray is this vector multiplied by rotationT; it
  // isn't normalised.
  const Vec3 local{0.01 + 0.1, -0.02 + 0.2, 0.3 - 1.0};
  const Matrix3& t = e.rotationT;
  EXPECT_NEAR(ray.x, t[0] * local.x + t[1] * local.y + t[2] * local.z, 1e-12);
  EXPECT_NEAR(ray.y, t[3] * local.x + t[4] * local.y + t[5] * local.z, 1e-12);
  EXPECT_NEAR(ray.z, t[6] * local.x + t[7] * local.y + t[8] * local.z, 1e-12);
}

TEST(CalibEyeModel, PixelToRayToPixelAcrossTheFieldOfView) {
  // The fixed seed makes each run draw the same angles and pixels.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(-0.3, 0.3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const int version : {1, 2}) {
    CalibEye e = Eye(version, -2.0, 0.8);
    for (int trial = 0; trial < 20; ++trial) {
      e.pan = angle(random);
      e.tilt = angle(random);
      e.roll = angle(random);
      e.UpdateRotation();
      for (int i = 0; i < 50; ++i) {
        // Within 90 degrees of the axis.
        const double r = 0.95 * e.scale * unit(random);
        const double a = 6.283185307179586 * unit(random);
        const double u = e.cx + r * std::cos(a);
        const double v = e.cy + r * std::sin(a);
        Vec3 ray;
        ASSERT_TRUE(e.PixelToRay(u, v, true, ray));
        double pu = 0;
        double pv = 0;
        ASSERT_TRUE(e.RayToPixel(ray, true, pu, pv)) << version << " " << u << "," << v;
        EXPECT_NEAR(pu, u, 1e-6) << version;
        EXPECT_NEAR(pv, v, 1e-6) << version;
      }
    }
  }
}

TEST(CalibEyeModel, FieldOfViewRuleByVersion) {
  for (const int version : {1, 2}) {
    CalibEye e = Eye(version, 0, 0);
    e.fov = 180.0;
    e.UpdateRotation();
    // The angle to -z is about 149 degrees. With the limit on, both versions refuse the ray; with
    // it off, only version 2 still projects it.
    const Vec3 behind{0.3, 0.0, 0.5};  // beyond 90 degrees off the axis (the axis looks along -z)
    double u = 0;
    double v = 0;
    EXPECT_FALSE(e.RayToPixel(behind, true, u, v)) << version;
    EXPECT_EQ(e.RayToPixel(behind, false, u, v), version == 2) << version;
    Vec3 ray;
    // In the other direction the versions agree: a pixel 1140 columns from the centre is outside
    // the 180 degree field, yet gets a ray once the limit is off.
    EXPECT_FALSE(e.PixelToRay(e.cx + 1.2 * e.scale, e.cy, true, ray));
    EXPECT_TRUE(e.PixelToRay(e.cx + 1.2 * e.scale, e.cy, false, ray));
  }
}

TEST(CalibGeometry, ClosestPointsOfRays) {
  ClosestPoints c;
  // Parallel rays have no single closest pair, so the function returns false. The directions
  // differ in length, so the test for parallel can't rest on equal vectors.
  EXPECT_FALSE(ClosestPointsOfRays(Vec3{0, 0, 0}, Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{0, 0, -2}, c));
  // One step along each direction gives (0, 0, -1) and (0, 0.2, -1): the midpoint is (0, 0.1, -1)
  // and the gap 0.2.
  ASSERT_TRUE(ClosestPointsOfRays(Vec3{-1, 0, 0}, Vec3{1, 0, -1}, Vec3{1, 0.2, 0}, Vec3{-1, 0, -1}, c));
  EXPECT_NEAR(c.midpoint.x, 0.0, 1e-12);
  EXPECT_NEAR(c.midpoint.y, 0.1, 1e-12);
  EXPECT_NEAR(c.midpoint.z, -1.0, 1e-12);
  EXPECT_NEAR(c.distance, 0.2, 1e-12);
}

TEST(CalibLensRecords, ApplyAddsToTheFileValues) {
  CalibLensRecord r;
  r.pair.left = Eye(2, 0, 0);
  r.pair.right = Eye(2, 0, 0);
  r.pair.left.pan = 0.1;
  r.pair.right.offsetY = 5.0;
  r.pair.left.centre = Vec3{-0.5, 0, 0};
  r.pair.right.centre = Vec3{0.5, 0, 0};
  r.pair.baseline = 0.06;
  r.pair.pixelSize = 2.0;
  r.pair.referenceLength = 900.0;
  r.fullWidth = 4000;
  r.halfWidth = 2000;
  r.height = 2000;
  CalibLensRecord copy = CopyCalibLens(r);
  // The radius unit is the reference length in pixels, 900 / 2.0 = 450.
  EXPECT_EQ(copy.radiusUnit, 450.0);
  // Before a result is applied, header entry 10 reads -1.
  EXPECT_EQ(copy.header[10], -1.0);
  // Entries 0 to 4 correct the right eye and 5 to 9 the left, each in the order pan, tilt, roll,
  // offset x, offset y.
  const double result[14] = {0.01, 0, 0, 0, -3, 0.02, 0, 0, 1, 0, 7, 8, 9, 10};
  ApplyCalibResult(copy, result);
  EXPECT_DOUBLE_EQ(copy.pair.right.pan, 0.01);
  // Corrections are added, not stored in place of the old value: 5 - 3 = 2 here, and 0.1 + 0.02 =
  // 0.12 for the left pan.
  EXPECT_DOUBLE_EQ(copy.pair.right.offsetY, 2.0);
  EXPECT_DOUBLE_EQ(copy.pair.left.pan, 0.12);
  EXPECT_DOUBLE_EQ(copy.pair.left.offsetX, 4.5);
  // Each eye moves outwards from its centre by half the baseline: -0.5 - 0.03 on the left, 0.5 +
  // 0.03 on the right.
  EXPECT_DOUBLE_EQ(copy.pair.left.position.x, -0.53);
  EXPECT_DOUBLE_EQ(copy.pair.right.position.x, 0.53);
  EXPECT_EQ(copy.header[13], 10.0);
  // Applying a result also refreshes the rotation, which would otherwise still belong to the old
  // pan.
  EXPECT_NEAR(copy.pair.right.rotation[2], std::sin(0.01), 1e-15);
}

}  // namespace
