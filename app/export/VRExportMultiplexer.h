#pragma once
// The last task of every movie-export chain: the multiplexer takes the
// finished frames from its upstream (in buffers of its own pool) and the
// audio from the audio sources, cuts the audio to the export range, writes
// every frame of the range in order and completes the output after the last
// one. What is written and how belongs to the subclasses (the MP4 and the
// DPX multiplexers); this base owns the queue, the pool, the range, the
// audio cut, the clip's records and the sink callback through which
// progress, errors, completion and abortion are reported.
//
// Locks: the video lock guards the queue, the pool and the flags, and is
// held only to queue or take a frame, never across a write: the upstream
// hands in frame n + 1 while frame n is converted and encoded. The write
// lock is held by the multiplexer's thread while it writes one frame or
// completes the output, and by Abort, which so waits for a write under way;
// the upstream never takes it. The audio lock is held for a whole audio
// delivery. Order: the write lock, then the audio lock, then the video
// lock; audio delivery never takes the video lock.
//
// The output is completed once the range's last frame is written and every
// audio stream the sink writes has reached the range's end or been ended by
// its source, whichever comes last: the audio arrives on its own thread and
// may still be under way when the last frame is written. The output is
// completed once, always on the multiplexer's thread: sound that completes
// the condition later wakes that thread to do it.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "app/foundation/CUArray.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitAudioSourceTask.h"
#include "app/moviekit/FBCMovieKitInitParams.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"

// Reports to the creator: (kind, value, user data) -> answer.
using VRExportSinkCallback = std::int32_t (*)(std::int32_t kind, double value, void* userData);

enum VRExportSinkKind : std::int32_t {
  SinkProgress = 0,  // value: pixels of the frame just written
  SinkError = 1,     // value 3: the output cannot be written; 6: the final output is about to be written
  SinkFinished = 2,
  SinkAborted = 3,
};

// The audio sample frames of a frame range: start = first x sample rate x
// scale / rate and, for a non-zero frame count, the frames up to the end of
// the range (truncating divisions).
struct VRAudioSampleRange {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};
VRAudioSampleRange CalcAudioSampleRange(std::uint32_t rate, std::uint32_t scale, std::uint32_t firstFrame,
                                        std::uint32_t frameCount, std::uint32_t sampleRate);

// A clip's frame rate as the sinks write it: time scale / frame duration,
// reduced to (n x 1000, 1000) or (n x 1000, 1001) when it equals such a pair
// exactly (12800/512 -> 25000/1000, 60000/2002 -> 30000/1001).
struct VRExportFrameRate {
  std::uint32_t rate = 0;
  std::uint32_t scale = 0;
};
VRExportFrameRate ExportFrameRate(std::uint32_t timeScale, std::uint32_t frameDuration);

