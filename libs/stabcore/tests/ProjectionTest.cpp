/*
 * Checks the conversions between sensor pixels, normalised fisheye coordinates and 3D rays, the
 * stereo triangulation built on them, and the map generators that run them over whole images. The
 * helpers fill in a model, then call buildIdealHeightTable and rebuildRotation, which must come
 * before a conversion; tests that change an eye's angles afterwards call rebuildRotation again.
 * Failure cases also pin what happens to the outputs, since some calls zero them and others leave
 * them as they were. The map tests compare a one-thread run with a parallel one byte for byte. The
 * last test covers how a requested thread count becomes a loop policy.
 */
#include "libs/stabcore/Projection.h"

#include "libs/stabcore/StabParal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace gorvin {
namespace {
namespace projection_test {

constexpr double kPi = std::numbers::pi;

// An eye of a 4000 x 2000 sensor with no rotation, offset or shift.
void plainEye(FISHEYE_T& e, std::uint32_t version, bool leftEye) {
  e.distortion.version = version;
  e.radius90_px = 900;
  // The left eye's circle lies on the right half of the sensor, columns 2000 to 4000, and the
  // right eye's on the left half.
  e.centre_x = leftEye ? 3000 : 1000;
  e.centre_y = 1000;
  e.half_width = 2000;
  e.input_height = 2000;
  e.x_begin = leftEye ? 2000 : 0;
  e.x_end = leftEye ? 4000 : 2000;
  // A failing ASSERT returns from the enclosing function, so the helper has to return void; it
  // ends the helper only, not the calling test.
  ASSERT_TRUE(buildIdealHeightTable(e.distortion));
  ASSERT_TRUE(e.rebuildRotation());
}

// An eye with everything the conversions read set to something.
void busyEye(FISHEYE_T& e, std::uint32_t version, bool leftEye) {
  e.distortion.version = version;
  const double c[6] = {0.8, -0.6, 0.3, 0.05, -0.02, 0.004};
  std::copy(c, c + 6, e.distortion.coeff);
  e.eye_lambda = leftEye ? 0.02 : -0.015;
  e.eye_psi = 0.01;
  e.eye_roll = -0.03;
  e.camera_psi = 0.05;
  e.is_roll = 0.004;
  e.pre_lambda = 0.001;
  e.post2_psi = -0.002;
  e.shift_x = 1e-3;
  e.shift_y = -2e-3;
  e.translate_x = 0.01;
  e.translate_y = -0.02;
  // no depth translation: with one, the shift moves the ray by
  // translate_z * shift on the way back
  e.magnify_v = 1.01;
  e.magnify_h = 0.985;
  e.x0_px = 3.5;
  e.y0_px = -2.25;
  e.radius90_px = 880;
  e.centre_x = leftEye ? 2990 : 1012;
  e.centre_y = 1004;
  e.input_height = 2000;
  e.x_begin = leftEye ? 2000 : 0;
  e.x_end = leftEye ? 4000 : 2000;
  ASSERT_TRUE(buildIdealHeightTable(e.distortion));
  ASSERT_TRUE(e.rebuildRotation());
}

// The optical axis is -Z, so the centre pixel must give (0, 0, -1) and that ray must come back to
// the centre, for both distortion versions.
TEST(FisheyeProjection, CircleCentreIsTheOpticalAxis) {
  for (std::uint32_t version : {1u, 2u}) {
    FISHEYE_T e;
    plainEye(e, version, true);
    double x, y, z;
    ASSERT_TRUE(pixelToRay(e, 3000, 1000, false, x, y, z));
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 0, 1e-15);
    EXPECT_DOUBLE_EQ(z, -1);
    double px, py;
    ASSERT_TRUE(rayToPixel(e, 0, 0, -1, px, py));
    EXPECT_NEAR(px, 3000, 1e-9);
    EXPECT_NEAR(py, 1000, 1e-9);
  }
}

TEST(FisheyeProjection, RadiusIsTheOffAxisAngleWithoutDistortion) {
  FISHEYE_T e;
  plainEye(e, 2, true);
  // Normalised radius 1 stands for 90 degrees, so 45 degrees goes in as 0.5. The last angle, 94,
  // lies just inside the 95-degree limit.
  for (double deg : {10.0, 45.0, 80.0, 94.0}) {
    double x, y, z;
    ASSERT_TRUE(normalizedToRay(e, deg / 90.0, 0, false, x, y, z)) << deg;
    EXPECT_NEAR(std::acos(-z) * 180 / kPi, deg, 1e-6);
    EXPECT_GT(x, 0);
  }
  double x, y, z;
  // 96 degrees is past the limit: the call returns false, yet it still writes z = 1, a direction
  // behind the eye.
  EXPECT_FALSE(normalizedToRay(e, 0, 96.0 / 90.0, false, x, y, z));
  EXPECT_EQ(z, 1.0);
  // upwards in normalised coordinates is upwards (smaller rows) in pixels
  ASSERT_TRUE(pixelToRay(e, 3000, 500, false, x, y, z));
  EXPECT_GT(y, 0);
  // 96 degrees is clamped to the 95-degree limit
  const double a = 96 * kPi / 180;
  double px, py;
  ASSERT_TRUE(rayToPixel(e, std::sin(a), 0, -std::cos(a), px, py));
  // The clamped radius is 900 * 95 / 90 = 950 pixels, giving column 3950, which is still inside
  // the eye's columns (up to 4000), so the column check does not interfere.
  EXPECT_NEAR(px, 3000 + 900 * 95.0 / 90.0, 1e-6);
  EXPECT_NEAR(py, 1000, 1e-4);  // the azimuth of a ray on the horizontal axis is good to about 1e-8
  // the extra angle widens the limit
  e.extra_angle_of_view = 4;
  // No rebuild is called after the change, so the extra angle has to be read at conversion time.
  EXPECT_TRUE(normalizedToRay(e, 0, 96.0 / 90.0, false, x, y, z));
  double u, v;
  EXPECT_TRUE(rayToNormalized(e, std::sin(a), 0, -std::cos(a), false, u, v));
  e.extra_angle_of_view = 0;
  // The seed 7 shows that rayToNormalized leaves u alone when it refuses a ray, where rayToPixel
  // clamped the same one.
  u = v = 7;
  EXPECT_FALSE(rayToNormalized(e, std::sin(a), 0, -std::cos(a), false, u, v));
  EXPECT_EQ(u, 7);
}

TEST(FisheyeProjection, EyesKeepToTheirColumns) {
  FISHEYE_T left, right;
  plainEye(left, 2, true);
  plainEye(right, 2, false);
  // With 900 pixels per 90 degrees, 70 degrees is 700 pixels. From 2500 that reaches column 1800,
  // below the left eye's first column 2000, so the ray is refused and the pixel is set to (0, 0).
  // The right eye gets 1000 - 700 = 300, inside its columns.
  left.centre_x = 2500;
  // 70 degrees to the left of the left eye's axis lands left of the middle column
  const double a = -70 * kPi / 180;
  double px = 1, py = 1;
  EXPECT_FALSE(rayToPixel(left, std::sin(a), 0, -std::cos(a), px, py));
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  EXPECT_TRUE(rayToPixel(right, std::sin(a), 0, -std::cos(a), px, py));
  EXPECT_LT(px, 1000);
}

TEST(FisheyeProjection, UnusableEyesFail) {
  // This eye has a version but no height table; the next one has a table but keeps its default
  // version. Each must make the conversions return false.
  FISHEYE_T noTable;
  noTable.distortion.version = 2;
  noTable.radius90_px = 900;
  double x, y, z;
  EXPECT_FALSE(pixelToRay(noTable, 10, 10, false, x, y, z));
  FISHEYE_T noVersion;
  ASSERT_TRUE(buildIdealHeightTable(noVersion.distortion));
  EXPECT_FALSE(normalizedToRay(noVersion, 0.1, 0.1, false, x, y, z));
  double u, v;
  EXPECT_FALSE(rayToNormalized(noVersion, 0, 0, -1, true, u, v));
}

TEST(FisheyeProjection, PixelRayPixelRoundTrip) {
  for (std::uint32_t version : {1u, 2u}) {
    for (bool leftEye : {true, false}) {
      FISHEYE_T e;
      busyEye(e, version, leftEye);
      double worst = 0;
      int tested = 0;
      for (double py = 5.5; py < 2000; py += 97) {
        for (double px = e.x_begin + 3.25; px < e.x_end; px += 89) {
          double x, y, z;
          // Pixels outside the visible circle have no ray and are skipped. A pixel that does give
          // one must map back, with distortion, rotations, shifts and magnification all in play.
          if (!pixelToRay(e, px, py, true, x, y, z)) continue;
          double qx, qy;
          ASSERT_TRUE(rayToPixel(e, x, y, z, qx, qy)) << px << " " << py;
          worst = std::max({worst, std::fabs(qx - px), std::fabs(qy - py)});
          ++tested;
        }
      }
      // The grid has 21 rows of 23 columns, 483 pixels per eye. Without this bound, a pixelToRay
      // that refused everything would pass with worst still at 0.
      EXPECT_GT(tested, 250);
      EXPECT_LT(worst, 1e-6) << "version " << version;
    }
  }
}

TEST(StereoTriangulation, PointSeenByBothEyes) {
  STEREO_FISHEYE_T m;
  plainEye(m.left, 2, true);
  plainEye(m.right, 2, false);
  // The eyes turn by different angles, so the rays meet only if each is taken through its own
  // rotation.
  m.left.eye_lambda = 0.01;
  m.right.eye_psi = -0.02;
  ASSERT_TRUE(m.left.rebuildRotation());
  ASSERT_TRUE(m.right.rebuildRotation());
  m.baseline = 0.064;
  const double points[][3] = {{0.3, -0.2, -2.0}, {-1.0, 0.5, -0.7}, {0.05, 0.02, -10.0}};
  for (const auto& p : points) {
    // The eyes sit half the baseline either side of the origin on X: 0.064 / 2 = 0.032.
    // Triangulated points are relative to the midpoint between them.
    const double oL[3] = {-0.032, 0, 0}, oR[3] = {0.032, 0, 0};
    double lx, ly, rx, ry;
    ASSERT_TRUE(rayToPixel(m.left, p[0] - oL[0], p[1] - oL[1], p[2] - oL[2], lx, ly));
    ASSERT_TRUE(rayToPixel(m.right, p[0] - oR[0], p[1] - oR[1], p[2] - oR[2], rx, ry));
    double q[3], gap = -1;
    ASSERT_TRUE(triangulate(m, lx, ly, rx, ry, q, gap));
    EXPECT_LT(gap, 1e-9);
    // The tolerance grows with depth: 2e-6 at depth 2, 1e-5 at depth 10.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], p[i], 1e-6 * std::fabs(p[2]));
  }
  double q[3], gap;
  EXPECT_FALSE(triangulate(m, 100, 100, 1000, 1000, q, gap));  // left pixel outside the left circle
}

TEST(StereoTriangulation, ClosestPointOfTwoLines) {
  const double p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};
  const double d0[3] = {1, 0, 0}, d1[3] = {0, 0, 1};
  double point[3] = {9, 9, 9}, gap = 9;
  // The first line runs along X through the origin, the second along Z through (0, 1, 0). Their
  // nearest points are (0, 0, 0) and (0, 1, 0), so the gap is 1 and the result is the midpoint, y
  // = 0.5.
  ASSERT_TRUE(closestPointOfTwoLines(p0, p1, d0, d1, point, gap));
  EXPECT_DOUBLE_EQ(gap, 1);
  EXPECT_DOUBLE_EQ(point[1], 0.5);
  const double parallel[3] = {2, 0, 0};
  point[0] = 9;
  gap = 9;
  // Parallel lines have no single closest point: the call fails and leaves point and gap
  // untouched. The direction has length 2, so the check must not depend on unit vectors.
  EXPECT_FALSE(closestPointOfTwoLines(p0, p1, d0, parallel, point, gap));
  EXPECT_EQ(point[0], 9);
  EXPECT_EQ(gap, 9);
}

