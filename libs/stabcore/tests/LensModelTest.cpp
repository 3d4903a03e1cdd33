/*
 * Checks the lens model from the bottom up: version numbers, rotation matrices, the table that
 * turns distorted image heights back into ideal ones, and the stereo model that holds two eyes.
 * The version selects the distortion formula and must be set before rebuildRotation, which refuses
 * version 0. A height table has to be built before idealHeight can answer, and a build that fails
 * leaves the previous table in place. Stereo models come from createStereoFisheye and are given
 * back with release().
 */
#include "libs/stabcore/LensModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gorvin {
namespace {

TEST(LensVersion, NumbersAndTexts) {
  struct Case {
    double number;
    std::uint32_t version;
  };
  // Version 2 covers 2.3 to 2.31, so 2.305 belongs to it while 2.2 and 2.3102 do not. The match
  // has a small tolerance: 1.000005 still counts as 1.0. Everything else becomes 0.
  for (const Case& c : {Case{0.0, 0}, Case{1.0, 1}, Case{1.000005, 1}, Case{1.1, 0}, Case{2.3, 2}, Case{2.305, 2},
                        Case{2.31, 2}, Case{2.3102, 0}, Case{2.2, 0}, Case{-1.0, 0}})
    EXPECT_EQ(lensVersionOfNumber(c.number), c.version) << c.number;
  EXPECT_EQ(lensVersionOfText("1.0"), 1u);
  EXPECT_EQ(lensVersionOfText("2.31"), 2u);
  EXPECT_EQ(lensVersionOfText("2.30"), 2u);
  EXPECT_EQ(lensVersionOfText(""), 0u);
  EXPECT_EQ(lensVersionOfText("abc"), 0u);
  EXPECT_STREQ(lensVersionText(0), "0.0");
  // Version 2 is written as 2.31 whichever number it was read from, so 2.30 does not survive a
  // round trip.
  EXPECT_STREQ(lensVersionText(2), "2.31");
  EXPECT_STREQ(lensVersionText(7), "0.0");
}

TEST(Rotation, OrdersComposeAxisRotations) {
  const double a = 0.3, b = -0.2, c = 0.7;
  Mat3 ry, rx, rz, one, two;
  // With two angles at zero the order makes no difference, so these give the plain axis matrices
  // for the products below.
  ASSERT_TRUE(rotationFromAngles(a, 0, 0, 1, ry));
  ASSERT_TRUE(rotationFromAngles(0, b, 0, 1, rx));
  ASSERT_TRUE(rotationFromAngles(0, 0, c, 1, rz));
  // lambda turns about the vertical axis: y stays
  EXPECT_DOUBLE_EQ(ry[4], 1.0);
  // Matrices are stored row by row: index 2 is row 0, column 2, and index 5 is row 1, column 2.
  // These signs fix the direction of each turn.
  EXPECT_DOUBLE_EQ(ry[2], std::sin(a));
  EXPECT_DOUBLE_EQ(rx[5], -std::sin(b));
  EXPECT_DOUBLE_EQ(rz[1], -std::sin(c));
  ASSERT_TRUE(rotationFromAngles(a, b, c, 1, one));
  ASSERT_TRUE(rotationFromAngles(a, b, c, 2, two));
  // Order 1 is Ry * Rx * Rz and order 2 is Rz * Rx * Ry. Rotations do not commute, so swapping
  // them would give another orientation.
  const Mat3 e1 = matMul3(matMul3(ry, rx), rz);
  const Mat3 e2 = matMul3(matMul3(rz, rx), ry);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(one[i], e1[i], 1e-15);
    EXPECT_NEAR(two[i], e2[i], 1e-15);
  }
  Mat3 untouched = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  // Only orders 1 and 2 exist; a refused order must not write to the output.
  EXPECT_FALSE(rotationFromAngles(a, b, c, 0, untouched));
  EXPECT_FALSE(rotationFromAngles(a, b, c, 3, untouched));
  EXPECT_EQ(untouched[0], 9);
}

TEST(Rotation, ChainNeedsVersionAndGivesTranspose) {
  FISHEYE_T eye;
  eye.eye_lambda = 0.1;
  eye.camera_psi = 0.2;
  eye.post_roll = -0.3;
  EXPECT_FALSE(eye.rebuildRotation());  // version 0
  // The refused rebuild leaves the rotation at its initial identity.
  EXPECT_EQ(eye.rotation[0], 1.0);
  eye.distortion.version = 2;
  ASSERT_TRUE(eye.rebuildRotation());
  const Mat3 p = matMul3(eye.rotation, eye.rotation_t);
  // Indices 0, 4 and 8 are the diagonal, so the product must be the identity, as it is for a
  // rotation and its transpose.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(p[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-15);
  Mat3 a, b, c;
  rotationFromAngles(0.1, 0, 0, 2, a);
  rotationFromAngles(0, 0.2, 0, 2, b);
  rotationFromAngles(0, 0, -0.3, 2, c);
  // The eye angle comes first, then the camera angle, then the post roll.
  const Mat3 expected = matMul3(matMul3(a, b), c);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(eye.rotation[i], expected[i], 1e-15);
}