class VRExportMultiplexer : public FBCMovieKitMovieTask,
                            public FBCMovieKitMovieBaseUnit,
                            public FBCMovieKitAudioReceiver {
 public:
  ~VRExportMultiplexer() override;

  // Task side.
  FBCMovieKitResult Process() override;
  FBCMovieKitResult RequestDrain() override;
  FBCMovieKitResult WaitDrained() override;
  std::size_t HasPendingWork() override;

  // Writes one cut PCM sample; called with the audio lock held.
  virtual void WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) = 0;
  // Writes one frame: 0 or a failure code.
  virtual FBCMovieKitResult WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) = 0;
  // Completes the output after the last frame.
  virtual void Finish() = 0;
  // Stops writing and discards what is unfinished.
  virtual void Abort() = 0;
  virtual void GetOutputLocation(std::u16string& folder);

  // Unit side.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> sample) override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;

  // Audio: cut to the range, then written (the audio sources' thread).
  FBCMovieKitResult ReceiveAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  // The stream's source delivers nothing more (or there is none): the
  // output no longer waits for that stream's audio.
  void EndOfAudio(std::int32_t stream) override;
  // Shortens a PCM sample in place to the export's audio range, placing it
  // by its start stamp; with `record`, for a stream of that record.
  // Whether the sample reaches the range's end (or lies past it).
  bool CutAudioToRange(FBCMovieKitMediaSample& sample);
  bool CutAudioToRange(FBCMovieKitMediaSample& sample, const BasicAudioInfo& record);

  void SetSinkCallback(VRExportSinkCallback callback, void* userData);
  // The output is complete: Abort leaves it alone (set by the export manager).
  void SetCompleted(bool completed) { m_completed.store(completed); }
  bool IsCompleted() const { return m_completed.load(); }
  bool IsAborted() const { return m_aborted.load(); }
  std::int32_t GetStartStatus() const { return m_startStatus; }
  std::uint64_t GetAudioStart() const { return m_audioStart; }
  std::uint64_t GetAudioEnd() const { return m_audioEnd; }
  std::size_t QueuedFrames();
  // The pool the upstream's frames are written into.
  CUSharedPtr<FBCMovieKitMemAllocator> GetInputPool();

 protected:
  VRExportMultiplexer() = default;
  // Once, by the subclass factory, before anything else.
  FBCMovieKitResult Initialize(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  // Sets the aborted flag unless the output is complete; whether it was set.
  // Subclasses call it first thing in Abort, before taking the write lock,
  // so that a running write sees it at its next question.
  bool MarkAborted();
  std::int32_t Report(std::int32_t kind, double value);
  // The output waits for this stream's audio (0..3) before it is
  // completed; called while the sink is set up, before its thread runs.
  void ExpectAudio(std::int32_t stream);
  // The stream's audio has reached the range's end; called with the audio
  // lock held. Whether the output may now be completed.
  bool AudioReachedEnd(std::int32_t stream);
  // Completes the output when the last frame is written and every expected
  // stream has ended, unless stopped or already completed. Takes the write
  // lock, then the audio lock: never called with the audio lock held.
  void FinishWhenComplete();
  // From the sound's side, without a lock held: the multiplexer's thread is
  // woken to complete the output.
  void FinishFromTheTask();
  // The bits of one stored sample of one channel: 24 for 'in24' and the
  // 'pcmC' box's size when the entry holds one, whatever the entry's
  // sample-size field says (a version 1 entry says 16 for any size);
  // otherwise that field.
  static std::int32_t StoredBitsPerSample(const BasicAudioInfo& record);
  // Bytes of one audio sample frame (channels x stored bits / 8); 0 for a
  // record without channels or with fewer than 8 bits.
  static std::uint32_t AudioFrameBytes(const BasicAudioInfo& record);

  CURecursiveLock m_videoLock;
  // The writers: WriteVideo, Finish and Abort run under it.
  CURecursiveLock m_writeLock;
  CURecursiveLock m_audioLock;
  std::u16string m_baseName;
  std::u16string m_sourcePath;
  std::u16string m_outputFolder;
  std::int64_t m_firstFrame = 0;
  std::int64_t m_lastFrame = 0;
  VRExportSinkCallback m_callback = nullptr;
  void* m_callbackUserData = nullptr;
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_abortReported{false};
  std::int32_t m_startStatus = 0;
  bool m_lutTagged = false;
  BasicVideoInfo m_videoInfo;
  BasicAudioInfo m_audioInfo;
  BasicTimecodeInfo m_timecodeInfo;
  BasicCommonInfo m_commonInfo;
  bool m_rawSource = false;
  std::int32_t m_hevc = 0;
  std::int32_t m_projectionMode = 1;
  bool m_sideBySideName = false;
  bool m_lastFrameReceived = false;
  std::atomic<bool> m_completed{false};
  bool m_twoDName = false;
  CUSharedPtr<CUMutableArray> m_videoQueue;
  // The queue's length, for the run loop, which asks with the task lock
  // held and so must not take the video lock.
  std::atomic<std::size_t> m_queuedFrames{0};
  CUSharedPtr<CUMutableArray> m_spareQueue;
  CUSharedPtr<FBCMovieKitMemAllocator> m_allocator;
  std::uint64_t m_audioStart = 0;
  std::uint64_t m_audioEnd = 0;
  // Under the audio lock: which streams the output waits for, which have
  // ended, whether the last frame is written and whether Finish was called.
  std::array<bool, 4> m_audioExpected{};
  std::array<bool, 4> m_audioEnded{};
  bool m_videoWritten = false;
  bool m_finishCalled = false;
  // Set by the sound's side once the output may be completed; the run loop
  // reads it as pending work (with the task lock held, so not under a lock
  // of this class).
  std::atomic<bool> m_finishDue{false};
};