// A model of a 400 x 200 sensor whose eyes see 100 degrees.
void smallModel(STEREO_FISHEYE_T& m) {
  m.input_width = 400;
  m.input_height = 200;
  m.output_width = 200;
  m.output_height = 100;
  for (int k = 0; k < 2; ++k) {
    FISHEYE_T& e = k ? m.right : m.left;
    e.distortion.version = 2;
    e.distortion.coeff[0] = 0.5;
    e.radius90_px = 90;
    e.fov_deg = 100;
    e.centre_x = k ? 100 : 300;
    e.centre_y = 100;
    e.half_width = 200;
    e.input_height = 200;
    e.x_begin = k ? 0 : 200;
    e.x_end = k ? 200 : 400;
    e.eye_lambda = k ? -0.05 : 0.05;
    ASSERT_TRUE(buildIdealHeightTable(e.distortion));
    ASSERT_TRUE(e.rebuildRotation());
  }
}

TEST(ProjectionMaps, VisibleAreaAndNaNOutside) {
  STEREO_FISHEYE_T m;
  smallModel(m);
  std::vector<float> mx(200 * 100, -5.0f), my(200 * 100, -5.0f);
  m.makeProjectionMaps(mx.data(), my.data(), kProjEquirect, kProjFisheye, 2, 0, 0, 1);
  // both eyes side by side: left at 0, right at 100
  for (int eye = 0; eye < 2; ++eye) {
    const std::size_t centre = 50 * 200 + eye * 100 + 50;
    const FISHEYE_T& e = eye ? m.right : m.left;
    EXPECT_TRUE(std::isfinite(mx[centre]));
    // The scale is 90 pixels per quarter turn, so 0.05 radians moves the centre by 90 * 0.05 * 2 /
    // pi, about 2.9 pixels: to 297.1 for the left eye and 102.9 for the right. The tolerance of 2
    // is smaller than that shift, so a missing or reversed rotation fails.
    EXPECT_NEAR(mx[centre], e.centre_x + 90 * (eye ? 0.05 : -0.05) * 2 / kPi, 2.0);
    EXPECT_NEAR(my[centre], 100, 2.0);
    const std::size_t corner = eye * 100;
    EXPECT_TRUE(std::isnan(mx[corner]));
    EXPECT_TRUE(std::isnan(my[corner]));
  }
  // Each entry must be written, with NaN where nothing is visible; NaN differs from -5 and passes
  // here.
  for (std::size_t i = 0; i < mx.size(); ++i) ASSERT_NE(mx[i], -5.0f) << i;

  std::vector<float> parallelX(mx.size()), parallelY(my.size());
  m.makeProjectionMaps(parallelX.data(), parallelY.data(), kProjEquirect, kProjFisheye, 2, 0, 0, 4);
  // Bytes are compared because NaN never equals itself. The thread count must not change a single
  // bit.
  EXPECT_EQ(0, std::memcmp(mx.data(), parallelX.data(), mx.size() * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(my.data(), parallelY.data(), my.size() * sizeof(float)));
}

TEST(ProjectionMaps, EyeSelectors) {
  STEREO_FISHEYE_T m;
  smallModel(m);
  // These selectors write nothing, so both buffers keep their fill values.
  for (int eyes : {3, 4, 7, -1}) {
    std::vector<float> mx(200 * 100, 1.5f), my(200 * 100, 2.5f);
    m.makeProjectionMaps(mx.data(), my.data(), kProjEquirect, kProjFisheye, eyes, 0, 0, 2);
    for (std::size_t i = 0; i < mx.size(); ++i) ASSERT_TRUE(mx[i] == 1.5f && my[i] == 2.5f) << eyes;
  }
  // eye 1 alone: rows of 100 entries; 6: the right eye into its half of full rows
  std::vector<float> one(100 * 100), oneY(100 * 100), six(200 * 100, 7.0f), sixY(200 * 100, 7.0f);
  m.makeProjectionMaps(one.data(), oneY.data(), kProjEquirect, kProjFisheye, 1, 0, 0, 1);
  m.makeProjectionMaps(six.data(), sixY.data(), kProjEquirect, kProjFisheye, 6, 0, 0, 1);
  for (int r = 0; r < 100; r += 7)
    for (int c = 0; c < 100; c += 3) {
      // Both runs produce the right eye, packed into 100-entry rows or starting at entry 100 of
      // 200-entry rows. NaN needs its own test, and the left half must keep its 7.
      const float a = one[r * 100 + c], b = six[r * 200 + 100 + c];
      ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || a == b);
      ASSERT_EQ(six[r * 200 + c], 7.0f);
    }
}

