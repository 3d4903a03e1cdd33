/*
 * Pairs each sample with one pool block. Create makes the object and lets Attach take the block;
 * the sample then travels by shared pointer while producers fill in its size, stamps and
 * properties. The destructor undoes this in a fixed order: image object, block, then allocator.
 */
#include "app/moviekit/FBCMovieKitMediaSample.h"

#include <new>

FBCImageObject::~FBCImageObject() = default;

// The lent image must not be null, since its fields are read at once. They are copied, so later
// changes to the lent image do not show here.
FBCLentImageObject::FBCLentImageObject(HLXImageObject* lent)
    : FBCImageObject(nullptr, lent->GetMemoryType(), lent->pixelFormat, lent->width, lent->height, lent->stride,
                     lent->GetSize(), lent->layout, lent->GetBuffer()),
      m_lent(lent) {
  colorMatrix = lent->colorMatrix;
  fullRange = lent->fullRange;
}

FBCLentImageObject::~FBCLentImageObject() { m_lent->Release(); }

FBCMovieKitSampleBuffer::~FBCMovieKitSampleBuffer() {
  // The image object describes pixels in the block, so it goes first: once the block is returned,
  // another thread may take it.
  m_imageObject.reset();
  if (m_allocator && m_data != nullptr) m_allocator->ReturnBlock(m_data);
  m_data = nullptr;
  m_allocator.Reset();  // last, so the pool outlives its block's return
}

bool FBCMovieKitSampleBuffer::SetSize(std::int32_t size) {
  if (size < 0 || size > m_capacity) return false;
  m_size = size;
  return true;
}

FBCMovieKitResult FBCMovieKitSampleBuffer::Attach(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator) {
  if (!allocator) return ResultInvalidArgument;
  m_allocator = allocator;
  m_data = allocator->TakeBlock();
  // With m_data still null the destructor returns nothing, and Create drops the sample.
  if (m_data == nullptr) return ResultInvalidArgument;
  m_capacity = allocator->GetBlockSize();
  m_size = 0;
  return ResultSuccess;
}

CUSharedPtr<FBCMovieKitMediaSample> FBCMovieKitMediaSample::Create(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator) {
  if (!allocator) return {};
  CUSharedPtr<FBCMovieKitMediaSample> sample(new (std::nothrow) FBCMovieKitMediaSample());
  if (!sample || sample->Attach(allocator) != ResultSuccess) return {};
  return sample;
}

CUSharedPtr<CUObject> FBCMovieKitMediaSample::CreateAsObject(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator) {
  return CUSharedPtr<CUObject>(Create(allocator));
}

FBCMovieKitMediaSample::~FBCMovieKitMediaSample() = default;

void FBCMovieKitMediaSample::SetTimeStamps(const CUSharedPtr<FBCMovieKitTimeStamp>& start,
                                          const CUSharedPtr<FBCMovieKitTimeStamp>& end) {
  m_startTime = FBCMovieKitTimeStamp::Copy(start);
  m_endTime = FBCMovieKitTimeStamp::Copy(end);
}

// The target keeps its own block, size in use and image object, and its end, reset and reduction
// fields.
FBCMovieKitResult FBCMovieKitMediaSample::CopyProperties(const CUSharedPtr<FBCMovieKitMediaSample>& source) {
  if (!source) return ResultFailed;
  outputFormat = source->outputFormat;
  width = source->width;
  height = source->height;
  frameIndex = source->frameIndex;
  SetTimeStamps(source->m_startTime, source->m_endTime);
  skip = source->skip;
  m_metadata = source->m_metadata;
  timecode = source->timecode;
  m_secondAttachment = source->m_secondAttachment;
  return ResultSuccess;
}
