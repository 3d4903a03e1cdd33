#include "app/export/VRMovieExporter.h"

#include <memory>
#include <new>

#include "app/export/RUDA4ExportMultiplexer.h"
#include "app/export/VRDPXExportMultiplexer.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/sysinfo/SystemInfo.h"

namespace {

// More than 8.0 GiB of physical memory allows a fourth buffer per stage.
std::int32_t BufferCountForMemory() {
  const double gib = static_cast<double>(hlx::sysinfo::PhysicalMemoryBytes()) / (1024.0 * 1024.0 * 1024.0);
  return gib > 8.0 ? 4 : 3;
}

bool FitsCopy(const CUSharedPtr<CUStringWin>& text) {
  return !text || text->View().size() <= kExporterMaxPathLength;
}

std::u16string TextOf(const CUSharedPtr<CUStringWin>& text) {
  return text ? std::u16string(text->View()) : std::u16string();
}

template <class T>
CUSharedPtr<FBCMovieKitMovieBaseUnit> Unit(const CUSharedPtr<T>& task) {
  return CUSharedPtr<FBCMovieKitMovieBaseUnit>(task);
}

}  // namespace

VRMovieExporter::~VRMovieExporter() {
  if (!m_drained) Drain();
  Unlink();
  ReleaseTasks();
  idleEvent = {};
  param = {};
}

void VRMovieExporter::ReleaseTasks() {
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

void VRMovieExporter::Start() {
  if (!source) return;
  m_drained = false;
  source->SetPlaybackRate(1.0f);
  source->Resume();
  if (audio) audio->SetPlaybackRate(1.0f);
}

void VRMovieExporter::Stop() {
  if (!multiplexer) return;
  multiplexer->Abort();
  if (multiplexer->IsCompleted()) return;
  if (source) source->SetPlaybackRate(0.0f);
  Drain();
}

void VRMovieExporter::SetCallback(VRExportSinkCallback sink, void* userData) {
  callback = sink;
  callbackUser = userData;
}

std::int32_t VRMovieExporter::Notify(std::uint32_t kind, double value) {
  if (!callback) return 0;
  return callback(static_cast<std::int32_t>(kind), value, callbackUser);
}

CUSharedPtr<FBCMovieKitTimeStamp> VRMovieExporter::GetCurrentTimeStamp() {
  return source ? source->GetTimeStamp() : CUSharedPtr<FBCMovieKitTimeStamp>();
}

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

std::u16string VRMovieExporter::GetOutputFileName() {
  if (auto* mp4 = dynamic_cast<RUDA4ExportMultiplexer*>(multiplexer.Get())) return mp4->GetBaseName();
  if (auto* dpx = dynamic_cast<VRDPXExportMultiplexer*>(multiplexer.Get())) return dpx->GetBaseName();
  return {};
}

std::vector<FBCMovieKitMovieTask*> VRMovieExporter::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  // A task whose thread never started (a multiplexer left unstarted) never
  // becomes idle: it is not waited for.
  const auto add = [&tasks](FBCMovieKitMovieTask* task) {
    if (task != nullptr && task->GetState() != Created) tasks.push_back(task);
  };
  add(source.Get());
  add(audio.Get());
  add(decoder.Get());
  add(converter.Get());
  add(upscaler.Get());
  add(transform.Get());
  add(multiplexer.Get());
  return tasks;
}

void VRMovieExporter::Drain() {
  const std::vector<FBCMovieKitMovieTask*> tasks = ChainTasks();
  if (!tasks.empty() && idleEvent) DrainTaskChain(tasks, idleEvent);
  m_drained = true;
}

bool VRMovieExporter::IsAllIdle() {
  for (FBCMovieKitMovieTask* task : ChainTasks())
    if (!task->IsIdle()) return false;
  return true;
}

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

void VRMovieExporter::SetFailureCallback(FBCMovieKitMovieTask* task, std::size_t slot, double value) {
  if (task == nullptr) return;
  m_failures[slot].owner = this;
  m_failures[slot].value = value;
  m_failures[slot].reported.store(false);
  task->SetCallback(&VRMovieExporter::OnTaskFailure, &m_failures[slot]);
}

void VRMovieExporter::OnTaskFailure(void* user) {
  auto* slot = static_cast<FailureSlot*>(user);
  if (slot->reported.exchange(true)) return;
  slot->owner->Notify(SinkError, slot->value);
}

