#include "app/export/RUDA4ExportMultiplexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"
#include "platform/bytes/ByteReader.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace {

bool Exists(const std::u16string& path) {
  struct stat st {};
  return ::lstat(hlx::text::Utf16ToUtf8(path).c_str(), &st) == 0;
}

bool IsFileName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos;
}

bool BigEndianRecord(const BasicAudioInfo& audio) {
  if (audio.hasPcmConfig) return audio.pcmFormatFlags != 1;
  const std::uint32_t type = audio.sampleEntryType;
  return type == 0x696E3234u /* in24 */ || type == 0x6970636Du /* ipcm */ || type == 0x74776F73u /* twos */;
}

// The source's four time-code bytes (big-endian, as stored) as a frame
// number in this machine's order, which the time-code writer takes.
std::uint32_t FrameNumberOf(std::int32_t stored) {
  std::uint8_t b[4];
  std::memcpy(b, &stored, 4);
  return hlx::bytes::LoadBE32(b);
}

}  // namespace

std::u16string ChooseMP4OutputName(const std::u16string& folder, const std::u16string& base, bool sideBySide,
                                   bool twoD) {
  const std::u16string suffix = sideBySide ? u".sbs.MP4" : twoD ? u".pi.MP4" : u".vr.MP4";
  std::u16string name = base + suffix;
  for (std::uint32_t n = 2; Exists(folder + u"/" + name) && n != 0; ++n)
    name = base + u"_" + hlx::text::Utf8ToUtf16(std::to_string(n)) + suffix;
  return name;
}

CUSharedPtr<RUDA4ExportMultiplexer> RUDA4ExportMultiplexer::Create(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  CUSharedPtr<RUDA4ExportMultiplexer> mux(new (std::nothrow) RUDA4ExportMultiplexer());
  if (!mux || !p || !IsFileName(p->outputName)) return {};
  if (!MovieKitSucceeded(mux->Initialize(p))) return {};
  if (!MovieKitSucceeded(mux->SetUp(p))) return {};
  // Without its thread nothing would take a frame: the export would wait
  // for ever. Released here, it deletes the track files it opened.
  if (!MovieKitSucceeded(mux->StartTaskThread())) return {};
  return mux;
}

namespace {

// The track files of writers whose tracks are never joined go with them.
void DeleteTrackFiles(HLXVideoTrackWriter* video, HLXAudioTrackWriter* audio) {
  if (auto* software = dynamic_cast<HLXVideoTrackReaderWriter*>(video)) software->CloseAndDelete();
  if (auto* track = dynamic_cast<HLXAudioTrackReaderWriter_Base*>(audio)) track->CloseAndDelete();
}

}  // namespace

RUDA4ExportMultiplexer::~RUDA4ExportMultiplexer() {
  Terminate();
  CUAutoLock hold(&m_writeLock);
  // Writers still here never handed their tracks to the multiplexer.
  DeleteTrackFiles(m_video.get(), m_audio.get());
  m_multiplexer.reset();
  m_video.reset();
  m_audio.reset();
  m_timecode.reset();
}

FBCMovieKitResult RUDA4ExportMultiplexer::SetUp(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  // Every writer the export needs, or none: an export that could not write
  // one of its tracks would never end.
  if (!SetUpVideo(p) || !SetUpAudio() || !SetUpTimecode() || !SetUpMultiplexer(p)) return ResultInitFailed;
  return ResultSuccess;
}

