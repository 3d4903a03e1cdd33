/*
 * Converts points between eye pixels, normalised lens coordinates and rays, and builds lookup maps
 * from those conversions. The way to a ray uses the lens model's idealHeight, the way back its
 * polynomial. convertPoint chains a step from the target image to a ray, a rotation and a step to
 * the source image; makeProjectionMaps runs it for each target pixel of the chosen eyes. The
 * return value alone tells success, since the coordinates left after a failure can look valid.
 */
#include "libs/stabcore/Projection.h"

#include "libs/stabcore/StabParal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace gorvin {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTiny = 2.2250738585072014e-308;  // keeps 0 / 0 away at the centre
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTwoOverPi = 0.6366197723675814;

// The full angle halved, in units of 90 degrees: 190 degrees in all gives 1.056, which is 95
// degrees off the axis.
double visibilityLimit(const FISHEYE_T& e) { return (e.fov_deg + e.extra_angle_of_view) / 180.0; }

// Horner form of c0 x + c1 x^2 up to c5 x^6, in percent. Without a constant term the distortion
// vanishes at the centre.
double poly(const double* c, double x) {
  return x * (c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5])))));
}

void apply(const Mat3& m, double& x, double& y, double& z) {
  const double a = m[0] * x + m[1] * y + m[2] * z;
  const double b = m[3] * x + m[4] * y + m[5] * z;
  const double c = m[6] * x + m[7] * y + m[8] * z;
  x = a, y = b, z = c;
}

}  // namespace

bool normalizedToRay(const FISHEYE_T& e, double u, double v, bool addTranslation, double& x, double& y, double& z) {
  const std::uint32_t version = e.distortion.version;
  double a, b;
  // rayToNormalized distorts after magnifying in version 1 and before it in version 2, so the two
  // are undone in opposite orders here. Both functions pair u with magnify_v and v with magnify_h;
  // changing one alone breaks the round trip.
  if (version == kLensVersion1) {
    const double r = std::sqrt(u * u + v * v);
    const double s = idealHeight(e.distortion, r) / (r + kTiny);
    a = s * u / e.magnify_v;
    b = s * v / e.magnify_h;
  } else if (version == kLensVersion2) {
    a = u / e.magnify_v;
    b = v / e.magnify_h;
    const double r = std::sqrt(a * a + b * b);
    const double s = idealHeight(e.distortion, r) / (r + kTiny);
    a *= s;
    b *= s;
  } else {
    x = 0, y = 0, z = 1;
    return false;
  }
  const double rho = std::sqrt(a * a + b * b);
  // NaN (no table) fails here as well
  if (!(rho <= visibilityLimit(e))) {
    x = 0, y = 0, z = 1;
    return false;
  }
  double phi = std::acos(std::clamp(a / (rho + kTiny), -1.0, 1.0));
  if (b < 0) phi = -phi;
  // The angle grows linearly with the radius: rho = 0.5 at phi = 0 gives 45 degrees and the ray
  // (0.707, 0, -0.707).
  const double theta = rho * kPi / 2;
  x = std::cos(phi) * std::sin(theta);
  y = std::sin(phi) * std::sin(theta);
  z = -std::cos(theta);
  // On the axis z is -1, so x becomes +shift_x. The ray is no longer of unit length in general.
  x -= z * e.shift_x;
  y -= z * e.shift_y;
  if (addTranslation) {
    x += e.translate_x;
    y += e.translate_y;
    z += e.translate_z;
  }
  return true;
}

bool pixelToRay(const FISHEYE_T& e, double px, double py, bool addTranslation, double& x, double& y, double& z) {
  const double u = ((px - e.centre_x) - e.x0_px) / e.radius90_px;
  // y0_px moves the centre up, x0_px moves it right: with centre_y = 1000 and y0_px = 5, row 995
  // gives v = 0.
  const double v = -((py - e.centre_y) + e.y0_px) / e.radius90_px;
  const bool ok = normalizedToRay(e, u, v, addTranslation, x, y, z);
  // Runs on failure too, so a refused pixel returns (0, 0, 1) rotated. rotation_t has to be the
  // inverse of rotation for rayToPixel to lead back.
  apply(e.rotation_t, x, y, z);
  return ok;
}

