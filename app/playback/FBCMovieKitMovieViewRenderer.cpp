/*
 * Ends the task chain: each step takes one frame off the input queue, wraps it as a texture sample
 * when an allocator is attached, and lets the frame go so that its block returns to the upstream's
 * pool. That pool is picked up when the upstream is connected and also feeds GetInputSample. The
 * sample lock guards the pool, the textures, the clock and the counter, but is not held while
 * waiting on the pool.
 */
#include "app/playback/FBCMovieKitMovieViewRenderer.h"

#include <new>

#include "app/foundation/CUAutoLock.h"

CUSharedPtr<FBCMovieKitMovieViewRenderer> FBCMovieKitMovieViewRenderer::Create() {
  CUSharedPtr<FBCMovieKitMovieViewRenderer> renderer(new (std::nothrow) FBCMovieKitMovieViewRenderer());
  if (!renderer || !MovieKitSucceeded(renderer->Initialize())) return {};
  return renderer;
}

// Terminate comes first, while this class's overrides and members still exist; only then are the
// queue and the textures emptied.
FBCMovieKitMovieViewRenderer::~FBCMovieKitMovieViewRenderer() {
  Terminate();
  CUAutoLock hold(&SampleLock());
  ClearQueue();
  if (m_textures) m_textures->RemoveAllObjects();
  FBCMovieKitMovieBaseUnit::SetReferenceTime({});
}

// Start comes last, so the first step finds the wake event, the texture array and the clock in
// place. The clock is stored in the base and in m_referenceTime; nothing else here assigns the
// latter, so GetReferenceTime keeps returning this one.
FBCMovieKitResult FBCMovieKitMovieViewRenderer::Initialize() {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  CUSharedPtr<CUMutableArray> textures = CUMutableArray::Create();
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = FBCMovieKitMovieReferenceTime::Create();
  if (!textures || !clock) return ResultInitFailed;
  {
    CUAutoLock hold(&SampleLock());
    m_textures = textures;
    m_referenceTime = clock;
  }
  FBCMovieKitMovieBaseUnit::SetReferenceTime(clock);
  Start(nullptr);
  return ResultSuccess;
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieViewRenderer::Pool() {
  CUAutoLock hold(&SampleLock());
  return m_pool;
}

void FBCMovieKitMovieViewRenderer::SetTextureAllocator(CUSharedPtr<FBCMovieKitglTextureBufferAllocator> allocator) {
  CUAutoLock hold(&SampleLock());
  m_textureAllocator = std::move(allocator);
}

std::size_t FBCMovieKitMovieViewRenderer::GetTextureCount() {
  CUAutoLock hold(&SampleLock());
  return m_textures ? m_textures->Count() : 0;
}

std::uint64_t FBCMovieKitMovieViewRenderer::GetTakenCount() {
  CUAutoLock hold(&SampleLock());
  return m_taken;
}

FBCMovieKitResult FBCMovieKitMovieViewRenderer::Process() {
  CUAutoLock hold(&SampleLock());
  // Frames dropped by a drain are not counted in m_taken.
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  CUSharedPtr<CUObject> front = TakeFrontSample();
  if (!front) return ResultNoMoreData;
  ++m_taken;
  if (m_textureAllocator) {
    CUSharedPtr<FBCMovieKitglTextureBuffer> texture = FBCMovieKitglTextureBuffer::Create(m_textureAllocator);
    CUSharedPtr<FBCMovieKitMediaSample> frame = front.DynamicCast<FBCMovieKitMediaSample>();
    if (texture && frame && MovieKitSucceeded(texture->CopyProperties(frame)) && m_textures)
      m_textures->AddObject(CUSharedPtr<CUObject>(texture));
  }
  // The frame itself goes here, giving its block back to the upstream.
  front.Reset();
  // With two frames queued, the first step returns ResultSuccess and the second ResultNoMoreData.
  return QueuedCount() == 0 ? ResultNoMoreData : ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieViewRenderer::RequestDrain() {
  FBCMovieKitMovieQueueTask::RequestDrain();
  // An upstream waiting for one of our blocks is let go.
  CUSharedPtr<FBCMovieKitMemAllocator> pool = Pool();
  if (pool) pool->Abort();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieViewRenderer::WaitDrained() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = Pool();
  if (pool) pool->WaitAllReturned();
  return FBCMovieKitMovieQueueTask::WaitDrained();
}

std::size_t FBCMovieKitMovieViewRenderer::HasPendingWork() { return QueuedCount(); }

// Holding the lock here would keep Process from freeing the very block being waited for.
CUSharedPtr<FBCMovieKitMediaSample> FBCMovieKitMovieViewRenderer::GetInputSample() {
  // Without the sample lock: this waits while the pool is exhausted.
  return FBCMovieKitMediaSample::Create(Pool());
}

// A null unit disconnects and empties m_pool. A unit without an allocator gives ResultInitFailed
// whatever the base returned. The connecting flag is read before the move, which may leave unit
// empty.
FBCMovieKitResult FBCMovieKitMovieViewRenderer::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = unit ? unit->GetAllocator() : CUSharedPtr<FBCMovieKitMemAllocator>();
  CUAutoLock hold(&SampleLock());
  const bool connecting = static_cast<bool>(unit);
  const FBCMovieKitResult result = FBCMovieKitMovieQueueTask::SetUpstream(std::move(unit));
  m_pool = pool;
  if (connecting && !pool) return ResultInitFailed;
  return result;
}

CUSharedPtr<FBCMovieKitMovieReferenceTime> FBCMovieKitMovieViewRenderer::GetReferenceTime() {
  CUAutoLock hold(&SampleLock());
  return m_referenceTime;
}

std::uint32_t FBCMovieKitMovieViewRenderer::ClassifyTimeStamp(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = GetReferenceTime();
  return ClassifyTimeStampInRange(sample, clock ? clock->GetTime() : CUSharedPtr<FBCMovieKitTimeStamp>());
}