std::uint32_t VRMovieExporter::BuildVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state, bool singleAudio) {
  if (!job || !job->sourcePath) return ResultFailed;
  // The name, folder and path are handed on through a copy of 255
  // characters at most: a longer one would arrive cut.
  if (!FitsCopy(job->sourcePath) || !FitsCopy(job->outputFolder) || !FitsCopy(job->outputName)) return ResultFailed;
  const std::u16string sourcePath = TextOf(job->sourcePath);

  idleEvent = CUSharedPtr<CUAutoResetEvent>(new (std::nothrow) CUAutoResetEvent());
  if (idleEvent) source = FBCMovieKitExportSourceTask::Create(sourcePath);
  if (!idleEvent || !source) return ResultInitFailed;
  // Every task gets the idle event as it is made, so that a half-built
  // chain still drains.
  InstallIdleEvent(source.Get());

  if (singleAudio) {
    audio = FBCMovieKitAudioSourceTask::Create(sourcePath, false);
    InstallIdleEvent(audio.Get());
  }

  const BasicVideoInfo clip = source->GetVideoInfo();
  std::int32_t width = job->outputWidth;
  std::int32_t height = job->outputHeight;
  if (width == 0 || height == 0) {
    width = static_cast<std::int32_t>(RoundOutputWidth(clip.width));
    height = width / 2;
  }
  if (width <= 0 || height <= 0) return ResultFailed;
  m_outputWidth = width;
  m_outputHeight = height;

  const std::int64_t frameCount = source->GetFrameCount();
  m_first = job->startFrame < 0 ? 0 : job->startFrame;
  m_last = (job->endFrame < 0 || job->endFrame > frameCount - 1) ? frameCount - 1 : job->endFrame;
  // A range the source would refuse would leave the sink waiting for a
  // last frame that never comes.
  if (frameCount <= 0 || m_first > m_last) return ResultFailed;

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

  m_bufferCount = BufferCountForMemory();
  const std::int64_t frameWidth = std::max<std::int64_t>(width, clip.width);
  const std::int64_t frameHeight = std::max<std::int64_t>(height, clip.height);
  m_frameBufferSize = frameWidth * frameHeight * 6;
  if (m_frameBufferSize > 0x7fffffff) return ResultFailed;
  const auto frameBuffer = static_cast<std::int32_t>(m_frameBufferSize);

  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  decoder = FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), reader && reader->IsLogRecording(), 2);
  InstallIdleEvent(decoder.Get());

  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> pixels(
      new (std::nothrow) FBCMovieKitMovieImagePixelConverterTaskInitParam());
  if (pixels) {
    pixels->blockSize = frameBuffer;
    pixels->blockCount = m_bufferCount;
    pixels->videoInfo = state.videoInfo;
    converter = FBCMovieKitMovieImagePixelConverterTask::Create(pixels);
    InstallIdleEvent(converter.Get());
  }

  std::int32_t transformInput = frameBuffer;
  if (job->upscale) {
    CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam> up(new (std::nothrow) FBCMovieKitDLUpscaleTaskInitParam());
    if (up) {
      const std::int64_t doubled = (2 * static_cast<std::int64_t>(clip.width)) * (2 * static_cast<std::int64_t>(clip.height));
      const std::int64_t size = doubled > static_cast<std::int64_t>(width) * height ? doubled * 6 : m_frameBufferSize;
      if (size > 0x7fffffff) return ResultFailed;
      up->blockSize = static_cast<std::int32_t>(size);
      up->blockCount = m_bufferCount;
      up->videoInfo = state.videoInfo;
      up->commonInfo = state.commonInfo;
      up->firstFrame = m_first;
      up->lastFrame = m_last;
      up->projectionMode = job->projectionMode;
      up->SetProcessorSetting(job->GetProcessorSetting());
      transformInput = up->blockSize;
      upscaler = FBCMovieKitMovieImageDLUpscaleTask::Create(up);
      InstallIdleEvent(upscaler.Get());
    }
  }

  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optra(new (std::nothrow) FBCMovieKitMovieOptraIFTaskInitParam());
  if (optra) {
    optra->sourcePath = CUStringWin::CreateWithText(sourcePath);
    optra->formatCode = job->formatCode;
    optra->outputWidth = width;
    optra->outputHeight = height;
    optra->calibrationValid = job->calibrationValid != 0;
    if (optra->calibrationValid) optra->calibrationValues = job->calibrationParams;
    optra->autoTilt = job->autoTilt != 0;
    optra->autoRoll = job->autoRoll != 0;
    optra->pan = job->pan;
    optra->tilt = job->tilt;
    optra->roll = job->roll;
    optra->lensMask = job->lensMask != 0;
    optra->lensMask3DSBS = job->lensMask3DSBS != 0;
    optra->stabilisation = job->stabilisation != 0;
    optra->stabilisationCorrection = job->stabilisationMode;
    optra->stabilisationDataMode = job->stabilisationMode2;
    optra->projectionMode = job->projectionMode;
    optra->blockSize = transformInput;
    optra->blockCount = m_bufferCount;
    optra->SetProcessorSetting(job->GetProcessorSetting());
    optra->videoInfo = clip;
    optra->sdk = job->sdk;
    state.transformParameters = optra;
  }

  CUSharedPtr<VRExportMultiplexerInitParam> mux(new (std::nothrow) VRExportMultiplexerInitParam());
  if (mux) {
    mux->outputName = TextOf(job->outputName);
    mux->outputFolder = TextOf(job->outputFolder);
    mux->sourcePath = sourcePath;
    mux->outputWidth = width;
    mux->outputHeight = height;
    mux->firstFrame = m_first;
    mux->lastFrame = m_last;
    mux->lutApplied = false;
    mux->commonInfo = source->GetCommonInfo();
    mux->videoInfo = clip;
    mux->audioInfo = source->GetAudioInfo();
    mux->timecodeInfo = source->GetTimecodeInfo();
    mux->formatCode = job->formatCode;
    mux->SetProcessorSetting(job->GetProcessorSetting());
    mux->projectionMode = job->projectionMode;
    mux->bufferSize = frameBuffer;
    mux->bufferCount = m_bufferCount;
    mux->stereoArrangement = job->stereoArrangement;
    mux->sideBySideName = job->sideCarExport != 0;
    mux->twoDName = job->sideCarExport2D != 0;
    state.muxParameters = mux;
  }
  return result;
}

