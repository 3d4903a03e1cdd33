#include "libs/stabcore/KeypointFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "libs/stabcore/Projection.h"
#include "libs/stabcore/Resample.h"
#include "libs/stabcore/StabMath.h"
#include "libs/stabcore/StabParal.h"

namespace gorvin {

namespace {

// Match records are read with this element size: the stabiliser uses only
// their first four floats.
constexpr int kMatchElementSize = 104;
constexpr int kStripes = 16;
constexpr int kImageRefused = 13;

fpu::KeypointImageView viewOf(zve::XMatM& m) {
  return fpu::KeypointImageView{m.data(), m.rows(), m.cols(), m.type(), m.step(true)};
}

// A view of columns [x, x + width) and rows [0, height) of a float image.
zve::XMatM subImage(const zve::XMatM& image, int x, int width, int height) {
  zve::XMatM view = image;
  view.header().data = image.header().data + static_cast<ptrdiff_t>(x) * sizeof(float);
  view.header().cols = width;
  view.header().rows = height;
  return view;
}

// What the epipolar test of one left keypoint needs besides the right
// keypoint: the cosine of its azimuth and the band (low, high) of
// cos(azimuth) * b outside which the test's answer is false. The band's
// edges are the tangents of the elevation -+ (threshold + kBandMargin):
// atan and tan are within an ulp of the true functions, so a product below
// low has an atan below elevation - threshold - kBandMargin + 1e-15, its
// distance from the elevation is above the threshold, and the formula
// answers false too (likewise above high). A band with an edge within
// kBandGuard of a right angle is left open; there the formula decides.
struct EpipolarBand {
  double azimuth, elevation, threshold;  // the keypoint and test it is for
  double cosine, low, high;
};

constexpr double kBandMargin = 1e-9;  // radians, far above the ulps of atan and tan
constexpr double kBandGuard = 0.01;   // radians

// The matcher asks the epipolar test about every candidate of one left
// keypoint before it takes the next: the band is kept from the last call
// on the thread and made anew only for another keypoint or threshold.
const EpipolarBand& bandOf(const ConvertedKeypoint& p, double threshold) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  thread_local EpipolarBand band{kNaN, kNaN, kNaN, kNaN, -kInfinity, kInfinity};
  if (p.a == band.azimuth && p.b == band.elevation && threshold == band.threshold) return band;
  band.azimuth = p.a;
  band.elevation = p.b;
  band.threshold = threshold;
  band.cosine = std::cos(p.a);
  const double below = p.b - threshold - kBandMargin, above = p.b + threshold + kBandMargin;
  const double rightAngle = std::numbers::pi / 2;
  // Only where the tangent grows from edge to edge; a NaN leaves it open.
  const bool closed = below > -rightAngle + kBandGuard && above < rightAngle - kBandGuard && below <= above;
  band.low = closed ? std::tan(below) : -kInfinity;
  band.high = closed ? std::tan(above) : kInfinity;
  return band;
}

int stripeOf(float x, float width) {
  for (int k = kStripes - 1; k > 0; --k) {
    if (x >= k * width) return k;
  }
  return 0;
}

}  // namespace

void pixelToAngles(const float* xy, void* converted, void* context) {
  const auto* c = static_cast<const ConversionContext*>(context);
  ConvertedKeypoint out{xy[0], xy[1], 0.0, kUnmappedAzimuth};
  const float x = xy[0] * c->shrink, y = xy[1] * c->shrink;
  double rx, ry, rz;
  // The eye records take whole-frame pixels; the right eye's image is the
  // frame's left half.
  const bool mapped = c->leftHalf ? pixelToRay(c->lens->right, x, y, false, rx, ry, rz)
                                  : pixelToRay(c->lens->left, x + c->lens->input_width / 2, y, false, rx, ry, rz);
  if (mapped) {
    const double n = std::sqrt(rx * rx + ry * ry + rz * rz);
    out.a = std::atan2(rx / n, rz / n);
    out.b = c->leftHalf ? std::asin(ry / n) : std::tan(std::asin(ry / n)) / std::cos(out.a);
  }
  std::memcpy(converted, &out, sizeof out);
}

bool epipolarCheck(const void* left, const void* right, void* context, const std::int32_t*) {
  const auto* c = static_cast<const ConversionContext*>(context);
  ConvertedKeypoint p, q;
  std::memcpy(&p, left, sizeof p);
  std::memcpy(&q, right, sizeof q);
  if (p.a == kUnmappedAzimuth || q.a == kUnmappedAzimuth || q.a < p.a) return false;
  const EpipolarBand& band = bandOf(p, c->epiTh);
  const double t = band.cosine * q.b;
  if (t < band.low || t > band.high) return false;  // most candidates: no atan
  return std::abs(std::atan(t) - p.b) < c->epiTh;
}

