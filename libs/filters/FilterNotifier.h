#pragma once
// The filters' report to the program: the callback and context the program
// gives a filter, handed on to the filter's worker, which calls it from its
// own thread while the filter may replace it.
#include <cstdint>
#include <mutex>

namespace tvrflts {

// The filters' report to the program: a code and the program's context.
using FilterNotifyCallback = void (*)(std::int32_t code, std::int64_t context);
// A frame failed to decode (or to convert).
inline constexpr std::int32_t kNotifyFrameFailed = 4;

class FilterNotifier {
 public:
  void Set(FilterNotifyCallback callback, std::int64_t context);
  // Calls the callback, if there is one, outside the lock.
  void Notify(std::int32_t code);

 private:
  std::mutex lock_;
  FilterNotifyCallback callback_ = nullptr;
  std::int64_t context_ = 0;
};

}  // namespace tvrflts