TEST(ProjectionMaps, PerspectiveSourceRefusesARightAngle) {
  STEREO_FISHEYE_T m;
  smallModel(m);
  m.left.eye_lambda = 0;
  ASSERT_TRUE(m.left.rebuildRotation());
  m.left.pers_focal_length = 0;  // every perspective ray then lies in the Z = 0 plane
  double sx = 3, sy = 3;
  EXPECT_FALSE(convertPoint(m, m.left, 100, 100, 100, 100, kProjPerspective, kProjPerspective, 10, 20, 0, 0, sx, sy));
  EXPECT_EQ(sx, 0);
  m.left.pers_focal_length = 1;
  EXPECT_TRUE(convertPoint(m, m.left, 100, 100, 100, 100, kProjPerspective, kProjPerspective, 10, 20, 0, 0, sx, sy));
  EXPECT_NEAR(sx, 10, 1e-9);  // identity rotation: the same pixel
  EXPECT_NEAR(sy, 20, 1e-9);
  EXPECT_FALSE(convertPoint(m, m.left, 100, 100, 100, 100, kProjNone, kProjPerspective, 10, 20, 0, 0, sx, sy));
  // An unknown projection number is refused, just as kProjNone is in the line above.
  EXPECT_FALSE(convertPoint(m, m.left, 100, 100, 100, 100, kProjEquirect, 9, 10, 20, 0, 0, sx, sy));
}