KeypointFrontEnd::KeypointFrontEnd(const STEREO_FISHEYE_T& lens) : lens_(lens) { context_.lens = &lens_; }

KeypointFrontEnd::~KeypointFrontEnd() { releaseEngine(); }

void KeypointFrontEnd::releaseSlot(Slot& slot) {
  for (KeypointSetHandle*& set : slot.sets) {
    bof_release_kp(set);
    set = nullptr;
  }
  slot.points.clear();
  slot.frame = -1;
}

void KeypointFrontEnd::releaseEngine() {
  bof_release_match(stereo_);
  bof_release_match(temporal_);
  stereo_ = temporal_ = nullptr;
  for (Slot& slot : ring_) releaseSlot(slot);  // sets go before their engine
  bof_release(engine_);
  engine_ = nullptr;
}

int KeypointFrontEnd::setup(const char* name, int width, int height, float shrink, int shrinkMethod, bool showInfo,
                            int threads, int ringSize, double epiThDegrees) {
  shrinkMethod_ = shrinkMethod;
  context_.shrink = shrink;
  context_.epiTh = epiThDegrees * kRadiansPerDegree;
  offset_ = halfPixelOffset(shrink);
  threads_ = std::max(threads, 1);
  releaseEngine();
  engine_ = bof_create(name, width, height, showInfo ? 1 : 0, threads);
  if (engine_ == nullptr) return kEngineLayer | 4;
  if (bof_setup(engine_) < 0) {
    bof_release(engine_);
    engine_ = nullptr;
    return kEngineLayer | 1;
  }
  showInfo_ = showInfo;
  width_ = width;
  height_ = height;
  eyeWidth_ = static_cast<int>(roundHalfAway(width * static_cast<double>(shrink)));
  ring_.resize(static_cast<size_t>(std::max(ringSize, 1)));
  for (Slot& slot : ring_) slot.frame = -1;
  stereo_ = bof_create_match(engine_, 0);
  temporal_ = bof_create_match(engine_, 1);
  return 0;
}

zve::XMatM KeypointFrontEnd::shrunkenHalf(const zve::XMatM& half) const {
  if (shrinkMethod_ != 0) {
    const int factor = static_cast<int>(context_.shrink);
    if (factor == 1) return half;
    zve::XMatM out(half.rows() / factor, half.cols() / factor, zve::kDepthF32);
    if (!shrinkBox(half, out, factor, threads_)) return zve::XMatM();
    return out;
  }
  zve::XMat_<float> wide, out;
  resampleWidth(wide, half, 1.0f / context_.shrink, 0, threads_);
  resampleHeight(out, wide, 1.0f / context_.shrink, 0, threads_);
  return out;
}

std::vector<MatchPoints> KeypointFrontEnd::matchPoints(MatchSetHandle* matches) const {
  std::vector<MatchPoints> points;
  const int n = bof_get_data_matches(matches, nullptr, 0, 0);
  if (n < 1) return points;
  std::vector<unsigned char> records(static_cast<size_t>(n) * kMatchElementSize);
  const int copied = bof_get_data_matches(matches, records.data(), n, kMatchElementSize);
  points.resize(static_cast<size_t>(std::max(copied, 0)));
  for (size_t i = 0; i < points.size(); ++i) std::memcpy(&points[i], &records[i * kMatchElementSize], sizeof(MatchPoints));
  return points;
}

bool KeypointFrontEnd::triangulateMatch(const MatchPoints& m, StereoPoint& point) const {
  const float xl = fullResolution(m.xA, context_.shrink, offset_), yl = fullResolution(m.yA, context_.shrink, offset_);
  const float xr = fullResolution(m.xB, context_.shrink, offset_), yr = fullResolution(m.yB, context_.shrink, offset_);
  double position[3], gap;
  // The left eye's pixel lies in the frame's right half.
  if (!triangulate(lens_, xr + eyeWidth_, yr, xl, yl, position, gap)) return false;
  point = {xl, yl, xr, yr, position[0], position[1], position[2]};
  return true;
}

