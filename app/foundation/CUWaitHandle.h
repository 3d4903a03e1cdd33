#pragma once
// Something a thread can wait for. Wait gives false in this class.
#include "app/foundation/CUObject.h"

class CUWaitHandle : public virtual CUObject {
 public:
  CUWaitHandle() = default;
  ~CUWaitHandle() override;

  virtual bool Wait();
};
