#pragma once
// What the export source task and the movie source task share: one MP4
// clip opened through the source reader, a drop-frame calculator that
// picks the next frame and its flags, and the step that reads that frame
// into an empty sample of the downstream unit and hands it over. The two
// differ in their calculator (the export never skips) and in what they
// attach besides the compressed bytes (ReadAttachments).
#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/CURecursiveLock.h"
#include "app/moviekit/FBCMovieKitDropFrameCalculator.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"
#include "app/moviekit/VRMovieSourceReader.h"

class FBCMovieKitMP4SourceTask : public FBCMovieKitMovieTask,
                                 public FBCMovieKitMovieBaseUnit,
                                 public FBCMovieKitVideoRecordSource {
 public:
  ~FBCMovieKitMP4SourceTask() override;

  // Stores the rate (a magnitude below 1e-6 as 0) and resumes the task.
  FBCMovieKitResult SetPlaybackRate(float rate);
  float GetPlaybackRate();
  bool IsIntraOnly();
  std::int64_t GetFrameCount();
  std::int64_t GetCurrentFrame();

  FBCMovieKitResult Process() override;

  std::uint32_t GetOutputFormat() override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultSuccess; }
  FBCMovieKitResult SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

  // The reference position in milliseconds handed to the calculator: 0
  // without a time or with a scale that is not positive.
  static std::int64_t ReferenceMilliseconds(const CUSharedPtr<FBCMovieKitTimeStamp>& time);

  // The time-code value of frame `index` in host order: the value of the
  // time-code sample covering the frame plus the frame's offset within it.
  // False when the track has no sample for the frame.
  static bool TimecodeForFrame(const VRTimecodeTrackReader& track, std::int64_t index, std::int64_t frameDuration,
                               std::int32_t videoTimeScale, std::uint32_t* value);

 protected:
  FBCMovieKitMP4SourceTask() = default;

  // Wake event, reader, video track and calculator: 0, 0x140002 or
  // ResultFailed. Sets m_reader, m_video and the track values.
  FBCMovieKitResult OpenClip(const std::u16string& path, bool skippingAllowed);
  // Whether everything the step needs is there.
  bool IsComplete() const;
  // Reads frame `index` into the sample (without the sample lock).
  FBCMovieKitResult ReadFrame(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index);
  // Metadata and time code for the frame.
  virtual void ReadAttachments(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index) = 0;

  CURecursiveLock& SampleLock() { return m_sampleLock; }

  CURecursiveLock m_sampleLock;
  std::shared_ptr<VRMovieSourceReader> m_reader;
  CUSharedPtr<VRVideoTrackReader> m_video;
  std::shared_ptr<VRTimecodeTrackReader> m_timecode;
  std::int64_t m_frameCount = 0;
  std::uint32_t m_codecKind = 0;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  bool m_intraOnly = false;
  CUSharedPtr<FBCMovieKitTimeStamp> m_frameDuration;
  std::int64_t m_rangeFirst = 0;
  std::int64_t m_rangeLast = 0;
  std::int64_t m_current = 0;
  float m_rate = 0.0f;
  CUSharedPtr<FBCMovieKitDropFrameCalculator> m_calculator;
};