int KeypointFrontEnd::detectFrame(int frame, const zve::XMatM& image) {
  if (engine_ == nullptr || frame < 0) return kImageRefused;
  const int fullWidth = eyeWidth_;
  const int fullHeight = static_cast<int>(roundHalfAway(height_ * static_cast<double>(context_.shrink)));
  if (zve::extract_TypeCID(image.type()) != zve::kDepthF32 || image.cols() < 2 * fullWidth ||
      image.rows() < fullHeight) {
    return kImageRefused;
  }
  Slot& slot = ring_[static_cast<size_t>(slotOf(frame))];
  releaseSlot(slot);
  for (KeypointSetHandle*& set : slot.sets) set = bof_create_kp(engine_);

  zve::XMatM left = shrunkenHalf(subImage(image, 0, fullWidth, fullHeight));
  zve::XMatM right = shrunkenHalf(subImage(image, fullWidth, fullWidth, fullHeight));
  fpu::KeypointImageView leftView = viewOf(left), rightView = viewOf(right);
  bof_detect_kp(slot.sets[0], &leftView);
  context_.leftHalf = 1;
  bof_convert_kp(slot.sets[0], pixelToAngles, &context_);
  bof_detect_kp(slot.sets[1], &rightView);
  context_.leftHalf = 0;
  bof_convert_kp(slot.sets[1], pixelToAngles, &context_);
  slot.frame = frame;

  std::vector<MatchPoints> stereo;
  if (bof_match_kps(slot.sets[0], slot.sets[1], stereo_, 0, epipolarCheck, &context_) >= 1) stereo = matchPoints(stereo_);
  // Each match is triangulated on its own, side by side (on the whole team,
  // whatever the count: a smaller team would end the pool's other threads);
  // the points that succeed are kept in match order.
  const int count = static_cast<int>(stereo.size());
  std::vector<StereoPoint> found(stereo.size());
  std::vector<char> ok(stereo.size(), 0);
  paral::parallelFor(paral::makePolicy(count > 1 ? threads_ : 1), 0, count, [&](int i) {
    ok[static_cast<size_t>(i)] = triangulateMatch(stereo[static_cast<size_t>(i)], found[static_cast<size_t>(i)]) ? 1 : 0;
  });
  slot.points.reserve(stereo.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (ok[i] != 0) slot.points.push_back(found[i]);
  }
  return 0;
}

std::vector<ChronoPosInfo> KeypointFrontEnd::makeChronoPos(int earlierSlot, int laterSlot, double limit2) {
  std::vector<ChronoPosInfo> result;
  if (earlierSlot < 0 || laterSlot < 0 || earlierSlot >= ringSize() || laterSlot >= ringSize()) return result;
  Slot& a = ring_[static_cast<size_t>(earlierSlot)];
  Slot& b = ring_[static_cast<size_t>(laterSlot)];
  if (bof_match_kps(a.sets[0], b.sets[0], temporal_, 0, nullptr, nullptr) < 1) return result;
  const std::vector<MatchPoints> matches = matchPoints(temporal_);
  if (matches.empty()) return result;

  // Sixteen stripes across the eye whatever the threads, so that the order
  // of the pairs (which the thinning walks) is the same on any machine.
  const float width = static_cast<float>(width_) * context_.shrink / kStripes;
  std::vector<MatchPoints> stripeMatches[kStripes];
  std::vector<ChronoPosInfo> stripeOut[kStripes];
  for (int k = 0; k < kStripes; ++k) {
    stripeMatches[k].reserve(2 * matches.size() / kStripes);
    stripeOut[k].reserve(2 * matches.size() / kStripes);
  }
  for (const MatchPoints& m : matches) {
    stripeMatches[stripeOf(fullResolution(m.xB, context_.shrink, offset_), width)].push_back(m);
  }
  // A match finds its later stereo point by the very coordinates the point
  // is striped by, so one index of the later frame serves every stripe:
  // the points at those coordinates all lie in the match's stripe, in the
  // list's order.
  const StereoPointIndex earlier(a.points), later(b.points);
  // The stabiliser's own thread count: a team larger than the others of the
  // frame would leave its extra threads idle in every later loop.
  paral::parallelFor(paral::makePolicy(std::min(kStripes, threads_)), 0, kStripes, [&](int k) {
    MatchPairing pairing{stripeMatches[k].data(), context_.shrink, offset_, limit2, &later, &earlier, &stripeOut[k]};
    for (int i = 0; i < static_cast<int>(stripeMatches[k].size()); ++i) pairMatchAngles(&pairing, i);
  });
  for (const std::vector<ChronoPosInfo>& out : stripeOut) result.insert(result.end(), out.begin(), out.end());
  return result;
}

}  // namespace gorvin
