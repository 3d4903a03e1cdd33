/*
 * Builds and runs the chain of tasks that exports one clip: source, decoder, pixel converter,
 * optional upscaler, transform and multiplexer, with sound going straight from its own source to
 * the multiplexer. Export stores the job and calls Build, which settles size and range, creates
 * the tasks and then links them; Start sets the sources going. Multiplexer reports and task
 * failures come back through one callback. The tasks share one idle event for draining, and the
 * chain must be drained before it is unlinked and released. The second exporter replaces the
 * single sound source with separate tracks and accepts only four-stream formats.
 */
#include "app/export/VRMovieExporter.h"

#include <memory>
#include <new>

#include "app/export/RUDA4ExportMultiplexer.h"
#include "app/export/VRDPXExportMultiplexer.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/sysinfo/SystemInfo.h"

namespace {

// A missing text fits, since TextOf turns it into an empty string. The length is counted in UTF-16
// units and the limit itself still passes.
bool FitsCopy(const CUSharedPtr<CUStringWin>& text) {
  return !text || text->View().size() <= kExporterMaxPathLength;
}

}  // namespace

// The order matters: the multiplexer's callback and the failure slots point into this object, so
// the tasks have to be quiet before the links are cut and the members go.
VRMovieExporter::~VRMovieExporter() {
  if (!m_drained) Drain();
  Unlink();
  ReleaseTasks();
  idleEvent = {};
  param = {};
}

void VRMovieExporter::ReleaseTasks() {
  for (auto& track : trackAudio) track = {};
  source = {};
  audio = {};
  decoder = {};
  converter = {};
  upscaler = {};
  transform = {};
  multiplexer = {};
}

std::uint32_t VRMovieExporter::Export(const CUSharedPtr<VRExportParam>& job) {
  param = job;
  return Build(job);
}

// Does nothing without a source. Clearing m_drained makes the destructor drain the chain again,
// even if an earlier Drain had marked it as done.
void VRMovieExporter::Start() {
  if (!source) return;
  m_drained = false;
  source->SetPlaybackRate(1.0f);
  source->Resume();
  if (audio) audio->SetPlaybackRate(1.0f);
  StartTrackAudio();
}

void VRMovieExporter::Stop() {
  if (!multiplexer) return;
  // Abort comes first so that a write under way sees the flag before anything waits for the chain.
  multiplexer->Abort();
  // A completed output is left alone. This return skips Drain, so m_drained stays false after a
  // Start and the destructor does the waiting.
  if (multiplexer->IsCompleted()) return;
  if (source) source->SetPlaybackRate(0.0f);
  Drain();
}

void VRMovieExporter::SetCallback(VRExportSinkCallback sink, void* userData) {
  callback = sink;
  callbackUser = userData;
}

// Without a callback the answer is 0, the same value ForwardSink returns for a report it holds
// back.
std::int32_t VRMovieExporter::Notify(std::uint32_t kind, double value) {
  if (!callback) return 0;
  return callback(static_cast<std::int32_t>(kind), value, callbackUser);
}

CUSharedPtr<FBCMovieKitTimeStamp> VRMovieExporter::GetCurrentTimeStamp() {
  return source ? source->GetTimeStamp() : CUSharedPtr<FBCMovieKitTimeStamp>();
}

// Also 0 when there is no source or reader, so a caller can't tell that from a clip whose timecode
// starts at zero.
std::uint32_t VRMovieExporter::GetFirstTimecodeValue() {
  if (!source) return 0;
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  return reader ? reader->GetFirstTimecodeValue() : 0;
}

void VRMovieExporter::SetExportRange(std::int64_t first, std::int64_t last) {
  // The source checks the range itself; a refused one leaves it as built.
  // The multiplexer keeps the range it was made with.
  if (source) source->SetRange(first, last);
}

std::uint32_t VRMovieExporter::GetMultiplexerStatus() { return multiplexerStatus; }

