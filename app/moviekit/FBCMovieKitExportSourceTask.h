#pragma once
// The first task of an MP4 export chain: one clip, its records kept for the
// exporter, and the compressed video samples of the export range delivered
// one per step, every frame exactly once (a calculator that never skips).
// Each sample carries its frame index, stamps, the clip's time code for the
// frame (in the file's big-endian byte order) and its timed metadata; the
// last of the range is marked end.
#include "app/moviekit/FBCMovieKitMP4SourceTask.h"

class FBCMovieKitExportSourceTask : public FBCMovieKitMP4SourceTask {
 public:
  static CUSharedPtr<FBCMovieKitExportSourceTask> Create(const std::u16string& path);
  ~FBCMovieKitExportSourceTask() override;

  FBCMovieKitResult Initialize(const std::u16string& path);
  // 0 <= first <= last < frame count, else ResultFailed and no change.
  FBCMovieKitResult SetRange(std::int64_t first, std::int64_t last);
  std::int64_t GetRangeFirst();
  std::int64_t GetRangeLast();

  BasicVideoInfo GetVideoInfo() override;
  BasicTimecodeInfo GetTimecodeInfo();
  BasicAudioInfo GetAudioInfo();
  BasicCommonInfo GetCommonInfo();
  std::shared_ptr<VRMovieSourceReader> GetReader();

  // Blocks of the metadata pool; a larger sample gets a buffer of its own.
  static constexpr std::int32_t kMetadataBlockSize = 40960;

 protected:
  void ReadAttachments(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index) override;

 private:
  FBCMovieKitExportSourceTask() = default;

  BasicCommonInfo m_commonInfo;
  BasicVideoInfo m_videoInfo;
  BasicAudioInfo m_audioInfo;
  BasicTimecodeInfo m_timecodeInfo;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> m_metadataPool;
};

// Big-endian byte order of a host value, as a time-code field holds it.
std::int32_t TimecodeInFileOrder(std::uint32_t value);
