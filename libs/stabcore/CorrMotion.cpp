#include "libs/stabcore/CorrMotion.h"

#include <algorithm>
#include <cmath>

#include "libs/stabcore/StabMath.h"

namespace gorvin {

namespace {

using Angles = tu::EulerAngles<double>;

// (180 / pi)^2 / 2: the Gaussian's factor for a sigma given in degrees.
constexpr double kHalfSquaredDegreesPerRadian = 1641.403175005872;

// Half-widths beyond any movie's length are cut to this, so that a wild
// period cannot stall a run (the samples past the ends all repeat them).
constexpr long long kMaxHalfWidth = 1 << 20;

long long halfWidth(long long length) { return std::clamp<long long>(length / 2, 0, kMaxHalfWidth); }

// Decimal digits [first, first + count) of a value.
long long digits(unsigned long long value, int first, int count) {
  for (int i = 0; i < first; ++i) value /= 10;
  unsigned long long modulus = 1;
  for (int i = 0; i < count; ++i) modulus *= 10;
  return static_cast<long long>(value % modulus);
}

// Samples outside the list count as its first or last element.
class ClampedMotions {
 public:
  ClampedMotions(const Angles* motions, long long count) : motions_(motions), last_(count - 1) {}
  const Angles& operator[](long long i) const { return motions_[std::clamp<long long>(i, 0, last_)]; }

 private:
  const Angles* motions_;
  long long last_;
};

Angles meanOver(const ClampedMotions& m, long long centre, long long half) {
  Angles sum;
  for (long long j = centre - half; j <= centre + half; ++j) sum += m[j];
  return sum / static_cast<double>(2 * half + 1);
}

// The weights of one sample by smoothing mode, from its difference to the
// base mean.
Angles weightsOf(long long mode, const Angles& d, double g) {
  switch (mode) {
    case 1:
      return {std::exp(-g * d.pan * d.pan), std::exp(-g * d.tilt * d.tilt), 1.0};
    case 2: {
      const double t = d.pan + d.tilt * d.tilt;
      const double w = std::exp(-g * t * t);
      return {w, w, 1.0};
    }
    case 3: {
      const double t = d.pan + d.tilt * d.tilt;
      const double w = std::exp(-g * t * t);
      return {w, w, w};
    }
    case 4:
      return {std::exp(-g * d.pan * d.pan), std::exp(-g * d.tilt * d.tilt), std::exp(-g * d.roll * d.roll)};
    default:
      return {1.0, 1.0, 1.0};
  }
}

// The weighted mean over the window around a base mean; an axis whose
// weights add up to 0 or to no finite number takes the plain mean.
Angles weightedMean(const ClampedMotions& m, long long f, long long h, long long mode, double fps,
                    std::int32_t period, double corrSigma) {
  const long long b = std::min<long long>(period, roundHalfAway(2.0 * fps));
  const Angles base = meanOver(m, f, halfWidth(b));
  double g = kHalfSquaredDegreesPerRadian / (corrSigma * corrSigma);
  if (mode == 2 || mode == 3) g *= 2.0;
  Angles weighted, weights;
  for (long long j = f - h; j <= f + h; ++j) {
    const Angles w = weightsOf(mode, m[j] - base, g);
    weighted += w * m[j];
    weights += w;
  }
  const Angles plain = meanOver(m, f, h);
  Angles target;
  for (int a = 0; a < 3; ++a) {
    const bool usable = weights[a] != 0.0 && std::isfinite(weights[a]) && std::isfinite(weighted[a]);
    target[a] = usable ? weighted[a] / weights[a] : plain[a];
  }
  return target;
}

}  // namespace

}  // namespace gorvin

int calc_corr_motion(std::int32_t frame, tu::EulerAngles<double>& out, const tu::EulerAngles<double>* motions,
                     std::uint64_t count, double fps, std::int32_t period, double corr_sigma,
                     std::uint64_t corr_flags) {
  using namespace gorvin;
  if (motions == nullptr || frame < 0 || static_cast<std::uint64_t>(frame) >= count) return kCorrFrameOutOfRange;
  // Only indices up to the frame's neighbourhood are read; the clamp keeps
  // the list's length in signed range.
  const long long n = static_cast<long long>(std::min<std::uint64_t>(count, 1ull << 62));
  const ClampedMotions m(motions, n);

  const long long signedFlags = static_cast<long long>(corr_flags);
  const unsigned long long flags =
      signedFlags < 0 ? 0ull - static_cast<unsigned long long>(signedFlags) : static_cast<unsigned long long>(signedFlags);
  const long long mode = digits(flags, 0, 2);

  const long long w = roundHalfAway(period * fps * kPerNominalFrame);
  const long long h = halfWidth(w);
  const Angles target = mode == 0 ? meanOver(m, frame, h) : weightedMean(m, frame, h, mode, fps, period, corr_sigma);

  const long long limitDegrees[3] = {digits(flags, 9, 3), digits(flags, 6, 3), digits(flags, 3, 3)};
  const bool locked[3] = {digits(flags, 14, 1) != 0, digits(flags, 13, 1) != 0, digits(flags, 12, 1) != 0};
  Angles correction;
  for (int a = 0; a < 3; ++a) {
    const double limit = static_cast<double>(limitDegrees[a] == 0 ? 90 : limitDegrees[a]) * kRadiansPerDegree;
    const double t = locked[a] ? 0.0 : target[a];
    correction[a] = std::clamp(t - m[frame][a], -limit, limit);
  }
  out = correction;
  return 0;
}