TEST(IdealHeight, IdentityDistortionAndDefaults) {
  DISTORTION_T d;
  d.version = 2;
  std::string error;
  ASSERT_TRUE(buildIdealHeightTable(d, &error)) << error;
  EXPECT_EQ(d.scale, 4096u);
  // 1.12 * 4096 = 4587.52, so the entries run from 0 to 4588 to cover the whole range.
  EXPECT_EQ(d.count, 4589u);
  for (std::uint32_t i = 0; i < d.count; i += 37) EXPECT_DOUBLE_EQ(d.table[i], i / 4096.0);
  EXPECT_DOUBLE_EQ(idealHeight(d, 0.25), 0.25);
  // The sign of a height is dropped.
  EXPECT_DOUBLE_EQ(idealHeight(d, -0.25), 0.25);
  // large heights give entry count - 2
  EXPECT_DOUBLE_EQ(idealHeight(d, 4587.0 / 4096.0), 4587.0 / 4096.0);
  EXPECT_DOUBLE_EQ(idealHeight(d, 50.0), 4587.0 / 4096.0);
  EXPECT_DOUBLE_EQ(idealHeight(d, INFINITY), 4587.0 / 4096.0);
  // NaN has to be passed on; clamping it like a large height would hide it.
  EXPECT_TRUE(std::isnan(idealHeight(d, NAN)));
}

TEST(IdealHeight, InvertsBothDistortions) {
  for (std::uint32_t version : {1u, 2u}) {
    DISTORTION_T d;
    d.version = version;
    const double c[6] = {1.5, -2.0, 0.8, 0.3, -0.1, 0.02};
    std::copy(c, c + 6, d.coeff);
    ASSERT_TRUE(buildIdealHeightTable(d));
    for (double x = 0.0; x < 1.05; x += 0.013) {
      const double h = distortHeight(d, x);
      // The steps of x do not fall on table entries. Taking the nearest entry could be wrong by
      // half a step, 1/8192 or about 1.2e-4, so a tolerance of 1e-6 requires interpolation.
      EXPECT_NEAR(idealHeight(d, h), x, 1e-6) << "version " << version << " x " << x;
    }
  }
}

TEST(IdealHeight, SameTableAtOneAndManyThreads) {
  DISTORTION_T a, b;
  a.version = b.version = 1;
  a.coeff[0] = b.coeff[0] = 3.0;
  a.coeff[2] = b.coeff[2] = -1.0;
  ASSERT_TRUE(buildIdealHeightTable(a, nullptr, 1));
  ASSERT_TRUE(buildIdealHeightTable(b, nullptr, 4));
  ASSERT_EQ(a.count, b.count);
  // Exact equality: an entry may not depend on where a thread's share of the table begins.
  for (std::uint32_t i = 0; i < a.count; ++i) ASSERT_EQ(a.table[i], b.table[i]) << i;
}

