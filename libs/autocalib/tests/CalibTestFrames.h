#pragma once
// Side-by-side frames for the calibration's tests and benchmark: a lens
// parameter section of a sensor of a given size, and the frame that lens
// pair, with corrections added, sees of a textured sphere of 2 m around the
// camera.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "libs/autocalib/CalibLens.h"

namespace hlx::autocalib::test {

// A format-2.31 section: width x height pixels, one pixel a micrometre,
// the image circles half the width apart, radius90 pixels to 90 degrees.
inline std::string LensSection(int width, int height, double radius90) {
  const auto number = [](double v) { return std::to_string(v); };
  return "[OPTRA]\nversion = 2.31;\nPIX_input_width = " + std::to_string(width) + ";\nPIX_input_height = " +
         std::to_string(height) + ";\noutput_width = " + std::to_string(width) + ";\noutput_height = " +
         std::to_string(height) + ";\nAOV_input_width = " + number(width * 1000.0) + ";\nAOV_input_height = " +
         number(height * 1000.0) + ";\nleft_img_c_center_X = " + number(width * 250.0) +
         ";\nleft_img_c_center_Y = 0.0;\nright_img_c_center_X = " + number(-width * 250.0) +
         ";\nright_img_c_center_Y = 0.0;\nimg_c_diameter = " + number(radius90 * 190000.0 / 90.0) +
         ";\nFOV = 190000.0;\nleft_eye_magnify_v = 16384.0;\nright_eye_magnify_v = 16384.0;\n"
         "left_eye_magnify_h = 16384.0;\nright_eye_magnify_h = 16384.0;\ndistortion_coeff1 = -1.5;\n"
         "baseline = 0.06;\n";
}

inline double SceneTexture(double x, double y) {
  return 128 + 50 * std::sin(x * 0.21 + y * 0.05) * std::cos(y * 0.17) + 40 * std::sin(x * 0.043) +
         30 * std::cos((x + 2 * y) * 0.31);
}

// The grey seen along a ray from an eye; density: texture units per degree.
inline uint8_t SceneValue(const Vec3& from, const Vec3& ray, double density) {
  const double b = from.x * ray.x + from.y * ray.y + from.z * ray.z;
  const double rr = ray.x * ray.x + ray.y * ray.y + ray.z * ray.z;
  const double c = from.x * from.x + from.y * from.y + from.z * from.z - 4.0;
  const double t = (-b + std::sqrt(b * b - rr * c)) / rr;
  const Vec3 p{from.x + t * ray.x, from.y + t * ray.y, from.z + t * ray.z};
  const double az = std::atan2(p.x, -p.z) * 57.29577951308232;
  const double el = std::asin(std::clamp(p.y / 2.0, -1.0, 1.0)) * 57.29577951308232;
  return static_cast<uint8_t>(std::clamp(SceneTexture(density * az, density * el), 0.0, 255.0));
}

// RGB24 rows of width x height: the left half through the right eye, the
// right half through the left eye; black outside the image circles.
inline std::vector<uint8_t> RenderPair(const CalibLensRecord& record, const double (&corrections)[kCalibValues],
                                       int width, int height, double density) {
  CalibLensPair lens = record.pristine;
  ApplyCorrections(record.pristine, corrections, lens);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  const int half = width / 2;
#pragma omp parallel for schedule(static)
  for (int v = 0; v < height; ++v) {
    for (int u = 0; u < width; ++u) {
      const CalibEye& eye = u < half ? lens.right : lens.left;
      Vec3 ray;
      if (!eye.PixelToRay(u, v, true, ray)) continue;
      const uint8_t g = SceneValue(eye.position, ray, density);
      uint8_t* px = &rgb[(static_cast<size_t>(v) * width + u) * 3];
      px[0] = px[1] = px[2] = g;
    }
  }
  return rgb;
}

}  // namespace hlx::autocalib::test
