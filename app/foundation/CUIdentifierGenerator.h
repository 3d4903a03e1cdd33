#pragma once
// The process-wide source of increasing identifiers for program objects.
// NextIdentifier may be called from any thread.
#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstdint>

class CUIdentifierGenerator : public CUObject {
 public:
  ~CUIdentifierGenerator() override;

  // The one generator of the process, made on first use and kept to the end.
  static CUSharedPtr<CUIdentifierGenerator> SharedGenerator();
  // The next identifier; the first is 1.
  std::uint64_t NextIdentifier();

 private:
  CUIdentifierGenerator() = default;

  std::uint64_t m_lastIdentifier = 0;
  CURecursiveLock m_lock;
};
