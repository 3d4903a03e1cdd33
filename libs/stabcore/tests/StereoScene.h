#pragma once
// A stereo fisheye camera inside a textured sphere of radius 1 m, rendered
// through the lens model: two 190-degree eyes side by side (the right eye's
// image in the left half of the frame), both turned to look along +Z, the
// baseline 64 mm. The texture is value noise over the sphere's directions,
// with blobs and corners for a keypoint detector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "libs/kpmatch/XMat.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/Projection.h"

namespace gorvin::test {

inline constexpr int kSceneEye = 480;  // each eye's square half of the sensor image

inline void MakeSceneLens(STEREO_FISHEYE_T& m) {
  for (int e = 0; e < 2; ++e) {
    FISHEYE_T& eye = e == 0 ? m.left : m.right;
    eye.distortion.version = 2;
    eye.radius90_px = 200;
    eye.half_width = kSceneEye;
    eye.input_height = kSceneEye;
    eye.x_begin = e == 0 ? kSceneEye : 0;
    eye.x_end = eye.x_begin + kSceneEye;
    eye.centre_x = eye.x_begin + kSceneEye / 2.0;
    eye.centre_y = kSceneEye / 2.0;
    eye.eye_lambda = std::numbers::pi;
    ASSERT_TRUE(buildIdealHeightTable(eye.distortion));
    ASSERT_TRUE(eye.rebuildRotation());
  }
  m.input_width = 2 * kSceneEye;
  m.input_height = kSceneEye;
  m.baseline = 0.064;
}

inline float SceneHash(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffff) / 65535.0f;
}

inline float SceneNoise(double u, double v) {
  const double fu = std::floor(u), fv = std::floor(v);
  const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
  const double su = u - fu, sv = v - fv;
  const double a = SceneHash(iu, iv), b = SceneHash(iu + 1, iv), c = SceneHash(iu, iv + 1),
               d = SceneHash(iu + 1, iv + 1);
  return static_cast<float>((a * (1 - su) + b * su) * (1 - sv) + (c * (1 - su) + d * su) * sv);
}

inline float SceneTexture(const double p[3]) {
  constexpr double kDeg = std::numbers::pi / 180;
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double az = std::atan2(p[0], p[2]) / kDeg, el = std::asin(p[1] / r) / kDeg;
  return 0.6f * SceneNoise(az / 1.5, el / 1.5) + 0.4f * SceneNoise(az / 0.6 + 100, el / 0.6);
}

// The frame of a camera whose frame maps world points p to camera points
// toCamera x p (row-major).
inline zve::XMatM RenderScene(const STEREO_FISHEYE_T& m, const Mat3& toCamera) {
  zve::XMatM image(kSceneEye, 2 * kSceneEye, zve::kDepthF32);
  for (int y = 0; y < kSceneEye; ++y) {
    float* row = zve::rowPtr<float>(image.header(), y);
    for (int x = 0; x < 2 * kSceneEye; ++x) {
      const FISHEYE_T& eye = x < kSceneEye ? m.right : m.left;
      const double o[3] = {x < kSceneEye ? m.baseline / 2 : -m.baseline / 2, 0, 0};
      double d[3];
      row[x] = 0.0f;
      if (!pixelToRay(eye, x + 0.5, y + 0.5, true, d[0], d[1], d[2])) continue;
      // |o + t d| = 1
      const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double od = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
      const double oo = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
      const double t = (-od + std::sqrt(od * od - dd * (oo - 1.0))) / dd;
      const double p[3] = {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
      double w[3];  // back to the world: the transpose
      for (int i = 0; i < 3; ++i) w[i] = toCamera[i] * p[0] + toCamera[3 + i] * p[1] + toCamera[6 + i] * p[2];
      row[x] = SceneTexture(w);
    }
  }
  return image;
}

// A camera turned by pan about the vertical axis.
inline Mat3 PanCamera(double pan) {
  const double c = std::cos(pan), s = std::sin(pan);
  return {c, 0, -s, 0, 1, 0, s, 0, c};
}

}  // namespace gorvin::test
