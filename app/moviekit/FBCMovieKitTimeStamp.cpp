/*
 * Does time arithmetic on value and scale pairs in 64-bit integers where it can, and in doubles
 * where it cannot. Two stamps of one scale are worked on by their raw values. For differing scales
 * Subtract first brings both to a common scale through LeastCommonMultiple and ConvertScale, while
 * DivideBy divides their lengths in seconds. The reference time keeps one such stamp and a rate
 * under its lock, and passes stamps in and out as copies.
 */
#include "app/moviekit/FBCMovieKitTimeStamp.h"

#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#include "app/foundation/CUAutoLock.h"

namespace {
// The scale two stamps are compared on when their scales have no common
// multiple below 2^31.
constexpr std::int32_t kFallbackCommonScale = 241500000;
// 2^63 is exact as a double, while the largest 64-bit integer is not and would round up to it, so
// range tests compare strictly against this.
constexpr double kTwoTo63 = 9223372036854775808.0;
}  // namespace

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitTimeStamp::Create(std::int64_t value, std::int32_t timeScale) {
  if (timeScale <= 0) return {};
  return CUSharedPtr<FBCMovieKitTimeStamp>(new (std::nothrow) FBCMovieKitTimeStamp(value, timeScale));
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitTimeStamp::Copy(const CUSharedPtr<FBCMovieKitTimeStamp>& stamp) {
  if (!stamp) return {};
  return Create(stamp->m_value, stamp->m_timeScale);
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitTimeStamp::ConvertScale(std::int32_t newTimeScale) const {
  if (newTimeScale <= 0) return {};
  // Exact in 64-bit integers whenever value * newTimeScale fits, on either
  // side of zero; only larger magnitudes go through double precision.
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / newTimeScale;
  if (m_value < limit && m_value > -limit) {
    // Multiplying before dividing keeps the precision: 1001 at scale 30000 becomes 1001 * 90000 /
    // 30000 = 3003 at scale 90000.
    return Create(m_value * newTimeScale / m_timeScale, newTimeScale);
  }
  const double x = static_cast<double>(m_value) * newTimeScale / m_timeScale;
  if (!(x < kTwoTo63 && x > -kTwoTo63)) return {};
  return Create(static_cast<std::int64_t>(std::trunc(x)), newTimeScale);
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitTimeStamp::Subtract(const CUSharedPtr<FBCMovieKitTimeStamp>& other) const {
  if (!other) return {};
  if (m_timeScale == other->m_timeScale) return Create(m_value - other->m_value, m_timeScale);
  std::int32_t common = LeastCommonMultiple(m_timeScale, other->m_timeScale);
  // On the fallback scale the conversions may truncate, so the difference can be off by a tick or
  // so of that scale. With a true multiple it is exact: 1/24 - 1/30 becomes 5/120 - 4/120 = 1/120.
  if (common < 1) common = kFallbackCommonScale;
  CUSharedPtr<FBCMovieKitTimeStamp> mine = ConvertScale(common);
  CUSharedPtr<FBCMovieKitTimeStamp> theirs = other->ConvertScale(common);
  if (!mine || !theirs) return {};
  return Create(mine->m_value - theirs->m_value, common);
}

std::int32_t FBCMovieKitTimeStamp::DivideBy(const CUSharedPtr<FBCMovieKitTimeStamp>& other) const {
  if (!other) return 0;
  if (m_timeScale == other->m_timeScale) {
    if (other->m_value == 0) return 0;
    // INT64_MIN / -1 is the one quotient that does not fit.
    if (m_value == std::numeric_limits<std::int64_t>::min() && other->m_value == -1) {
      return 0;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_value / other->m_value));
  }
  const double a = static_cast<double>(m_value) / m_timeScale;
  const double b = static_cast<double>(other->m_value) / other->m_timeScale;
  if (!(b > 0.0)) return 0;
  const double q = std::trunc(a / b);
  // The range is tested before the cast because converting a double outside the 32-bit range to an
  // integer is undefined.
  if (q >= 2147483648.0 || q < -2147483648.0) return 0;
  return static_cast<std::int32_t>(q);
}

std::int32_t FBCMovieKitTimeStamp::LeastCommonMultiple(std::int32_t a, std::int32_t b) {
  if (a <= 0 || b <= 0) return -1;
  // Widened to 64 bits, the product of two 31-bit numbers cannot overflow before the test below.
  // For 24000 and 30000 the divisor is 6000, giving 4 * 30000 = 120000.
  const std::int64_t multiple = static_cast<std::int64_t>(a) / std::gcd(a, b) * b;
  if (multiple >= (std::int64_t{1} << 31)) return -1;
  return static_cast<std::int32_t>(multiple);
}

FBCMovieKitMovieReferenceTime::FBCMovieKitMovieReferenceTime() : m_currentTime(FBCMovieKitTimeStamp::Create(0, 1)) {}

CUSharedPtr<FBCMovieKitMovieReferenceTime> FBCMovieKitMovieReferenceTime::Create() {
  return CUSharedPtr<FBCMovieKitMovieReferenceTime>(new (std::nothrow) FBCMovieKitMovieReferenceTime());
}

float FBCMovieKitMovieReferenceTime::GetRate() {
  CUAutoLock hold(&m_lock);
  return m_rate;
}

void FBCMovieKitMovieReferenceTime::SetRate(float rate) {
  CUAutoLock hold(&m_lock);
  m_rate = rate;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMovieReferenceTime::GetTime() {
  CUAutoLock hold(&m_lock);
  return FBCMovieKitTimeStamp::Copy(m_currentTime);
}

void FBCMovieKitMovieReferenceTime::SetTime(const CUSharedPtr<FBCMovieKitTimeStamp>& stamp) {
  // Copied before the lock is taken, so the lock covers only the pointer assignment.
  CUSharedPtr<FBCMovieKitTimeStamp> copy = FBCMovieKitTimeStamp::Copy(stamp);
  if (!copy) return;
  CUAutoLock hold(&m_lock);
  m_currentTime = copy;
}
