#pragma once
// Doubles the width and height of every RGB frame with the neural
// upscaler, between the pixel converter and the optical transform. The
// output is written straight into the downstream's sample; the image
// objects around the two buffers are made per frame and own no pixels.
#include <atomic>
#include <cstdint>

#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitInitParams.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "libs/dlupscale/HLXDLUpscaleIF.h"

// How the task makes and releases its upscaler; tests put a fake in place.
struct FBCMovieKitUpscalerFactory {
  HLXDLUpscaleIF* (*create)(int device);
  void (*release)(HLXDLUpscaleIF* upscaler);
};

class FBCMovieKitMovieImageDLUpscaleTask : public FBCMovieKitMovieQueueTask {
 public:
  // A task with its thread started idle; empty when initialisation fails,
  // with the reason in `result` when given: ResultFailed when the upscaler
  // refused the clip, ResultInitFailed otherwise.
  static CUSharedPtr<FBCMovieKitMovieImageDLUpscaleTask> Create(
      const CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam>& parameters, FBCMovieKitResult* result = nullptr);
  // Null restores the upscaler library's own functions.
  static void SetUpscalerFactory(const FBCMovieKitUpscalerFactory* factory);

  ~FBCMovieKitMovieImageDLUpscaleTask() override;

  FBCMovieKitResult Process() override;

  std::uint32_t GetOutputFormat() override;
  void SetOutputFormat(std::uint32_t kind) override;
  // The upstream's size: the delivered samples carry the doubled one.
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;
  // Not supported; no queued frame is dropped.
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

  bool HasUpscaler();

 private:
  FBCMovieKitMovieImageDLUpscaleTask() = default;
  FBCMovieKitResult Initialize(const CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam>& parameters);
  FBCMovieKitResult UpscaleFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                 const CUSharedPtr<FBCMovieKitMediaSample>& output);
  void ReleaseUpscaler();

  CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam> m_parameters;
  HLXDLUpscaleIF* m_upscaler = nullptr;
  const FBCMovieKitUpscalerFactory* m_factory = nullptr;  // the one that made the upscaler
  std::atomic<std::uint32_t> m_outputFormat{0};
  std::int32_t m_blockSize = 0;
  std::int32_t m_blockCount = 0;
};
