/*
 * Picks the index of the next frame a source should read. Create chooses one of four pacers by
 * whether the stream is intra-only and whether skipping is allowed. After that, Seek sets the
 * start and clears the pacing state, and each GetNextFrame returns m_current, or a frame jumped
 * to, and moves m_current past it. In the skipping pacers ReportLateness only updates state that
 * the following GetNextFrame acts on. BeginRead and EndRead time the read between them for the
 * moving average. The range only drives the end flag: no pacer stops or wraps at its last frame.
 */
#include "app/moviekit/FBCMovieKitDropFrameCalculator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/foundation/CUAutoLock.h"

FBCMovieKitDropFrameCalculatorStreamIF::~FBCMovieKitDropFrameCalculatorStreamIF() = default;

// ---- moving average ----

CUSharedPtr<FBCMovieKitMovingAverage> FBCMovieKitMovingAverage::Create() {
  return CUSharedPtr<FBCMovieKitMovingAverage>(new (std::nothrow) FBCMovieKitMovingAverage());
}

FBCMovieKitMovingAverage::~FBCMovieKitMovingAverage() = default;

// Keeps a running sum, so the cost does not depend on the window. The oldest value leaves before
// the new one enters: after 10, 20, 30, 40, 50 the average is 30, and adding 60 drops the 10 and
// gives 200 / 5 = 40. Until the window is full, the divisor is the number of values held.
std::int64_t FBCMovieKitMovingAverage::Add(std::int64_t value) {
  if (static_cast<std::int64_t>(m_values.size()) >= m_window) {
    m_sum -= m_values.front();
    m_values.pop_front();
  }
  m_sum += value;
  m_values.push_back(value);
  m_average = m_sum / static_cast<std::int64_t>(m_values.size());
  return m_average;
}

void FBCMovieKitMovingAverage::Reset() {
  m_values.clear();
  m_sum = 0;
  m_average = 0;
}

// ---- common part ----

CUSharedPtr<FBCMovieKitDropFrameCalculator> FBCMovieKitDropFrameCalculator::Create(
    CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream, bool skippingAllowed) {
  if (!stream) return {};
  const bool intra = stream->IsIntraOnly();
  CUSharedPtr<FBCMovieKitDropFrameCalculator> pacer;
  if (intra && skippingAllowed) {
    pacer = CUSharedPtr<FBCMovieKitDropFrameCalculator>(new (std::nothrow) FBCMovieKitDropFrameIntraCalculator());
  } else if (skippingAllowed) {
    pacer = CUSharedPtr<FBCMovieKitDropFrameCalculator>(new (std::nothrow) FBCMovieKitDropFrameGOPCalculator());
  } else if (intra) {
    pacer = CUSharedPtr<FBCMovieKitDropFrameCalculator>(new (std::nothrow) FBCMovieKitDropFrameIntraNoSkipCalculator());
  } else {
    pacer = CUSharedPtr<FBCMovieKitDropFrameCalculator>(new (std::nothrow) FBCMovieKitDropFrameGOPNoSkipCalculator());
  }
  // Initialize is virtual, so the skipping pacers also set up their timing here. A failed
  // allocation and a failed initialisation both give the caller an empty pointer.
  if (!pacer || !pacer->Initialize(stream)) return {};
  return pacer;
}

FBCMovieKitDropFrameCalculator::~FBCMovieKitDropFrameCalculator() = default;

// The skipping pacers call this with m_lock already held, which works only because the lock is
// recursive. An empty range is refused, so m_rangeLast is at least 0 afterwards.
bool FBCMovieKitDropFrameCalculator::Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream) {
  CUAutoLock hold(&m_lock);
  if (!stream) return false;
  m_stream = stream;
  m_frameCount = stream->GetFrameCount();
  if (m_frameCount <= 0) return false;
  m_rangeFirst = 0;
  m_rangeLast = m_frameCount - 1;
  m_current = 0;
  return true;
}

