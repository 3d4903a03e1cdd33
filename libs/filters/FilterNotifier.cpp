/*
 * Swaps and reads callback and context together under one lock, so Notify never pairs a new
 * callback with an old context.
 */
#include "libs/filters/FilterNotifier.h"

namespace tvrflts {

void FilterNotifier::Set(FilterNotifyCallback callback, std::int64_t context) {
  std::lock_guard hold(lock_);
  callback_ = callback;
  context_ = context;
}

void FilterNotifier::Notify(std::int32_t code) {
  FilterNotifyCallback callback;
  std::int64_t context;
  {
    std::lock_guard hold(lock_);
    callback = callback_;
    context = context_;
  }
  if (callback) callback(code, context);
}

}  // namespace tvrflts
