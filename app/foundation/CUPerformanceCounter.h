#pragma once
// An elapsed-time meter on the system's steady high-resolution counter. Its
// user reads the counter into the start count before the timed work and into
// the stop count after it. Not locked: one user starts and stops it.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstdint>

class CUPerformanceCounter : public CUObject {
 public:
  CUPerformanceCounter();  // start and stop 0, frequency from the system
  ~CUPerformanceCounter() override;

  // "Processing time:<us>micro sec, <ms>msec, <s>sec." while the elapsed
  // time is not 0, otherwise "CUPerformanceCounter err.".
  CUSharedPtr<CUStringWin> Description() const override;

  // The current reading of the system's counter, and its counts per second.
  static std::int64_t QueryCounter();
  static std::int64_t QueryFrequency();

  void Start() { m_startCount = QueryCounter(); }
  void Stop() { m_stopCount = QueryCounter(); }
  void SetStartCount(std::int64_t count) { m_startCount = count; }
  void SetStopCount(std::int64_t count) { m_stopCount = count; }
  std::int64_t StartCount() const { return m_startCount; }
  std::int64_t StopCount() const { return m_stopCount; }
  std::int64_t Frequency() const { return m_frequency; }

  // (stop - start) * 1000000 / frequency, truncated; 0 when the frequency,
  // the start or the stop count is 0.
  std::int64_t ElapsedMicroseconds() const;

 private:
  std::int64_t m_startCount = 0;
  std::int64_t m_stopCount = 0;
  std::int64_t m_frequency = 0;
};