bool RUDA4ExportMultiplexer::SetUpVideo(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  const std::u16string host = hlx::text::Utf8ToUtf16(VROutsideLibraryPath("GpuEncBridge"));
  HLXVideoTrackWriterStuffs::SetNVEncFilepath(host.c_str());
  m_hevc8Hardware = HLXVideoTrackWriterStuffs::CanUseNVEnc(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
  m_hevc10Hardware = HLXVideoTrackWriterStuffs::CanUseNVEnc(HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP);
  m_format = p->format;
  // As the transform task decides where it runs.
  m_gpuSurfaces = p->processorSetting.mode != 1 && p->processorSetting.useForTransform;
  const bool eightBit = m_format.IsHEVC8();
  const bool tenBit = m_format.IsHEVC10();
  if (m_hevc == 0) {
    m_video.reset(HLXVideoTrackWriter::CreateWriter());
  } else if (m_hevc == 1) {
    if (eightBit && m_hevc8Hardware) {
      m_video.reset(HLXVideoTrackWriter::CreateWriterUsingNVEncoder(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB));
    } else if (tenBit && m_hevc10Hardware) {
      m_video.reset(HLXVideoTrackWriter::CreateWriterUsingNVEncoder(HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP));
    }
    m_hardware = static_cast<bool>(m_video);
    // The software writer makes H.264 only: a file the user chose as HEVC
    // is HEVC or is not made (the dialog offers the HEVC formats only when
    // an encoder here can make them).
    if (!m_video && (eightBit || tenBit)) return false;
    if (!m_video) m_video.reset(HLXVideoTrackWriter::CreateWriter());
  }
  if (!m_video) return false;

  HLXVideoTrackWriterParam& e = m_encode;
  if (m_rawSource) {
    std::uint8_t primaries = 1, transfer = 1, matrix = 1, rgbFull = 1, ycbcrFull = 1;
    MapColorDescription(p->gamutKind, p->gammaKind, &primaries, &transfer, &matrix, &rgbFull, &ycbcrFull);
    e.colourPrimaries = primaries;
    e.transferCharacteristics = transfer;
    e.matrixCoefficients = matrix;
    e.rgbFullRange = rgbFull;
    e.ycbcrFullRange = ycbcrFull;
    e.forcedStandardColour = 0;
  } else if (m_lutTagged) {
    e.colourPrimaries = 1;
    e.transferCharacteristics = 1;
    e.matrixCoefficients = 1;
    e.ycbcrFullRange = 0;
    e.rgbFullRange = 1;
    e.forcedStandardColour = 1;
  } else {
    const int primaries = m_videoInfo.GetColorPrimariesKind();
    const int transfer = m_videoInfo.GetTransferKind();
    e.ycbcrFullRange = m_videoInfo.fullRange;
    switch (primaries) {
      case 1: e.colourPrimaries = 1, e.matrixCoefficients = 1; break;
      case 2: e.colourPrimaries = 9, e.matrixCoefficients = 9; break;
      case 3: e.colourPrimaries = 2, e.matrixCoefficients = 1; break;
      default: e.colourPrimaries = 2, e.matrixCoefficients = 2; break;
    }
    switch (transfer) {
      case 1: e.transferCharacteristics = 1; break;
      case 2: e.transferCharacteristics = 16; break;
      case 3: case 4: case 5: e.transferCharacteristics = 2; break;
      case 6: e.transferCharacteristics = 18; break;
      default: e.transferCharacteristics = 2; break;
    }
    if (primaries == 1 && transfer == 1) e.ycbcrFullRange = 0;
    e.rgbFullRange = 1;
    e.forcedStandardColour = 0;
  }
  e.width = static_cast<std::uint32_t>(p->outputWidth);
  e.height = static_cast<std::uint32_t>(p->outputHeight);
  e.layout = static_cast<std::uint32_t>(m_projectionMode);
  const VRExportFrameRate rate = ExportFrameRate(m_videoInfo.timeScale, m_videoInfo.firstSampleDuration);
  e.rateNumerator = rate.rate;
  e.rateDenominator = rate.scale;
  // The software writer encodes H.264 whatever it is told; told HEVC, it
  // would label H.264 samples as HEVC and the file would not decode.
  e.codec = m_hevc == 1 && m_hardware ? 2 : 1;
  if (eightBit) e.gopMode = 3, e.bitDepth = 8;
  if (tenBit) e.gopMode = 2, e.bitDepth = 10;
  const std::uint32_t workers = GetWorkerThreadCount();
  e.converterThreads = workers > 1 ? workers - 1 : 0;
  // The hardware writer is opened on the task thread, where it is used.
  if (m_hardware) return true;
  return m_video->Open(e);
}

bool RUDA4ExportMultiplexer::SetUpAudio() {
  if (!m_audioInfo.HasStream()) return true;
  m_audio.reset(HLXAudioTrackWriter::CreateWriter_AAC());
  if (!m_audio) return false;
  HLXAudioTrackFormat format;
  format.channels = static_cast<std::uint16_t>(m_audioInfo.channelCount);
  format.bitsPerSample = static_cast<std::uint16_t>(StoredBitsPerSample(m_audioInfo));
  format.sampleRate = m_audioInfo.sampleRate;
  format.bigEndian = BigEndianRecord(m_audioInfo) ? 1 : 0;
  format.totalSampleFrames =
      CalcAudioSampleRange(m_videoInfo.timeScale, m_videoInfo.firstSampleDuration, static_cast<std::uint32_t>(m_firstFrame),
                           static_cast<std::uint32_t>(m_lastFrame - m_firstFrame + 1), m_audioInfo.sampleRate)
          .count;
  if (m_audio->Open(format)) {
    ExpectAudio(0);
    return true;
  }
  m_audio.reset();
  return false;
}

bool RUDA4ExportMultiplexer::SetUpTimecode() {
  if (!m_timecodeInfo.HasStream()) return true;
  m_timecode.reset(HLXTimecodeTrackWriter::CreateWriter());
  if (!m_timecode) return false;
  HLXTimecodeDescription description{};
  description.flags = m_timecodeInfo.timecodeFlags;
  description.timeScale = m_timecodeInfo.timecodeTimeScale;
  description.frameDuration = m_timecodeInfo.frameDuration;
  description.framesPerSecond = m_timecodeInfo.framesPerSecond;
  if (m_timecode->Open(description)) return true;
  m_timecode.reset();
  return false;
}

bool RUDA4ExportMultiplexer::SetUpMultiplexer(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  m_multiplexer.reset(CMP4Multiplexer::CreateMultiplexer());
  if (!m_multiplexer) return false;
  CMP4Multiplexer::InitParam init;
  init.useGivenTimes = 0;
  init.writeSphericalMetadata = 1;
  init.startFrame = static_cast<std::uint32_t>(m_firstFrame);
  init.frameCount = static_cast<std::uint32_t>(m_lastFrame - m_firstFrame + 1);
  const std::size_t length = std::min<std::size_t>(m_sourcePath.size(), 259);
  std::copy(m_sourcePath.begin(), m_sourcePath.begin() + static_cast<std::ptrdiff_t>(length), init.sourceMoviePath);
  init.sourceMoviePath[length] = 0;
  init.pixelAspectMode = m_projectionMode == 6 && p->stereoArrangement == 1 ? 2 : 1;
  return m_multiplexer->Initialize(init);
}

void RUDA4ExportMultiplexer::OnThreadStart() {
  {
    CUAutoLock hold(&m_writeLock);
    if (m_hardware && m_video) m_video->Open(m_encode);
  }
  std::lock_guard<std::mutex> opened(m_openLock);
  m_openDone = true;
  m_openChanged.notify_all();
}

void RUDA4ExportMultiplexer::OnThreadEnd() {
  {
    CUAutoLock hold(&m_writeLock);
    if (m_hardware && m_video) {
      m_video->Finish();
      m_video.reset();
    }
  }
  // A caller still waiting for the opening gets the base's sample.
  std::lock_guard<std::mutex> opened(m_openLock);
  m_openDone = true;
  m_openChanged.notify_all();
}

CUSharedPtr<FBCMovieKitMediaSample> RUDA4ExportMultiplexer::GetInputSample() {
  bool lend = false, lendHost = false;
  {
    CUAutoLock hold(&m_videoLock);
    if (m_lastFrameReceived) return {};
    lend = m_hevc == 1 && m_gpuSurfaces && m_hardware;
    // A transform on the processor renders straight into the software
    // writer's own pictures when the writer lends one.
    lendHost = !m_gpuSurfaces && !m_hardware;
  }
  auto attach = [](const CUSharedPtr<FBCMovieKitMediaSample>& sample, HLXImageObject* picture) {
    std::unique_ptr<FBCImageObject> lent(new (std::nothrow) FBCLentImageObject(picture));
    if (!lent) {
      picture->Release();
      return;
    }
    sample->SetImageObject(std::move(lent));
  };
  if (!lend) {
    CUSharedPtr<FBCMovieKitMediaSample> sample = VRExportMultiplexer::GetInputSample();
    if (!sample || !lendHost) return sample;
    HLXImageObject* picture = nullptr;
    {
      CUAutoLock hold(&m_writeLock);
      HLXMemoryAllocator* pictures = m_video ? m_video->GetAllocator() : nullptr;
      if (pictures != nullptr)
        picture = pictures->CreateImageObject_NV12(
            eMemoryType_Host, m_encode.width, m_encode.height, 0, static_cast<EStereoscopicImageType>(m_projectionMode),
            ColorMatrixFromH273(m_encode.matrixCoefficients), m_encode.ycbcrFullRange);
    }
    if (picture != nullptr) attach(sample, picture);
    return sample;
  }
  {
    std::unique_lock<std::mutex> opened(m_openLock);
    m_openChanged.wait(opened, [&] { return m_openDone; });
  }
  HLXImageObject* picture = nullptr;
  {
    CUAutoLock hold(&m_writeLock);
    HLXMemoryAllocator* pictures = m_video ? m_video->GetAllocator() : nullptr;
    if (pictures == nullptr) return {};
    const std::uint32_t matrix = ColorMatrixFromH273(m_encode.matrixCoefficients);
    const auto layout = static_cast<EStereoscopicImageType>(m_projectionMode);
    // Every sample has a picture of its own: the encoder's one input
    // surface would be overwritten by the next frame before it is encoded.
    if (m_format.IsHEVC10()) {
      picture = pictures->CreateImageObject_YCbCr444_10(eMemoryType_GPU, m_encode.width, m_encode.height,
                                                        std::uint64_t{2} * m_encode.width, layout, matrix,
                                                        m_encode.ycbcrFullRange);
    } else if (m_format.IsHEVC8()) {
      picture = pictures->CreateImageObject_NV12(eMemoryType_GPU, m_encode.width, m_encode.height, 0, layout, matrix,
                                                 m_encode.ycbcrFullRange);
    }
  }
  CUSharedPtr<FBCMovieKitMediaSample> sample = VRExportMultiplexer::GetInputSample();
  if (!sample || picture == nullptr) {
    if (picture != nullptr) picture->Release();
    return sample;
  }
  attach(sample, picture);
  return sample;
}

std::u16string RUDA4ExportMultiplexer::GetBaseName() {
  CUAutoLock hold(&m_writeLock);
  return m_baseName;
}

void RUDA4ExportMultiplexer::WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  CUAutoLock hold(&m_audioLock);
  if (!sample || !m_audio) return;
  if (!m_audio->Write(sample->GetData(), static_cast<std::uint64_t>(sample->GetSize())) && !m_audioFailed.exchange(true))
    Report(SinkError, 3.0);  // the track cannot be written: the export would never be right
}

