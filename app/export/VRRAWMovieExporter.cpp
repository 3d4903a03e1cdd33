#include "app/export/VRRAWMovieExporter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "app/export/RUDA4ExportMultiplexer.h"
#include "app/export/VRDPXExportMultiplexer.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/moviekit/VRClickWBAdaptor.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"

namespace {

// Development record words the exporter hands to the developer.
constexpr int kDevWhiteBalance = 3;
constexpr int kDevClickX = 4;
constexpr int kDevClickY = 5;
constexpr int kDevShift1 = 6;  // float
constexpr int kDevShift2 = 7;  // float
constexpr int kDevKelvin = 8;
constexpr int kDevWord9 = 9;
constexpr int kDevWord10 = 10;
constexpr int kDevGamma = 11;
constexpr int kDevClickResult = 12;  // 12 to 15: the 16-byte click white-balance result
constexpr int kDevColourSpace = 17;
constexpr int kDevWord18 = 18;
constexpr int kDevWord19 = 19;
constexpr int kDevWord22 = 22;
constexpr int kDevWord23 = 23;
constexpr int kDevSwitch26 = 26;
constexpr int kDevSwitch27 = 27;
constexpr int kDecodeWord3 = 3;

// Blocks of the decompress task's own pool, whatever the memory.
constexpr std::int32_t kDecompressBlockCount = 3;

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

// GCC 12 folds the event's reference code with the multiplexer's (the same
// instructions) and then warns of a multiplexer read past the event.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
CUSharedPtr<CUAutoResetEvent> NewIdleEvent() { return CUMakeShared<CUAutoResetEvent>(); }
#pragma GCC diagnostic pop

// A stored click point of 0 means "none"; the SDK takes -1 for it (the
// whole frame).
std::uint32_t ClickCoordinate(std::uint32_t stored) { return stored == 0 ? 0xFFFFFFFFu : stored; }

// The job's click point as the adaptor takes it: x in the low, y in the
// high 32 bits.
std::uint64_t ClickPoint(const KrxDevelopRecord& develop) {
  return static_cast<std::uint64_t>(ClickCoordinate(develop.words[kDevClickX])) |
         (static_cast<std::uint64_t>(ClickCoordinate(develop.words[kDevClickY])) << 32);
}

// The job's development settings into the developer's own record, in the
// order the developer expects them.
void CopyDevelopment(const VRRAWMovieParameter& job, const std::array<std::uint8_t, 16>& clickResult,
                     VRRAWMovieParameter& own) {
  const KrxDevelopRecord& from = job.develop;
  KrxDevelopRecord& to = own.develop;
  to.words[kDevWhiteBalance] = from.words[kDevWhiteBalance];
  to.words[kDevKelvin] = from.words[kDevKelvin];
  to.words[kDevShift1] = from.words[kDevShift1];
  to.words[kDevClickX] = ClickCoordinate(from.words[kDevClickX]);
  to.words[kDevClickY] = ClickCoordinate(from.words[kDevClickY]);
  own.frame = job.frame;
  std::memcpy(&to.words[kDevClickResult], clickResult.data(), clickResult.size());
  to.words[kDevShift2] = from.words[kDevShift2];
  for (const int word : {kDevColourSpace, kDevGamma, kDevWord18, kDevWord9, kDevWord22, kDevWord23, kDevWord10,
                         kDevWord19})
    to.words[word] = from.words[word];
  own.decode.words[kDecodeWord3] = job.decode.words[kDecodeWord3];
  to.words[kDevSwitch27] = from.words[kDevSwitch27] != 0 ? 1 : 0;
  to.words[kDevSwitch26] = from.words[kDevSwitch26] != 0 ? 1 : 0;
}

}  // namespace

bool VRIsRawMoviePath(std::u16string_view path) {
  const std::u16string_view extension = ExtensionKRX;
  if (path.size() < extension.size()) return false;
  return hlx::text::EqualsIgnoreAsciiCase(path.substr(path.size() - extension.size()), extension);
}

// ---- VRRAWMovieExporter ----

VRRAWMovieExporter::~VRRAWMovieExporter() {
  // The base destructor cannot reach the raw tasks: drain and release here.
  if (!m_drained) Drain();
  Unlink();
  ReleaseRawTasks();
}

void VRRAWMovieExporter::ReleaseRawTasks() {
  rawSource = {};
  audio = {};
  decompress = {};
  developer = {};
  transform = {};
  multiplexer = {};
}

