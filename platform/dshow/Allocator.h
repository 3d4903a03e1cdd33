#pragma once
// Samples and the fixed allocator that hands them out.
//
// A sample belongs to its allocator: the release of its last reference
// gives it back instead of deleting it. The allocator keeps a reference on
// itself for each sample that is out, so it outlives them.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dshow/Interfaces.h"

namespace hlx::dshow {

class CMemAllocator;

class CMediaSample final : public CUnknown, public IMediaSample2 {
 public:
  CMediaSample(CMemAllocator* allocator, std::unique_ptr<BYTE[]> buffer, LONG size);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetSize() override { return size_; }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) override;
  HRESULT IsSyncPoint() override { return Flag(AM_SAMPLE_SPLICEPOINT); }
  HRESULT SetSyncPoint(bool value) override { return SetFlag(AM_SAMPLE_SPLICEPOINT, value); }
  HRESULT IsPreroll() override { return Flag(AM_SAMPLE_PREROLL); }
  HRESULT SetPreroll(bool value) override { return SetFlag(AM_SAMPLE_PREROLL, value); }
  LONG GetActualDataLength() override { return actual_; }
  HRESULT SetActualDataLength(LONG length) override;
  HRESULT GetMediaType(MediaType** type) override;
  HRESULT SetMediaType(const MediaType* type) override;
  HRESULT IsDiscontinuity() override { return Flag(AM_SAMPLE_DATADISCONTINUITY); }
  HRESULT SetDiscontinuity(bool value) override { return SetFlag(AM_SAMPLE_DATADISCONTINUITY, value); }
  HRESULT GetProperties(DWORD size, BYTE* properties) override;
  HRESULT SetProperties(DWORD size, const BYTE* properties) override;

  // Called by the allocator when it hands the sample out.
  void ResetForUse();

 private:
  HRESULT Flag(DWORD bit) const { return (flags_ & bit) ? S_OK : S_FALSE; }
  HRESULT SetFlag(DWORD bit, bool value) {
    flags_ = value ? (flags_ | bit) : (flags_ & ~bit);
    return S_OK;
  }

  CMemAllocator* allocator_;
  std::unique_ptr<BYTE[]> buffer_;
  LONG size_;
  std::atomic<ULONG> references_{0};
  // Only the holder of the sample touches these.
  DWORD flags_ = 0;
  DWORD typeSpecificFlags_ = 0;
  LONG actual_ = 0;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  std::optional<MediaType> type_;
};

// A fixed number of buffers of one size, allocated at Commit. GetBuffer
// waits for a free one; Decommit makes waiting and later calls fail with
// VFW_E_NOT_COMMITTED, and the buffers are freed once all are back.
class CMemAllocator final : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator();
  ~CMemAllocator() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

  // A new allocator with no reference taken yet.
  static CMemAllocator* Create() { return new CMemAllocator; }

 private:
  friend class CMediaSample;
  void ReturnSample(CMediaSample* sample);
  void FreeBuffersLocked();

  std::mutex mutex_;
  std::condition_variable freed_;
  ALLOCATOR_PROPERTIES properties_;
  bool propertiesSet_ = false;
  bool committed_ = false;
  std::vector<std::unique_ptr<CMediaSample>> samples_;
  std::vector<CMediaSample*> free_;
  LONG outstanding_ = 0;
};

}  // namespace hlx::dshow
