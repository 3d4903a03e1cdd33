#pragma once
// The process-wide companion of the raw filters: the raw-movie SDK table
// through which every consumer returns the SDK buffer of a reference-form
// payload, and the video buffer count the raw pins take from the machine's
// memory.
//
// The table is replaced at every raw clip load and read under a lock: a
// previous clip's graph may still be releasing payloads while the next
// clip loads.
#include <cstdint>
#include <functional>
#include <mutex>

#include "app/moviekit/KrxSdkFunc.h"
#include "platform/dshow/Interfaces.h"

namespace tvrflts {

class KRXStatic {
 public:
  // The instance, made on the first call; the memory size comes from the
  // system information layer.
  static KRXStatic& GetInstance();

  // An instance over a memory size of the caller's (tests).
  explicit KRXStatic(const std::function<std::uint64_t()>& physicalMemoryBytes);
  KRXStatic(const KRXStatic&) = delete;
  KRXStatic& operator=(const KRXStatic&) = delete;

  void SetSdkTable(const KrxSdkFunc& table);
  KrxSdkFunc SdkTable() const;
  std::uint32_t MemoryKind() const { return memoryKind_; }
  std::uint32_t VideoBufferCount() const { return bufferCount_; }

  // Returns the SDK buffer a reference-form payload points at. A null
  // sample, an unreadable buffer or a payload too short for its own header
  // is only traced; a null pointer is skipped.
  void deallocateKrxMediaSample(hlx::dshow::IMediaSample* sample);

  // 4 above 8 GiB of physical memory, else 3.
  static std::uint32_t BufferCountForMemory(std::uint64_t bytes);

 private:
  mutable std::mutex mutex_;
  KrxSdkFunc table_;
  std::uint32_t memoryKind_ = kKrxMemoryKindHost;
  std::uint32_t bufferCount_ = 3;
};

}  // namespace tvrflts