TEST(EquirectGridMaps, GridReachesTheLastPixelAndZeroOutside) {
  STEREO_FISHEYE_T m;
  smallModel(m);
  for (int step : {1, 8, 30}) {
    // Steps 1, 8 and 30 give 101, 13 and 4 points per side. Each buffer holds two such grids, the
    // left eye's first and the right eye's from index grid on.
    const int rows = 100 / step + 1, cols = 100 / step + 1;
    const std::size_t grid = static_cast<std::size_t>(rows) * cols;
    std::vector<float> mx(2 * grid, -1.0f), my(2 * grid, -1.0f);
    m.makeEquirectGridMaps(mx.data(), my.data(), step, 1);
    const auto expectAt = [&](int r, int c, double x, double y) {
      // 100 pixels span 180 degrees in both directions, and the axis falls between pixels 49 and
      // 50, at 49.5.
      const double lat = (49.5 - y) * kPi / 100, lon = (x - 49.5) * kPi / 100;
      const double X = std::sin(lon) * std::cos(lat), Y = std::sin(lat), Z = -std::cos(lon) * std::cos(lat);
      double px, py;
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      if (rayToPixel(m.left, X, Y, Z, px, py)) {
        // Columns count from the eye's own half of the sensor: the left one begins at 200, the
        // right one at 0.
        EXPECT_EQ(mx[i], static_cast<float>(px - 200));
        EXPECT_EQ(my[i], static_cast<float>(py));
      } else {
        EXPECT_EQ(mx[i], 0.0f);
        EXPECT_EQ(my[i], 0.0f);
      }
      if (rayToPixel(m.right, X, Y, Z, px, py)) {
        EXPECT_EQ(mx[grid + i], static_cast<float>(px));
      } else {
        EXPECT_EQ(mx[grid + i], 0.0f);
      }
    };
    // The last row and column are sampled one pixel before index * step: with step 1, index 100
    // reads pixel 99, the last one. The other points read index * step itself.
    expectAt(rows - 1, cols - 1, (cols - 1) * step - 1.0, (rows - 1) * step - 1.0);
    expectAt(rows / 2, cols / 2, (cols / 2) * step, (rows / 2) * step);
    expectAt(0, 0, 0, 0);
    if (step == 1) {
      EXPECT_EQ(rows, 101);  // the last grid point is pixel (99, 99)
    }
    std::vector<float> px(2 * grid), py(2 * grid);
    m.makeEquirectGridMaps(px.data(), py.data(), step, 4);
    EXPECT_EQ(0, std::memcmp(px.data(), mx.data(), px.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(py.data(), my.data(), py.size() * sizeof(float)));
  }
  // a wide circle: looking far left from the left eye leaves its half of
  // the sensor, which the grid gives as 0
  m.left.radius90_px = 200;
  m.left.fov_deg = 190;
  std::vector<float> wx(2 * 101 * 101, -1.0f), wy(2 * 101 * 101, -1.0f);
  m.makeEquirectGridMaps(wx.data(), wy.data(), 1, 2);
  // Row 50, column 0 looks about 89 degrees to the left. At 200 pixels per 90 degrees that is
  // nearly 200 pixels, ignoring distortion, but only 100 lie between the centre at 300 and the
  // eye's first column.
  EXPECT_EQ(wx[50 * 101], 0.0f);
  EXPECT_EQ(wy[50 * 101], 0.0f);
  EXPECT_GT(wx[50 * 101 + 50], 0.0f);

  // A zero or negative step must return before anything is written.
  std::vector<float> untouched(8, 4.0f);
  m.makeEquirectGridMaps(untouched.data(), untouched.data(), 0, 1);
  m.makeEquirectGridMaps(untouched.data(), untouched.data(), -3, 1);
  for (float v : untouched) EXPECT_EQ(v, 4.0f);
}

TEST(LoopPolicy, RequestedCounts) {
  EXPECT_EQ(paral::makePolicy(1).mode, paral::kSerial);
  EXPECT_EQ(paral::makePolicy(1).threadCount, 1);
  // hardware_concurrency may return 0 when the count is unknown, so at least 1 is assumed.
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int requested : {0, -4, 2, 100000}) {
    const paral::ParallelPolicy p = paral::makePolicy(requested);
    EXPECT_GE(p.threadCount, 1);
    EXPECT_LE(p.threadCount, processors);
    // On a machine with one processor even a request for 2 is cut to one thread, and the mode must
    // then be serial.
    EXPECT_EQ(p.mode, p.threadCount == 1 ? paral::kSerial : paral::kStatic);
  }
  if (processors >= 2) {
    EXPECT_EQ(paral::makePolicy(2).threadCount, 2);
  }
}

}  // namespace projection_test
}  // namespace
}  // namespace gorvin
