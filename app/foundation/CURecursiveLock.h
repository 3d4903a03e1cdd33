#pragma once
// A re-entrant lock: the thread that holds it may lock it again, and each
// Lock is matched by one Unlock.
#include "app/foundation/CULockAbstract.h"

#include <mutex>

class CURecursiveLock : public CULockAbstract {
 public:
  CURecursiveLock() = default;
  ~CURecursiveLock() override;

  void Lock() override;
  void Unlock() override;

 private:
  std::recursive_mutex m_mutex;
};
