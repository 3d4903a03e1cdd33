#pragma once
// Rational time stamps (ticks on a time scale of ticks per second, so that
// frame times of 1001/30000 s stay exact) and the reference time a playback
// chain compares its samples with.
#include <cstdint>

#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"

// Immutable once made; an operation that cannot give a valid stamp returns
// an empty pointer.
class FBCMovieKitTimeStamp : public CUObject {
 public:
  // Empty when the time scale is 0 or negative.
  static CUSharedPtr<FBCMovieKitTimeStamp> Create(std::int64_t value, std::int32_t timeScale);
  static CUSharedPtr<FBCMovieKitTimeStamp> Copy(const CUSharedPtr<FBCMovieKitTimeStamp>& stamp);

  std::int64_t GetValue() const { return m_value; }
  std::int32_t GetTimeScale() const { return m_timeScale; }

  // The same instant on another time scale, truncated toward zero; empty when
  // the scale is not positive or the value does not fit in 64 bits.
  CUSharedPtr<FBCMovieKitTimeStamp> ConvertScale(std::int32_t newTimeScale) const;
  // this - other, on the common scale of the two (see the .cpp); empty when
  // other is empty or a conversion fails.
  CUSharedPtr<FBCMovieKitTimeStamp> Subtract(const CUSharedPtr<FBCMovieKitTimeStamp>& other) const;
  // this / other truncated toward zero; 0 when other is empty or zero.
  std::int32_t DivideBy(const CUSharedPtr<FBCMovieKitTimeStamp>& other) const;

  // The least common multiple of two positive numbers; -1 when either is not
  // positive or the multiple is 2^31 or more.
  static std::int32_t LeastCommonMultiple(std::int32_t a, std::int32_t b);

 private:
  FBCMovieKitTimeStamp(std::int64_t value, std::int32_t timeScale) : m_value(value), m_timeScale(timeScale) {}

  const std::int64_t m_value;
  const std::int32_t m_timeScale;
};

// The chain's playback clock: a rate and the present time, read and written
// under one lock from the playback objects' and the tasks' threads.
class FBCMovieKitMovieReferenceTime : public CUObject {
 public:
  static CUSharedPtr<FBCMovieKitMovieReferenceTime> Create();

  float GetRate();
  void SetRate(float rate);
  // A copy of the present time, so the caller's stamp never changes.
  CUSharedPtr<FBCMovieKitTimeStamp> GetTime();
  // Keeps a copy of the stamp; an empty stamp leaves the time as it is.
  void SetTime(const CUSharedPtr<FBCMovieKitTimeStamp>& stamp);

 private:
  FBCMovieKitMovieReferenceTime();

  CURecursiveLock m_lock;
  float m_rate = 0.0f;
  CUSharedPtr<FBCMovieKitTimeStamp> m_currentTime;
};
