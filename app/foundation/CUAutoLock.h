#pragma once
// A scoped lock holder for the stack: it locks in its constructor and unlocks
// in its destructor, on every way out of the scope. Nothing thrown by the
// lock leaves the holder; a lock whose Lock threw is not unlocked.
#include "app/foundation/CULockAbstract.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

class CUAutoLock : public CUObject {
 public:
  // Keeps a reference to the lock and locks it; an empty pointer locks nothing.
  explicit CUAutoLock(CUSharedPtr<CULockAbstract> lock) noexcept;
  // A lock owned elsewhere (held by value in another object); null locks nothing.
  explicit CUAutoLock(CULockAbstract* lock) noexcept;
  CUAutoLock(const CUAutoLock&) = delete;
  CUAutoLock& operator=(const CUAutoLock&) = delete;
  ~CUAutoLock() override;

 private:
  static bool TryToLock(CULockAbstract* lock) noexcept;
  static void TryToUnlock(CULockAbstract* lock) noexcept;

  CULockAbstract* m_plainLock = nullptr;
  CUSharedPtr<CULockAbstract> m_sharedLock;
};
