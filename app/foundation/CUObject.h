#pragma once
// Root of every foundation library class: a virtual table and a reference
// count that only CUSharedPtr changes (see CUSharedPtr.h).
#include <atomic>
#include <cstdint>

class CUStringWin;
template <class T>
class CUSharedPtr;

class CUObject {
 public:
  CUObject() noexcept = default;
  // A copy is a new object: it starts with no references of its own.
  CUObject(const CUObject&) noexcept {}
  CUObject& operator=(const CUObject&) noexcept { return *this; }
  virtual ~CUObject();

  // A new text describing the object: by default the class name and the
  // object's address, "CUIndexSet(0x000055D0C1A2B3C0)".
  virtual CUSharedPtr<CUStringWin> Description() const;
  virtual CUObject* Self();

  // The counting protocol. Releasing the reference that brings the count to
  // 0 or below destroys the object through its virtual destructor.
  void AddReference() const noexcept { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseReference() const noexcept {
    if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) delete this;
  }
  std::int32_t ReferenceCount() const noexcept { return m_referenceCount.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<std::int32_t> m_referenceCount{0};
};