bool rayToNormalized(const FISHEYE_T& e, double x, double y, double z, bool clampToLimit, double& u, double& v) {
  const double xs = x + z * e.shift_x - e.translate_x;
  const double ys = y + z * e.shift_y - e.translate_y;
  const double zs = z - e.translate_z;
  // kEps prevents 0 / 0 for a ray on the axis; along -Z rho is 0, so the phi of 90 degrees has no
  // effect.
  double phi = std::acos(std::clamp(xs / std::sqrt(xs * xs + ys * ys + kEps), -1.0, 1.0));
  if (!(ys >= 0)) phi = -phi;
  const double len = std::sqrt(xs * xs + ys * ys + zs * zs);
  if (!(len > 0)) return false;
  const double theta = std::acos(std::clamp(-zs / len, -1.0, 1.0));
  double rho = theta * kTwoOverPi;
  const double limit = visibilityLimit(e);
  if (rho > limit) {
    if (!clampToLimit) return false;
    rho = limit;
  }
  const double* c = e.distortion.coeff;
  if (e.distortion.version == kLensVersion1) {
    const double a = rho * std::cos(phi) * e.magnify_v;
    const double b = rho * std::sin(phi) * e.magnify_h;
    const double r = std::sqrt(a * a + b * b);
    // The polynomial is a percentage of the distorted radius here: r = 0.98 with poly = 2 becomes
    // 98 / 98 = 1. In version 2 it is one of the ideal radius: 0.5 becomes 0.51.
    const double s = (100.0 * r / (100.0 - poly(c, r))) / (r + kEps);
    u = s * a;
    v = s * b;
  } else if (e.distortion.version == kLensVersion2) {
    const double h = rho * (1.0 + 0.01 * poly(c, rho));
    u = h * std::cos(phi) * e.magnify_v;
    v = h * std::sin(phi) * e.magnify_h;
  } else {
    return false;
  }
  return true;
}

bool rayToPixel(const FISHEYE_T& e, double x, double y, double z, double& px, double& py) {
  apply(e.rotation, x, y, z);
  double u = 0, v = 0;
  // Rays beyond the limit are moved to the rim, not refused; the test below then decides by the
  // eye's columns and the sensor rows, upper ends excluded.
  if (!rayToNormalized(e, x, y, z, true, u, v)) {
    px = py = 0;
    return false;
  }
  px = e.radius90_px * u + e.centre_x + e.x0_px;
  py = e.centre_y - e.radius90_px * v - e.y0_px;
  if (px >= e.x_begin && px < e.x_end && py >= 0 && py < e.input_height) return true;
  px = py = 0;
  return false;
}

bool closestPointOfTwoLines(const double p0[3], const double p1[3], const double d0[3], const double d1[3],
                            double point[3], double& gap) {
  const auto cross = [](const double* a, const double* b, double* o) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  };
  const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double w[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  double n[3], wd1[3], wd0[3];
  cross(d0, d1, n);
  const double nn = dot(n, n);
  // Parallel lines and zero directions have no single closest point; point and gap stay untouched.
  if (nn == 0.0) return false;
  cross(w, d1, wd1);
  cross(w, d0, wd0);
  // t and s lead along d0 and d1 to the closest points, and the result is their midpoint. The x
  // axis and a line along y through (0, 0, 2) give t = s = 0, point (0, 0, 1) and gap 2.
  const double t = dot(wd1, n) / nn;
  const double s = dot(wd0, n) / nn;
  double g = 0;
  for (int i = 0; i < 3; ++i) {
    const double qa = p0[i] + t * d0[i];
    const double qb = p1[i] + s * d1[i];
    g += (qa - qb) * (qa - qb);
    point[i] = (qa + qb) / 2;
  }
  gap = std::sqrt(g);
  return true;
}

bool triangulate(const STEREO_FISHEYE_T& m, double lx, double ly, double rx, double ry, double point[3],
                 double& gap) {
  double dL[3], dR[3];
  if (!pixelToRay(m.left, lx, ly, true, dL[0], dL[1], dL[2])) return false;
  // The eyes sit half a baseline either side of the middle: a baseline of 60 puts them at -30 and
  // +30 before their own translation.
  const double oL[3] = {m.left.translate_x - m.baseline / 2, m.left.translate_y - m.baseline_y / 2,
                        m.left.translate_z - m.baseline_z / 2};
  if (!pixelToRay(m.right, rx, ry, true, dR[0], dR[1], dR[2])) return false;
  const double oR[3] = {m.right.translate_x + m.baseline / 2, m.right.translate_y + m.baseline_y / 2,
                        m.right.translate_z + m.baseline_z / 2};
  return closestPointOfTwoLines(oL, oR, dL, dR, point, gap);
}

