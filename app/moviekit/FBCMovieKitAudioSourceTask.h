#pragma once
// The audio beside an export's video chain: a task that opens the clip with
// its own reader, turns the export's video frame range into the range of
// audio units (sample records; for AAC decoded frames) that covers it, and
// delivers one unit per step as PCM to the export multiplexer, which cuts
// the first and last to the exact range. FBCMovieKitAudioSourceTask serves
// clips with one audio track, FBCMovieKitAudioSourceTask2 one stream of a
// clip with four.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"
#include "app/moviekit/VRAudioTrackReader.h"
#include "app/moviekit/VRMovieSourceReader.h"

// What an export multiplexer offers the audio sources: each unit is cut to
// the export's audio range before it is written. Implemented by the
// multiplexers; a downstream without it takes units through ReceiveSample.
class FBCMovieKitAudioReceiver {
 public:
  virtual ~FBCMovieKitAudioReceiver() = default;
  virtual FBCMovieKitResult ReceiveAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample) = 0;
  // One of a clip's four streams (the four-stream DPX multiplexer); the
  // others take it as their only stream.
  virtual FBCMovieKitResult ReceiveStreamAudioSample(std::int32_t stream, const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
    (void)stream;
    return ReceiveAudioSample(sample);
  }
  // The source of a stream (0 for a clip's only one) has delivered the last
  // unit of its range, or has none to deliver.
  virtual void EndOfAudio(std::int32_t stream) { (void)stream; }
};

// The units a video frame range covers: from the unit holding the first
// frame's start to the unit holding the last frame's end. `unitAt` gives
// the unit that holds a time of the audio track (its time scale), or -1
// past the track; the last unit is capped at the track's last.
struct FBCMovieKitAudioUnitRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
FBCMovieKitAudioUnitRange AudioUnitsForFrames(std::int64_t firstFrame, std::int64_t lastFrame, std::uint32_t videoTimeScale,
                                              std::uint32_t frameDuration, std::uint32_t audioTimeScale,
                                              std::int64_t unitCount,
                                              const std::function<std::int64_t(std::int64_t)>& unitAt);
// The time in the audio track's scale at which a video frame starts
// (truncated), or ends (`end`: rounded up).
std::int64_t AudioTimeOfFrame(std::int64_t frame, std::uint32_t videoTimeScale, std::uint32_t frameDuration,
                              std::uint32_t audioTimeScale, bool end);

class FBCMovieKitAudioSourceTask : public FBCMovieKitMovieTask, public FBCMovieKitMovieBaseUnit {
 public:
  // A task with its thread started idle; empty when initialisation fails.
  // `why`, when given, says why: ResultFailed when the clip has no sound
  // the task can read (no track, no such clip, a record without rate or
  // channels), ResultOutOfResources when the system refused the task its
  // thread, its blocks or its event.
  static CUSharedPtr<FBCMovieKitAudioSourceTask> Create(const std::u16string& path, bool rawClip,
                                                        FBCMovieKitResult* why = nullptr);
  ~FBCMovieKitAudioSourceTask() override;

  // Task side.
  FBCMovieKitResult Process() override;

  virtual FBCMovieKitResult Initialize(const std::u16string& path, bool rawClip);
  virtual std::int32_t GetChannelCount();
  virtual std::int32_t GetSampleRate();
  virtual std::int32_t GetBitsPerSample();
  // For a task on an MP4 clip: whether its PCM is big-endian.
  virtual bool IsBigEndianAudio();
  virtual FBCMovieKitResult SetPlaybackRate(float rate);
  // The video frames the export covers (stored as given).
  virtual FBCMovieKitResult SetRange(std::int64_t firstFrame, std::int64_t lastFrame);
  // ResultFailed outside the video range, with nothing changed.
  virtual FBCMovieKitResult Seek(std::int64_t frame);
  virtual FBCMovieKitResult Wake();
  // Reads unit `index` into the sample (kind 21, stamped with the unit's
  // first sample frame).
  virtual FBCMovieKitResult ReadAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int64_t index);

  // Unit side: a source takes no samples.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> sample) override;
  std::uint32_t GetOutputFormat() override { return kOutputPCM; }

  // For the owner's diagnostics and tests.
  FBCMovieKitAudioUnitRange GetAudioRange();
  std::int64_t GetCurrentAudioIndex();
  float GetPlaybackRate();

 protected:
  FBCMovieKitAudioSourceTask() = default;
  // The part of initialisation after the reader is open.
  FBCMovieKitResult Adopt(std::shared_ptr<VRMovieSourceReader> reader, CUSharedPtr<VRAudioTrackReader> audio,
                          std::int32_t blockSize);
  // The unit holding a time of the track; -1 past it.
  std::int64_t UnitAt(std::int64_t time);
  virtual FBCMovieKitResult Deliver(FBCMovieKitMovieBaseUnit& downstream, const CUSharedPtr<FBCMovieKitMediaSample>& sample);
  // The stream this task delivers, as the receiver knows it.
  virtual std::int32_t DeliveredStream() { return 0; }

  CURecursiveLock m_sampleLock;
  std::shared_ptr<VRMovieSourceReader> m_reader;
  CUSharedPtr<VRAudioTrackReader> m_audio;
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
  std::int64_t m_frameCount = 0;
  std::uint32_t m_videoTimeScale = 0;
  std::uint32_t m_frameDuration = 0;
  std::int32_t m_channels = 0;
  std::int32_t m_sampleRate = 0;
  std::int32_t m_bitsPerSample = 0;
  bool m_bigEndian = false;
  std::int64_t m_videoFirst = 0;
  std::int64_t m_videoLast = 0;
  std::int64_t m_seekFrame = 0;
  FBCMovieKitAudioUnitRange m_range;
  std::int64_t m_current = 0;
  float m_rate = 0.0f;
};

class FBCMovieKitAudioSourceTask2 : public FBCMovieKitAudioSourceTask {
 public:
  // `why` as for the one-track task; ResultFailed also for a stream the
  // clip does not have.
  static CUSharedPtr<FBCMovieKitAudioSourceTask> Create(const std::u16string& path, std::int32_t stream, bool rawClip,
                                                        FBCMovieKitResult* why = nullptr);
  ~FBCMovieKitAudioSourceTask2() override;

  BasicAudioInfo GetAudioInfo();
  std::int32_t GetStreamIndex() const { return m_stream; }

 protected:
  FBCMovieKitResult Deliver(FBCMovieKitMovieBaseUnit& downstream, const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  std::int32_t DeliveredStream() override { return m_stream; }

 private:
  FBCMovieKitAudioSourceTask2() = default;
  FBCMovieKitResult InitializeStream(const std::u16string& path, std::int32_t stream, bool rawClip);

  std::int32_t m_stream = 0;
  BasicAudioInfo m_streamInfo;
};