CUSharedPtr<VRExportMultiplexer> VRMovieExporter::MakeMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                  BuildState& state) {
  CUSharedPtr<VRExportMultiplexerInitParam>& p = state.muxParameters;
  const std::shared_ptr<VRMovieSourceReader> reader = source ? source->GetReader() : nullptr;
  const bool notBT709 = reader && reader->IsNotBT709();
  switch (job->formatCode) {
    case 0:
    case 1: return CUSharedPtr<VRExportMultiplexer>(VRDPXExportMultiplexer::Create(p));
    case 2: return CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(p));
    case 3:
      p->lutApplied = notBT709;
      return CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(p));
    case 4:
    case 10:
      p->hevc = 1;
      return CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(p));
    case 11:
      p->hevc = 1;
      p->lutApplied = notBT709;
      return CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(p));
    default: state.result = ResultFailed; return {};
  }
}

void VRMovieExporter::WireVideo(const CUSharedPtr<VRExportParam>& job, BuildState& state) {
  (void)state;
  source->SetRange(m_first, AlignEndToGop(m_last));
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
  }
  transform->SetDownstream(Unit(multiplexer));
  SetFailureCallback(source.Get(), kSlotSource, kExporterSourceFailure);
  SetFailureCallback(decoder.Get(), kSlotDecoder, kExporterProcessingFailure);
  SetFailureCallback(converter.Get(), kSlotConverter, kExporterProcessingFailure);
  SetFailureCallback(upscaler.Get(), kSlotUpscaler, kExporterProcessingFailure);
  SetFailureCallback(transform.Get(), kSlotTransform, kExporterProcessingFailure);
}

std::uint32_t VRMovieExporter::Build(const CUSharedPtr<VRExportParam>& job) {
  BuildState state;
  std::uint32_t result = BuildVideo(job, state, true);
  if (result != ResultSuccess || !state.transformParameters || !state.muxParameters) {
    return result != ResultSuccess ? result : static_cast<std::uint32_t>(ResultInitFailed);
  }
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  const bool notBT709 = reader && reader->IsNotBT709();
  m_lutApplied = (job->formatCode == 3 || job->formatCode == 11) && notBT709;
  transform = FBCMovieKitMovieOptraIFTask::Create(state.transformParameters);
  InstallIdleEvent(transform.Get());
  multiplexer = MakeMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  if (multiplexer) {
    m_lutTagged = state.muxParameters->lutApplied;
    multiplexer->SetSinkCallback(&VRMovieExporter::ForwardSink, this);
    InstallIdleEvent(multiplexer.Get());
  }
  if (!decoder || !converter || !transform || !multiplexer || (job->upscale && !upscaler)) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  // An unstarted multiplexer (its folder could not be made) would never
  // take a frame: the chain is not run.
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireVideo(job, state);
  if (audio) {
    audio->SetRange(m_first, m_last);
    audio->Seek(m_first);
    audio->SetDownstream(Unit(multiplexer));
    SetFailureCallback(audio.Get(), kSlotAudio, kExporterSourceFailure);
  }
  return ResultSuccess;
}

