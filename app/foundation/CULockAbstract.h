#pragma once
// The lock interface: Lock and Unlock, which do nothing in this class.
#include "app/foundation/CUObject.h"

class CULockAbstract : public virtual CUObject {
 public:
  CULockAbstract() = default;
  ~CULockAbstract() override;

  virtual void Lock();
  virtual void Unlock();
};
