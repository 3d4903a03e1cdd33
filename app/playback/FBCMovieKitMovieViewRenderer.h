#pragma once
// The end point of a preview movie's chain: takes the transformed frames of
// the optical-transform task, wraps each into a texture sample when a
// texture allocator is attached (and drops it otherwise), and owns the
// chain's reference time. In this program no texture allocator is
// attached, so the renderer only keeps the chain flowing and holds the
// clock.
#include <cstddef>
#include <cstdint>

#include "app/foundation/CUArray.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitglTextureBuffer.h"

class FBCMovieKitMovieViewRenderer : public FBCMovieKitMovieQueueTask {
 public:
  // A started renderer (idle); empty when its arrays or its reference time
  // cannot be made.
  static CUSharedPtr<FBCMovieKitMovieViewRenderer> Create();
  ~FBCMovieKitMovieViewRenderer() override;

  // Null detaches it; frames are dropped from then on.
  void SetTextureAllocator(CUSharedPtr<FBCMovieKitglTextureBufferAllocator> allocator);
  // The texture samples made so far and not yet taken.
  std::size_t GetTextureCount();
  // Frames taken off the input list (wrapped or dropped), for the owner's
  // diagnostics.
  std::uint64_t GetTakenCount();

  // Task side: one step takes the oldest queued frame.
  FBCMovieKitResult Process() override;
  FBCMovieKitResult RequestDrain() override;
  FBCMovieKitResult WaitDrained() override;
  std::size_t HasPendingWork() override;

  // Unit side: empty samples come from the upstream's allocator, taken when
  // the upstream is connected.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMovieReferenceTime> GetReferenceTime() override;
  // Where the reference time lies against the sample (ClassifyTimeStampInRange).
  std::uint32_t ClassifyTimeStamp(const CUSharedPtr<FBCMovieKitMediaSample>& sample);

 private:
  FBCMovieKitMovieViewRenderer() = default;
  FBCMovieKitResult Initialize();
  CUSharedPtr<FBCMovieKitMemAllocator> Pool();

  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;  // the upstream's
  CUSharedPtr<FBCMovieKitglTextureBufferAllocator> m_textureAllocator;
  CUSharedPtr<CUMutableArray> m_textures;
  CUSharedPtr<FBCMovieKitMovieReferenceTime> m_referenceTime;
  std::uint64_t m_taken = 0;
};