void VRRAWMovieExporter::Start() {
  if (!rawSource) return;
  m_drained = false;
  rawSource->SetPlaybackRate(1.0f);
  rawSource->Resume();
  if (audio) audio->SetPlaybackRate(1.0f);
}

std::vector<FBCMovieKitMovieTask*> VRRAWMovieExporter::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  // A task whose thread never started (a multiplexer left unstarted) never
  // becomes idle: it is not waited for.
  const auto add = [&tasks](FBCMovieKitMovieTask* task) {
    if (task != nullptr && task->GetState() != Created) tasks.push_back(task);
  };
  add(rawSource.Get());
  add(audio.Get());
  add(decompress.Get());
  add(developer.Get());
  add(transform.Get());
  add(multiplexer.Get());
  return tasks;
}

void VRRAWMovieExporter::Drain() { VRMovieExporter::Drain(); }

bool VRRAWMovieExporter::IsAllIdle() { return VRMovieExporter::IsAllIdle(); }

void VRRAWMovieExporter::Unlink() {
  VRMovieExporter::Unlink();
  if (rawSource) rawSource->SetDownstream({});
  if (decompress) decompress->SetDownstream({});
  if (developer) developer->SetDownstream({});
}

std::uint32_t VRRAWMovieExporter::BuildRaw(const CUSharedPtr<VRExportParam>& job, RawBuildState& state,
                                           bool singleAudio) {
  if (!job || !job->sourcePath) return ResultFailed;
  // The name, folder and path are handed on through a copy of 255
  // characters at most: a longer one would arrive cut.
  if (!FitsCopy(job->sourcePath) || !FitsCopy(job->outputFolder) || !FitsCopy(job->outputName)) return ResultFailed;
  const std::u16string sourcePath = TextOf(job->sourcePath);

  m_bufferCount = BufferCountForMemory();
  idleEvent = NewIdleEvent();
  if (idleEvent) rawSource = FBCMovieKitRAWMovieSourceTask::Create(sourcePath, true, m_bufferCount);
  if (!idleEvent || !rawSource) return ResultInitFailed;
  // Every task gets the idle event as it is made, so that a half-built
  // chain still drains.
  InstallIdleEvent(rawSource.Get());
  if (singleAudio) {
    audio = FBCMovieKitAudioSourceTask::Create(sourcePath, true);
    InstallIdleEvent(audio.Get());
  }

  const std::shared_ptr<VRRAWMovieSourceReader> reader = rawSource->GetReader();
  if (!reader) return ResultInitFailed;
  const BasicVideoInfo clip = reader->GetBasicVideoInfo();
  std::int32_t width = job->outputWidth;
  std::int32_t height = job->outputHeight;
  if (width == 0 || height == 0) {
    width = static_cast<std::int32_t>(RoundOutputWidth(clip.width));
    height = width / 2;
  }
  if (width <= 0 || height <= 0) return ResultFailed;
  m_outputWidth = width;
  m_outputHeight = height;

  const std::int64_t frameCount = rawSource->GetFrameCount();
  m_first = job->startFrame < 0 ? 0 : job->startFrame;
  m_last = (job->endFrame < 0 || job->endFrame > frameCount - 1) ? frameCount - 1 : job->endFrame;
  // A range the source would refuse would leave the sink waiting for a
  // last frame that never comes.
  if (frameCount <= 0 || m_first > m_last) return ResultFailed;
  if (!GetExportFormatTraits(job->formatCode).known) return ResultFailed;

  const std::int64_t frameWidth = std::max<std::int64_t>(width, clip.width);
  const std::int64_t frameHeight = std::max<std::int64_t>(height, clip.height);
  m_frameBufferSize = frameWidth * frameHeight * 6;
  if (m_frameBufferSize > 0x7fffffff) return ResultFailed;
  const auto frameBuffer = static_cast<std::int32_t>(m_frameBufferSize);

  // The job's development settings; a job without them develops with the
  // developer's defaults.
  const std::shared_ptr<VRRAWMovieParameter> development = job->GetRAWMovieParameter();
  const std::shared_ptr<VRRAWMovieParameter> defaults =
      development ? nullptr : VRRAWMovieParameter::CreateWithDefaults(0x10002);
  const VRRAWMovieParameter* settings = development ? development.get() : defaults.get();
  if (settings == nullptr) return ResultInitFailed;
  const auto colourSpace = static_cast<std::int32_t>(settings->develop.words[kDevColourSpace]);
  const auto gamma = static_cast<std::int32_t>(settings->develop.words[kDevGamma]);

  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optra(new (std::nothrow) FBCMovieKitMovieOptraIFTaskInitParam());
  if (optra) {
    optra->sourcePath = CUStringWin::CreateWithText(sourcePath);
    optra->formatCode = job->formatCode;
    optra->outputWidth = width;
    optra->outputHeight = height;
    optra->rawSource = true;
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
    optra->blockSize = frameBuffer;
    optra->blockCount = m_bufferCount;
    optra->SetProcessorSetting(job->GetProcessorSetting());
    optra->videoInfo = clip;
    optra->sdk = job->sdk;
    optra->colorSpaceCode = colourSpace;
    optra->gammaCode = gamma;
    transform = FBCMovieKitMovieOptraIFTask::Create(optra);
    InstallIdleEvent(transform.Get());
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
    mux->commonInfo = reader->GetBasicCommonInfo();
    mux->videoInfo = clip;
    mux->audioInfo = reader->GetBasicAudioInfo();
    mux->timecodeInfo = reader->GetBasicTimecodeInfo();
    mux->formatCode = job->formatCode;
    mux->SetProcessorSetting(job->GetProcessorSetting());
    mux->projectionMode = job->projectionMode;
    mux->bufferSize = frameBuffer;
    mux->bufferCount = m_bufferCount;
    mux->stereoArrangement = job->stereoArrangement;
    mux->sideBySideName = job->sideCarExport != 0;
    mux->twoDName = job->sideCarExport2D != 0;
    mux->rawSource = true;
    mux->gamutKind = colourSpace;
    mux->gammaKind = gamma;
    state.muxParameters = mux;
  }

  CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam> unpack(
      new (std::nothrow) FBCMovieKitRAWMovieDecompressTaskInitParam());
  if (unpack) {
    unpack->metadataBox = reader->GetMetadataBox();
    unpack->rawSampleEntry = reader->GetRawSampleEntry();
    unpack->timedMetadata = reader->ReadTimedMetadata(0);
    unpack->blockCount = kDecompressBlockCount;
    unpack->processorSetting = job->GetProcessorSetting();
    unpack->sdk = job->sdk;
    decompress = FBCMovieKitRAWMovieDecompressTask::Create(unpack);
    InstallIdleEvent(decompress.Get());
  }

  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam> develop(
      new (std::nothrow) FBCMovieKitRAWMovieDeveloperTaskInitParam());
  if (develop && decompress) {
    develop->formatId = decompress->GetFormatId();
    // The SDK's mode value is the clip's size class, as the decompress
    // task found it.
    develop->modeValue = decompress->GetSizeClass();
    develop->headerEntries = decompress->GetHeaderEntries();
    develop->blockSize = frameBuffer;
    develop->blockCount = m_bufferCount;
    develop->processorSetting = job->GetProcessorSetting();
    develop->sdk = job->sdk;
    developer = FBCMovieKitRAWMovieDeveloperTask::Create(develop);
    InstallIdleEvent(developer.Get());
  }

  // The click white balance of the development frame, analysed once; a
  // clip the adaptor cannot open gives the developer a zero result.
  m_clickResult.fill(0);
  if (develop && decompress) {
    CUSharedPtr<VRClickWBAdaptor> adaptor = VRClickWBAdaptor::Create(sourcePath, *develop, job->sdk);
    if (adaptor) m_clickResult = adaptor->AnalyzeFrame(ClickPoint(settings->develop), settings->frame);
  }

  // The transform library reports no parameter block for the SDK: the
  // developer gets an empty one, as when no transform object can be made.
  if (developer) {
    developer->SetOptraParamBlock({});
    // The developer's thread is idle until the chain starts: nothing reads
    // its settings while they are written.
    if (std::shared_ptr<VRRAWMovieParameter> own = developer->GetParameters())
      CopyDevelopment(*settings, m_clickResult, *own);
  }
  return ResultSuccess;
}

