#include "libs/mp4mux/mux/CMP4MultiplexerImpl.h"

#include <cerrno>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/text/Text.h"

namespace {

// Largest single write of the sink; longer buffers go in pieces.
constexpr uint64_t kMaxWritePiece = 0x7FFFFFFF;

// 1 stays 1 (stopped); every other non-zero result is a failure.
uint32_t MapResult(uint32_t result) { return result == 0 || result == 1 ? result : 2; }

}  // namespace

CMP4Multiplexer::~CMP4Multiplexer() = default;

CMP4Multiplexer* CMP4Multiplexer::CreateMultiplexer() { return new (std::nothrow) CMP4MultiplexerImpl(); }

CMP4MultiplexerImpl::CMP4MultiplexerImpl() = default;
CMP4MultiplexerImpl::~CMP4MultiplexerImpl() = default;

bool CMP4MultiplexerImpl::Initialize(const InitParam& param) {
  if (param.startFrame != 0 && param.frameCount == 0) return false;
  // At most 259 code units and a NUL, even when the caller's array holds no
  // terminator.
  char16_t path[260];
  hlx::text::CopyBounded(path, 260,
                         std::u16string_view(param.sourceMoviePath, hlx::text::LengthBounded(param.sourceMoviePath, 259)));
  uint32_t total = 0;
  {
    std::unique_ptr<PNXInformationManager> manager(PNXInformationManagerDLL::CreateManager(path));
    if (!manager || !manager->Analyze()) return false;
    BasicVideoInfo info;
    manager->GetBasicVideoInfo(info);
    if (!info.HasStream()) return false;
    total = info.sampleCount;
  }
  if (param.startFrame != 0 || param.frameCount != 0) {
    // In 64 bits: a range running past 2^32 frames must not wrap into the movie.
    if (param.startFrame >= total || uint64_t{param.startFrame} + param.frameCount - 1 >= total) return false;
  }
  param_ = param;
  hlx::text::CopyBounded(param_.sourceMoviePath, 260, std::u16string_view(path));
  if (param_.frameCount == 0) param_.frameCount = total;
  return true;
}

bool CMP4MultiplexerImpl::AttachTracks(HLXVideoTrackWriter* video, HLXAudioTrackWriter* audio,
                                       HLXTimecodeTrackWriter* timecode) {
  auto* videoWriter = dynamic_cast<HLXVideoTrackReaderWriter*>(video);
  if (videoWriter == nullptr) return false;
  // Nothing to multiplex: a file of tables without samples helps nobody.
  if (videoWriter->GetStoredCount() == 0) return false;
  const auto* pcm = dynamic_cast<HLXAudioTrackReaderWriter_PCM*>(audio);
  const auto* aac = pcm == nullptr ? dynamic_cast<HLXAudioTrackReaderWriter_AAC*>(audio) : nullptr;
  const auto* timecodeWriter = dynamic_cast<HLXTimecodeTrackReaderWriter*>(timecode);
  if (timecodeWriter != nullptr && timecodeWriter->GetFrameCount() != videoWriter->GetStoredCount()) return false;

  const HLXVideoTrackWriterParam& p = videoWriter->GetParam();
  uint32_t framesPerChunk = 0;
  // A frame rate the GOP table does not know gives no chunk length: refused
  // here rather than dividing by zero later.
  if (!HLXVideoTrackWriter::GetGOPLength(p.rateNumerator, p.rateDenominator, &framesPerChunk) ||
      framesPerChunk == 0) {
    return false;
  }
  uint32_t pcmPerChunk = 0;
  const HLXAudioTrackReaderWriter_Base* anyAudio = pcm != nullptr ? static_cast<const HLXAudioTrackReaderWriter_Base*>(pcm) : aac;
  if (anyAudio != nullptr) {
    const HLXAudioTrackFormat& f = anyAudio->GetFormat();
    if (f.channels == 2 && (f.bitsPerSample == 16 || f.bitsPerSample == 24) && f.sampleRate == 48000) {
      pcmPerChunk = static_cast<uint32_t>(framesPerChunk * p.rateDenominator * 48000u / p.rateNumerator);
    }
  }
  // PCM that cannot be cut into chunks would never be written.
  if (pcm != nullptr && pcm->GetStoredCount() != 0 && pcmPerChunk == 0) return false;

  CMP4MuxSettings settings;
  settings.useGivenTimes = param_.useGivenTimes;
  settings.creationTime = param_.creationTime;
  settings.modificationTime = param_.modificationTime;
  settings.writeSphericalMetadata = param_.writeSphericalMetadata;
  switch (param_.pixelAspectMode) {
    case 0:
      settings.pixelAspectH = settings.pixelAspectV = 0;
      break;
    case 2:
      settings.pixelAspectH = 1;
      settings.pixelAspectV = 2;
      break;
    case 3:
      settings.pixelAspectH = 2;
      settings.pixelAspectV = 1;
      break;
    default:
      settings.pixelAspectH = settings.pixelAspectV = 1;
      break;
  }
  settings.framesPerChunk = framesPerChunk;
  settings.pcmSamplesPerChunk = pcmPerChunk;
  if (!core_.Attach(settings, *videoWriter, pcm, aac, timecodeWriter)) return false;
  attached_ = true;
  return true;
}

