#include "app/export/VRRAWMovieExporter.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/foundation/HLXSharedConstants.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/VRClickWBAdaptor.h"
#include "libs/optra/dll/HLXOptraIF.h"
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

// A stored click point of 0 means "none"; the SDK takes -1 for it (the
// whole frame).
std::uint32_t ClickCoordinate(std::uint32_t stored) { return stored == 0 ? 0xFFFFFFFFu : stored; }

// The job's click point as the adaptor takes it: x in the low, y in the
// high 32 bits.
std::uint64_t ClickPoint(const KrxDevelopRecord& develop) {
  return static_cast<std::uint64_t>(ClickCoordinate(develop.words[kDevClickX])) |
         (static_cast<std::uint64_t>(ClickCoordinate(develop.words[kDevClickY])) << 32);
}

// The transform's parameter block of the clip with the calibration
// values set; empty when no transform object can be made or it gives none.
std::vector<std::uint8_t> OptraParamBlock(const std::u16string& path, const std::array<double, 8>& calibration) {
  std::unique_ptr<HLXOptraIF> optra(FBCMovieKitMovieOptraIFTask::TransformFactory().createCPU(path.c_str(), 1, 1));
  if (!optra) return {};
  optra->SetLensImageAdjustParam(calibration[0], calibration[1], calibration[2], calibration[3], calibration[4],
                                 calibration[5], calibration[6], calibration[7]);
  std::vector<std::uint8_t> block(optra->GetOptraParamSize());
  if (block.empty() || !optra->GetOptraParam(block.data(), static_cast<std::uint32_t>(block.size()))) return {};
  return block;
}

}  // namespace

void VRCopyRawDevelopment(const VRRAWMovieParameter& job, const std::array<std::uint8_t, 16>& clickResult,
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
  for (const int word : {kDevColourSpace, kDevGamma, kDevWord18, kDevWord22, kDevWord23})
    to.words[word] = from.words[word];
  // The side-car keeps the strength while sharpening is off; the SDK
  // sharpens with whatever strength it is given, so off hands it 0, as the
  // preview does.
  to.words[kDevWord9] = job.sharpness2 != 0 ? from.words[kDevWord9] : 0;
  // The job holds the noise-reduction level; the SDK takes the level plus 1,
  // as the preview's developer filter hands it over.
  to.words[kDevWord10] = from.words[kDevWord10] + 1;
  to.words[kDevWord19] = from.words[kDevWord19];
  own.decode.words[kDecodeWord3] = job.decode.words[kDecodeWord3];
  to.words[kDevSwitch27] = from.words[kDevSwitch27] != 0 ? 1 : 0;
  to.words[kDevSwitch26] = from.words[kDevSwitch26] != 0 ? 1 : 0;
}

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
  for (auto& track : trackAudio) track = {};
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
  StartTrackAudio();
}

std::vector<FBCMovieKitMovieTask*> VRRAWMovieExporter::ChainTasks() {
  std::vector<FBCMovieKitMovieTask*> tasks;
  AddStartedTask(tasks, rawSource.Get());
  AddStartedTask(tasks, audio.Get());
  AddStartedTracks(tasks);
  AddStartedTask(tasks, decompress.Get());
  AddStartedTask(tasks, developer.Get());
  AddStartedTask(tasks, transform.Get());
  AddStartedTask(tasks, multiplexer.Get());
  return tasks;
}

void VRRAWMovieExporter::Unlink() {
  VRMovieExporter::Unlink();
  if (rawSource) rawSource->SetDownstream({});
  if (decompress) decompress->SetDownstream({});
  if (developer) developer->SetDownstream({});
}

