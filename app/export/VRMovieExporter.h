#pragma once
// One clip into one output: the exporter builds a chain of the kit's tasks
// (export source -> decoder -> pixel converter -> optional DL upscaler ->
// optical transform -> export multiplexer, with an audio source beside it
// feeding the same multiplexer), each on its own thread, and lets it run to
// the end. The export manager makes one per clip, calls Export, SetCallback
// and Start, later Stop on cancellation, and Drain before the last release.
//
// VRMovieExporter2 is the same chain with one audio source per track of a
// clip with four audio tracks and the four-stream DPX multiplexer; the
// track sources are the base's, empty in the other exporters.
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "app/export/VRExportMultiplexer.h"
#include "app/export/VRExportParam.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitAudioSourceTask.h"
#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieImageDLUpscaleTask.h"
#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"

// The value of a kind-1 notification the exporter sends itself.
inline constexpr double kExporterSourceFailure = 2.0;     // the source or an audio source failed
inline constexpr double kExporterProcessingFailure = 4.0; // decoder, converter, upscaler or transform failed

// The longest name, folder or clip path the multiplexer is handed.
inline constexpr std::size_t kExporterMaxPathLength = 255;

class VRMovieExporter : public CUObject {
 public:
  VRMovieExporter() = default;
  // Drains when the chain still runs, then releases the tasks.
  ~VRMovieExporter() override;

  // Stores the job and builds the chain for it: 0, 0x210001 (job, format,
  // range or a text not supported) or 0x210002 (a task or the multiplexer
  // could not be made or started).
  virtual std::uint32_t Export(const CUSharedPtr<VRExportParam>& job);
  virtual void Start();
  virtual void Stop();
  virtual void SetCallback(VRExportSinkCallback callback, void* userData);
  virtual std::int32_t Notify(std::uint32_t kind, double value);
  virtual CUSharedPtr<FBCMovieKitTimeStamp> GetCurrentTimeStamp();
  virtual std::uint32_t GetFirstTimecodeValue();
  virtual void SetExportRange(std::int64_t first, std::int64_t last);
  virtual std::uint32_t GetMultiplexerStatus();
  virtual std::u16string GetOutputFolder();
  virtual std::u16string GetOutputFileName();
  // Drains and stops the whole chain; returns once every task is at rest.
  virtual void Drain();
  virtual std::uint32_t Build(const CUSharedPtr<VRExportParam>& job);
  virtual bool IsAllIdle();
  // 3840 and 4096 -> 4096, 5952 -> 5760, 6000 -> 6144, 7680 and 8192 ->
  // 8192; every other width unchanged.
  virtual std::uint32_t RoundOutputWidth(std::uint32_t width);
  // The next multiple of the clip's GOP length strictly above `frame`,
  // capped at the clip's last frame; unchanged without a source.
  virtual std::int64_t AlignEndToGop(std::int64_t frame);

  // For the owner's diagnostics and tests.
  CUSharedPtr<VRExportMultiplexer> GetMultiplexer() const { return multiplexer; }
  CUSharedPtr<FBCMovieKitExportSourceTask> GetSource() const { return source; }
  CUSharedPtr<FBCMovieKitAudioSourceTask> GetAudioSource() const { return audio; }
  CUSharedPtr<FBCMovieKitAudioSourceTask> GetTrackAudio(std::size_t track) const { return trackAudio.at(track); }
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> GetConverter() const { return converter; }
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> GetTransform() const { return transform; }
  CUSharedPtr<FBCMovieKitMovieDecoderTask> GetDecoder() const { return decoder; }
  // The range the chain was built for (before GOP alignment).
  std::int64_t GetFirstFrame() const { return m_first; }
  std::int64_t GetLastFrame() const { return m_last; }
  std::int32_t GetOutputWidth() const { return m_outputWidth; }
  std::int32_t GetOutputHeight() const { return m_outputHeight; }
  bool IsLutApplied() const { return m_lutApplied; }
  bool IsLutTagged() const { return m_lutTagged; }
  std::int32_t GetBufferCount() const { return m_bufferCount; }
  std::int64_t GetFrameBufferSize() const { return m_frameBufferSize; }

