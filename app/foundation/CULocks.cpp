#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CULockAbstract.h"
#include "app/foundation/CURecursiveLock.h"

CULockAbstract::~CULockAbstract() = default;
void CULockAbstract::Lock() {}
void CULockAbstract::Unlock() {}

CURecursiveLock::~CURecursiveLock() = default;
void CURecursiveLock::Lock() { m_mutex.lock(); }
void CURecursiveLock::Unlock() { m_mutex.unlock(); }

CUAutoLock::CUAutoLock(CUSharedPtr<CULockAbstract> lock) noexcept {
  if (TryToLock(lock.Get())) m_sharedLock = std::move(lock);
}

CUAutoLock::CUAutoLock(CULockAbstract* lock) noexcept {
  if (TryToLock(lock)) m_plainLock = lock;
}

CUAutoLock::~CUAutoLock() {
  TryToUnlock(m_plainLock);
  TryToUnlock(m_sharedLock.Get());
  m_sharedLock.Reset();
}

bool CUAutoLock::TryToLock(CULockAbstract* lock) noexcept {
  if (lock == nullptr) return false;
  try {
    lock->Lock();
    return true;
  } catch (...) {
    return false;  // nothing to unlock later
  }
}

void CUAutoLock::TryToUnlock(CULockAbstract* lock) noexcept {
  if (lock == nullptr) return;
  try {
    lock->Unlock();
  } catch (...) {
    // a holder never lets an exception out of its destructor
  }
}