std::u16string VRMovieExporter::GetOutputFolder() {
  std::u16string folder;
  if (multiplexer) multiplexer->GetOutputLocation(folder);
  return folder;
}

// The base name is asked of the concrete multiplexer type. With no multiplexer both casts yield
// null and the name is empty.
std::u16string VRMovieExporter::GetOutputFileName() {
  if (auto* mp4 = dynamic_cast<RUDA4ExportMultiplexer*>(multiplexer.Get())) return mp4->GetBaseName();
  if (auto* dpx = dynamic_cast<VRDPXExportMultiplexer*>(multiplexer.Get())) return dpx->GetBaseName();
  return {};
}

// Accepts null, so that ChainTasks can pass optional tasks unchecked. A task still in the Created
// state is left out, and neither Drain nor IsAllIdle then considers it.
void VRMovieExporter::AddStartedTask(std::vector<FBCMovieKitMovieTask*>& tasks, FBCMovieKitMovieTask* task) {
  if (task != nullptr && task->GetState() != Created) tasks.push_back(task);
}

// Lists the tasks from the sources down to the multiplexer. The pointers are borrowed and hold
// only as long as the members keep their tasks.
std::vector<FBCMovieKitMovieTask*> VRMovieExporter::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  AddStartedTask(tasks, source.Get());
  AddStartedTask(tasks, audio.Get());
  AddStartedTracks(tasks);
  AddStartedTask(tasks, decoder.Get());
  AddStartedTask(tasks, converter.Get());
  AddStartedTask(tasks, upscaler.Get());
  AddStartedTask(tasks, transform.Get());
  AddStartedTask(tasks, multiplexer.Get());
  return tasks;
}

// Waits on the shared idle event, within the default bound, for the started tasks. With no started
// task or no event there is nothing to wait for, and the chain still counts as drained.
void VRMovieExporter::Drain() {
  const std::vector<FBCMovieKitMovieTask*> tasks = ChainTasks();
  if (!tasks.empty() && idleEvent)
    DrainTaskChain(tasks, idleEvent, kDefaultDrainBound, "VRMovieExporter::Drain: the export chain");
  m_drained = true;
}

// An empty chain counts as idle.
bool VRMovieExporter::IsAllIdle() {
  for (FBCMovieKitMovieTask* task : ChainTasks())
    if (!task->IsIdle()) return false;
  return true;
}

// Maps certain clip widths to the width written, for example 3840 to 4096 and 7680 to 8192. A
// width not listed passes through unchanged, zero included.
std::uint32_t VRMovieExporter::RoundOutputWidth(std::uint32_t width) {
  switch (width) {
    case 3840:
    case 4096: return 4096;
    case 5952: return 5760;
    case 6000: return 6144;
    case 7680:
    case 8192: return 8192;
    default: return width;
  }
}

// Moves the end of the range to the next multiple of the GOP length, but not past the clip's last
// frame. With a GOP of 15, frame 40 gives 40 + (15 - 10) = 45; frame 45, already a multiple, gives
// 60. In a clip of 50 frames both 45 and 60 are compared with 49, so the results are 45 and 49.
// Without a known GOP length the frame is returned as it is.
std::int64_t VRMovieExporter::AlignEndToGop(std::int64_t frame) {
  if (!source) return frame;
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  const std::int64_t gop = reader ? reader->GetGOPLength() : 0;
  if (gop <= 0) return frame;
  const std::int64_t aligned = frame + (gop - frame % gop);
  const std::int64_t last = source->GetFrameCount() - 1;
  return aligned > last ? last : aligned;
}

void VRMovieExporter::InstallIdleEvent(FBCMovieKitMovieTask* task) {
  if (task != nullptr && idleEvent) task->SetIdleEvent(idleEvent);
}

std::int32_t VRMovieExporter::ForwardSink(std::int32_t kind, double value, void* user) {
  auto* self = static_cast<VRMovieExporter*>(user);
  // The multiplexer says it was stopped on every round of its drain; the
  // manager hears it once.
  if (kind == SinkAborted && self->m_abortReported.exchange(true)) return 0;
  return self->Notify(static_cast<std::uint32_t>(kind), value);
}