TEST(IdealHeight, RefusedParametersKeepTheOldTable) {
  struct Case {
    int bits;
    double lutMax;
    const char* text;
  };
  // The precision must lie between 1 and 30 bits. 30 bits passes that check, but 1.12 * 2^30 is
  // about 1.2 billion entries, so the maximum value is reported instead; 1e9 at 12 bits fails the
  // same way.
  for (const Case& c : {Case{0, 1.12, kInvalidPrecisionBits}, Case{31, 1.12, kInvalidPrecisionBits},
                        Case{-3, 1.12, kInvalidPrecisionBits}, Case{12, 0.0, kInvalidMaximumValue},
                        Case{12, -1.0, kInvalidMaximumValue}, Case{12, NAN, kInvalidMaximumValue},
                        Case{12, INFINITY, kInvalidMaximumValue}, Case{30, 1.12, kInvalidMaximumValue},
                        Case{12, 1e9, kInvalidMaximumValue}}) {
    DISTORTION_T d;
    d.version = 2;
    ASSERT_TRUE(buildIdealHeightTable(d));
    const double* old = d.table.get();
    d.precision_bits = c.bits;
    d.lut_max = c.lutMax;
    std::string error;
    EXPECT_FALSE(buildIdealHeightTable(d, &error)) << c.bits << " " << c.lutMax;
    EXPECT_EQ(error, c.text);
    // Comparing the address shows that the old buffer itself was kept, not an equal one rebuilt.
    EXPECT_EQ(d.table.get(), old);
    EXPECT_EQ(d.count, 4589u);
  }
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    DISTORTION_T d;
    // The version is left at its default, so coefficients are checked for being finite even then.
    d.coeff[2] = bad;
    std::string error;
    EXPECT_FALSE(buildIdealHeightTable(d, &error));
    EXPECT_EQ(error, kInvalidCoefficient);
    EXPECT_EQ(d.table, nullptr);
  }
  // a pole inside the table's range: most heights cannot be reached
  DISTORTION_T pole;
  pole.version = 1;
  pole.coeff[0] = 30000.0;
  std::string poleError;
  EXPECT_FALSE(buildIdealHeightTable(pole, &poleError, 1));
  EXPECT_EQ(poleError, kInvalidCoefficient);
  DISTORTION_T poleMany;
  poleMany.version = 1;
  poleMany.coeff[0] = 30000.0;
  // A failure met by one of several threads must still reach the caller, and the error text is
  // optional.
  EXPECT_FALSE(buildIdealHeightTable(poleMany, nullptr, 4));
  DISTORTION_T smallest;
  smallest.precision_bits = 1;
  smallest.lut_max = 1e-9;
  ASSERT_TRUE(buildIdealHeightTable(smallest));
  // The scale is 2 and 2 * 1e-9 rounds up to 1, which gives entries 0 and 1, the least a table can
  // have.
  EXPECT_EQ(smallest.count, 2u);
  EXPECT_DOUBLE_EQ(idealHeight(smallest, 5.0), 0.0);  // entry count - 2 is entry 0
}

TEST(IdealHeight, UnbuiltTableGivesNaN) {
  DISTORTION_T d;
  // A missing table is answered with NaN instead of being read.
  EXPECT_TRUE(std::isnan(idealHeight(d, 0.5)));
}

TEST(IdealHeight, CopyTakesOverOrRebuilds) {
  DISTORTION_T src;
  src.version = 2;
  src.coeff[0] = 2.0;
  ASSERT_TRUE(buildIdealHeightTable(src));
  // Set after the build, so a rebuilt table cannot contain it.
  src.table[5] = 123.0;  // marks a copied table
  DISTORTION_T same;
  same.version = 2;
  same.coeff[0] = 2.0;
  ASSERT_TRUE(copyIdealHeightTable(same, src));
  EXPECT_EQ(same.table[5], 123.0);
  // The copy has its own buffer; the two lenses share no table.
  EXPECT_NE(same.table.get(), src.table.get());
  DISTORTION_T other;
  other.version = 2;
  other.coeff[0] = 2.5;
  ASSERT_TRUE(copyIdealHeightTable(other, src));
  // A different coefficient makes the source's table wrong for this lens, so it is built anew.
  EXPECT_NE(other.table[5], 123.0);
  EXPECT_EQ(other.count, 4589u);
  const double* own = src.table.get();
  // Copying onto itself must keep the buffer, as replacing it first would destroy the source.
  ASSERT_TRUE(copyIdealHeightTable(src, src));
  EXPECT_EQ(src.table.get(), own);
  DISTORTION_T bad;
  bad.precision_bits = 0;
  std::string error;
  // The parameters differ from the source's, so a rebuild is tried and its error is passed on.
  EXPECT_FALSE(copyIdealHeightTable(bad, src, &error));
  EXPECT_EQ(error, kInvalidPrecisionBits);
}

// Builds only the left table, leaving the right one for copyFrom to fill in. The caller must
// release the model. EXPECT_TRUE is used because ASSERT macros need a function that returns void.
STEREO_FISHEYE_T* makeModel() {
  STEREO_FISHEYE_T* m = createStereoFisheye();
  for (FISHEYE_T* e : {&m->left, &m->right}) {
    e->distortion.version = 2;
    e->distortion.coeff[1] = 0.5;
    e->eye_psi = 0.01;
    e->radius90_px = 900;
  }
  m->left.centre_x = 2900;
  m->right.centre_x = 980;
  m->input_width = 3840;
  m->baseline = 0.064;
  EXPECT_TRUE(buildIdealHeightTable(m->left.distortion));
  return m;
}