bool outputToNormalized(const STEREO_FISHEYE_T& m, const FISHEYE_T& e, int w, int h, int projection, double x,
                        double y, double offX, double offY, double& u, double& v) {
  if (projection == kProjFisheye) {
    const double k = 1.0 / e.radius90_px;
    // Pixels keep the sensor's scale apart from equirect_magnify, so a smaller w crops. With
    // input_width = 4000, w = 1000, x_begin = 2000, centre_x = 3010 and x0_px = 0, the circle
    // centre lies at x = 510. offX and offY have no effect here.
    u = (e.x_begin + x - (e.centre_x - std::floor(m.input_width / 4.0) + std::floor(w / 2.0)) - e.x0_px) * k /
        m.equirect_magnify_h;
    v = ((e.centre_y - std::floor(m.input_height / 2.0) + std::floor(h / 2.0)) - y - e.y0_px) * k /
        m.equirect_magnify_v;
    return true;
  }
  const double s = 2.0 / w;
  u = (x - ((w - 1) * 0.5 - offX)) * s / m.equirect_magnify_h;
  const double t = (h - 1) * 0.5 - offY - y;
  v = (projection == kProjEquirect ? 2.0 / h : s) * t / m.equirect_magnify_v;
  return true;
}

bool normalizedToOutput(const STEREO_FISHEYE_T& m, const FISHEYE_T& e, int w, int h, int projection, double u,
                        double v, double& x, double& y) {
  if (projection == kProjFisheye) {
    x = e.radius90_px * u + e.centre_x + e.x0_px;
    y = e.centre_y - e.radius90_px * v - e.y0_px;
    if (x >= e.x_begin && x < e.x_end && y >= 0 && y < e.input_height) return true;
    x = y = 0;
    return false;
  }
  x = (w * 0.5) * u * m.equirect_magnify_h + (w - 1) * 0.5;
  // Tested before the right eye's shift, after which x lies between w and 2w. The eye is known by
  // its address, so a copy of m.right would count as the left one.
  const bool xInside = x >= 0 && x < w;
  if (&e == &m.right) x += w;
  y = (h - 1) * 0.5 - (projection == kProjEquirect ? h * 0.5 : w * 0.5) * v * m.equirect_magnify_v;
  return xInside && y >= 0 && y < h;
}

// Works backwards, from a target pixel to the source position that supplies it: wIn and hIn are
// the target's size, wOut and hOut the source's.
bool convertPoint(const STEREO_FISHEYE_T& m, const FISHEYE_T& e, int wIn, int hIn, int wOut, int hOut,
                  int targetProjection, int sourceProjection, double x, double y, double offX, double offY,
                  double& sx, double& sy) {
  sx = sy = 0;
  if (targetProjection == kProjNone) return false;
  double u, v;
  outputToNormalized(m, e, wIn, hIn, targetProjection, x, y, offX, offY, u, v);
  double X, Y, Z;
  switch (targetProjection) {
    case kProjFisheye:
      if (!normalizedToRay(e, u, v, false, X, Y, Z)) return false;
      break;
    case kProjPerspective:
      // The image plane lies pers_focal_length ahead, in units of half the width: at 1, u = 1 is
      // 45 degrees off the axis.
      X = u, Y = v, Z = -e.pers_focal_length;
      break;
    case kProjEquirect:
    case kProjCylindrical: {
      // u = 1 is 90 degrees of longitude. For a cylinder v is a height at radius 1, so v = 1 is 45
      // degrees of latitude, for equirect 90.
      const double lon = u * kPi / 2;
      const double lat = targetProjection == kProjEquirect ? v * kPi / 2 : std::atan(v);
      X = std::sin(lon) * std::cos(lat), Y = std::sin(lat), Z = -std::cos(lon) * std::cos(lat);
      break;
    }
    default:
      return false;
  }
  apply(sourceProjection == kProjFisheye ? e.rotation : e.rotation_t, X, Y, Z);
  // Perspective and shifted fisheye rays are not of unit length, which the asin below needs.
  const double n = 1.0 / std::sqrt(X * X + Y * Y + Z * Z);
  double us, vs;
  switch (sourceProjection) {
    case kProjFisheye:
      // Without clamping, a ray outside the lens is refused, so the maps get NaN there instead of
      // a repeated rim.
      if (!rayToNormalized(e, X, Y, Z, false, us, vs)) return false;
      break;
    case kProjPerspective:
      if (Z == 0) return false;
      us = -(X / Z) * e.pers_focal_length;
      vs = -(Y / Z) * e.pers_focal_length;
      break;
    case kProjEquirect:
    case kProjCylindrical: {
      us = std::atan2(n * X, -n * Z) * 2 / kPi;
      const double lat = std::asin(std::clamp(n * Y, -1.0, 1.0));
      vs = sourceProjection == kProjEquirect ? lat * 2 / kPi : std::tan(lat);
      break;
    }
    default:
      return false;
  }
  return normalizedToOutput(m, e, wOut, hOut, sourceProjection, us, vs, sx, sy);
}