// Fills the slot before the task learns its address, so a failure reported at once finds owner and
// value in place. The task keeps a pointer into m_failures, which therefore must not move while
// the chain lives. Each task needs a slot of its own, because a slot reports only once.
void VRMovieExporter::SetFailureCallback(FBCMovieKitMovieTask* task, std::size_t slot, double value) {
  if (task == nullptr) return;
  m_failures[slot].owner = this;
  m_failures[slot].value = value;
  m_failures[slot].reported.store(false);
  task->SetCallback(&VRMovieExporter::OnTaskFailure, &m_failures[slot]);
}

void VRMovieExporter::OnTaskFailure(void* user) {
  auto* slot = static_cast<FailureSlot*>(user);
  // The exchange lets just the first failure of a slot through, even when calls come from several
  // threads.
  if (slot->reported.exchange(true)) return;
  slot->owner->Notify(SinkError, slot->value);
}

void VRMovieExporter::AttachMultiplexer() {
  if (!multiplexer) return;
  multiplexer->SetSinkCallback(&VRMovieExporter::ForwardSink, this);
  InstallIdleEvent(multiplexer.Get());
}

// A track that can't be opened leaves its place empty and the export goes on without it. Only a
// lack of resources fails the build, since otherwise existing sound would be dropped silently.
bool VRMovieExporter::MakeTrackAudio(const std::u16string& sourcePath, bool rawClip) {
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    FBCMovieKitResult why = ResultSuccess;
    trackAudio[t] = FBCMovieKitAudioSourceTask2::Create(sourcePath, static_cast<std::int32_t>(t), rawClip, &why);
    if (!trackAudio[t] && why == ResultOutOfResources) return false;
    InstallIdleEvent(trackAudio[t].Get());
  }
  return true;
}

// Needs MakeTrackAudio to have run, because the stream records are read from the tracks. On a
// format without four-stream sound it sets the result and returns an empty pointer.
CUSharedPtr<VRExportMultiplexer> VRMovieExporter::MakeTrackMultiplexer(const CUSharedPtr<VRExportParam>& /*job*/,
                                                                       CUSharedPtr<VRExportMultiplexerInitParam>& p,
                                                                       std::uint32_t& result) {
  if (!p->format.fourStreamSound) {
    result = ResultFailed;
    return {};
  }
  std::array<BasicAudioInfo, 4> streams{};
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    // The index is kept, so a missing track leaves a default record at its own place and the later
    // streams don't shift. There must be no more tracks than the four records.
    if (auto* track = dynamic_cast<FBCMovieKitAudioSourceTask2*>(trackAudio[t].Get())) streams[t] = track->GetAudioInfo();
  }
  p->audioInfo = streams[0];
  p->stereoArrangement = 0;
  p->hevc = 0;
  p->lutApplied = false;
  return CUSharedPtr<VRExportMultiplexer>(VRDPXExportMultiplexer2::Create(p, streams));
}

void VRMovieExporter::StartTrackAudio() {
  for (const auto& track : trackAudio)
    if (track) track->SetPlaybackRate(1.0f);
}

void VRMovieExporter::AddStartedTracks(std::vector<FBCMovieKitMovieTask*>& tasks) {
  for (const auto& track : trackAudio) AddStartedTask(tasks, track.Get());
}

// Gives the tracks the frame range as chosen, not the GOP-aligned end that the video source gets.
// Range and position are set on every track before the first one is linked to the multiplexer.
void VRMovieExporter::WireTrackAudio() {
  for (const auto& track : trackAudio) {
    if (!track) continue;
    track->SetRange(m_first, m_last);
    track->Seek(m_first);
  }
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    if (!trackAudio[t]) continue;
    trackAudio[t]->SetDownstream(Unit(multiplexer));
    // Adding the track number gives each track its own slot, so one track's failure doesn't hide
    // another's.
    SetFailureCallback(trackAudio[t].Get(), kSlotTrack0 + t, kExporterSourceFailure);
  }
}

