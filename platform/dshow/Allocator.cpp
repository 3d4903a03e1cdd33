/*
 * A pool of fixed-size media buffers for DirectShow-style streaming. SetProperties fixes the count
 * and size, Commit allocates the samples, and GetBuffer lends them out, waiting when none is free.
 * A sample whose last reference goes returns itself to the pool instead of being deleted. Each
 * lent sample also holds a reference on the allocator, so the pool outlives the samples in use.
 * One mutex guards the pool's lists, its settings and its committed state.
 */
#include "platform/dshow/Allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace hlx::dshow {

CMediaSample::CMediaSample(CMemAllocator* allocator, std::unique_ptr<BYTE[]> buffer, LONG size)
    : CUnknown(u"CMediaSample"), allocator_(allocator), buffer_(std::move(buffer)), size_(size) {}

HRESULT CMediaSample::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMediaSample) return GetInterface(static_cast<IMediaSample*>(this), object);
  if (iid == IID_IMediaSample2) return GetInterface(static_cast<IMediaSample2*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

ULONG CMediaSample::NonDelegatingAddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

// Zero references means the sample is unused, not destroyed: the allocator owns its memory. The
// acquire-release order makes writes by earlier holders visible before the sample is lent out
// again.
ULONG CMediaSample::NonDelegatingRelease() {
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) allocator_->ReturnSample(this);  // may free this sample
  return left;
}

// Clears what the last user set, so that times, flags or a format change do not leak into the next
// use. The buffer's bytes stay as they were.
void CMediaSample::ResetForUse() {
  flags_ = 0;
  typeSpecificFlags_ = 0;
  actual_ = size_;
  start_ = stop_ = 0;
  type_.reset();
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_.get();
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  if (flags_ & AM_SAMPLE_STOPVALID) {
    *stop = stop_;
    return S_OK;
  }
  *stop = start_ + 1;
  return VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
  // Both flags go first, so a start given without a stop cannot be paired with the stop of an
  // earlier call.
  flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
  if (!start) return S_OK;
  start_ = *start;
  flags_ |= AM_SAMPLE_TIMEVALID;
  if (stop) {
    stop_ = *stop;
    flags_ |= AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

HRESULT CMediaSample::GetMediaType(MediaType** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!type_) return S_FALSE;
  *type = new MediaType(*type_);  // the caller deletes the copy
  return S_OK;
}

HRESULT CMediaSample::SetMediaType(const MediaType* type) {
  if (type) {
    type_ = *type;
    flags_ |= AM_SAMPLE_TYPECHANGED;
  } else {
    type_.reset();
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
  }
  return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD size, BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p;
  // A caller may pass a smaller structure; it gets only that many leading bytes, and cbData tells
  // how many.
  p.cbData = std::min<DWORD>(size, sizeof p);
  p.dwTypeSpecificFlags = typeSpecificFlags_;
  p.dwSampleFlags = flags_;
  p.lActual = actual_;
  p.tStart = start_;
  p.tStop = stop_;
  // Points into the sample and is not a copy, so it is valid only while the sample is held and its
  // type is not changed.
  p.pMediaType = type_ ? &*type_ : nullptr;
  p.pbBuffer = buffer_.get();
  p.cbBuffer = size_;
  std::memcpy(properties, &p, p.cbData);
  return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  // Everything up to and with the stop time must be given.
  constexpr DWORD kNeeded = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
  if (size < kNeeded) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES p;
  std::memcpy(&p, properties, std::min<DWORD>(size, sizeof p));
  // Checked before the first member changes, so a refused call leaves the sample as it was.
  if (p.lActual < 0 || p.lActual > size_) return VFW_E_BUFFER_OVERFLOW;
  typeSpecificFlags_ = p.dwTypeSpecificFlags;
  // The type-changed flag keeps its old value, because the media type in the structure is not
  // taken over here; only SetMediaType changes the two together.
  flags_ = (p.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (flags_ & AM_SAMPLE_TYPECHANGED);
  actual_ = p.lActual;
  start_ = p.tStart;
  stop_ = p.tStop;
  return S_OK;
}

CMemAllocator::CMemAllocator() : CUnknown(u"CMemAllocator") {}

CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0 || request->cbAlign < 0)
    return E_INVALIDARG;
  const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
  // A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8, so 12
  // is refused.
  if ((align & (align - 1)) != 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  // Samples still out after a decommit have the old size, so the settings must not change until
  // they are back.
  if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
  // Rounds the size up to a multiple of the alignment, in 64 bits so the sum cannot overflow: 1000
  // with alignment 16 gives 1015 / 16 * 16 = 1008.
  const std::int64_t rounded = (std::int64_t{request->cbBuffer} + align - 1) / align * align;
  if (rounded + request->cbPrefix > 0x7FFFFFFF) return E_INVALIDARG;
  properties_ = *request;
  properties_.cbAlign = align;
  properties_.cbBuffer = static_cast<LONG>(rounded);
  propertiesSet_ = true;
  *actual = properties_;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  std::lock_guard lock(mutex_);
  *properties = properties_;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard lock(mutex_);
  if (committed_) return S_OK;
  if (!propertiesSet_ || properties_.cBuffers <= 0 || properties_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  // Buffers still out from before a decommit are reused when they return.
  if (samples_.empty()) {
    try {
      for (LONG i = 0; i < properties_.cBuffers; ++i) {
        auto memory = std::unique_ptr<BYTE[]>(new BYTE[properties_.cbPrefix + properties_.cbBuffer]);
        samples_.push_back(std::make_unique<CMediaSample>(this, std::move(memory), properties_.cbBuffer));
        // free_ holds plain pointers; samples_ owns the objects.
        free_.push_back(samples_.back().get());
      }
    } catch (const std::bad_alloc&) {
      samples_.clear();
      free_.clear();
      return E_OUTOFMEMORY;
    }
  }
  committed_ = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard lock(mutex_);
  if (!committed_) return S_OK;
  committed_ = false;
  // With samples still out nothing is freed here; the last one to return does it in ReturnSample.
  if (outstanding_ == 0) FreeBuffersLocked();
  freed_.notify_all();  // waiters fail now
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock lock(mutex_);
  // Waits without a time limit until a sample returns or the allocator is decommitted; the unnamed
  // flags argument is not read, so it cannot ask for an immediate answer.
  freed_.wait(lock, [&] { return !committed_ || !free_.empty(); });
  if (!committed_) return VFW_E_NOT_COMMITTED;
  // Takes the sample that came back most recently.
  CMediaSample* taken = free_.back();
  free_.pop_back();
  ++outstanding_;
  lock.unlock();
  NonDelegatingAddRef();  // released when the sample comes back
  taken->ResetForUse();
  taken->NonDelegatingAddRef();
  *sample = taken;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  // Samples come back by themselves when their last reference goes.
  return sample ? S_OK : E_POINTER;
}

void CMemAllocator::ReturnSample(CMediaSample* sample) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(sample);
    --outstanding_;
    // The last sample to return after a decommit frees the whole pool, itself included, so sample
    // must not be used beyond this point.
    if (!committed_ && outstanding_ == 0) FreeBuffersLocked();
    freed_.notify_one();
  }
  // Gives back the reference taken in GetBuffer. It stands outside the block because the mutex
  // must be unlocked before the allocator that contains it can be deleted.
  NonDelegatingRelease();  // may delete the allocator
}

// The caller must hold mutex_, and no sample may be out, since this deletes them all.
void CMemAllocator::FreeBuffersLocked() {
  free_.clear();
  samples_.clear();
}

}  // namespace hlx::dshow
