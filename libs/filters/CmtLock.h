#pragma once
// The two small locks several filters share: CmtLock, a process-local
// mutex that the owning thread may take again (as the mutex it stands for
// allows), and CmtAutoLock, its scoped holder.
#include <cstdint>
#include <memory>
#include <mutex>

namespace tvrflts {

inline constexpr std::uint32_t kCmtLockExists = 0x80000001u;
inline constexpr std::uint32_t kCmtLockCreateFailed = 0x80000003u;

class CmtLock {
 public:
  CmtLock() = default;
  CmtLock(const CmtLock&) = delete;
  CmtLock& operator=(const CmtLock&) = delete;
  virtual ~CmtLock();

  // 0 when the mutex was made; kCmtLockExists, changing nothing, when it
  // already exists; kCmtLockCreateFailed when it cannot be made.
  virtual std::uint32_t Create();
  // Without a mutex both do nothing.
  virtual void Lock();
  virtual void Unlock();

  bool IsCreated() const { return mutex_ != nullptr; }

 private:
  std::unique_ptr<std::recursive_mutex> mutex_;
};

// Locks the held lock (which may be null) for its own lifetime.
class CmtAutoLock {
 public:
  explicit CmtAutoLock(CmtLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  CmtAutoLock(const CmtAutoLock&) = delete;
  CmtAutoLock& operator=(const CmtAutoLock&) = delete;
  virtual ~CmtAutoLock() {
    if (lock_) lock_->Unlock();
  }

 private:
  CmtLock* lock_;
};

}  // namespace tvrflts