CUSharedPtr<VRExportMultiplexer> VRRAWMovieExporter::MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                        RawBuildState& state) {
  CUSharedPtr<VRExportMultiplexerInitParam>& p = state.muxParameters;
  const std::shared_ptr<VRRAWMovieSourceReader> reader = rawSource ? rawSource->GetReader() : nullptr;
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

void VRRAWMovieExporter::WireRaw(const CUSharedPtr<VRExportParam>& job) {
  rawSource->SetRange(m_first, m_last);
  rawSource->Seek(m_first);
  const std::uint32_t kind = GetExportFormatTraits(job->formatCode).sixteenBitConverter ? kOutputRGB16 : kOutputRGB8;
  developer->SetOutputFormat(kind);
  transform->SetOutputFormat(kind);
  rawSource->SetDownstream(Unit(decompress));
  decompress->SetDownstream(Unit(developer));
  developer->SetDownstream(Unit(transform));
  transform->SetDownstream(Unit(multiplexer));
  SetFailureCallback(rawSource.Get(), kSlotSource, kExporterSourceFailure);
  SetFailureCallback(decompress.Get(), kSlotDecoder, kExporterProcessingFailure);
  SetFailureCallback(developer.Get(), kSlotConverter, kExporterProcessingFailure);
  SetFailureCallback(transform.Get(), kSlotTransform, kExporterProcessingFailure);
}

std::uint32_t VRRAWMovieExporter::Build(const CUSharedPtr<VRExportParam>& job) {
  RawBuildState state;
  const std::uint32_t result = BuildRaw(job, state, true);
  if (result != ResultSuccess) return result;
  if (!state.muxParameters) return ResultInitFailed;
  multiplexer = MakeRawMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  if (multiplexer) {
    m_lutTagged = state.muxParameters->lutApplied;
    multiplexer->SetSinkCallback(&VRMovieExporter::ForwardSink, this);
    InstallIdleEvent(multiplexer.Get());
  }
  if (!decompress || !developer || !transform || !multiplexer) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  // An unstarted multiplexer (its folder could not be made) would never
  // take a frame: the chain is not run.
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireRaw(job);
  if (audio) {
    audio->SetRange(m_first, m_last);
    audio->Seek(m_first);
    audio->SetDownstream(Unit(multiplexer));
    SetFailureCallback(audio.Get(), kSlotAudio, kExporterSourceFailure);
  }
  return ResultSuccess;
}

// ---- VRRAWMovieExporter2 ----

CUSharedPtr<VRMovieExporter> VRRAWMovieExporter2::Create(const CUSharedPtr<VRExportParam>& job) {
  CUSharedPtr<VRMovieExporter> exporter(new (std::nothrow) VRRAWMovieExporter2());
  if (!exporter || exporter->Export(job) != ResultSuccess) return {};
  return exporter;
}

VRRAWMovieExporter2::~VRRAWMovieExporter2() {
  // The raw exporter's destructor cannot reach the track tasks: drain here.
  if (!m_drained) Drain();
  Unlink();
  for (auto& track : trackAudio) track = {};
}

void VRRAWMovieExporter2::Start() {
  if (!rawSource) return;
  m_drained = false;
  rawSource->SetPlaybackRate(1.0f);
  rawSource->Resume();
  for (auto& track : trackAudio)
    if (track) track->SetPlaybackRate(1.0f);
}

std::vector<FBCMovieKitMovieTask*> VRRAWMovieExporter2::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  const auto add = [&tasks](FBCMovieKitMovieTask* task) {
    if (task != nullptr && task->GetState() != Created) tasks.push_back(task);
  };
  add(rawSource.Get());
  for (auto& track : trackAudio) add(track.Get());
  add(decompress.Get());
  add(developer.Get());
  add(transform.Get());
  add(multiplexer.Get());
  return tasks;
}