std::uint32_t VRRAWMovieExporter::BuildRaw(const CUSharedPtr<VRExportParam>& job, RawBuildState& state,
                                           bool singleAudio) {
  if (!JobTextsFit(job)) return ResultFailed;
  const std::u16string sourcePath = TextOf(job->sourcePath);

  m_bufferCount = BufferCountForMemory();
  idleEvent = NewIdleEvent();
  if (idleEvent) rawSource = FBCMovieKitRAWMovieSourceTask::Create(sourcePath, true, m_bufferCount);
  if (!idleEvent || !rawSource) return ResultInitFailed;
  // Every task gets the idle event as it is made, so that a half-built
  // chain still drains.
  InstallIdleEvent(rawSource.Get());
  if (singleAudio) {
    FBCMovieKitResult why = ResultSuccess;
    audio = FBCMovieKitAudioSourceTask::Create(sourcePath, true, &why);
    // As for a movie: no sound is exported as none, unreadable sound fails.
    if (!audio && why == ResultOutOfResources) return ResultInitFailed;
    InstallIdleEvent(audio.Get());
  }

  const std::shared_ptr<VRRAWMovieSourceReader> reader = rawSource->GetReader();
  if (!reader) return ResultInitFailed;
  const BasicVideoInfo clip = reader->GetBasicVideoInfo();
  if (ChooseSizeAndRange(job, clip, rawSource->GetFrameCount()) != ResultSuccess) return ResultFailed;
  if (!GetExportFormatTraits(job->formatCode).known) return ResultFailed;
  if (SizeFrameBuffer(clip) != ResultSuccess || SinkBufferSize(job->projectionMode) > 0x7fffffff) return ResultFailed;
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
    FillTransformParameters(job, sourcePath, clip, frameBuffer, *optra);
    optra->rawSource = true;
    optra->colorSpaceCode = colourSpace;
    optra->gammaCode = gamma;
    transform = FBCMovieKitMovieOptraIFTask::Create(optra);
    InstallIdleEvent(transform.Get());
  }

  CUSharedPtr<VRExportMultiplexerInitParam> mux(new (std::nothrow) VRExportMultiplexerInitParam());
  if (mux) {
    FillMultiplexerParameters(job, sourcePath, clip, *mux);
    mux->commonInfo = reader->GetBasicCommonInfo();
    mux->audioInfo = reader->GetBasicAudioInfo();
    mux->timecodeInfo = reader->GetBasicTimecodeInfo();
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

  // The SDK develops with the lens the transform uses: the parameter block
  // of a CPU transform object of the clip, with the job's calibration; an
  // empty block when the library makes no object for the clip.
  if (developer) {
    developer->SetOptraParamBlock(OptraParamBlock(sourcePath, job->calibrationParams));
    // The developer's thread is idle until the chain starts: nothing reads
    // its settings while they are written.
    if (std::shared_ptr<VRRAWMovieParameter> own = developer->GetParameters())
      VRCopyRawDevelopment(*settings, m_clickResult, *own);
  }
  return ResultSuccess;
}

CUSharedPtr<VRExportMultiplexer> VRRAWMovieExporter::MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                        RawBuildState& state) {
  const std::shared_ptr<VRRAWMovieSourceReader> reader = rawSource ? rawSource->GetReader() : nullptr;
  return MakeFormatMultiplexer(job, reader && reader->IsNotBT709(), state.muxParameters, state.result);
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
  if (multiplexer) m_lutTagged = state.muxParameters->lutApplied;
  AttachMultiplexer();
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
  } else {
    // No sound can be read: the multiplexer does not wait for any.
    multiplexer->EndOfAudio(0);
  }
  return ResultSuccess;
}

// ---- VRRAWMovieExporter2 ----

CUSharedPtr<VRMovieExporter> VRRAWMovieExporter2::Create(const CUSharedPtr<VRExportParam>& job) {
  return CreateBuilt<VRRAWMovieExporter2>(job);
}

CUSharedPtr<VRExportMultiplexer> VRRAWMovieExporter2::MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                                         RawBuildState& state) {
  return MakeTrackMultiplexer(job, state.muxParameters, state.result);
}

std::uint32_t VRRAWMovieExporter2::Build(const CUSharedPtr<VRExportParam>& job) {
  // The per-track exporter writes DPX only.
  if (job && !GetExportFormatTraits(job->formatCode).fourStreamSound) return ResultFailed;
  RawBuildState state;
  const std::uint32_t result = BuildRaw(job, state, false);
  if (result != ResultSuccess) return result;
  if (!state.muxParameters) return ResultInitFailed;
  if (!MakeTrackAudio(TextOf(job->sourcePath), true)) return ResultInitFailed;
  multiplexer = MakeRawMultiplexer(job, state);
  if (state.result != ResultSuccess) return state.result;
  AttachMultiplexer();
  if (!decompress || !developer || !transform || !multiplexer) return ResultInitFailed;
  multiplexerStatus = static_cast<std::uint32_t>(multiplexer->GetStartStatus());
  if (multiplexerStatus != 0) return ResultInitFailed;

  WireRaw(job);
  WireTrackAudio();
  return ResultSuccess;
}