// Rejects a null job or one without a source path before BuildVideo reads any of its fields.
bool VRMovieExporter::JobTextsFit(const CUSharedPtr<VRExportParam>& job) {
  if (!job || !job->sourcePath) return false;
  return FitsCopy(job->sourcePath) && FitsCopy(job->outputFolder) && FitsCopy(job->outputName);
}

std::u16string VRMovieExporter::TextOf(const CUSharedPtr<CUStringWin>& text) {
  return text ? std::u16string(text->View()) : std::u16string();
}

// GCC 12 folds the event's reference code with the multiplexer's (the same
// instructions) and then warns of a multiplexer read past the event.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
CUSharedPtr<CUAutoResetEvent> VRMovieExporter::NewIdleEvent() {
  return CUSharedPtr<CUAutoResetEvent>(new (std::nothrow) CUAutoResetEvent());
}
#pragma GCC diagnostic pop

std::int32_t VRMovieExporter::BufferCountForMemory() {
  const double gib = static_cast<double>(hlx::sysinfo::PhysicalMemoryBytes()) / (1024.0 * 1024.0 * 1024.0);
  return gib > 8.0 ? 4 : 3;
}

std::uint32_t VRMovieExporter::ChooseSizeAndRange(const CUSharedPtr<VRExportParam>& job, const BasicVideoInfo& clip,
                                                  std::int64_t frameCount) {
  std::int32_t width = job->outputWidth;
  std::int32_t height = job->outputHeight;
  // If either side is zero, both are derived and the other is ignored: a 7680 wide clip gives 8192
  // x 4096, the height being half the rounded width.
  if (width == 0 || height == 0) {
    width = static_cast<std::int32_t>(RoundOutputWidth(clip.width));
    height = width / 2;
  }
  if (width <= 0 || height <= 0) return ResultFailed;
  m_outputWidth = width;
  m_outputHeight = height;
  // Out-of-range ends are clamped, not refused: in a clip of 100 frames, -5 to 250 becomes 0 to
  // 99. A negative end means the last frame. The range fails only when it is empty, as when the
  // start lies past the end.
  m_first = job->startFrame < 0 ? 0 : job->startFrame;
  m_last = (job->endFrame < 0 || job->endFrame > frameCount - 1) ? frameCount - 1 : job->endFrame;
  return frameCount <= 0 || m_first > m_last ? ResultFailed : ResultSuccess;
}

std::int64_t VRMovieExporter::SinkBufferSize(std::int32_t projectionMode) const {
  // The sink's blocks take the transformed frame at 16 bits, both views of
  // a stacked layout (top-bottom twice the height, side by side twice the
  // width), and never less than the other pools' blocks.
  std::int64_t width = m_outputWidth, height = m_outputHeight;
  if (projectionMode == eStereoscopicImage_TopBottom) height *= 2;
  if (projectionMode == eStereoscopicImage_SideBySide) width *= 2;
  return std::max<std::int64_t>(m_frameBufferSize, width * height * 6);
}

// Takes the larger of output and clip on each side separately, at six bytes a pixel, so one block
// size serves both decoded and transformed frames. A clip of 8192 x 4096 with an output of 4096 x
// 2048 needs 8192 x 4096 x 6 = 201326592 bytes. The sum is made in 64 bits and checked because the
// tasks take the size as a 32-bit integer.
std::uint32_t VRMovieExporter::SizeFrameBuffer(const BasicVideoInfo& clip) {
  const std::int64_t frameWidth = std::max<std::int64_t>(m_outputWidth, clip.width);
  const std::int64_t frameHeight = std::max<std::int64_t>(m_outputHeight, clip.height);
  m_frameBufferSize = frameWidth * frameHeight * 6;
  return m_frameBufferSize > 0x7fffffff ? ResultFailed : ResultSuccess;
}