// Needs m_stream, so the base Initialize has to succeed first; the callers' && keeps that order.
bool FBCMovieKitDropFrameCalculator::InitializeTiming() {
  const auto [timeScale, frameDuration] = m_stream->GetFrameRate();
  // The time scale arrives unsigned but is passed on as a signed 32-bit value, so larger ones are
  // refused rather than turned negative.
  if (timeScale > 0 && timeScale <= 0x7FFFFFFFu && frameDuration != 0) {
    m_frameDuration = FBCMovieKitTimeStamp::Create(frameDuration, static_cast<std::int32_t>(timeScale));
  }
  m_counter = CUMakeShared<CUPerformanceCounter>();
  m_average = FBCMovieKitMovingAverage::Create();
  return m_frameDuration && m_counter && m_average;
}

double FBCMovieKitDropFrameCalculator::FrameSeconds() const {
  if (!m_frameDuration || m_frameDuration->GetTimeScale() <= 0) return 0.0;
  return static_cast<double>(m_frameDuration->GetValue()) / m_frameDuration->GetTimeScale();
}

void FBCMovieKitDropFrameCalculator::TimeReadStart() {
  if (m_counter) m_counter->SetStartCount(CUPerformanceCounter::QueryCounter());
}

std::int64_t FBCMovieKitDropFrameCalculator::TimeReadEnd() {
  if (!m_counter || !m_average) return 0;
  m_counter->SetStopCount(CUPerformanceCounter::QueryCounter());
  // Whole milliseconds go into the average, so a read shorter than one millisecond counts as 0.
  return m_average->Add(m_counter->ElapsedMicroseconds() / 1000);
}

// Leaves m_current alone: a new range changes when the end flag appears, not which frame comes
// next.
FBCMovieKitResult FBCMovieKitDropFrameCalculator::SetRange(std::int64_t first, std::int64_t last) {
  CUAutoLock hold(&m_lock);
  if (first < 0 || first > last || last >= m_frameCount) return ResultFailed;
  m_rangeFirst = first;
  m_rangeLast = last;
  return ResultSuccess;
}

// The pacers that never skip inherit this and ignore lateness.
FBCMovieKitResult FBCMovieKitDropFrameCalculator::ReportLateness(std::int32_t, std::int64_t) { return ResultSuccess; }

std::int64_t FBCMovieKitDropFrameCalculator::GetRangeFirst() {
  CUAutoLock hold(&m_lock);
  return m_rangeFirst;
}

std::int64_t FBCMovieKitDropFrameCalculator::GetRangeLast() {
  CUAutoLock hold(&m_lock);
  return m_rangeLast;
}

std::int64_t FBCMovieKitDropFrameCalculator::GetCurrent() {
  CUAutoLock hold(&m_lock);
  return m_current;
}

float FBCMovieKitDropFrameCalculator::GetRate() {
  CUAutoLock hold(&m_lock);
  return m_rate;
}

// Every pacer's Seek puts the rate back to 1, so another rate must be set after the seek to last.
void FBCMovieKitDropFrameCalculator::SetRate(float rate) {
  CUAutoLock hold(&m_lock);
  m_rate = rate;
}

namespace {
void SetFlags(bool* skip, bool* reset, bool* end, bool skipValue, bool endValue) {
  if (skip != nullptr) *skip = skipValue;
  if (reset != nullptr) *reset = false;
  if (end != nullptr) *end = endValue;
}
}  // namespace

// ---- long GOP, skipping ----

bool FBCMovieKitDropFrameGOPCalculator::Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream) {
  CUAutoLock hold(&m_lock);
  return FBCMovieKitDropFrameCalculator::Initialize(stream) && InitializeTiming();
}

std::int64_t FBCMovieKitDropFrameGOPCalculator::NextKeyFrameOr(std::int64_t index, std::int64_t fallback) {
  if (index < 0) return fallback;
  std::int64_t next = 0;
  return m_stream->FindNextKeyFrame(static_cast<std::uint64_t>(index), &next) ? next : fallback;
}

// Decoding has to begin at a key frame, so the walk starts there and GetNextFrame marks frames as
// skip until the target. With key frames at 0, 15 and 30, Seek(20) yields 15 to 19 marked skip,
// then 20 unmarked. Old lateness is cleared so that it cannot cause a jump from the new position.
void FBCMovieKitDropFrameGOPCalculator::Seek(std::int64_t index) {
  CUAutoLock hold(&m_lock);
  m_seekTarget = index;
  m_mode = kPreRoll;
  m_current = m_stream->GetKeyFrameAtOrBefore(static_cast<std::uint64_t>(std::max<std::int64_t>(index, 0)));
  m_rate = 1.0f;
  m_average->Reset();
  m_lateness = 0;
  m_ring[0] = m_ring[1] = m_ring[2] = 0;
  m_ringPosition = 0;
}

