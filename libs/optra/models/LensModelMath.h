#pragma once
// Per-pixel lens-model arithmetic: from an output pixel to the source point
// in the fisheye sensor image and the brightness weight of that pixel. The
// CPU transformers, the map builders and the GPU kernels all evaluate these
// same functions, so they stay plain inline code on a prepared parameter
// record: no containers, no exceptions, no allocation.
//
// The record must have been completed by PrepareDerivedParams and
// SetRotation. Directions use x to the right, y up and the lens looking
// along -z; source points are in input pixels with pixel i covering [i, i+1).
#include <math.h>

#include <cstdint>

#include "libs/mxkfront/LensMetadataRecord.h"

#if defined(__CUDACC__)
#define HLX_OPTRA_HD __host__ __device__
#else
#define HLX_OPTRA_HD
#endif

namespace hlx::optra {

using OPTRA_T = LensMetadataRecord;

// Result of a coordinate transform function.
enum EOptraResult : std::int32_t {
  kOptraInside = 0,
  kOptraOutside = 1,
};

// The lens models, by the record's tf_mode.
enum ELensModelMode : std::int32_t {
  kModeTwoEyeEquirect = 0,
  kModeTwoEyeProjection = 1,
  kModeTwoEyeEquiScreen = 2,
  kModeSingleLensEquirect = 3,
  kModeSingleLensProjection = 4,
  kModeTwoEyeProjectionNoMargin = 5,
};

namespace lens {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kMagnifyUnit = 16384.0;  // a magnification of 1.0

// Lens-mask band in normalised radius units (1.0 is 90 degrees off axis):
// the weight fades from 1 to 0 over the horizontal band 0.908 < |u| <= 0.93.
inline constexpr double kLensMaskOuter = 0.93;
inline constexpr double kLensMaskInner = 0.908;
inline constexpr double kLensMaskFade = 0.022;

// The screen weight fades over the outer 6 % of the screen's half diagonal.
inline constexpr double kScreenFadeStart = 0.94;
inline constexpr double kScreenFade = 0.06;

HLX_OPTRA_HD inline double Smaller(double a, double b) { return b < a ? b : a; }

// acos with its argument kept in [-1, 1] against rounding.
HLX_OPTRA_HD inline double ClampedAcos(double c) {
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return acos(c);
}

// The angle of a direction off the lens axis (-z); 0 for a zero vector.
HLX_OPTRA_HD inline double AngleOffAxis(const double (&v)[3]) {
  const double n = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n == 0.0) return 0.0;
  return ClampedAcos(-v[2] / n);
}

// What one eye contributes to the fisheye stage, in input pixels.
struct FisheyeEye {
  const double* matrix;      // stabilised matrix Ms
  const double* maskMatrix;  // mask matrix Mm
  bool maskIsMatrix;         // Mm equals Ms, so the mask angle is the axis angle
  double magnifyV;           // scale of the horizontal displacement
  double magnifyH;           // scale of the vertical displacement
  double centreX, centreY;   // the circle centre
  double originX, originY;   // the eye origin with its manual correction
};

HLX_OPTRA_HD inline bool SameMatrix(const double* a, const double* b) {
  for (int i = 0; i < 9; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// Circle centre offsets are measured from the centre of the sensor area, X
// to the right and Y upward, in the sensor units of AOV_input_width.
HLX_OPTRA_HD inline FisheyeEye EyeOf(const OPTRA_T& p, int eye) {
  const bool left = eye == 0;
  FisheyeEye e;
  e.matrix = left ? p.left_matrix : p.right_matrix;
  e.maskMatrix = left ? p.left_mask_matrix : p.right_mask_matrix;
  e.maskIsMatrix = SameMatrix(e.matrix, e.maskMatrix);
  e.magnifyV = (left ? p.left_eye_magnify_v : p.right_eye_magnify_v) / kMagnifyUnit;
  e.magnifyH = (left ? p.left_eye_magnify_h : p.right_eye_magnify_h) / kMagnifyUnit;
  e.centreX = (p.AOV_input_width / 2 + (left ? p.left_img_c_center_X : p.right_img_c_center_X)) / p.aov_per_pixel;
  e.centreY = (p.AOV_input_height / 2 - (left ? p.left_img_c_center_Y : p.right_img_c_center_Y)) / p.aov_per_pixel;
  e.originX = (left ? p.left_eye_x0 + p.m_left_eye_x0 : p.right_eye_x0 + p.m_right_eye_x0) / p.aov_per_pixel;
  e.originY = (left ? p.left_eye_y0 + p.m_left_eye_y0 : p.right_eye_y0 + p.m_right_eye_y0) / p.aov_per_pixel;
  return e;
}

HLX_OPTRA_HD inline void Apply(const double* m, const double (&p)[3], double (&v)[3]) {
  v[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2];
  v[1] = m[3] * p[0] + m[4] * p[1] + m[5] * p[2];
  v[2] = m[6] * p[0] + m[7] * p[1] + m[8] * p[2];
}

// The shading weight from the angle off axis (theta, clamped in place at the
// clip radius) and the angle off the mask axis (thetaMask).
HLX_OPTRA_HD inline double ShadingWeight(const OPTRA_T& p, double margin, double& theta, double thetaMask) {
  if (theta > p.clip_angle + margin) {
    theta = p.clip_angle + margin;
    return 0.0;
  }
  if (p.shade_mask == 1) {
    const double inner = p.mask_inner_angle + margin;
    if (thetaMask <= inner) return 1.0;
    if (thetaMask <= p.mask_outer_angle + margin)
      return 1.0 - (thetaMask - inner) / (p.mask_outer_angle - p.mask_inner_angle);
    return 0.0;
  }
  return thetaMask > (p.fov_rad + margin) / 2 ? 0.0 : 1.0;
}

// The lens-mask weight of the horizontal normalised displacement u.
HLX_OPTRA_HD inline double LensMaskWeight(double u) {
  const double a = fabs(u);
  if (a > kLensMaskOuter) return 0.0;
  if (a > kLensMaskInner) return (kLensMaskOuter - a) / kLensMaskFade;
  return 1.0;
}

// 1 + (c1 r + c2 r^2 + ... + c6 r^6) / 100.
HLX_OPTRA_HD inline double DistortionFactor(const OPTRA_T& p, double r) {
  const double poly =
      r * (p.distortion_coeff1 +
           r * (p.distortion_coeff2 +
                r * (p.distortion_coeff3 + r * (p.distortion_coeff4 + r * (p.distortion_coeff5 + r * p.distortion_coeff6)))));
  return 1.0 + poly / 100.0;
}

// The fisheye stage: direction P of an output eye to the source point.
// `margin` widens every angular threshold; `lensMask` says whether the model
// supports the lens mask; `extraWeight` is the model's own weight. True when
// the point lies inside the input image; otherwise the weight is 0 (x and y
// as computed).
HLX_OPTRA_HD inline bool ProjectToFisheye(const OPTRA_T& p, const FisheyeEye& e, const double (&P)[3], double margin,
                                          bool lensMask, double extraWeight, double& x, double& y,
                                          double& weight) {
  double v[3];
  Apply(e.matrix, P, v);
  double theta = AngleOffAxis(v);
  double thetaMask = theta;
  if (!e.maskIsMatrix) {
    double w[3];
    Apply(e.maskMatrix, P, w);
    thetaMask = AngleOffAxis(w);
  }
  // The angle of (v_x, v_y) in the image plane enters only through its
  // cosine and sine, which are the normalised components themselves.
  const double planar = sqrt(v[0] * v[0] + v[1] * v[1]);
  double cosPhi = 1.0, sinPhi = 0.0;
  if (planar > 0.0) {
    const double inverse = 1.0 / planar;
    cosPhi = v[0] * inverse;
    sinPhi = v[1] * inverse;
  }

  const double a = ShadingWeight(p, margin, theta, thetaMask);
  const double r = 2.0 * theta / kPi;  // 1.0 at 90 degrees off axis
  const double u = r * cosPhi;
  const double vv = r * sinPhi;
  const double b = lensMask && p.lens_mask == 1 ? LensMaskWeight(u) : 1.0;
  const double rho = sqrt(u * u + vv * vv);
  const double k = DistortionFactor(p, rho);

  x = k * u * e.magnifyV * p.radius_90 + e.centreX + e.originX;
  y = e.centreY - k * vv * e.magnifyH * p.radius_90 - e.originY;

  double wgt = Smaller(Smaller(a, b), extraWeight);
  if (!(wgt > 0.0)) wgt = 0.0;  // also a weight that is not a number
  if (x >= 0.0 && x < static_cast<double>(p.PIX_input_width) && y >= 0.0 &&
      y < static_cast<double>(p.PIX_input_height)) {
    weight = wgt;
    return true;
  }
  weight = 0.0;
  return false;
}

// ---- Output pixel to viewing direction ----

// Longitude and latitude of a two-eye equirectangular pixel: each eye's half
// spans 180 degrees across, the full height 180 degrees.
HLX_OPTRA_HD inline void TwoEyeEquirectAngles(const OPTRA_T& p, int eye, double column, double row, double& lambda,
                                              double& phi) {
  const double w = static_cast<double>(p.output_width);
  const double h = static_cast<double>(p.output_height);
  const double cx = eye == 0 ? p.left_out_center_x : p.right_out_center_x;
  const double cy = eye == 0 ? p.left_out_center_y : p.right_out_center_y;
  lambda = (column - cx) / (w / 4) * kHalfPi;
  phi = (cy - row) / (h / 2) * kHalfPi;
}

HLX_OPTRA_HD inline void SphereDirectionOf(double sinLambda, double cosLambda, double sinPhi, double cosPhi,
                                           double (&P)[3]) {
  P[0] = sinLambda * cosPhi;
  P[1] = sinPhi;
  P[2] = -cosLambda * cosPhi;
}

HLX_OPTRA_HD inline void SphereDirection(double lambda, double phi, double (&P)[3]) {
  SphereDirectionOf(sin(lambda), cos(lambda), sin(phi), cos(phi), P);
}

HLX_OPTRA_HD inline bool TwoEyeEquirect(const OPTRA_T& p, const FisheyeEye& e, int eye, double column, double row,
                                        double& x, double& y, double& weight) {
  double lambda, phi, P[3];
  TwoEyeEquirectAngles(p, eye, column, row, lambda, phi);
  SphereDirection(lambda, phi, P);
  return ProjectToFisheye(p, e, P, 0.0, true, 1.0, x, y, weight);
}

// One lens, 180 degrees across the whole output width.
HLX_OPTRA_HD inline void SingleLensEquirectAngles(const OPTRA_T& p, double column, double row, double& lambda,
                                                  double& phi) {
  const double w = static_cast<double>(p.output_width);
  const double h = static_cast<double>(p.output_height);
  lambda = (column - (w / 2 - 0.5)) / (w / 2) * kHalfPi;
  phi = ((h / 2 - 0.5) - row) / (h / 2) * kHalfPi;
}

HLX_OPTRA_HD inline bool SingleLensEquirect(const OPTRA_T& p, const FisheyeEye& e, double column, double row,
                                            double& x, double& y, double& weight) {
  double lambda, phi, P[3];
  SingleLensEquirectAngles(p, column, row, lambda, phi);
  SphereDirection(lambda, phi, P);
  return ProjectToFisheye(p, e, P, 0.0, false, 1.0, x, y, weight);
}

// The screen weight of a point at distance rho from the screen centre.
HLX_OPTRA_HD inline double ScreenWeight(const OPTRA_T& p, double rho) {
  const double hd = p.screen_half_diagonal;
  if (rho > hd) return 0.0;
  if (p.shade_mask != 0 && rho / hd > kScreenFadeStart) return (hd - rho) / (kScreenFade * hd);
  return 1.0;
}

// Each eye's picture as seen on a flat screen at screen_dist, the eyes
// shifted apart by offset_parallax.
HLX_OPTRA_HD inline bool TwoEyeEquiScreen(const OPTRA_T& p, const FisheyeEye& e, int eye, double column, double row,
                                          double& x, double& y, double& weight) {
  double lambda, phi;
  TwoEyeEquirectAngles(p, eye, column, row, lambda, phi);
  const double d = p.screen_dist;
  const double parallax = eye == 0 ? p.offset_parallax : -p.offset_parallax;
  const double sx = d * tan(lambda) + parallax;
  const double sy = fabs(d / cos(lambda)) * tan(phi);
  const double screen = ScreenWeight(p, sqrt(sx * sx + sy * sy));
  // The screen's half diagonal is seen under half the projection angle.
  const double t = tan(p.projection_FOV / 2000.0 * kPi / 180.0);
  const double P[3] = {sx / p.screen_half_diagonal * t, sy / p.screen_half_diagonal * t, -1.0};
  return ProjectToFisheye(p, e, P, 0.0, false, screen, x, y, weight);
}

// The projection weight of a view angle thetaP (two-eye projections).
HLX_OPTRA_HD inline double ProjectionWeight(const OPTRA_T& p, double thetaP) {
  if (p.shade_mask == 0) return thetaP > p.projection_FOV / 2000.0 * kPi / 180.0 ? 0.0 : 1.0;
  if (p.shade_mask == 1 && p.circle_or_square == 0) {
    if (thetaP < p.projection_inner_angle) return 1.0;
    if (thetaP < p.projection_half_angle)
      return 1.0 - (thetaP - p.projection_inner_angle) / (p.projection_half_angle - p.projection_inner_angle);
    return 0.0;
  }
  return 1.0;
}

// A rectilinear view centred on (cx, cy): the point on the image plane at
// distance 1 in front of the viewer.
HLX_OPTRA_HD inline bool Projection(const OPTRA_T& p, const FisheyeEye& e, double cx, double cy, double margin,
                                    bool twoEye, double column, double row, double& x, double& y, double& weight) {
  const double rp = p.projection_radius;
  const double dx = (column - cx) / rp;
  const double dy = (cy - row) / rp;
  const double rho = sqrt(dx * dx + dy * dy);
  const double thetaP = atan(rho / p.projection_focal);
  const double viewWeight = twoEye ? ProjectionWeight(p, thetaP) : 1.0;
  const double phiA = rho == 0.0 ? 0.0 : ClampedAcos(dx / rho);
  const double sg = dy > 0.0 ? 1.0 : -1.0;
  const double t = tan(thetaP);
  const double P[3] = {t * cos(phiA), sg * t * sin(phiA), -1.0};
  return ProjectToFisheye(p, e, P, margin, twoEye, viewWeight, x, y, weight);
}

// ---- The whole transform of one output pixel ----

// Mirrors the pixel for an upside-down camera.
HLX_OPTRA_HD inline void MirroredPixel(const OPTRA_T& p, std::uint32_t column, std::uint32_t row, double& c,
                                       double& r) {
  c = static_cast<double>(column);
  r = static_cast<double>(row);
  if (p.upside_down_sign == -1.0) {
    c = static_cast<double>(p.output_width) - 1.0 - c;
    r = static_cast<double>(p.output_height) - 1.0 - r;
  }
}

// The eye of a (mirrored) output column: 0 left, 1 right. One-eye models
// always use the left eye.
HLX_OPTRA_HD inline int EyeOfColumn(const OPTRA_T& p, std::int32_t mode, double column) {
  if (mode == kModeSingleLensEquirect || mode == kModeSingleLensProjection) return 0;
  return column < p.out_center_x ? 0 : 1;
}

// The source point and weight of output pixel (column, row) under the lens
// model `mode`. True when the point lies inside the input image; an unknown
// mode is outside with weight 0. `eyes`, when given, holds EyeOf for both
// eyes of this record.
HLX_OPTRA_HD inline bool TransformOutputPixel(const OPTRA_T& p, std::int32_t mode, std::uint32_t column,
                                              std::uint32_t row, double& x, double& y, double& weight,
                                              const FisheyeEye* eyes = nullptr) {
  double c, r;
  MirroredPixel(p, column, row, c, r);
  const int eye = EyeOfColumn(p, mode, c);
  const FisheyeEye e = eyes != nullptr ? eyes[eye] : EyeOf(p, eye);
  const double cx = eye == 0 ? p.left_out_center_x : p.right_out_center_x;
  const double cy = eye == 0 ? p.left_out_center_y : p.right_out_center_y;
  switch (mode) {
    case kModeTwoEyeEquirect:
      return TwoEyeEquirect(p, e, eye, c, r, x, y, weight);
    case kModeTwoEyeProjection:
      return Projection(p, e, cx, cy, p.projection_margin, true, c, r, x, y, weight);
    case kModeTwoEyeEquiScreen:
      return TwoEyeEquiScreen(p, e, eye, c, r, x, y, weight);
    case kModeSingleLensEquirect:
      return SingleLensEquirect(p, e, c, r, x, y, weight);
    case kModeSingleLensProjection:
      return Projection(p, e, static_cast<double>(p.output_width) / 2, static_cast<double>(p.output_height) / 2, 0.0,
                        false, c, r, x, y, weight);
    case kModeTwoEyeProjectionNoMargin:
      return Projection(p, e, cx, cy, 0.0, true, c, r, x, y, weight);
    default:
      weight = 0.0;
      return false;
  }
}

// ---- The flat (2D) outputs ----

// Scale and offsets that fit the whole sensor image into the output with its
// aspect kept. False for an empty output or input.
struct FlatFit {
  double k;       // input pixels per output pixel
  double column;  // output column relative to the fitted picture
  double row;
  std::int64_t width;  // width of the fitted picture in output pixels
};

HLX_OPTRA_HD inline bool FitFlat(const OPTRA_T& p, std::int32_t column, std::int32_t row, FlatFit& f) {
  const std::int64_t w = p.output_width;
  const std::int64_t hh = p.output_height;
  const double pw = static_cast<double>(p.PIX_input_width);
  const double ph = static_cast<double>(p.PIX_input_height);
  if (w <= 0 || hh <= 0 || !(pw > 0.0) || !(ph > 0.0)) return false;
  if (pw / ph > static_cast<double>(w) / static_cast<double>(hh)) {
    f.k = pw / static_cast<double>(w);
    f.column = column;
    // Letterbox: the picture is centred vertically (integer halving).
    f.row = row - trunc((static_cast<double>(hh) - trunc(ph / f.k)) / 2);
    f.width = w;
  } else {
    f.k = ph / static_cast<double>(hh);
    const double fitted = trunc(pw / f.k);  // at most w, as pw / ph <= w / hh
    f.column = column - trunc((static_cast<double>(w) - fitted) / 2);
    f.row = row;
    f.width = static_cast<std::int64_t>(fitted);
  }
  return true;
}

// The whole sensor image, centred between the two circle centres.
HLX_OPTRA_HD inline EOptraResult FitSingle2D(const OPTRA_T& p, double& x, double& y, double& weight,
                                             std::int32_t column, std::int32_t row) {
  weight = 1.0;
  FlatFit f;
  if (!FitFlat(p, column, row, f)) {
    x = -1.0;
    y = -1.0;
    return kOptraOutside;
  }
  const double pw = static_cast<double>(p.PIX_input_width);
  const double ph = static_cast<double>(p.PIX_input_height);
  const double centre =
      ((p.left_img_c_center_X + p.right_img_c_center_X) / 2 + p.AOV_input_width / 2) / (p.AOV_input_width / pw);
  x = centre + (f.column - static_cast<double>(f.width / 2)) * f.k;
  y = f.row * f.k;
  if (!(x >= 0.0 && y >= 0.0 && x < pw && y < ph)) return kOptraOutside;
  return kOptraInside;
}

// The two circles side by side, halves exchanged so that each output half
// shows the other half of the sensor (the lenses image crosswise).
HLX_OPTRA_HD inline EOptraResult FitDual2D(const OPTRA_T& p, double& x, double& y, double& weight,
                                           std::int32_t column, std::int32_t row) {
  FlatFit f;
  bool inside = FitFlat(p, column, row, f);
  if (inside) {
    const double pw = static_cast<double>(p.PIX_input_width);
    const double ph = static_cast<double>(p.PIX_input_height);
    const double sp = p.AOV_input_width / pw;
    const double mid = ((p.left_img_c_center_X + p.right_img_c_center_X) / 2 + p.AOV_input_width / 2) / sp;
    const double halfCircle = p.img_c_diameter / 2 / sp;
    double shift = (p.left_img_c_center_X - p.right_img_c_center_X) / sp;
    if (p.right_img_c_center_X / sp + mid - halfCircle < 0) shift = p.left_img_c_center_X / sp + mid - halfCircle;
    const double half = static_cast<double>(f.width / 2);
    const double xr = (f.column - half) * f.k + mid;
    x = xr < mid ? xr + shift : xr - shift;
    y = f.row * f.k;
    if (f.column < half)
      inside = mid <= x && x <= pw;
    else
      inside = 0.0 <= x && x < mid;
    // Rows above and below the picture are black too.
    inside = inside && y >= 0.0 && y < ph;
  }
  if (!inside) {
    x = -1.0;
    y = -1.0;
    weight = 0.0;
    return kOptraOutside;
  }
  weight = 1.0;
  return kOptraInside;
}

}  // namespace lens
}  // namespace hlx::optra