FBCMovieKitResult RUDA4ExportMultiplexer::WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  CUAutoLock hold(&m_writeLock);
  FBCImageObject* image = sample->GetImageObject();
  if (image == nullptr || !m_video) return ResultOutputFailed;
  const bool encoded = m_video->EncodeImage(LentImageOf(image));
  sample->SetImageObject(nullptr);
  if (!encoded) return ResultOutputFailed;
  if (m_timecode) {
    const std::uint32_t frame = FrameNumberOf(sample->timecode);
    m_timecode->Write(&frame, 4);
  }
  return ResultSuccess;
}

bool RUDA4ExportMultiplexer::FinishWriters() {
  const bool videoComplete = m_video && m_video->Finish();
  {
    CUAutoLock audio(&m_audioLock);
    if (m_audio) m_audio->Finish();
  }
  if (m_timecode) m_timecode->Finish();
  return videoComplete;
}

std::uint32_t RUDA4ExportMultiplexer::OnMultiplexProgress(std::uint32_t percent, void* user) {
  (void)percent;
  // The flag alone, without the write lock: Abort sets it from another
  // thread while this runs under that lock.
  return static_cast<RUDA4ExportMultiplexer*>(user)->m_aborted.load() ? 1 : 0;
}

void RUDA4ExportMultiplexer::Finish() {
  CUAutoLock hold(&m_writeLock);
  // The video writer answers for the frames it was still encoding when
  // the last one was handed in.
  const bool videoComplete = FinishWriters();
  m_finishing = true;
  // Until the join starts the track files are this export's alone: every
  // way out before it takes them along (the join itself removes them).
  auto discardTracks = [this] {
    DeleteTrackFiles(m_video.get(), m_audio.get());
    m_video.reset();
    m_audio.reset();
    m_timecode.reset();
  };
  if (!videoComplete || !m_multiplexer || !m_video ||
      !m_multiplexer->AttachTracks(m_video.get(), m_audio.get(), m_timecode.get())) {
    discardTracks();
    Report(SinkError, 3.0);
    return;
  }
  struct stat st {};
  if (::stat(hlx::text::Utf16ToUtf8(m_outputFolder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    discardTracks();
    Report(SinkError, 3.0);
    return;
  }
  if (Report(SinkError, 6.0) != 0) {
    discardTracks();
    return;
  }
  // The file is joined under a hidden temporary name beside its final one
  // and renamed only once complete and on the disk: a killed or failed
  // export leaves nothing under an export's name, and the rename never
  // replaces a file that took the name meanwhile (the next free name is
  // chosen then).
  const std::u16string base = m_baseName;
  // What exports killed here left goes first; should this one be killed,
  // the next start finds the folder noted and takes what it leaves.
  const std::string output = hlx::text::Utf16ToUtf8(m_outputFolder);
  hlx::fs::RemoveStaleTemporariesBeside(output);
  hlx::fs::NoteTemporariesBeside(output);
  std::u16string name = ChooseMP4OutputName(m_outputFolder, base, m_sideBySideName, m_twoDName);
  std::string temporary;
  {
    const int fd = hlx::fs::CreateTemporaryBeside(hlx::text::Utf16ToUtf8(m_outputFolder + u"/" + name), temporary);
    if (fd < 0) {
      discardTracks();
      Report(SinkError, 3.0);
      return;
    }
    ::close(fd);
  }
  // The multiplexer works on its copies of the writers from here on.
  m_video.reset();
  m_audio.reset();
  m_timecode.reset();
  const std::uint32_t result =
      m_multiplexer->Multiplex(hlx::text::Utf8ToUtf16(temporary).c_str(), OnMultiplexProgress, this);
  if (result != CMP4Multiplexer::kWritten) {
    // A stopped or failed file is incomplete: it goes.
    ::unlink(temporary.c_str());
    if (!m_aborted.load()) Report(SinkError, 3.0);
    return;
  }
  const mode_t mode = hlx::fs::OrdinaryFileMode();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = hlx::text::Utf16ToUtf8(m_outputFolder + u"/" + name);
    const hlx::fs::ReplaceResult placed = hlx::fs::PlaceTemporary(temporary, path, mode, false);
    if (placed == hlx::fs::ReplaceResult::Done) {
      m_baseName = name;
      Report(SinkFinished, 0.0);
      return;
    }
    if (placed != hlx::fs::ReplaceResult::NotCreated || errno != EEXIST) break;  // the temporary is gone
    name = ChooseMP4OutputName(m_outputFolder, base, m_sideBySideName, m_twoDName);
  }
  ::unlink(temporary.c_str());
  Report(SinkError, 3.0);
}

void RUDA4ExportMultiplexer::Abort() {
  {
    // No upstream waits for a writer that a stopped export never opens.
    std::lock_guard<std::mutex> opened(m_openLock);
    m_openDone = true;
    m_openChanged.notify_all();
  }
  if (!MarkAborted()) return;
  CUAutoLock hold(&m_writeLock);
  if (m_finishing || IsCompleted()) return;
  // No file is produced: the writers end without their tracks being joined.
  if (m_video && !m_hardware) {
    m_video->Finish();
    DeleteTrackFiles(m_video.get(), nullptr);
    m_video.reset();
  }
  CUAutoLock audio(&m_audioLock);
  if (m_audio) {
    m_audio->Finish();
    DeleteTrackFiles(nullptr, m_audio.get());
  }
  if (m_timecode) m_timecode->Finish();
}