uint32_t CMP4MultiplexerImpl::WriteAt(const void* data, uint64_t size, uint64_t offset, uint32_t percent,
                                      void* context) {
  auto* self = static_cast<CMP4MultiplexerImpl*>(context);
  if (!self->stream_ || !self->stream_->Seek(offset)) return 2;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const uint64_t piece = size < kMaxWritePiece ? size : kMaxWritePiece;
    // The stream prints "FileStream _write errno(%d).\n" itself.
    if (!self->stream_->Write(bytes, piece)) return 2;
    bytes += piece;
    size -= piece;
  }
  if (self->callback_ == nullptr) return 0;
  return MapResult(self->callback_(percent, self->user_));
}

uint32_t CMP4MultiplexerImpl::RunPasses() {
  core_.BindSink(&CMP4MultiplexerImpl::WriteAt, this);
  core_.ResetCounters();
  uint32_t result = MapResult(core_.WriteHeader());
  if (result != 0) {
    // The samples will never be read: the temporary tracks go as they would
    // after the sample pass.
    core_.DeleteTemporaryTracks();
    return result;
  }
  switch (core_.GetAudioKind()) {
    case CMP4MuxCore::eAudioNone:
    case CMP4MuxCore::eAudioPCM:
      result = core_.InterleavePCM();
      break;
    case CMP4MuxCore::eAudioAAC:
      result = core_.InterleaveAAC();
      break;
    default:
      return 2;
  }
  result = MapResult(result);
  if (result != 0) return result;
  return MapResult(core_.PatchTables());
}

uint32_t CMP4MultiplexerImpl::Multiplex(const char16_t* outputPath, CMP4MultiplexerProgressCallback callback,
                                        void* user) {
  // One multiplex per object: the core's tables are not reset.
  if (!attached_ || multiplexed_ || outputPath == nullptr) return 2;
  multiplexed_ = true;
  callback_ = callback;
  user_ = user;
  stream_.reset(new (std::nothrow) CUtlFileStream());
  if (!stream_) return 2;
  std::string path;
  try {
    path = hlx::text::Utf16ToUtf8(std::u16string_view(outputPath));
  } catch (const std::bad_alloc&) {
    stream_.reset();
    return 2;
  }
  if (path.empty() || !stream_->OpenForWriting(path)) {
    stream_.reset();
    core_.DeleteTemporaryTracks();
    return 2;
  }
  const uint32_t result = RunPasses();
  stream_.reset();
  return result;
}
