/*
 * Serves milliseconds from a replaceable source function, or from the steady clock when none is
 * set; one mutex guards the source for readers and writers.
 */
#include "platform/ui/TickClock.h"

#include <chrono>
#include <mutex>

namespace hlx::ui {
namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<std::uint64_t()>& Source() {
  static std::function<std::uint64_t()> source;
  return source;
}

}  // namespace

std::uint64_t GetTickCount64() {
  std::function<std::uint64_t()> source;
  {
    std::lock_guard lock(SourceMutex());
    // Copied so the source runs outside the lock; one that called SetTickSource would otherwise
    // deadlock.
    source = Source();
  }
  if (source) return source();
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(std::function<std::uint64_t()> source) {
  std::lock_guard lock(SourceMutex());
  Source() = std::move(source);
}

}  // namespace hlx::ui