FBCMovieKitResult FBCMovieKitDropFrameGOPCalculator::ReportLateness(std::int32_t latenessMilliseconds, std::int64_t) {
  CUAutoLock hold(&m_lock);
  m_ring[m_ringPosition] = latenessMilliseconds;
  // The sum of the last three reports over 9: a third of their average, so
  // one late report does not start a skip on its own.
  const std::int64_t sum = std::int64_t{m_ring[0]} + m_ring[1] + m_ring[2];
  // Three reports of 30 ms give 90 / 9 = 10, the value at which GetNextFrame starts skipping. Its
  // limits of 100 and 400 likewise stand for average reports of 300 and 1200 ms. The estimate is
  // rebuilt from the ring here, so whatever GetNextFrame has paid off lasts only until the next
  // report.
  m_lateness = static_cast<std::int32_t>(sum / 9);
  m_ringPosition = (m_ringPosition + 1) % 3;
  return ResultSuccess;
}

std::int64_t FBCMovieKitDropFrameGOPCalculator::GetNextFrame(bool* skip, bool* reset, bool* end) {
  CUAutoLock hold(&m_lock);
  const double D = FrameSeconds();
  const std::int32_t L = m_lateness;
  const std::int64_t c = m_current;
  std::int64_t n = c;
  // Frames the chain is behind.
  const std::int64_t behind = D > 0.0 ? static_cast<std::int64_t>(L / D / 1000.0) : 0;
  switch (m_mode) {
    case kNormal:
      if (L >= 10) {
        std::int64_t k = 0;
        // Without a later key frame there is nowhere to jump, so the mode stays normal and frames
        // continue in sequence.
        if (m_stream->FindNextKeyFrame(static_cast<std::uint64_t>(c), &k)) {
          n = k;
          m_mode = kSkippingByKeyFrames;
        }
      }
      break;
    case kSkippingByKeyFrames:
    case kSkippingFar:
      // Falling below 100 ends the skipping without a jump in this call; a remaining estimate of
      // 10 or more can start it again in the next.
      if (L < 100) {
        m_mode = kNormal;
      } else if (L < 400) {
        std::int64_t k = 0;
        if (m_stream->FindNextKeyFrame(static_cast<std::uint64_t>(c), &k)) {
          n = k;
          m_mode = kSkippingByKeyFrames;
        }
      } else {
        // Compares the next key frame with the one after the point where the chain ought to be. At
        // 25 frames per second with key frames every 15 frames and c = 16, L = 800 is 20 frames
        // behind: k1 is 30, k2 is 45, and the jump goes to 45.
        const std::int64_t k1 = NextKeyFrameOr(c, c);
        const std::int64_t k2 = NextKeyFrameOr(c + behind, c);
        if (k1 != k2) {
          n = k2;
        } else {
          // Both searches met the same key frame, so the jump goes one key frame further. In the
          // same stream, L = 500 is 12 frames behind, k1 and k2 are both 30, and n becomes 45.
          // With no key frame left, every fallback is c and the walk just continues.
          n = NextKeyFrameOr(k2, k2);
          m_mode = kSkippingFar;
        }
      }
      break;
    case kPreRoll:
      // The mode changes before the flags are set, so the target frame itself is delivered without
      // the skip mark.
      if (m_seekTarget <= c) {
        m_mode = kNormal;
        n = m_seekTarget;
      }
      break;
    default:
      break;
  }
  // The frames jumped over pay off part of the lateness.
  const double paid = static_cast<double>(L) - static_cast<double>(n - c) * D * 1000.0;
  m_lateness = paid > 0.0 ? static_cast<std::int32_t>(paid) : 0;
  m_current = n;
  const std::int64_t r = m_current;
  SetFlags(skip, reset, end, m_mode == kPreRoll, r >= m_rangeLast);
  m_current = r + 1;
  return r;
}