void VRRAWMovieExporter2::Drain() { VRMovieExporter::Drain(); }

bool VRRAWMovieExporter2::IsAllIdle() { return VRMovieExporter::IsAllIdle(); }

void VRRAWMovieExporter2::Unlink() {
  VRRAWMovieExporter::Unlink();
  for (auto& track : trackAudio)
    if (track) track->SetDownstream({});
}

CUSharedPtr<VRExportMultiplexer> VRRAWMovieExporter2::MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                         RawBuildState& state) {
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

std::uint32_t VRRAWMovieExporter2::Build(const CUSharedPtr<VRExportParam>& job) {
  // The per-track exporter writes DPX only.
  if (job && job->formatCode != 0 && job->formatCode != 1) return ResultFailed;
  RawBuildState state;
  const std::uint32_t result = BuildRaw(job, state, false);
  if (result != ResultSuccess) return result;
  if (!state.muxParameters) return ResultInitFailed;
  const std::u16string sourcePath = TextOf(job->sourcePath);
  for (std::size_t t = 0; t < trackAudio.size(); ++t) {
    trackAudio[t] = FBCMovieKitAudioSourceTask2::Create(sourcePath, static_cast<std::int32_t>(t), true);
    InstallIdleEvent(trackAudio[t].Get());
  }
  multiplexer = MakeRawMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  if (multiplexer) {
    multiplexer->SetSinkCallback(&VRMovieExporter::ForwardSink, this);
    InstallIdleEvent(multiplexer.Get());
  }
  if (!decompress || !developer || !transform || !multiplexer) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireRaw(job);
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