void VRMovieExporter::FillTransformParameters(const CUSharedPtr<VRExportParam>& job, const std::u16string& sourcePath,
                                              const BasicVideoInfo& clip, std::int32_t blockSize,
                                              FBCMovieKitMovieOptraIFTaskInitParam& optra) const {
  optra.sourcePath = CUStringWin::CreateWithText(sourcePath);
  optra.format = GetExportFormatTraits(job->formatCode);
  optra.outputWidth = m_outputWidth;
  optra.outputHeight = m_outputHeight;
  optra.calibrationValid = job->calibrationValid != 0;
  // The pairs are copied only when marked valid; otherwise the parameters keep their defaults.
  if (optra.calibrationValid) optra.calibrationValues = job->calibrationParams;
  optra.autoTilt = job->autoTilt != 0;
  optra.autoRoll = job->autoRoll != 0;
  optra.pan = job->pan;
  optra.tilt = job->tilt;
  optra.roll = job->roll;
  optra.lensMask = job->lensMask != 0;
  optra.lensMask3DSBS = job->lensMask3DSBS != 0;
  optra.stabilisation = job->stabilisation != 0;
  optra.stabilisationCorrection = job->stabilisationMode;
  optra.stabilisationDataMode = job->stabilisationMode2;
  optra.projectionMode = job->projectionMode;
  optra.blockSize = blockSize;
  optra.blockCount = m_bufferCount;
  optra.SetProcessorSetting(job->GetProcessorSetting());
  optra.videoInfo = clip;
  optra.sdk = job->sdk;
}

void VRMovieExporter::FillMultiplexerParameters(const CUSharedPtr<VRExportParam>& job, const std::u16string& sourcePath,
                                                const BasicVideoInfo& clip, VRExportMultiplexerInitParam& mux) const {
  mux.outputName = TextOf(job->outputName);
  mux.outputFolder = TextOf(job->outputFolder);
  mux.sourcePath = sourcePath;
  mux.outputWidth = m_outputWidth;
  mux.outputHeight = m_outputHeight;
  mux.firstFrame = m_first;
  mux.lastFrame = m_last;
  // Starts as false; MakeFormatMultiplexer raises it for an MP4 format that asks for the LUT on a
  // clip that isn't BT.709.
  mux.lutApplied = false;
  mux.videoInfo = clip;
  mux.format = GetExportFormatTraits(job->formatCode);
  mux.SetProcessorSetting(job->GetProcessorSetting());
  mux.projectionMode = job->projectionMode;
  // The narrowing relies on BuildVideo having already refused sizes above 0x7fffffff.
  mux.bufferSize = static_cast<std::int32_t>(SinkBufferSize(job->projectionMode));
  mux.bufferCount = m_bufferCount;
  mux.stereoArrangement = job->stereoArrangement;
  mux.sideBySideName = job->sideCarExport != 0;
  mux.twoDName = job->sideCarExport2D != 0;
}