void FBCMovieKitDropFrameGOPCalculator::BeginRead() {
  CUAutoLock hold(&m_lock);
  TimeReadStart();
}

std::int64_t FBCMovieKitDropFrameGOPCalculator::EndRead() {
  CUAutoLock hold(&m_lock);
  TimeReadEnd();
  return 0;
}

std::int32_t FBCMovieKitDropFrameGOPCalculator::GetMode() {
  CUAutoLock hold(&m_lock);
  return m_mode;
}

std::int32_t FBCMovieKitDropFrameGOPCalculator::GetLatenessEstimate() {
  CUAutoLock hold(&m_lock);
  return m_lateness;
}

// ---- intra only, skipping ----

bool FBCMovieKitDropFrameIntraCalculator::Initialize(CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> stream) {
  CUAutoLock hold(&m_lock);
  return FBCMovieKitDropFrameCalculator::Initialize(stream) && InitializeTiming();
}

// Any frame can be decoded alone, so reading starts at the target itself with no pre-roll. Setting
// the rate matters too: it starts at 0, and ReportLateness does nothing at that rate.
void FBCMovieKitDropFrameIntraCalculator::Seek(std::int64_t index) {
  CUAutoLock hold(&m_lock);
  m_current = index;
  m_rate = 1.0f;
  m_average->Reset();
  m_step = 1000;
  m_accumulator = 0;
  m_previousLateness = 0;
  m_jumpTarget = -1;
}

std::int64_t FBCMovieKitDropFrameIntraCalculator::GetNextFrame(bool* skip, bool* reset, bool* end) {
  CUAutoLock hold(&m_lock);
  std::int64_t r = 0;
  // A jump only goes forward and serves one call: the target is cleared below even when it was not
  // taken.
  if (m_jumpTarget >= 0 && m_jumpTarget > m_current) {
    r = m_jumpTarget;
    m_current = m_jumpTarget + 1;
  } else {
    r = m_current;
    // The accumulator stays within 0 to 999 between calls because the step never exceeds 1000. At
    // step 1000 it remains 0 and every frame is read. At step 500, starting from frame 0, the
    // first call leaves 500 and later ones reach 1000 and pass over one frame, giving 0, 1, 3, 5,
    // 7.
    m_accumulator = m_accumulator - m_step + 1000;
    m_current = r + 1;
    // A step s reads on average every (1000 / s)-th frame. The step is
    // never below 10, so this loop ends.
    while (m_accumulator > 999 && m_step > 0) {
      m_accumulator -= m_step;
      m_current += 1;
    }
  }
  m_jumpTarget = -1;
  SetFlags(skip, reset, end, false, r >= m_rangeLast);
  return r;
}

// Turns lateness a (positive when late) into a new step, and into a jump when the delay is large.
FBCMovieKitResult FBCMovieKitDropFrameIntraCalculator::ReportLateness(std::int32_t a, std::int64_t position) {
  CUAutoLock hold(&m_lock);
  if (std::fabs(m_rate) < 0.000001f) return ResultSuccess;
  if (m_rate < 0.0f) return ResultNotSupported;
  const double D = FrameSeconds();
  const double I = D / m_rate;  // seconds a frame is shown at this rate
  // Twice the frame interval in milliseconds.
  const std::int32_t h = std::clamp(static_cast<std::int32_t>(2.0 * I * 1000.0), 10, 1000);
  const std::int64_t R = m_average->GetAverage();
  // Per mille of the frames that can be read in real time.
  std::int64_t m = 1000;
  // With 40 ms per frame and an average read of 60 ms, m is 40000 / 60 = 666. Without a measured
  // read time it stays at 1000.
  if (R > 0 && I > 0.0) m = std::clamp<std::int64_t>(static_cast<std::int64_t>(I * 1000000.0 / R), 10, 1000);
  // The frame at the reference position plus one read time.
  std::int64_t o = -1;
  if (D > 0.0 && position > 0) o = static_cast<std::int64_t>((static_cast<double>(R + position)) / 1000.0 / D);

  if (a > 0) {
    // Only growth between two late reports in a row counts: 50 then 90 takes 40 off the step.
    // Steady or shrinking lateness leaves a step above h as it is, apart from the ceiling below.
    const std::int32_t t = m_previousLateness > 0 ? a - m_previousLateness : 0;
    if (m_step > h) {
      if (t > 100) {
        m_step -= 100;
      } else if (t > 0) {
        m_step -= t;
      }
      if (m_step < 100) m_step = h;
    } else {
      m_step -= 1;
    }
    // Reading is held to at most a tenth more than the measured speed allows: m = 666 gives a
    // ceiling of 732.
    const std::int64_t ceiling = m + m / 10;
    if (m_step > ceiling) m_step = static_cast<std::int32_t>(std::min<std::int64_t>(ceiling, 1000));
    if (m_step < 10) m_step = 10;
    // When no position was given, o is -1, which GetNextFrame takes as no jump.
    if (a > 300) m_jumpTarget = o;
  } else {
    // Being early raises the step again: 1000 ms early adds 20, and the gain is limited to 100 per
    // report. Within 100 ms of the clock the step holds.
    if (a < -5000) {
      m_step += 100;
    } else if (a < -100) {
      m_step += -a / 50;
    }
    m_step = std::min(m_step, 1000);
  }
  m_previousLateness = a;
  return ResultSuccess;
}

