#pragma once
// The source of a playback chain for an MP4 clip: the twin of the export
// source task with a calculator that may skip, so the frame read next and
// the skip, reset and end flags follow the chain's reference time
// (SyncToReferenceTime). Samples carry no timed metadata, and their time
// code is in host order.
#include "app/moviekit/FBCMovieKitMP4SourceTask.h"

class FBCMovieKitMovieSourceTask : public FBCMovieKitMP4SourceTask {
 public:
  static CUSharedPtr<FBCMovieKitMovieSourceTask> Create(const std::u16string& path);
  ~FBCMovieKitMovieSourceTask() override;

  FBCMovieKitResult Initialize(const std::u16string& path);
  // 0 <= frame < frame count, else ResultFailed and no change.
  FBCMovieKitResult Seek(std::int64_t frame);
  BasicVideoInfo GetVideoInfo() override;
  CUSharedPtr<FBCMovieKitDropFrameCalculator> GetCalculator();

 protected:
  void ReadAttachments(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index) override;

 private:
  FBCMovieKitMovieSourceTask() = default;

  // Small blocks made with the task; the steps take nothing from it.
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> m_pool;
};
