#pragma once
// The first task of a raw-movie chain: one raw clip opened through the raw
// source reader, its compressed frames delivered one per step (a calculator
// that never skips) into samples of the raw decompress task, each with its
// index, stamps, time code and the frame's timed metadata attached.
#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/CURecursiveLock.h"
#include "app/moviekit/FBCMovieKitDropFrameCalculator.h"
#include "app/moviekit/FBCMovieKitMemAllocator.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"
#include "app/moviekit/VRMovieSourceReader.h"

class FBCMovieKitRAWMovieSourceTask : public FBCMovieKitMovieTask, public FBCMovieKitMovieBaseUnit {
 public:
  // Blocks of the metadata pool; a larger sample gets a buffer of its own.
  static constexpr std::int32_t kMetadataBlockSize = 40960;
  static constexpr std::int32_t kOutputBlockBytes = 0x140A000;

  // `nativeTimecodeOrder` 1 gives time codes in the file's byte order, 0
  // with their four bytes reversed. Empty when initialisation fails.
  static CUSharedPtr<FBCMovieKitRAWMovieSourceTask> Create(const std::u16string& path, bool nativeTimecodeOrder,
                                                           std::int32_t blockCount);
  // Whether a task can serve the clip of the reader: a raw video track with
  // frames, a size and a frame duration it can time. Callers that want only
  // the clip's headers ask this instead of starting a task.
  static bool ServesReader(const VRRAWMovieSourceReader& reader);
  ~FBCMovieKitRAWMovieSourceTask() override;

  FBCMovieKitResult SetPlaybackRate(float rate);
  // 0 <= first <= last < frame count, else ResultFailed and no change; the
  // current frame stays where it is.
  FBCMovieKitResult SetRange(std::int64_t first, std::int64_t last);
  // 0 <= index < frame count, else ResultFailed.
  FBCMovieKitResult Seek(std::int64_t index);
  std::int64_t GetFrameCount();
  std::int64_t GetCurrentFrame();
  std::shared_ptr<VRRAWMovieSourceReader> GetReader();

  // Task side.
  FBCMovieKitResult Process() override;

  // Unit side.
  std::uint32_t GetOutputFormat() override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultSuccess; }
  FBCMovieKitResult SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

 private:
  FBCMovieKitRAWMovieSourceTask() = default;
  FBCMovieKitResult Initialize(const std::u16string& path, bool nativeTimecodeOrder, std::int32_t blockCount);
  // Reads frame `index` into the sample (without the task lock).
  FBCMovieKitResult ReadFrame(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index);

  CURecursiveLock m_lock;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> m_metadataPool;
  std::int64_t m_frameCount = 0;
  std::uint32_t m_codecKind = 0;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  CUSharedPtr<FBCMovieKitTimeStamp> m_frameDuration;
  std::int64_t m_rangeFirst = 0;
  std::int64_t m_rangeLast = 0;
  std::int64_t m_current = 0;
  float m_rate = 0.0f;
  bool m_intraOnly = false;
  bool m_nativeTimecodeOrder = false;
  CUSharedPtr<FBCMovieKitDropFrameCalculator> m_calculator;
  std::shared_ptr<VRRAWMovieSourceReader> m_reader;
  CUSharedPtr<VRRAWVideoTrackReader> m_video;
  std::shared_ptr<VRTimecodeTrackReader> m_timecode;
  std::int32_t m_blockCount = 3;
};
