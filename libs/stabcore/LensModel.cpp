/*
 * Models how a lens distorts the height of a ray's image and inverts that by a lookup table, since
 * the distortion has no closed inverse here. A build checks the parameters, searches the ideal
 * height for each evenly spaced distorted height in parallel, and publishes the table only when
 * the whole search stayed within its budget; lookups then interpolate between neighbours. The
 * distortion's version also selects the order in which an eye's angle triples are multiplied into
 * its rotation. Angle setters change the stored angles, while the matrices follow only on a
 * rebuild, and model copies carry matrices and tables along.
 */
#include "libs/stabcore/LensModel.h"

#include "libs/kpmatch/Paral.h"
#include "libs/stabcore/StabParal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include "libs/optra/params/ParamNumbers.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace gorvin {
namespace {

// The row index is the version code itself, so the order of the rows must match the kLensVersion
// constants.
struct VersionRow {
  const char* text;
  double lowest;
  double highest;
};
constexpr VersionRow kVersionRows[3] = {{"0.0", 0.0, 0.0}, {"1.0", 1.0, 1.0}, {"2.31", 2.3, 2.31}};
// Version numbers are written with a few decimals; this much either side
// still counts.
constexpr double kVersionTolerance = 0.00001;

// 0.01 in the search's own rounding: its step starts a hundredth of the height.
constexpr double kSearchStepFraction = 0.010000000000000002;
// Absolute, not relative to the height. Near 1.0 doubles lie about 2e-16 apart, so the search can
// still land inside this band.
constexpr double kSearchTolerance = 1e-14;
constexpr int kSearchRounds = 10000;
// Rounds a whole table may take, per entry on average. An invertible
// distortion needs a few dozen per entry; one that cannot reach the table's
// heights (a pole or a maximum below lut_max) runs most entries to the round
// limit, which on a large table would take minutes.
constexpr std::uint64_t kAverageRoundBudget = 500;

void setError(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

}  // namespace

// The precision bits are tested first because the scale and the entry count are both derived from
// them; at most 30 bits also keeps the builder's 1u << bits within 32 bits.
bool checkIdealHeightParameters(const DISTORTION_T& d, std::string* error) {
  if (d.precision_bits < kMinPrecisionBits || d.precision_bits > kMaxPrecisionBits) {
    setError(error, kInvalidPrecisionBits);
    return false;
  }
  // Written as a negated comparison so that NaN is refused together with zero and negative values.
  if (!(d.lut_max > 0.0) || !std::isfinite(d.lut_max)) {
    setError(error, kInvalidMaximumValue);
    return false;
  }
  // a NaN or infinite coefficient makes every entry search run to its round
  // limit and gives nothing usable
  for (double c : d.coeff) {
    if (!std::isfinite(c)) {
      setError(error, kInvalidCoefficient);
      return false;
    }
  }
  const double scale = std::ldexp(1.0, d.precision_bits);
  // Counted in double, so a huge lut_max is refused here instead of overflowing the builder's
  // 32-bit count. With 12 bits and 1.12, 4096 * 1.12 = 4587.52 rounds up to 4588, plus one gives
  // 4589 entries.
  if (std::ceil(scale * d.lut_max) + 1.0 > static_cast<double>(kMaxIdealHeightEntries)) {
    setError(error, kInvalidMaximumValue);
    return false;
  }
  return true;
}

namespace {

// Horner form of c[0] x + c[1] x^2 up to c[5] x^6. There is no constant term, so height 0 stays 0
// under either distortion.
double polynomial(const double* c, double x) {
  return x * (c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5])))));
}

// Finds x with distortHeight(x) = h by walking from x = h and cutting the step to a tenth at each
// turn. It relies on the distortion rising with x. Besides reaching the tolerance, it ends when a
// step no longer changes the distorted value or x itself, so rounding cannot keep it going until
// the round limit.
double searchIdealHeight(const DISTORTION_T& d, double h, double scale, std::atomic<std::uint64_t>& rounds,
                         std::uint64_t budget) {
  double x = h;
  double step = std::max(kSearchStepFraction / scale, kSearchStepFraction * h);
  double previous = -1e300;
  bool descending = false;
  for (int round = 0; round < kSearchRounds; ++round) {
    // checked every 64 rounds; once over, the table is refused anyway
    if ((round & 63) == 63 && rounds.fetch_add(64, std::memory_order_relaxed) + 64 > budget) break;
    const double dist = distortHeight(d, x);
    if (dist == previous) break;
    previous = dist;
    if (h - kSearchTolerance <= dist && dist <= h + kSearchTolerance) break;
    double next;
    // With version 2, c[0] = 10, other coefficients 0 and h = 0.5, the start gives 0.525, so the
    // step drops from 0.005 to 0.0005 and x walks down. At 0.477 the value falls below 0.5, the
    // step becomes 0.00005 and x climbs again, closing in on about 0.47723.
    if (dist >= h) {
      if (!descending) {
        step *= 0.1;
        descending = true;
      }
      next = x - step;
    } else {
      if (descending) step *= 0.1;
      next = x + step;
      descending = false;
    }
    if (next == x) break;
    x = next;
  }
  return x;
}

}  // namespace