// Does the part of the build both exporters share and leaves the transform and multiplexer
// parameters in the state, for the caller to adjust before it creates those two tasks. Failed
// allocations of parameters or tasks further down aren't returned as errors here: the pointer
// stays empty and the caller's checks turn it into ResultInitFailed.
std::uint32_t VRMovieExporter::BuildVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state, bool singleAudio) {
  if (!JobTextsFit(job)) return ResultFailed;
  const std::u16string sourcePath = TextOf(job->sourcePath);

  idleEvent = NewIdleEvent();
  if (idleEvent) source = FBCMovieKitExportSourceTask::Create(sourcePath);
  if (!idleEvent || !source) return ResultInitFailed;
  // Every task gets the idle event as it is made, so that a half-built
  // chain still drains.
  InstallIdleEvent(source.Get());

  if (singleAudio) {
    FBCMovieKitResult why = ResultSuccess;
    audio = FBCMovieKitAudioSourceTask::Create(sourcePath, false, &why);
    // A clip without sound is exported without it; sound that could not
    // be read for want of a thread or memory would leave the file silent.
    if (!audio && why == ResultOutOfResources) return ResultInitFailed;
    InstallIdleEvent(audio.Get());
  }

  // Two descriptions of the clip are in use: this one from the source decides the sizes and goes
  // to the transform and multiplexer, while the information manager's goes to the converter and
  // upscaler.
  const BasicVideoInfo clip = source->GetVideoInfo();
  if (ChooseSizeAndRange(job, clip, source->GetFrameCount()) != ResultSuccess) return ResultFailed;

  {
    std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(sourcePath.c_str()));
    if (manager) {
      (void)manager->Analyze();
      manager->GetBasicCommonInfo(state.commonInfo);
      manager->GetBasicVideoInfo(state.videoInfo);
    }
  }

  const VRExportFormatTraits traits = GetExportFormatTraits(job->formatCode);
  std::uint32_t result = traits.known ? ResultSuccess : ResultFailed;

  m_bufferCount = kMovieChainBlocks;
  if (SizeFrameBuffer(clip) != ResultSuccess || SinkBufferSize(job->projectionMode) > 0x7fffffff) return ResultFailed;
  const auto frameBuffer = static_cast<std::int32_t>(m_frameBufferSize);

  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  decoder = FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), reader && reader->IsLogRecording(), 2);
  InstallIdleEvent(decoder.Get());

  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> pixels(
      new (std::nothrow) FBCMovieKitMovieImagePixelConverterTaskInitParam());
  if (pixels) {
    pixels->blockSize = frameBuffer;
    pixels->blockCount = kDecodedFrameBlocks;
    pixels->videoInfo = state.videoInfo;
    converter = FBCMovieKitMovieImagePixelConverterTask::Create(pixels);
    InstallIdleEvent(converter.Get());
  }

  std::int32_t transformInput = frameBuffer;
  if (job->upscale) {
    CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam> up(new (std::nothrow) FBCMovieKitDLUpscaleTaskInitParam());
    if (up) {
      // The upscaler doubles both sides of the clip. A 4096 x 2048 clip gives 8192 x 4096, or
      // 33554432 pixels, and blocks of six times that in bytes. If the output has at least as many
      // pixels, the common frame size is used instead.
      const std::int64_t doubled = (2 * static_cast<std::int64_t>(clip.width)) * (2 * static_cast<std::int64_t>(clip.height));
      const std::int64_t size = doubled > static_cast<std::int64_t>(m_outputWidth) * m_outputHeight ? doubled * 6 : m_frameBufferSize;
      if (size > 0x7fffffff) return ResultFailed;
      up->blockSize = static_cast<std::int32_t>(size);
      up->blockCount = m_bufferCount;
      up->videoInfo = state.videoInfo;
      up->commonInfo = state.commonInfo;
      up->firstFrame = m_first;
      up->lastFrame = m_last;
      up->projectionMode = job->projectionMode;
      up->SetProcessorSetting(job->GetProcessorSetting());
      // The transform's blocks must match what its upstream delivers, so they follow the
      // upscaler's size when there is one.
      transformInput = up->blockSize;
      upscaler = FBCMovieKitMovieImageDLUpscaleTask::Create(up);
      InstallIdleEvent(upscaler.Get());
    }
  }

  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optra(new (std::nothrow) FBCMovieKitMovieOptraIFTaskInitParam());
  if (optra) {
    FillTransformParameters(job, sourcePath, clip, transformInput, *optra);
    state.transformParameters = optra;
  }

  CUSharedPtr<VRExportMultiplexerInitParam> mux(new (std::nothrow) VRExportMultiplexerInitParam());
  if (mux) {
    FillMultiplexerParameters(job, sourcePath, clip, *mux);
    mux->commonInfo = source->GetCommonInfo();
    mux->audioInfo = source->GetAudioInfo();
    mux->timecodeInfo = source->GetTimecodeInfo();
    state.muxParameters = mux;
  }
  return result;
}