void FBCMovieKitDropFrameIntraCalculator::BeginRead() {
  CUAutoLock hold(&m_lock);
  TimeReadStart();
}

std::int64_t FBCMovieKitDropFrameIntraCalculator::EndRead() {
  CUAutoLock hold(&m_lock);
  return TimeReadEnd();
}

std::int32_t FBCMovieKitDropFrameIntraCalculator::GetStep() {
  CUAutoLock hold(&m_lock);
  return m_step;
}

std::int64_t FBCMovieKitDropFrameIntraCalculator::GetJumpTarget() {
  CUAutoLock hold(&m_lock);
  return m_jumpTarget;
}

void FBCMovieKitDropFrameIntraCalculator::SetStep(std::int32_t step) {
  CUAutoLock hold(&m_lock);
  // Keeps the bounds GetNextFrame relies on: a step of at least 10 ends its loop, and one of at
  // most 1000 keeps the accumulator from going negative.
  m_step = std::clamp(step, 10, 1000);
}

// ---- never skipping ----

void FBCMovieKitDropFrameGOPNoSkipCalculator::Seek(std::int64_t index) {
  CUAutoLock hold(&m_lock);
  m_mode = FBCMovieKitDropFrameGOPCalculator::kPreRoll;
  m_seekPosition = index;
  m_current = m_stream->GetKeyFrameAtOrBefore(static_cast<std::uint64_t>(std::max<std::int64_t>(index, 0)));
  m_rate = 1.0f;
}

// A pacer that was never sought has target and index both 0, so its pre-roll ends at once and
// frame 0 comes unmarked.
std::int64_t FBCMovieKitDropFrameGOPNoSkipCalculator::GetNextFrame(bool* skip, bool* reset, bool* end) {
  CUAutoLock hold(&m_lock);
  // The pre-roll ends when the index reaches the seek target.
  if (m_mode == FBCMovieKitDropFrameGOPCalculator::kPreRoll && m_current >= m_seekPosition) {
    m_mode = FBCMovieKitDropFrameGOPCalculator::kNormal;
  }
  const std::int64_t r = m_current;
  SetFlags(skip, reset, end, m_mode == FBCMovieKitDropFrameGOPCalculator::kPreRoll, r >= m_rangeLast);
  m_current = r + 1;
  return r;
}

void FBCMovieKitDropFrameIntraNoSkipCalculator::Seek(std::int64_t index) {
  CUAutoLock hold(&m_lock);
  m_current = index;
  m_rate = 1.0f;
}

// There is no pre-roll here, so skip is false for every frame.
std::int64_t FBCMovieKitDropFrameIntraNoSkipCalculator::GetNextFrame(bool* skip, bool* reset, bool* end) {
  CUAutoLock hold(&m_lock);
  const std::int64_t r = m_current;
  m_current = r + 1;
  SetFlags(skip, reset, end, false, r >= m_rangeLast);
  return r;
}
