#pragma once
// Frame pacing: which frame a source reads next. A pacer walks the frames of
// the source's range, handles seeks (starting at the key frame at or before
// the target and marking the frames before the target as skip frames) and,
// in playback, skips frames when the chain falls behind the clock: the
// long-GOP pacer jumps to later key frames, the intra-only pacer thins out
// its reads by an adaptive step. Exports and raw chains use the pacers that
// never skip. Every operation runs under the pacer's own lock.
#include <cstdint>
#include <deque>
#include <utility>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUPerformanceCounter.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitResult.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"

// What a pacer asks of the video track.
class FBCMovieKitDropFrameCalculatorStreamIF : public CUObject {
 public:
  ~FBCMovieKitDropFrameCalculatorStreamIF() override;
  virtual std::int64_t GetFrameCount() = 0;
  // Time scale, then frame duration.
  virtual std::pair<std::uint32_t, std::uint32_t> GetFrameRate() = 0;
  virtual bool IsIntraOnly() = 0;
  virtual std::int64_t GetKeyFrameAtOrBefore(std::uint64_t index) = 0;
  // The first key frame strictly after `index`.
  virtual bool FindNextKeyFrame(std::uint64_t index, std::int64_t* next) = 0;
};

// The average of the last `window` values (5).
class FBCMovieKitMovingAverage : public CUObject {
 public:
  static CUSharedPtr<FBCMovieKitMovingAverage> Create();
  ~FBCMovieKitMovingAverage() override;

  std::int64_t Add(std::int64_t value);
  std::int64_t GetAverage() const { return m_average; }
  void Reset();

 private:
  FBCMovieKitMovingAverage() = default;

  std::deque<std::int64_t> m_values;
  std::int64_t m_window = 5;
  std::int64_t m_sum = 0;
  std::int64_t m_average = 0;
};

class FBCMovieKitDropFrameCalculator : public CUObject {
 public:
  // Intra-only streams get an intra pacer, others a long-GOP one; each
  // skipping or never skipping as asked. Empty for an empty stream, a
  // stream without frames, or (skipping) one without a frame duration.
  static CUSharedPtr<FBCMovieKitDropFrameCalculator> Create(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream,
                                                            bool skippingAllowed);
  ~FBCMovieKitDropFrameCalculator() override;

  // Stores the range when 0 <= first <= last < frame count; ResultFailed
  // (and no change) otherwise.
  virtual FBCMovieKitResult SetRange(std::int64_t first, std::int64_t last);
  virtual void Seek(std::int64_t index) = 0;
  virtual std::int64_t GetNextFrame(bool* skip, bool* reset, bool* end) = 0;
  virtual FBCMovieKitResult ReportLateness(std::int32_t latenessMilliseconds, std::int64_t positionMilliseconds);
  virtual void BeginRead() {}
  // The new average of read times in the intra skipping pacer; 0 otherwise.
  virtual std::int64_t EndRead() { return 0; }

  std::int64_t GetRangeFirst();
  std::int64_t GetRangeLast();
  std::int64_t GetCurrent();
  float GetRate();
  void SetRate(float rate);

 protected:
  FBCMovieKitDropFrameCalculator() = default;
  virtual bool Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream);
  // The skipping pacers' timing parts; false when one cannot be had.
  bool InitializeTiming();
  // Frame duration in seconds; 0 without one.
  double FrameSeconds() const;
  void TimeReadStart();
  std::int64_t TimeReadEnd();

  CURecursiveLock m_lock;
  CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> m_stream;
  std::int64_t m_frameCount = 0;
  std::int64_t m_rangeFirst = 0;
  std::int64_t m_rangeLast = -1;
  std::int64_t m_current = 0;
  float m_rate = 0.0f;
  CUSharedPtr<FBCMovieKitTimeStamp> m_frameDuration;
  CUSharedPtr<CUPerformanceCounter> m_counter;
  CUSharedPtr<FBCMovieKitMovingAverage> m_average;
};

class FBCMovieKitDropFrameGOPCalculator : public FBCMovieKitDropFrameCalculator {
 public:
  enum Mode : std::int32_t { kNormal = 0, kSkippingByKeyFrames = 4, kSkippingFar = 5, kPreRoll = 6 };

  void Seek(std::int64_t index) override;
  std::int64_t GetNextFrame(bool* skip, bool* reset, bool* end) override;
  FBCMovieKitResult ReportLateness(std::int32_t latenessMilliseconds, std::int64_t positionMilliseconds) override;
  void BeginRead() override;
  std::int64_t EndRead() override;

  std::int32_t GetMode();
  std::int32_t GetLatenessEstimate();

 protected:
  bool Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream) override;

 private:
  std::int64_t NextKeyFrameOr(std::int64_t index, std::int64_t fallback);

  std::int32_t m_mode = kPreRoll;
  std::int64_t m_seekTarget = 0;
  std::int32_t m_ring[3] = {0, 0, 0};
  std::int32_t m_ringPosition = 0;
  std::int32_t m_lateness = 0;
};

class FBCMovieKitDropFrameIntraCalculator : public FBCMovieKitDropFrameCalculator {
 public:
  void Seek(std::int64_t index) override;
  std::int64_t GetNextFrame(bool* skip, bool* reset, bool* end) override;
  FBCMovieKitResult ReportLateness(std::int32_t latenessMilliseconds, std::int64_t positionMilliseconds) override;
  void BeginRead() override;
  std::int64_t EndRead() override;

  std::int32_t GetStep();
  std::int64_t GetJumpTarget();
  // For the owner's tests of a given step.
  void SetStep(std::int32_t step);

 protected:
  bool Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream) override;

 private:
  std::int32_t m_step = 1000;  // per mille of the frames read
  std::int32_t m_accumulator = 0;
  std::int32_t m_previousLateness = 0;
  std::int64_t m_jumpTarget = -1;
};

class FBCMovieKitDropFrameGOPNoSkipCalculator : public FBCMovieKitDropFrameCalculator {
 public:
  // Starts the pre-roll at the key frame at or before the target; the
  // frames before the target come marked skip.
  void Seek(std::int64_t index) override;
  std::int64_t GetNextFrame(bool* skip, bool* reset, bool* end) override;

 private:
  std::int32_t m_mode = FBCMovieKitDropFrameGOPCalculator::kPreRoll;
  std::int64_t m_seekPosition = 0;
};

class FBCMovieKitDropFrameIntraNoSkipCalculator : public FBCMovieKitDropFrameCalculator {
 public:
  void Seek(std::int64_t index) override;
  std::int64_t GetNextFrame(bool* skip, bool* reset, bool* end) override;
};