CUSharedPtr<VRExportMultiplexer> VRMovieExporter::MakeMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                  BuildState& state) {
  const std::shared_ptr<VRMovieSourceReader> reader = source ? source->GetReader() : nullptr;
  return MakeFormatMultiplexer(job, reader && reader->IsNotBT709(), state.muxParameters, state.result);
}

CUSharedPtr<VRExportMultiplexer> VRMovieExporter::MakeFormatMultiplexer(const CUSharedPtr<VRExportParam>& /*job*/,
                                                                        bool notBT709,
                                                                        CUSharedPtr<VRExportMultiplexerInitParam>& p,
                                                                        std::uint32_t& result) {
  // The format decides the multiplexer. The flags in the parameters are set before Create, which
  // receives them, and the caller reads lutApplied back from the same object afterwards.
  const VRExportFormatTraits& format = p->format;
  if (format.IsDPX()) return CUSharedPtr<VRExportMultiplexer>(VRDPXExportMultiplexer::Create(p));
  if (!format.IsMP4()) {
    result = ResultFailed;
    return {};
  }
  if (format.IsHEVC()) p->hevc = 1;
  if (format.lutForNonBT709) p->lutApplied = notBT709;
  return CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(p));
}

// Links the finished tasks from source to multiplexer. It needs m_lutApplied, the range and all
// tasks but the upscaler to be set, which both Build methods check or settle first.
void VRMovieExporter::WireVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state) {
  (void)state;
  // The source may read past m_last to the GOP boundary, but the multiplexer was given m_last
  // itself as the end of the output.
  source->SetRange(m_first, AlignEndToGop(m_last));
  // Every task that makes pixels gets the same kind, so each one's output has the depth the next
  // one expects.
  const std::uint32_t kind = GetExportFormatTraits(job->formatCode).sixteenBitConverter ? kOutputRGB16 : kOutputRGB8;
  converter->SetOutputFormat(kind);
  if (upscaler) upscaler->SetOutputFormat(kind);
  transform->SetOutputFormat(kind);
  converter->SetApplyLUT(m_lutApplied);
  source->SetDownstream(Unit(decoder));
  decoder->SetDownstream(Unit(converter));
  if (upscaler) {
    converter->SetDownstream(Unit(upscaler));
    upscaler->SetDownstream(Unit(transform));
  } else {
    converter->SetDownstream(Unit(transform));
    // The converter makes only the source pixels the transform reads.
    auto reads = std::make_shared<FBCMovieKitSourceReadsLink>();
    converter->SetSourceReadsLink(reads);
    transform->SetSourceReadsLink(reads);
  }
  transform->SetDownstream(Unit(multiplexer));
  SetFailureCallback(source.Get(), kSlotSource, kExporterSourceFailure);
  SetFailureCallback(decoder.Get(), kSlotDecoder, kExporterProcessingFailure);
  SetFailureCallback(converter.Get(), kSlotConverter, kExporterProcessingFailure);
  SetFailureCallback(upscaler.Get(), kSlotUpscaler, kExporterProcessingFailure);
  SetFailureCallback(transform.Get(), kSlotTransform, kExporterProcessingFailure);
  // The transform's maps are built while the chain starts, not once the
  // first frame has come through the decoder and the converter.
  transform->PrepareTransform();
}

