/*
 * Converts between pixels and world rays for two fisheye eyes, and moves a lens pair from its file
 * values to corrected ones. PixelToRay undoes the distortion through a table that BuildTable fills
 * by inverting Forward, while RayToPixel evaluates Forward directly, so only the first needs the
 * table. Both work with a radius where 1 means 90 degrees off the axis, and both read matrices
 * that UpdateRotation must refresh after an angle or the version changes.
 */
#include "libs/autocalib/CalibLens.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sysinfo/WorkerCount.h"

namespace hlx::autocalib {

int CalibTeamSize() {
  return std::max(1, std::min(omp_get_max_threads(), static_cast<int>(hlx::sysinfo::UsableProcessorCount())));
}

namespace {

// Added to a radius before dividing by it, so the centre pixel gives 0 / kTiny = 0 instead of 0 /
// 0.
constexpr double kTiny = 2.2250738585072014e-308;  // smallest normal double
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kBadVersion = "バージョンが不正";
const char* const kBadBits = "精度ビットが不正";
const char* const kBadMaximum = "最大値が不正";
const char* const kNoTable = "distortionが未初期化";

Vec3 Apply(const Matrix3& m, const Vec3& v) {
  return Vec3{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
              m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Matrix3 Transposed(const Matrix3& m) { return Matrix3{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool BitsUsable(int32_t bits) { return bits >= 1 && bits <= DistortionModel::kMaxBits; }
bool MaximumUsable(double maximum) { return maximum > 0.0 && maximum <= DistortionModel::kMaxMaximum; }

}  // namespace

Matrix3 MultiplyMatrix3(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  }
  return r;
}

Matrix3 RotationFromAngles(double pan, double tilt, double roll, int version) {
  const Matrix3 ry{std::cos(pan), 0, std::sin(pan), 0, 1, 0, -std::sin(pan), 0, std::cos(pan)};
  const Matrix3 rx{1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt)};
  const Matrix3 rz{std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
  if (version == 1) return MultiplyMatrix3(MultiplyMatrix3(ry, rx), rz);
  if (version == 2) return MultiplyMatrix3(MultiplyMatrix3(rz, rx), ry);
  throw CalibModelError(kBadVersion);
}

bool DistortionModel::Usable() const {
  return (version == 1 || version == 2) && BitsUsable(bits) && MaximumUsable(maximum);
}

// The polynomial p is a percentage without a constant term, so radius 0 stays 0. With k[0] = 2,
// the rest 0 and x = 0.5, p is 1: version 2 gives 0.5 x 1.01 = 0.505, version 1 gives 50 / 99 =
// 0.50505.
double DistortionModel::Forward(double x) const {
  const double x2 = x * x;
  const double p = k[0] * x + k[1] * x2 + k[2] * x2 * x + k[3] * x2 * x2 + k[4] * x2 * x2 * x + k[5] * x2 * x2 * x2;
  if (version == 1) return p == 100.0 ? kNaN : 100.0 * x / (100.0 - p);
  return x * (1.0 + p / 100.0);
}

// Walks x from y until Forward(x) meets y, dividing the step by ten at each turn. It relies on
// Forward rising with x, because a value that is too large sends x down. For y = 1 the step starts
// at 0.01; if Forward(1) is 1.02 the first move is down, which counts as a turn since up starts
// true, so x goes to 0.999.
double DistortionModel::Invert(double y) const {
  constexpr int kMaxMoves = 9999;
  double x = y;
  double step = std::max(0.01 * y, 0.01 / std::ldexp(1.0, bits));
  bool up = true;
  double previous = -1e300;
  for (int moves = 0; moves < kMaxMoves; ++moves) {
    const double c = Forward(x);
    if (c == previous) break;
    const bool down = y <= c;
    if (down == up) step /= 10.0;  // the direction turned
    const double next = down ? x - step : x + step;
    if (std::fabs(y - c) <= 1e-14 || next == x) break;
    x = next;
    up = !down;
    previous = c;
  }
  return x;
}

// Interpolates between the two entries around |y| x steps. With 4096 steps, y = 0.5001 gives t =
// 2048.4096, so entry 2049 weighs 0.4096 and entry 2048 weighs 0.5904.
double DistortionModel::Lookup(double y) const {
  if (table.empty()) throw CalibModelError(kNoTable);
  if (!std::isfinite(y)) return kNaN;
  const double t = std::fabs(y) * steps;
  // Holding i at the last whole segment keeps at + 1 inside the table; a larger t runs on along
  // that segment's line.
  const double last = static_cast<double>(entries - 2);
  const double i = std::min(std::floor(t), last);
  const size_t at = static_cast<size_t>(std::max(i, 0.0));
  return (t - i) * table[at + 1] + (i + 1.0 - t) * table[at];
}

// The checks come first because they bound the shift and the size, at most 16 x 2^20 + 1 entries.
// The defaults, 4096 steps and 1.12, give ceil(4587.52) + 1 = 4589 entries, so the last one lies
// at or beyond the maximum.
void DistortionModel::BuildTable() {
  if (!BitsUsable(bits)) throw CalibModelError(kBadBits);
  if (!MaximumUsable(maximum)) throw CalibModelError(kBadMaximum);
  steps = int32_t{1} << bits;
  entries = static_cast<int32_t>(std::ceil(static_cast<double>(steps) * maximum)) + 1;
  std::vector<double> values(static_cast<size_t>(entries));
  const double unit = 1.0 / steps;
#pragma omp parallel for schedule(static) num_threads(CalibTeamSize())
  for (int32_t i = 0; i < entries; ++i) values[static_cast<size_t>(i)] = Invert(i * unit);
  table = std::move(values);
}

bool DistortionModel::SameShape(const DistortionModel& other) const {
  return version == other.version && bits == other.bits && maximum == other.maximum &&
         std::equal(std::begin(k), std::end(k), std::begin(other.k));
}

void DistortionModel::Assign(const DistortionModel& other) {
  if (this == &other && !table.empty()) return;
  // Has to be settled before the values are copied, as afterwards the two shapes would agree
  // anyway.
  const bool same = SameShape(other) || this == &other;
  version = other.version;
  std::copy(std::begin(other.k), std::end(other.k), std::begin(k));
  bits = other.bits;
  maximum = other.maximum;
  if (!BitsUsable(bits)) throw CalibModelError(kBadBits);
  if (!MaximumUsable(maximum)) throw CalibModelError(kBadMaximum);
  if (same && !other.table.empty()) {
    steps = other.steps;
    entries = other.entries;
    table = other.table;
    return;
  }
  BuildTable();
}

void CalibEye::UpdateRotation() {
  rotation = RotationFromAngles(pan, tilt, roll, distortion.version);
  rotationT = Transposed(rotation);
}

bool CalibEye::PixelToRay(double u, double v, bool check, Vec3& ray) const {
  double e = -(v - cy + offsetY) / scale;
  double f = (u - cx - offsetX) / scale;
  // Version 1 undoes the distortion first and the magnification second, version 2 the reverse.
  // RayToPixel applies the same steps in the opposite order, so the two methods must be changed
  // together.
  if (distortion.version == 1) {
    const double g = std::sqrt(e * e + f * f);
    const double k = distortion.Lookup(g) / (g + kTiny);
    f = f * k / magH;
    e = e * k / magV;
  } else if (distortion.version == 2) {
    e = e / magV;
    f = f / magH;
    const double g = std::sqrt(e * e + f * f);
    const double k = distortion.Lookup(g) / (g + kTiny);
    f = f * k;
    e = e * k;
  } else {
    throw CalibModelError(kBadVersion);
  }
  const double h = std::sqrt(e * e + f * f);
  if (!std::isfinite(h)) return false;
  // h is 1 at 90 degrees off the axis, so the default field of view of 190 degrees allows h up to
  // 1.0556, which is 95 degrees.
  if (check && h > fov / 180.0) {
    ray = Vec3{0.0, 0.0, 1.0};
    return false;
  }
  double m = std::acos(std::clamp(f / (h + kTiny), -1.0, 1.0));
  // acos covers only 0 to pi, so the sign of e picks the lower half of the circle.
  if (e < 0.0) m = -m;
  const double theta = h * kPi / 2.0;
  double p = std::cos(m) * std::sin(theta);
  double q = std::sin(m) * std::sin(theta);
  double r = -std::cos(theta);
  p = p - r * shiftX + centre.x;
  q = q - r * shiftY + centre.y;
  r = r + centre.z;
  ray = Apply(rotationT, Vec3{p, q, r});
  return true;
}

// On false, u and v are left alone, except when the pixel falls outside the eye's window, where
// both become 0.
bool CalibEye::RayToPixel(const Vec3& point, bool check, double& u, double& v) const {
  const Vec3 turned = Apply(rotation, point);
  const double d = turned.z;
  const double e = turned.x + d * shiftX - centre.x;
  const double f = turned.y + d * shiftY - centre.y;
  const double g = e * e + f * f;
  double h = std::acos(std::clamp(e / std::sqrt(g + kEpsilon), -1.0, 1.0));
  if (f < 0.0) h = -h;
  const double dz = d - centre.z;
  const double l = std::acos(std::clamp(-dz / std::sqrt(dz * dz + g), -1.0, 1.0)) * kTwoOverPi;
  double m = 0.0;
  double o = 0.0;
  if (distortion.version == 1) {
    // The negated test also turns away an l that is not a number, which a point exactly at the
    // centre produces through 0 / 0. In version 2 the isfinite test below catches that case.
    if (!(l <= fov / 180.0)) return false;
    const double a = std::sin(h) * l * magV;
    const double b = std::cos(h) * l * magH;
    const double rho = std::sqrt(a * a + b * b);
    const double k = distortion.Forward(rho) / (rho + kEpsilon);
    m = k * a;
    o = k * b;
  } else if (distortion.version == 2) {
    if (check && l > fov / 180.0) return false;
    const double r = distortion.Forward(l);
    m = std::sin(h) * r * magV;
    o = std::cos(h) * r * magH;
  } else {
    throw CalibModelError(kBadVersion);
  }
  const double pv = cy - scale * m - offsetY;
  const double pu = scale * o + cx + offsetX;
  if (!std::isfinite(pu) || !std::isfinite(pv)) return false;
  if (check && !(pu >= xMin && pu < xMax && pv >= 0.0 && pv < height)) {
    u = 0.0;
    v = 0.0;
    return false;
  }
  u = pu;
  v = pv;
  return true;
}

void PlaceEyes(CalibLensPair& pair) {
  const double half = pair.baseline / 2.0;
  pair.left.position = Vec3{pair.left.centre.x - half, pair.left.centre.y, pair.left.centre.z};
  pair.right.position = Vec3{pair.right.centre.x + half, pair.right.centre.y, pair.right.centre.z};
}

// u and w need not have unit length, since dividing by nn makes up for it. s and t may be
// negative, so the closest points can lie behind the origins. The x axis and a line along y
// through (0, 0, 1) give distance 1 and midpoint (0, 0, 0.5).
bool ClosestPointsOfRays(const Vec3& p0, const Vec3& u, const Vec3& q0, const Vec3& w, ClosestPoints& out) {
  const Vec3 n = Cross(u, w);
  const double nn = Dot(n, n);
  if (nn == 0.0) return false;
  const Vec3 c{q0.x - p0.x, q0.y - p0.y, q0.z - p0.z};
  const double s = Dot(Cross(c, w), n) / nn;
  const double t = Dot(Cross(c, u), n) / nn;
  const Vec3 p{p0.x + s * u.x, p0.y + s * u.y, p0.z + s * u.z};
  const Vec3 q{q0.x + t * w.x, q0.y + t * w.y, q0.z + t * w.z};
  const Vec3 d{p.x - q.x, p.y - q.y, p.z - q.z};
  out.distance = std::sqrt(Dot(d, d));
  out.midpoint = Vec3{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0, (p.z + q.z) / 2.0};
  return true;
}

void CalibLensRecord::ResetHeader() {
  for (int i = 0; i < kCalibOutputValues; ++i) header[i] = i < 10 ? 0.0 : -1.0;
}

namespace {

// Both models get their tables before the target is written, so an unusable model throws while the
// target is still unchanged.
void CopyPair(const CalibLensPair& from, CalibLensPair& to) {
  DistortionModel left;
  DistortionModel right;
  left.Assign(from.left.distortion);
  right.Assign(from.right.distortion);
  to = from;
  to.left.distortion = std::move(left);
  to.right.distortion = std::move(right);
}

}  // namespace

CalibLensRecord CopyCalibLens(const CalibLensRecord& source) {
  CalibLensRecord r;
  CopyPair(source.pair, r.pair);
  // The pristine pair comes from the working pair, so corrections already in the source become
  // part of the new record's starting point.
  CopyPair(r.pair, r.pristine);
  r.halfWidth = source.halfWidth;
  r.fullWidth = source.fullWidth;
  r.height = source.height;
  r.radiusUnit = r.pair.referenceLength / r.pair.pixelSize;
  return r;
}

void ApplyCorrections(const CalibLensPair& base, const double v[kCalibValues], CalibLensPair& pair) {
  CalibEye& right = pair.right;
  CalibEye& left = pair.left;
  right.pan = base.right.pan + v[0];
  right.tilt = base.right.tilt + v[1];
  right.roll = base.right.roll + v[2];
  right.offsetX = base.right.offsetX + v[3];
  right.offsetY = base.right.offsetY + v[4];
  left.pan = base.left.pan + v[5];
  left.tilt = base.left.tilt + v[6];
  left.roll = base.left.roll + v[7];
  left.offsetX = base.left.offsetX + v[8];
  left.offsetY = base.left.offsetY + v[9];
  right.UpdateRotation();
  left.UpdateRotation();
  PlaceEyes(pair);
}

void ApplyCalibResult(CalibLensRecord& record, const double result[kCalibOutputValues]) {
  ApplyCorrections(record.pristine, result, record.pair);
  std::copy(result, result + kCalibOutputValues, record.header);
}

}  // namespace hlx::autocalib