TEST(StereoModel, DefaultsAndInterface) {
  STEREO_FISHEYE_T* m = createStereoFisheye();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->versionText(), "0.0");
  EXPECT_EQ(m->left.fov_deg, 190.0);
  EXPECT_EQ(m->left.distortion.precision_bits, 12);
  EXPECT_EQ(m->left.distortion.lut_max, 1.12);
  EXPECT_EQ(m->left.pers_focal_length, 1.0);
  EXPECT_EQ(m->equirect_magnify_v, 1.0);
  EXPECT_TRUE(m->interfaceId() == kStereoFisheyeId);
  EXPECT_EQ(m->reservedOp11(), 3);
  EXPECT_EQ(m->reservedOp14({1, 2}, 0.5, 0.5), 3);
  EXPECT_FALSE(m->reservedOp20());
  // The placeholders return fixed values or hand back an argument: this one gives its second. The
  // next two read through a pointer, an integer converted to double or a double, with null read as
  // 0.
  EXPECT_EQ(m->reservedOp22(1.0, 2.5), 2.5);
  const std::int64_t big = 1234567;
  EXPECT_EQ(m->reservedOp23(0, &big), 1234567.0);
  EXPECT_EQ(m->reservedOp23(0, nullptr), 0.0);
  const double dv = 0.25;
  EXPECT_EQ(m->reservedOp24(0, &dv), 0.25);
  // The text follows the left eye's version, and an unknown version reads as 0.0.
  m->left.distortion.version = 2;
  EXPECT_STREQ(m->versionText(), "2.31");
  m->left.distortion.version = 9;
  EXPECT_STREQ(m->versionText(), "0.0");
  m->release();
}

TEST(StereoModel, AdjustmentsAndAngles) {
  STEREO_FISHEYE_T* m = makeModel();
  m->setCameraAngles(0.2, 0.3);
  const Mat3 before = m->left.rotation;
  EXPECT_EQ(m->right.camera_roll, 0.3);
  EXPECT_EQ(m->left.rotation, before);  // no rebuild
  m->setIsAngles(0.1, 0.2, 0.3, true);
  // The left eye takes the roll with its sign reversed. This call also rebuilds the rotation,
  // which works only because makeModel set a version.
  EXPECT_EQ(m->left.is_roll, -0.3);
  EXPECT_EQ(m->right.is_lambda, 0.1);
  EXPECT_NE(m->left.rotation, before);
  EyeAdjustPair adj{{1, 2, 3, 4, 5, 99, 99}, {10, 20, 30, 40, 50, 99, 99}};
  m->addEyeAdjust(adj, false, true);
  EXPECT_EQ(m->left.camera_psi, 0.0);
  // With these flags the sets change sides: the left eye gets the second one, 0.01 + 20 = 20.01,
  // and the right eye the first, 0.01 + 2 = 2.01. The two 99s reach none of the fields checked.
  EXPECT_DOUBLE_EQ(m->left.eye_psi, 20.01);
  EXPECT_DOUBLE_EQ(m->right.eye_psi, 2.01);
  EXPECT_EQ(m->left.x0_px, 40);
  EXPECT_EQ(m->right.y0_px, 5);
  m->release();
}

TEST(StereoModel, CopyFromBuildsMissingTableAndRefusesOthers) {
  STEREO_FISHEYE_T* src = makeModel();
  ASSERT_EQ(src->right.distortion.table, nullptr);
  STEREO_FISHEYE_T* dst = createStereoFisheye();
  ASSERT_TRUE(dst->copyFrom(src));
  EXPECT_EQ(dst->input_width, 3840);
  EXPECT_EQ(dst->baseline, 0.064);
  EXPECT_EQ(dst->left.centre_x, 2900);
  EXPECT_EQ(dst->right.distortion.coeff[1], 0.5);
  ASSERT_NE(dst->right.distortion.table, nullptr);
  ASSERT_NE(dst->left.distortion.table, nullptr);
  EXPECT_NE(dst->left.distortion.table.get(), src->left.distortion.table.get());
  // Both eyes have the same coefficients, so the newly built right table must equal the source's
  // left one.
  for (std::uint32_t i = 0; i < 4589; i += 101) EXPECT_EQ(dst->right.distortion.table[i], src->left.distortion.table[i]);
  EXPECT_FALSE(dst->copyFrom(nullptr));

  // an object of another interface: refused, nothing changes
  struct Other final : STEREO_FISHEYE_T {
    // The class derives from the accepted type, so only the reported id can tell it apart.
    InterfaceId interfaceId() const override { return {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}; }
  } other;
  other.input_width = 77;
  EXPECT_FALSE(dst->copyFrom(&other));
  EXPECT_EQ(dst->input_width, 3840);
  // The other object lives on the stack and must not be released.
  src->release();
  dst->release();
}

}  // namespace
}  // namespace gorvin