// Runs in a fixed order: parameters, tasks, checks, then wiring. An early return leaves the tasks
// made so far in the members, where the destructor drains and releases them.
std::uint32_t VRMovieExporter::Build(const CUSharedPtr<VRExportParam>& job) {
  BuildState state;
  std::uint32_t result = BuildVideo(job, state, true);
  if (result != ResultSuccess || !state.transformParameters || !state.muxParameters) {
    return result != ResultSuccess ? result : static_cast<std::uint32_t>(ResultInitFailed);
  }
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  const bool notBT709 = reader && reader->IsNotBT709();
  // Decided before the wiring, because WireVideo passes it on to the converter.
  m_lutApplied = state.transformParameters->format.lutForNonBT709 && notBT709;
  transform = FBCMovieKitMovieOptraIFTask::Create(state.transformParameters);
  InstallIdleEvent(transform.Get());
  multiplexer = MakeMultiplexer(job, state);
  // Tested ahead of the null checks, so an unsupported format is reported as ResultFailed and not
  // as ResultInitFailed.
  if (state.result != ResultSuccess) return state.result;
  if (multiplexer) m_lutTagged = state.muxParameters->lutApplied;
  AttachMultiplexer();
  // A requested upscaler that couldn't be made fails the build; otherwise WireVideo would link the
  // converter straight to the transform and ignore the request.
  if (!decoder || !converter || !transform || !multiplexer || (job->upscale && !upscaler)) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  // An unstarted multiplexer (its folder could not be made) would never
  // take a frame: the chain is not run.
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireVideo(job, state);
  if (audio) {
    // The sound covers exactly m_first to m_last, whereas the video source may run on to the end
    // of its GOP.
    audio->SetRange(m_first, m_last);
    audio->Seek(m_first);
    audio->SetDownstream(Unit(multiplexer));
    SetFailureCallback(audio.Get(), kSlotAudio, kExporterSourceFailure);
  } else {
    // No sound can be read: the multiplexer does not wait for any.
    multiplexer->EndOfAudio(0);
  }
  return ResultSuccess;
}

// Each task is told to forget the next one. It accepts a partly built chain, and runs after the
// drain so that no frame is being handed on.
void VRMovieExporter::Unlink() {
  if (source) source->SetDownstream({});
  if (audio) audio->SetDownstream({});
  if (decoder) decoder->SetDownstream({});
  if (converter) converter->SetDownstream({});
  if (upscaler) upscaler->SetDownstream({});
  if (transform) transform->SetDownstream({});
  for (const auto& track : trackAudio)
    if (track) track->SetDownstream({});
}

// ---- VRMovieExporter2 ----

CUSharedPtr<VRMovieExporter> VRMovieExporter2::Create(const CUSharedPtr<VRExportParam>& job) {
  return CreateBuilt<VRMovieExporter2>(job);
}

CUSharedPtr<VRExportMultiplexer> VRMovieExporter2::MakeMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                   BuildState& state) {
  return MakeTrackMultiplexer(job, state.muxParameters, state.result);
}

// Differs from the single-sound build in three ways: the format must carry four streams, the
// tracks are opened here, and the LUT decision is also written into the transform's parameters.
std::uint32_t VRMovieExporter2::Build(const CUSharedPtr<VRExportParam>& job) {
  BuildState state;
  // With false no single sound source is made, so `audio` stays empty and the tracks carry all the
  // sound.
  std::uint32_t result = BuildVideo(job, state, false);
  // The per-track exporter writes DPX only.
  if (result == ResultSuccess && state.muxParameters && !state.muxParameters->format.fourStreamSound) result = ResultFailed;
  if (result != ResultSuccess || !state.transformParameters || !state.muxParameters) {
    return result != ResultSuccess ? result : static_cast<std::uint32_t>(ResultInitFailed);
  }
  // Must precede MakeMultiplexer, which reads the stream records from these tracks.
  if (!MakeTrackAudio(TextOf(job->sourcePath), false)) return ResultInitFailed;
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  const bool notBT709 = reader && reader->IsNotBT709();
  m_lutApplied = state.transformParameters->format.lutForNonBT709 && notBT709;
  // The transform takes its input as the LUT left it.
  state.transformParameters->lutApplied = m_lutApplied;
  transform = FBCMovieKitMovieOptraIFTask::Create(state.transformParameters);
  InstallIdleEvent(transform.Get());
  multiplexer = MakeMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  AttachMultiplexer();
  if (!decoder || !converter || !transform || !multiplexer || (job->upscale && !upscaler)) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireVideo(job, state);
  // Comes after the multiplexer's checks, since the tracks are linked directly to it.
  WireTrackAudio();
  return ResultSuccess;
}