void STEREO_FISHEYE_T::makeProjectionMaps(float* mapX, float* mapY, int targetProjection, int sourceProjection,
                                          int eyes, int, int, int threads) {
  if (mapX == nullptr || mapY == nullptr) return;
  const int W = output_width;
  const int W2 = W / 2;
  const int H = output_height;
  if (W2 <= 0 || H <= 0) return;
  // In mode 2 a fisheye target has the eyes in swapped halves: with W = 2000 the left starts at
  // column 1000, the right at 0.
  const int leftOffset = targetProjection == kProjFisheye ? W2 : 0;
  const int rightOffset = targetProjection == kProjFisheye ? 0 : W2;
  struct Job {
    const FISHEYE_T* eye;
    int offset;
  };
  Job jobs[2];
  int jobCount = 0;
  int rowLength = W2;
  // Modes 0 and 1 need W2 x H values per map, the others W x H. Modes 5 and 6 write one half of
  // each row and leave the rest untouched.
  switch (eyes) {
    case 0: jobs[jobCount++] = {&left, 0}; break;
    case 1: jobs[jobCount++] = {&right, 0}; break;
    case 2:
      rowLength = W;
      jobs[jobCount++] = {&left, leftOffset};
      jobs[jobCount++] = {&right, rightOffset};
      break;
    case 5: rowLength = W; jobs[jobCount++] = {&left, 0}; break;
    case 6: rowLength = W; jobs[jobCount++] = {&right, rightOffset}; break;
    default: return;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int wOut = input_width / 2, hOut = input_height;
  // Each r writes only its own row of the maps, so the rows need no lock and no order.
  paral::parallelFor(paral::makePolicy(threads), 0, H, [&](int r) {
    for (int j = 0; j < jobCount; ++j) {
      const std::size_t base = static_cast<std::size_t>(r) * rowLength + jobs[j].offset;
      for (int c = 0; c < W2; ++c) {
        double sx, sy;
        const bool ok = convertPoint(*this, *jobs[j].eye, W2, H, wOut, hOut, targetProjection, sourceProjection, c, r,
                                     0, 0, sx, sy);
        mapX[base + c] = ok ? static_cast<float>(sx) : nan;
        mapY[base + c] = ok ? static_cast<float>(sy) : nan;
      }
    }
  });
}

void STEREO_FISHEYE_T::makeEquirectGridMaps(float* mapX, float* mapY, int step, int threads) {
  if (mapX == nullptr || mapY == nullptr || step < 1) return;
  const int W2 = output_width / 2;
  const int H = output_height;
  if (W2 <= 0 || H <= 0) return;
  // The last row and column are drawn back by one pixel: H = 1000 with step 100 gives 11 rows, at
  // 0, 100 to 900 and 999. Each map holds two grids, left eye first, so it needs 2 x rows x cols
  // values.
  const int rows = H / step + 1;
  const int cols = W2 / step + 1;
  const std::size_t grid = static_cast<std::size_t>(rows) * cols;
  const double cx = (W2 - 1) * 0.5, cy = (H - 1) * 0.5;
  paral::parallelFor(paral::makePolicy(threads), 0, rows, [&](int r) {
    const double y = r == rows - 1 ? r * step - 1.0 : static_cast<double>(r) * step;
    const double lat = (cy - y) * kPi / H;
    for (int c = 0; c < cols; ++c) {
      const double x = c == cols - 1 ? c * step - 1.0 : static_cast<double>(c) * step;
      const double lon = (x - cx) * kPi / W2;
      const double X = std::sin(lon) * std::cos(lat), Y = std::sin(lat), Z = -std::cos(lon) * std::cos(lat);
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      double px, py;
      // Directions beyond the lens limit get the rim pixel if it lies inside the image. Failures
      // are stored as 0, not as the NaN of makeProjectionMaps.
      if (rayToPixel(left, X, Y, Z, px, py)) {
        mapX[i] = static_cast<float>(px - left.x_begin);
        mapY[i] = static_cast<float>(py);
      } else {
        mapX[i] = mapY[i] = 0.0f;
      }
      if (rayToPixel(right, X, Y, Z, px, py)) {
        mapX[grid + i] = static_cast<float>(px);
        mapY[grid + i] = static_cast<float>(py);
      } else {
        mapX[grid + i] = mapY[grid + i] = 0.0f;
      }
    }
  });
}

}  // namespace gorvin