// Row 0 is not tried, because none is the fallback answer anyway. NaN fails both comparisons and
// also ends as none.
std::uint32_t lensVersionOfNumber(double value) {
  for (std::uint32_t v = 1; v <= 2; ++v) {
    if (kVersionRows[v].lowest - kVersionTolerance <= value && value <= kVersionRows[v].highest + kVersionTolerance)
      return v;
  }
  return kLensVersionNone;
}

std::uint32_t lensVersionOfText(const char* text) {
  if (text == nullptr) return kLensVersionNone;
  const std::uint32_t byNumber = lensVersionOfNumber(hlx::optra::ParamTextToDouble(text));
  if (byNumber != kLensVersionNone) return byNumber;
  if (std::strcmp(text, kVersionRows[1].text) == 0) return kLensVersion1;
  if (std::strcmp(text, kVersionRows[2].text) == 0) return kLensVersion2;
  return kLensVersionNone;
}

const char* lensVersionText(std::uint32_t version) {
  return version <= 2 ? kVersionRows[version].text : kVersionRows[0].text;
}

bool rotationFromAngles(double lambda, double psi, double roll, int order, Mat3& out) {
  if (order != 1 && order != 2) return false;
  const double cl = std::cos(lambda), sl = std::sin(lambda);
  const double cp = std::cos(psi), sp = std::sin(psi);
  const double cr = std::cos(roll), sr = std::sin(roll);
  const Mat3 ry = {cl, 0, sl, 0, 1, 0, -sl, 0, cl};
  const Mat3 rx = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  const Mat3 rz = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  // With column vectors the rightmost factor acts first: the roll for order 1, lambda for order 2.
  // The two orders agree only in special cases, such as a single nonzero angle.
  out = order == 1 ? matMul3(matMul3(ry, rx), rz) : matMul3(matMul3(rz, rx), ry);
  return true;
}

Mat3 matMul3(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  return r;
}

