#pragma once
// The buffer that holds one pool block, and the media sample that carries a
// frame or an audio block down a chain with its properties. A sample lends
// its block for exactly its own lifetime: the last reference going returns
// the block to its pool, on whatever thread that happens.
//
// Samples are not locked: the producer writes a sample before handing it
// over and the consumer reads it afterwards.
#include <cstdint>
#include <memory>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMemAllocator.h"
#include "app/moviekit/FBCMovieKitResult.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"

namespace hlx::optra {
class HLXSourceReads;
}

// An image object that is also a kit object: describes the RGB pixels in a
// sample's block. It wraps the block (no allocator), so deleting it leaves
// the block to the sample.
class FBCImageObject : public HLXImageObject, public CUObject {
 public:
  using HLXImageObject::HLXImageObject;
  ~FBCImageObject() override;
};

// An image of another library lent to a sample (the hardware encoder's
// input pictures): it describes the same pixels, and the lent image goes
// back to its allocator (Release) when this object is deleted. Whoever hands
// the picture on to that library passes the lent image itself.
class FBCLentImageObject final : public FBCImageObject {
 public:
  explicit FBCLentImageObject(HLXImageObject* lent);
  ~FBCLentImageObject() override;
  HLXImageObject* Lent() const { return m_lent; }

 private:
  HLXImageObject* m_lent;
};

// The picture behind a sample's image object: the lent image, or the object.
inline HLXImageObject* LentImageOf(FBCImageObject* image) {
  auto* lent = dynamic_cast<FBCLentImageObject*>(image);
  return lent != nullptr ? lent->Lent() : image;
}

class FBCMovieKitSampleBuffer : public CUObject {
 public:
  ~FBCMovieKitSampleBuffer() override;

  virtual void* GetData() { return m_data; }

  std::int32_t GetCapacity() const { return m_capacity; }
  std::int32_t GetSize() const { return m_size; }
  // Bytes in use; refused (false) beyond the capacity or below 0.
  bool SetSize(std::int32_t size);
  const CUSharedPtr<FBCMovieKitMemAllocator>& GetAllocator() const { return m_allocator; }

  FBCImageObject* GetImageObject() const { return m_imageObject.get(); }
  // Takes over the image object (null removes it); the old one is deleted.
  void SetImageObject(std::unique_ptr<FBCImageObject> image) { m_imageObject = std::move(image); }

 protected:
  FBCMovieKitSampleBuffer() = default;
  // Keeps the allocator and takes a block (waiting while the pool is
  // exhausted): ResultInvalidArgument without an allocator or a block.
  FBCMovieKitResult Attach(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator);

 private:
  void* m_data = nullptr;
  std::int32_t m_capacity = 0;
  std::int32_t m_size = 0;
  CUSharedPtr<FBCMovieKitMemAllocator> m_allocator;
  std::unique_ptr<FBCImageObject> m_imageObject;
};

class FBCMovieKitMediaSample : public FBCMovieKitSampleBuffer {
 public:
  // A sample holding a block of the allocator, waiting while it has none
  // free; empty when the allocator is empty or gives no block (aborted).
  static CUSharedPtr<FBCMovieKitMediaSample> Create(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator);
  // The same, as a plain object for the unit hand-over.
  static CUSharedPtr<CUObject> CreateAsObject(const CUSharedPtr<FBCMovieKitMemAllocator>& allocator);

  ~FBCMovieKitMediaSample() override;

  // Each stamp becomes a copy of its argument; an empty argument leaves
  // that stamp empty.
  void SetTimeStamps(const CUSharedPtr<FBCMovieKitTimeStamp>& start, const CUSharedPtr<FBCMovieKitTimeStamp>& end);
  const CUSharedPtr<FBCMovieKitTimeStamp>& GetStartTime() const { return m_startTime; }
  const CUSharedPtr<FBCMovieKitTimeStamp>& GetEndTime() const { return m_endTime; }
  void SetMetadata(const CUSharedPtr<FBCMovieKitSampleBuffer>& buffer) { m_metadata = buffer; }
  const CUSharedPtr<FBCMovieKitSampleBuffer>& GetMetadata() const { return m_metadata; }
  void SetSecondAttachment(const CUSharedPtr<FBCMovieKitSampleBuffer>& buffer) { m_secondAttachment = buffer; }
  const CUSharedPtr<FBCMovieKitSampleBuffer>& GetSecondAttachment() const { return m_secondAttachment; }

  // Copies the kind, size in pixels, frame index, copies of both stamps, the
  // skip flag, the metadata and second attachment (shared) and the time
  // code from `source`; ResultFailed and no change when it is empty.
  FBCMovieKitResult CopyProperties(const CUSharedPtr<FBCMovieKitMediaSample>& source);

  std::int32_t outputFormat = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t frameIndex = 0;
  bool skip = false;
  bool end = false;
  std::int32_t timecode = 0;
  bool reset = false;
  std::int32_t reduction = 0;
  // Made only in part: the source pixels the frame holds (the rest are
  // whatever the block held before). Null for a whole frame. Not copied by
  // CopyProperties.
  std::shared_ptr<const hlx::optra::HLXSourceReads> sourceReads;

 protected:
  FBCMovieKitMediaSample() = default;
  friend class FBCMovieKitglTextureBuffer;

 private:
  CUSharedPtr<FBCMovieKitTimeStamp> m_startTime;
  CUSharedPtr<FBCMovieKitTimeStamp> m_endTime;
  CUSharedPtr<FBCMovieKitSampleBuffer> m_metadata;
  CUSharedPtr<FBCMovieKitSampleBuffer> m_secondAttachment;
};
