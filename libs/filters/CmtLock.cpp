#include "libs/filters/CmtLock.h"

#include <new>

namespace tvrflts {

CmtLock::~CmtLock() = default;

std::uint32_t CmtLock::Create() {
  if (mutex_) return kCmtLockExists;
  mutex_.reset(new (std::nothrow) std::recursive_mutex);
  return mutex_ ? 0 : kCmtLockCreateFailed;
}

// A recursive mutex cannot be abandoned the way a system mutex can, so the
// wait here has no failure to report.
void CmtLock::Lock() {
  if (mutex_) mutex_->lock();
}

void CmtLock::Unlock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace tvrflts