Mat3 transpose3(const Mat3& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

// Multiplies the seven steps left to right, so the pre angles form the leftmost factor and post2
// the rightmost. The eye and m_eye angles are summed before they become one matrix, which differs
// from multiplying two.
bool FISHEYE_T::rebuildRotation() {
  const int order = distortion.version >= 3 ? 0 : static_cast<int>(distortion.version);
  const double angles[7][3] = {
      {pre_lambda, pre_psi, pre_roll},
      {pre2_lambda, pre2_psi, pre2_roll},
      {eye_lambda + m_eye_lambda, eye_psi + m_eye_psi, eye_roll + m_eye_roll},
      {0.0, camera_psi, camera_roll},
      {is_lambda, is_psi, is_roll},
      {post_lambda, post_psi, post_roll},
      {post2_lambda, post2_psi, post2_roll},
  };
  Mat3 r;
  // All steps share one order, so testing the first call covers the rest. The product is kept in a
  // local, leaving the members untouched on failure.
  if (!rotationFromAngles(angles[0][0], angles[0][1], angles[0][2], order, r)) return false;
  for (int k = 1; k < 7; ++k) {
    Mat3 step;
    rotationFromAngles(angles[k][0], angles[k][1], angles[k][2], order, step);
    r = matMul3(r, step);
  }
  rotation = r;
  // The transpose of a rotation is its inverse, so the two members must be set together.
  rotation_t = transpose3(r);
  return true;
}

// With c[0] = 10, the rest 0 and x = 0.5, P is 5: version 1 gives 50 / 95 = 0.5263, the other form
// 1.05 * 0.5 = 0.525. Version 1 has a pole where P reaches 100.
double distortHeight(const DISTORTION_T& d, double x) {
  const double p = polynomial(d.coeff, x);
  if (d.version == kLensVersion1) return 100.0 * x / (100.0 - p);
  return (1.0 + 0.01 * p) * x;
}

bool buildIdealHeightTable(DISTORTION_T& d, std::string* error, int threads) {
  if (!checkIdealHeightParameters(d, error)) return false;
  const std::uint32_t scale = 1u << d.precision_bits;
  const auto count = static_cast<std::uint32_t>(std::ceil(static_cast<double>(scale) * d.lut_max)) + 1u;
  // The old table goes before the new one is allocated, so a later failure leaves no table rather
  // than one that disagrees with the parameters.
  d.table.reset();
  d.scale = 0;
  d.count = 0;
  std::unique_ptr<double[]> table(new (std::nothrow) double[count]);
  if (!table) {
    setError(error, "not enough memory for the ideal-height table");
    return false;
  }
  double* entries = table.get();
  const double dscale = static_cast<double>(scale);
  const DISTORTION_T& params = d;
  std::atomic<std::uint64_t> rounds{0};
  const std::uint64_t budget = kAverageRoundBudget * count;
  // Entry i answers for the distorted height i / scale. Workers write separate entries and share
  // only the round counter.
  paral::parallelFor(paral::makePolicy(threads), 0, static_cast<int>(count), [&](int i) {
    entries[i] = searchIdealHeight(params, static_cast<double>(i) / dscale, dscale, rounds, budget);
  });
  // A search cut short has pushed the counter past the budget, so this test keeps unfinished
  // entries from being published.
  if (rounds.load() > budget) {
    setError(error, kInvalidCoefficient);
    return false;
  }
  d.table = std::move(table);
  d.scale = scale;
  d.count = count;
  return true;
}

// dst's parameters must be set before the call, as they decide whether src's table fits and are
// what a build works from.
bool copyIdealHeightTable(DISTORTION_T& dst, const DISTORTION_T& src, std::string* error) {
  if (!checkIdealHeightParameters(dst, error)) return false;
  if (&dst == &src && dst.table) return true;
  const bool same = dst.version == src.version && dst.precision_bits == src.precision_bits &&
                    dst.lut_max == src.lut_max && std::equal(dst.coeff, dst.coeff + 6, src.coeff);
  if (same && src.table) {
    std::unique_ptr<double[]> table(new (std::nothrow) double[src.count]);
    if (!table) {
      dst.table.reset();
      dst.scale = dst.count = 0;
      setError(error, "not enough memory for the ideal-height table");
      return false;
    }
    std::copy(src.table.get(), src.table.get() + src.count, table.get());
    dst.table = std::move(table);
    dst.scale = src.scale;
    dst.count = src.count;
    return true;
  }
  return buildIdealHeightTable(dst, error);
}

// For r = 0.3 and scale 4096, t is 1228.8, so the result is 0.8 * table[1229] + 0.2 * table[1228].
double idealHeight(const DISTORTION_T& d, double r) {
  if (!d.table || d.count < 2) return std::numeric_limits<double>::quiet_NaN();
  double t = std::fabs(r) * static_cast<double>(d.scale);
  // NaN must leave here: it would pass the clamp below and has no valid conversion to an index.
  if (std::isnan(t)) return t;
  // Keeps k + 1 inside the table. With 4589 entries t stops at 4587, so larger heights, infinity
  // included, all return entry 4587.
  const double limit = static_cast<double>(d.count - 2);
  if (t > limit) t = limit;
  const double i = std::floor(t);
  const double f = (i + 1.0) - t;
  const auto k = static_cast<std::size_t>(i);
  return (1.0 - f) * d.table[k + 1] + f * d.table[k];
}

bool copyEye(FISHEYE_T& dst, const FISHEYE_T& src) {
  if (&dst == &src) return true;
  dst.pre_lambda = src.pre_lambda, dst.pre_psi = src.pre_psi, dst.pre_roll = src.pre_roll;
  dst.pre2_lambda = src.pre2_lambda, dst.pre2_psi = src.pre2_psi, dst.pre2_roll = src.pre2_roll;
  dst.eye_lambda = src.eye_lambda, dst.eye_psi = src.eye_psi, dst.eye_roll = src.eye_roll;
  dst.m_eye_lambda = src.m_eye_lambda, dst.m_eye_psi = src.m_eye_psi, dst.m_eye_roll = src.m_eye_roll;
  dst.camera_psi = src.camera_psi, dst.camera_roll = src.camera_roll;
  dst.is_lambda = src.is_lambda, dst.is_psi = src.is_psi, dst.is_roll = src.is_roll;
  dst.post_lambda = src.post_lambda, dst.post_psi = src.post_psi, dst.post_roll = src.post_roll;
  dst.post2_lambda = src.post2_lambda, dst.post2_psi = src.post2_psi, dst.post2_roll = src.post2_roll;
  dst.shift_x = src.shift_x, dst.shift_y = src.shift_y;
  dst.translate_x = src.translate_x, dst.translate_y = src.translate_y, dst.translate_z = src.translate_z;
  dst.rotation = src.rotation;
  dst.rotation_t = src.rotation_t;
  dst.half_width = src.half_width;
  dst.input_height = src.input_height;
  dst.radius90_px = src.radius90_px;
  dst.centre_x = src.centre_x, dst.centre_y = src.centre_y;
  dst.fov_deg = src.fov_deg;
  dst.x_begin = src.x_begin, dst.x_end = src.x_end;
  dst.extra_angle_of_view = src.extra_angle_of_view;
  dst.magnify_v = src.magnify_v, dst.magnify_h = src.magnify_h;
  dst.x0_px = src.x0_px, dst.y0_px = src.y0_px;
  dst.distortion.version = src.distortion.version;
  std::copy(src.distortion.coeff, src.distortion.coeff + 6, dst.distortion.coeff);
  dst.distortion.precision_bits = src.distortion.precision_bits;
  dst.distortion.lut_max = src.distortion.lut_max;
  // Must follow the version, coefficient, precision and lut_max copies above, which it compares
  // with src's.
  const bool tableOk = copyIdealHeightTable(dst.distortion, src.distortion);
  dst.pers_focal_length = src.pers_focal_length;
  return tableOk;
}

bool STEREO_FISHEYE_T::copyModel(const STEREO_FISHEYE_T& o) {
  if (this == &o) return true;
  // Both eyes are copied before the results are combined, so a failure on the left does not leave
  // the right eye stale.
  const bool leftOk = copyEye(left, o.left);
  const bool rightOk = copyEye(right, o.right);
  output_width = o.output_width, output_height = o.output_height;
  input_width = o.input_width, input_height = o.input_height;
  baseline = o.baseline, baseline_y = o.baseline_y, baseline_z = o.baseline_z;
  pixel_pitch_mm = o.pixel_pitch_mm;
  circle_distance_mm = o.circle_distance_mm;
  radius90_mm = o.radius90_mm;
  equirect_magnify_h = o.equirect_magnify_h, equirect_magnify_v = o.equirect_magnify_v;
  return leftOk && rightOk;
}

bool STEREO_FISHEYE_T::copyFrom(const IStereoFisheye* other) {
  if (other == nullptr || !(other->interfaceId() == kStereoFisheyeId)) return false;
  const auto* model = dynamic_cast<const STEREO_FISHEYE_T*>(other);
  if (model == nullptr) return false;
  return copyModel(*model);
}

// The adjustments add to what is stored: applying a lambda of 0.01 twice gives 0.02. The camera
// angles are cleared before the rebuild so that the new matrices no longer contain them.
void STEREO_FISHEYE_T::addEyeAdjust(const EyeAdjustPair& adjust, bool rebuild, bool resetCamera) {
  const auto apply = [&](FISHEYE_T& eye, const double* block) {
    if (resetCamera) eye.camera_psi = eye.camera_roll = 0.0;
    eye.eye_lambda += block[0];
    eye.eye_psi += block[1];
    eye.eye_roll += block[2];
    eye.x0_px += block[3];
    eye.y0_px += block[4];
    if (rebuild) eye.rebuildRotation();
  };
  apply(left, adjust.left);
  apply(right, adjust.right);
}

// Replaces the previous values instead of adding to them, and stores the third angle with its sign
// flipped.
void STEREO_FISHEYE_T::setIsAngles(double a, double b, double c, bool rebuild) {
  for (FISHEYE_T* eye : {&left, &right}) {
    eye->is_lambda = a;
    eye->is_psi = b;
    eye->is_roll = -c;
    if (rebuild) eye->rebuildRotation();
  }
}

// Leaves the matrices as they were; the new angles take effect at the next rebuild, for instance
// through setIsAngles with rebuild set.
void STEREO_FISHEYE_T::setCameraAngles(double a, double b) {
  for (FISHEYE_T* eye : {&left, &right}) {
    eye->camera_psi = a;
    eye->camera_roll = b;
  }
}

// The interface's destructor is protected, so a holder of an interface pointer ends the object
// through this call and must not use the pointer afterwards.
void STEREO_FISHEYE_T::release() { delete this; }

STEREO_FISHEYE_T* createStereoFisheye() { return new (std::nothrow) STEREO_FISHEYE_T(); }

}  // namespace gorvin