 protected:
  // The video part of a build shared by both exporters: source, sizes,
  // range, records, format check, decoder, converter, upscaler, transform.
  // `multiplexerFor` makes the sink once the parameters are filled.
  struct BuildState {
    std::uint32_t result = 0;
    CUSharedPtr<VRExportMultiplexerInitParam> muxParameters;
    CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> transformParameters;
    BasicCommonInfo commonInfo;
    BasicVideoInfo videoInfo;
  };
  std::uint32_t BuildVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state, bool singleAudio);

  // The parts of a build that the movie and the raw exporters share.
  //
  // An `Exporter` made and exported for the job; empty when it cannot be
  // made or its build fails.
  template <class Exporter>
  static CUSharedPtr<VRMovieExporter> CreateBuilt(const CUSharedPtr<VRExportParam>& job) {
    CUSharedPtr<VRMovieExporter> exporter(new (std::nothrow) Exporter());
    if (!exporter || exporter->Export(job) != ResultSuccess) return {};
    return exporter;
  }
  // A job with a clip whose name, folder and path are handed on whole:
  // they go through a copy of 255 characters at most.
  static bool JobTextsFit(const CUSharedPtr<VRExportParam>& job);
  static std::u16string TextOf(const CUSharedPtr<CUStringWin>& text);
  // The chain's idle event; empty when it cannot be made.
  static CUSharedPtr<CUAutoResetEvent> NewIdleEvent();
  // Blocks per stage of a raw export: more than 8.0 GiB of physical memory
  // allows a fourth.
  static std::int32_t BufferCountForMemory();
  // Blocks per stage of a movie export (the upscaler's, the transform's
  // and the multiplexer's input). Each block is a frame of the larger of
  // the clip and the output (a 4K frame decoded is 12 MB, as RGB 25 MB):
  // with two, every stage fills frame n + 1 while its downstream works on
  // frame n. The encoder paces the chain, so further blocks would
  // only hold frames waiting for it.
  static constexpr std::int32_t kMovieChainBlocks = 2;
  // The converter's input, where the decoder leaves its pictures, holds two
  // more: the decoder's pace is uneven, and with only two blocks the
  // transform stood idle every few dozen frames while one decoder thread
  // worked alone (at 1080p from a 4K clip the export took 2.5 % longer).
  // Eight were 2.8 % slower than four.
  static constexpr std::int32_t kDecodedFrameBlocks = kMovieChainBlocks + 2;
  template <class T>
  static CUSharedPtr<FBCMovieKitMovieBaseUnit> Unit(const CUSharedPtr<T>& task) {
    return CUSharedPtr<FBCMovieKitMovieBaseUnit>(task);
  }
  // The output size (the job's, or the rounded clip width at 2:1) and the
  // job's range clamped to the clip's `frameCount` frames; ResultFailed for
  // no size or an empty range (a range the source would refuse would leave
  // the sink waiting for a last frame that never comes).
  std::uint32_t ChooseSizeAndRange(const CUSharedPtr<VRExportParam>& job, const BasicVideoInfo& clip,
                                   std::int64_t frameCount);
  // A frame buffer of 6 bytes a pixel at the larger of the output and the
  // clip's size; ResultFailed when it is beyond a block.
  std::uint32_t SizeFrameBuffer(const BasicVideoInfo& clip);
  // Bytes of one block of the sink's pool for the projection mode; after
  // SizeFrameBuffer.
  std::int64_t SinkBufferSize(std::int32_t projectionMode) const;
  // The transform's and the multiplexer's parameters taken from the job,
  // the chosen size, range and buffers alike by both builds; the caller
  // adds its source's records and what its kind of clip needs.
  void FillTransformParameters(const CUSharedPtr<VRExportParam>& job, const std::u16string& sourcePath,
                               const BasicVideoInfo& clip, std::int32_t blockSize,
                               FBCMovieKitMovieOptraIFTaskInitParam& optra) const;
  void FillMultiplexerParameters(const CUSharedPtr<VRExportParam>& job, const std::u16string& sourcePath,
                                 const BasicVideoInfo& clip, VRExportMultiplexerInitParam& mux) const;
  // Makes the multiplexer of the job's format; empty with the result set.
  virtual CUSharedPtr<VRExportMultiplexer> MakeMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                           BuildState& state);
  // Wires the video chain (idle events already installed): range, output
  // kinds, LUT, links and failure callbacks.
  void WireVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state);
  // The present tasks in drain order.
  virtual std::vector<FBCMovieKitMovieTask*> ChainTasks();
  // A task whose thread never started (a multiplexer left unstarted) never
  // becomes idle: only a started one is added to the tasks waited for.
  static void AddStartedTask(std::vector<FBCMovieKitMovieTask*>& tasks, FBCMovieKitMovieTask* task);
  void InstallIdleEvent(FBCMovieKitMovieTask* task);
  // Clears every link so the tasks can go in any order.
  virtual void Unlink();
  void ReleaseTasks();
  static std::int32_t ForwardSink(std::int32_t kind, double value, void* user);
  // One slot per task: a failed task that its upstream wakes again fails
  // again, but its failure is reported once.
  struct FailureSlot {
    VRMovieExporter* owner = nullptr;
    double value = 0;
    std::atomic<bool> reported{false};
  };
  enum FailureSlotIndex : std::size_t { kSlotSource, kSlotAudio, kSlotDecoder, kSlotConverter, kSlotUpscaler,
                                        kSlotTransform, kSlotTrack0, kSlotCount = kSlotTrack0 + 4 };
  void SetFailureCallback(FBCMovieKitMovieTask* task, std::size_t slot, double value);
  static void OnTaskFailure(void* slot);
  // The multiplexer of the job's format (`notBT709`: the clip is not
  // BT.709, which codes 3 and 11 tag); empty with `result` set for an
  // unknown format.
  static CUSharedPtr<VRExportMultiplexer> MakeFormatMultiplexer(const CUSharedPtr<VRExportParam>& job, bool notBT709,
                                                                CUSharedPtr<VRExportMultiplexerInitParam>& parameters,
                                                                std::uint32_t& result);
  // The made multiplexer (if any) reports to this exporter and gets the
  // idle event.
  void AttachMultiplexer();

  // The per-track exporters' part, movie or raw: one audio source per track
  // of a clip with four audio tracks, all feeding the four-stream DPX
  // multiplexer. Started, drained, unlinked and released with the chain.
  // False when a track's source was refused a thread or memory (a track
  // the clip lacks is left empty).
  bool MakeTrackAudio(const std::u16string& sourcePath, bool rawClip);
  // The four-stream DPX multiplexer over the tracks' audio; empty with
  // `result` set for a format other than DPX.
  CUSharedPtr<VRExportMultiplexer> MakeTrackMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                        CUSharedPtr<VRExportMultiplexerInitParam>& parameters,
                                                        std::uint32_t& result);
  // The tracks' range and first frame, their links to the multiplexer and
  // their failure callbacks.
  void WireTrackAudio();
  void StartTrackAudio();
  void AddStartedTracks(std::vector<FBCMovieKitMovieTask*>& tasks);

  CUSharedPtr<VRExportParam> param;
  CUSharedPtr<CUAutoResetEvent> idleEvent;
  CUSharedPtr<FBCMovieKitExportSourceTask> source;
  CUSharedPtr<FBCMovieKitAudioSourceTask> audio;
  std::array<CUSharedPtr<FBCMovieKitAudioSourceTask>, 4> trackAudio;
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> converter;
  CUSharedPtr<FBCMovieKitMovieImageDLUpscaleTask> upscaler;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> transform;
  CUSharedPtr<VRExportMultiplexer> multiplexer;
  VRExportSinkCallback callback = nullptr;
  void* callbackUser = nullptr;
  std::uint32_t multiplexerStatus = 0;
  std::array<FailureSlot, kSlotCount> m_failures;
  std::atomic<bool> m_abortReported{false};

  bool m_drained = true;  // nothing started since the last drain
  std::int64_t m_first = 0;
  std::int64_t m_last = 0;
  std::int32_t m_outputWidth = 0;
  std::int32_t m_outputHeight = 0;
  std::int32_t m_bufferCount = 0;
  std::int64_t m_frameBufferSize = 0;
  bool m_lutApplied = false;
  bool m_lutTagged = false;
};

class VRMovieExporter2 : public VRMovieExporter {
 public:
  // Made and built for the job; empty when the build fails.
  static CUSharedPtr<VRMovieExporter> Create(const CUSharedPtr<VRExportParam>& job);
  VRMovieExporter2() = default;

  std::uint32_t Build(const CUSharedPtr<VRExportParam>& job) override;

 protected:
  CUSharedPtr<VRExportMultiplexer> MakeMultiplexer(const CUSharedPtr<VRExportParam>& job, BuildState& state) override;
};
