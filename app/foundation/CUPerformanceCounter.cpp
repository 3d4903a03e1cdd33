/*
 * Reads the standard library's steady clock as a raw tick count and turns the distance between two
 * stored readings into microseconds. The frequency is fetched once at construction; Description
 * formats whatever ElapsedMicroseconds returns, so both readings must be stored before either is
 * asked.
 */
#include "app/foundation/CUPerformanceCounter.h"

#include "app/foundation/CUStringWin.h"
#include "platform/text/Text.h"

#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

CUPerformanceCounter::CUPerformanceCounter() : m_frequency(QueryFrequency()) {}

CUPerformanceCounter::~CUPerformanceCounter() = default;

std::int64_t CUPerformanceCounter::QueryCounter() {
  return static_cast<std::int64_t>(SteadyClock::now().time_since_epoch().count());
}

std::int64_t CUPerformanceCounter::QueryFrequency() {
  // Ticks per second: a clock with a period of 1/1000000000 gives 1000000000.
  return static_cast<std::int64_t>(SteadyClock::period::den / SteadyClock::period::num);
}

std::int64_t CUPerformanceCounter::ElapsedMicroseconds() const {
  if (m_frequency == 0 || m_startCount == 0 || m_stopCount == 0) return 0;
  // The product is taken in 128 bits: with a nanosecond counter, 64 bits
  // would overflow after two and a half hours of timed work.
  const __int128 counts = static_cast<__int128>(m_stopCount) - m_startCount;
  return static_cast<std::int64_t>(counts * 1000000 / m_frequency);
}

CUSharedPtr<CUStringWin> CUPerformanceCounter::Description() const {
  const std::int64_t microseconds = ElapsedMicroseconds();
  // A span shorter than one microsecond truncates to 0 and gets this text too.
  if (microseconds == 0) return CUMakeShared<CUStringWin>("CUPerformanceCounter err.");
  char text[256];
  // Each unit is truncated by itself: 2500000 microseconds print as 2500 msec and 2 sec.
  const long long milliseconds = microseconds / 1000;
  hlx::text::FormatBounded(text, sizeof text, "Processing time:%lldmicro sec, %lldmsec, %lldsec.",
                           static_cast<long long>(microseconds), milliseconds, milliseconds / 1000);
  return CUMakeShared<CUStringWin>(text);
}
