#include "libs/filters/KRXStatic.h"

#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsTrace.h"
#include "platform/sysinfo/SystemInfo.h"

namespace tvrflts {

KRXStatic& KRXStatic::GetInstance() {
  static KRXStatic instance([] { return hlx::sysinfo::PhysicalMemoryBytes(); });
  return instance;
}

KRXStatic::KRXStatic(const std::function<std::uint64_t()>& physicalMemoryBytes) {
  TraceEntry(0, "KRXStatic::KRXStatic[%d]", __LINE__);
  bufferCount_ = BufferCountForMemory(physicalMemoryBytes ? physicalMemoryBytes() : 0);
}

std::uint32_t KRXStatic::BufferCountForMemory(std::uint64_t bytes) {
  constexpr double kGiB = 1073741824.0;
  return static_cast<double>(bytes) / kGiB > 8.0 ? 4 : 3;
}

void KRXStatic::SetSdkTable(const KrxSdkFunc& table) {
  std::lock_guard<std::mutex> hold(mutex_);
  table_ = table;
}

KrxSdkFunc KRXStatic::SdkTable() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return table_;
}

void KRXStatic::deallocateKrxMediaSample(hlx::dshow::IMediaSample* sample) {
  if (!sample) {
    DebugTraceW(u"[ERROR][KRXStatic::deallocateKrxMediaSample] no sample");
    return;
  }
  hlx::dshow::BYTE* bytes = nullptr;
  if (hlx::com::FAILED(sample->GetPointer(&bytes)) || !bytes) {
    DebugTraceW(u"[ERROR][KRXStatic::deallocateKrxMediaSample] failed to get the sample's buffer");
    return;
  }
  // The pointer sits where the payload's own header says. A stage that took
  // the frame and set the sample's length to 0 left it there: the buffer's
  // size then bounds the read, or the SDK buffer would never come back.
  hlx::dshow::LONG length = sample->GetActualDataLength();
  if (length <= 0) length = sample->GetSize();
  void* buffer = nullptr;
  if (length <= 0 || !ReadReferencePointer(bytes, static_cast<std::size_t>(length), &buffer)) {
    DebugTraceW(u"[ERROR][KRXStatic::deallocateKrxMediaSample] the payload is shorter than its header says");
    return;
  }
  if (!buffer) return;
  KrxDeallocateProc deallocate = nullptr;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    deallocate = table_.KrxDeallocate;
  }
  if (!deallocate) {
    DebugTraceW(u"[ERROR][KRXStatic::deallocateKrxMediaSample] no raw SDK table");
    return;
  }
  deallocate(buffer, memoryKind_);
}

}  // namespace tvrflts