void VRMovieExporter::Unlink() {
  if (source) source->SetDownstream({});
  if (audio) audio->SetDownstream({});
  if (decoder) decoder->SetDownstream({});
  if (converter) converter->SetDownstream({});
  if (upscaler) upscaler->SetDownstream({});
  if (transform) transform->SetDownstream({});
}

// ---- VRMovieExporter2 ----

CUSharedPtr<VRMovieExporter> VRMovieExporter2::Create(const CUSharedPtr<VRExportParam>& job) {
  CUSharedPtr<VRMovieExporter> exporter(new (std::nothrow) VRMovieExporter2());
  if (!exporter || exporter->Export(job) != ResultSuccess) return {};
  return exporter;
}

VRMovieExporter2::~VRMovieExporter2() {
  // The base destructor cannot reach the track tasks: drain here.
  if (!m_drained) Drain();
  Unlink();
  for (auto& track : trackAudio) track = {};
}

void VRMovieExporter2::Start() {
  if (!source) return;
  m_drained = false;
  source->SetPlaybackRate(1.0f);
  source->Resume();
  for (auto& track : trackAudio)
    if (track) track->SetPlaybackRate(1.0f);
}

std::vector<FBCMovieKitMovieTask*> VRMovieExporter2::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  const auto add = [&tasks](FBCMovieKitMovieTask* task) {
    if (task != nullptr && task->GetState() != Created) tasks.push_back(task);
  };
  add(source.Get());
  for (auto& track : trackAudio) add(track.Get());
  add(decoder.Get());
  add(converter.Get());
  add(upscaler.Get());
  add(transform.Get());
  add(multiplexer.Get());
  return tasks;
}

void VRMovieExporter2::Drain() { VRMovieExporter::Drain(); }

bool VRMovieExporter2::IsAllIdle() { return VRMovieExporter::IsAllIdle(); }

void VRMovieExporter2::Unlink() {
  VRMovieExporter::Unlink();
  for (auto& track : trackAudio)
    if (track) track->SetDownstream({});
}

CUSharedPtr<VRExportMultiplexer> VRMovieExporter2::MakeMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                   BuildState& state) {
  if (job->formatCode != 0 && job->formatCode != 1) {
    state.result = ResultFailed;
    return {};
  }
  std::array<BasicAudioInfo, 4> streams{};
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    if (auto* track = dynamic_cast<FBCMovieKitAudioSourceTask2*>(trackAudio[t].Get())) streams[t] = track->GetAudioInfo();
  }
  CUSharedPtr<VRExportMultiplexerInitParam>& p = state.muxParameters;
  p->audioInfo = streams[0];
  p->stereoArrangement = 0;
  p->hevc = 0;
  p->lutApplied = false;
  return CUSharedPtr<VRExportMultiplexer>(VRDPXExportMultiplexer2::Create(p, streams));
}

std::uint32_t VRMovieExporter2::Build(const CUSharedPtr<VRExportParam>& job) {
  BuildState state;
  std::uint32_t result = BuildVideo(job, state, false);
  if (result == ResultSuccess && job->formatCode == 4) result = ResultFailed;
  if (result != ResultSuccess || !state.transformParameters || !state.muxParameters) {
    return result != ResultSuccess ? result : static_cast<std::uint32_t>(ResultInitFailed);
  }
  const std::u16string sourcePath = TextOf(job->sourcePath);
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    trackAudio[t] = FBCMovieKitAudioSourceTask2::Create(sourcePath, static_cast<std::int32_t>(t), false);
    InstallIdleEvent(trackAudio[t].Get());
  }
  const std::shared_ptr<VRMovieSourceReader> reader = source->GetReader();
  const bool notBT709 = reader && reader->IsNotBT709();
  m_lutApplied = (job->formatCode == 3 || job->formatCode == 11) && notBT709;
  // The transform takes its input as the LUT left it.
  state.transformParameters->lutApplied = m_lutApplied;
  transform = FBCMovieKitMovieOptraIFTask::Create(state.transformParameters);
  InstallIdleEvent(transform.Get());
  multiplexer = MakeMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  if (multiplexer) {
    multiplexer->SetSinkCallback(&VRMovieExporter::ForwardSink, this);
    InstallIdleEvent(multiplexer.Get());
  }
  if (!decoder || !converter || !transform || !multiplexer || (job->upscale && !upscaler)) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireVideo(job, state);
  for (auto& track : trackAudio) {
    if (!track) continue;
    track->SetRange(m_first, m_last);
    track->Seek(m_first);
  }
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    if (!trackAudio[t]) continue;
    trackAudio[t]->SetDownstream(Unit(multiplexer));
    SetFailureCallback(trackAudio[t].Get(), kSlotTrack0 + t, kExporterSourceFailure);
  }
  return ResultSuccess;
}
