#pragma once
// A lens pair and a scene for the calibration tests: two fisheye eyes of
// 1000 x 1000 pixels side by side, 6 cm apart, looking along -z, and
// points in front of them projected through a lens that differs from the
// pair by known corrections.
#include <cmath>
#include <random>
#include <vector>

#include "libs/autocalib/CalibLens.h"
#include "libs/autocalib/CalibSearch.h"

namespace hlx::autocalib::test {

inline CalibEye SceneEye(int firstColumn) {
  CalibEye e;
  e.distortion.version = 2;
  e.distortion.k[0] = -1.5;
  e.distortion.BuildTable();
  e.width = 1000;
  e.height = 1000;
  e.xMin = firstColumn;
  e.xMax = firstColumn + 1000;
  e.cx = firstColumn + 500.0;
  e.cy = 500.0;
  e.scale = 450.0;
  e.UpdateRotation();
  return e;
}

inline CalibLensRecord SceneRecord() {
  CalibLensRecord r;
  r.pair.right = SceneEye(0);
  r.pair.left = SceneEye(1000);
  r.pair.baseline = 0.06;
  r.pair.pixelSize = 1.0;
  r.pair.referenceLength = 450.0;
  PlaceEyes(r.pair);
  r.pristine = r.pair;
  r.fullWidth = 2000;
  r.halfWidth = 1000;
  r.height = 1000;
  r.radiusUnit = 450.0;
  return r;
}

// Keypoint pairs of points 1 to 3 m away within 60 degrees of the axis, as
// the lens with the corrections added sees them.
inline std::vector<CalibMatch> SceneMatches(const CalibLensRecord& record, const double (&truth)[kCalibValues],
                                            int count, unsigned seed = 5) {
  CalibLensPair lens = record.pristine;
  ApplyCorrections(record.pristine, truth, lens);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<CalibMatch> matches;
  while (static_cast<int>(matches.size()) < count) {
    const double off = 1.05 * unit(random);
    const double around = 6.283185307179586 * unit(random);
    const double depth = 1.0 + 2.0 * unit(random);
    const Vec3 p{std::sin(off) * std::cos(around) * depth, std::sin(off) * std::sin(around) * depth,
                 -std::cos(off) * depth};
    const auto relative = [&](const CalibEye& eye) {
      return Vec3{p.x - eye.position.x, p.y - eye.position.y, p.z - eye.position.z};
    };
    double u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    if (!lens.right.RayToPixel(relative(lens.right), true, u1, v1)) continue;
    if (!lens.left.RayToPixel(relative(lens.left), true, u2, v2)) continue;
    CalibMatch m;
    m.x1 = static_cast<float>(u1);
    m.y1 = static_cast<float>(v1);
    m.x2 = static_cast<float>(u2 - record.halfWidth);
    m.y2 = static_cast<float>(v2);
    m.valid = 1;
    matches.push_back(m);
  }
  return matches;
}

}  // namespace hlx::autocalib::test
