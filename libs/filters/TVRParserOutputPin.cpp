#include "libs/filters/TVRParserOutputPin.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRParseFilter.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_AAC = MakeGuid("{00000006-0CEA-0010-8000-00AA00389B71}");
constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr std::int64_t kVideoBufferBytes = 0x1400000;  // 20 MiB
constexpr std::int64_t kAudioBufferBytes = 32768;
constexpr std::size_t kTimecodeSampleBytes = kFrameDataHeaderSize + 4;
// Samples smaller than this cannot come from the allocator anyway.
constexpr std::int64_t kLargestBuffer = std::numeric_limits<LONG>::max();

std::int64_t Saturate(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// The side record of the video type.
class TVRVideoClipRecord final : public CUnknown, public ITVRVideoClipRecord {
 public:
  TVRVideoClipRecord(std::u16string path, const BasicVideoInfo& info) : path_(std::move(path)) { info_ = info; }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ITVRVideoClipRecord) return GetInterface(static_cast<ITVRVideoClipRecord*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  const std::u16string& ClipPath() const override { return path_; }
  const BasicVideoInfo& VideoInfo() const override { return info_; }

 private:
  std::u16string path_;
  BasicVideoInfo info_;
};

}  // namespace

// ---- the seeking pin ----

TVRSeekingOutputPin::TVRSeekingOutputPin(const char16_t* objectName, HRESULT* result, CSource* filter,
                                         const char16_t* pinName)
    : CSourceStream(objectName, result, filter, pinName), timeFormat_(TIME_FORMAT_MEDIA_TIME) {}

HRESULT TVRSeekingOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMediaSeeking && ClaimSeeking()) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

std::int64_t TVRSeekingOutputPin::FramesToTime(std::int64_t frames) const {
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  const __int128 units = static_cast<__int128>(frames) * kUnitsPerSecond * duration;
  return Saturate((2 * units + scale) / (2 * scale));
}

std::int64_t TVRSeekingOutputPin::TimeToFrames(std::int64_t time) const {
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  const __int128 per = static_cast<__int128>(duration) * kUnitsPerSecond;
  return Saturate((2 * static_cast<__int128>(scale) * time + per) / (2 * per));
}

// ---- the base pin ----

TVRParserOutputPin::TVRParserOutputPin(const char16_t* objectName, HRESULT* result, TVRParseFilter* filter,
                                       const char16_t* pinName, std::uint32_t kind)
    : TVRSeekingOutputPin(objectName, result, filter, pinName), parser_(filter), kind_(kind) {}

TVRParserOutputPin::~TVRParserOutputPin() = default;

std::recursive_mutex& TVRParserOutputPin::PositionLock() const { return parser_->DataLock(); }

bool TVRParserOutputPin::ClaimSeeking() {
  std::lock_guard lock(parser_->SeekingPinLock());
  TVRParserOutputPin*& seeking = parser_->SeekingPin();
  if (!seeking) seeking = this;
  return seeking == this;
}

HRESULT TVRParserOutputPin::RestartAfterSeek() { return parser_->RestartPins(this); }

HRESULT TVRParserOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = BufferCount();
  request->cbBuffer = static_cast<LONG>(std::min(BufferBytes(), kLargestBuffer));
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

void TVRParserOutputPin::StreamLoaded(StreamManager* manager, std::uint32_t groupLength, std::uint32_t groupKind,
                                      std::int64_t frameCount) {
  std::lock_guard lock(parser_->DataLock());
  manager_ = manager;
  groupLength_ = groupLength;
  groupKind_ = groupKind;
  duration_ = frameCount;
  stop_ = frameCount;
  start_ = 0;
}

void TVRParserOutputPin::SetStartAndPreroll(std::int64_t start, std::int64_t prerollOffset) {
  std::lock_guard lock(parser_->DataLock());
  start_ = start;
  prerollOffset_ = prerollOffset;
}

void TVRParserOutputPin::FrameRate(std::int64_t& scale, std::int64_t& duration) const {
  std::uint64_t rate = 0;
  if (manager_) manager_->GetFrameRate(&rate);
  scale = static_cast<std::int64_t>(rate & 0xFFFFFFFFu);
  duration = static_cast<std::int64_t>(rate >> 32);
  if (scale == 0 || duration == 0) scale = duration = 1;
}

std::int64_t TVRParserOutputPin::FrameCount() const {
  return manager_ ? static_cast<std::int64_t>(manager_->GetSampleCount(0)) : 0;
}

HRESULT TVRParserOutputPin::OnThreadStartPlay() {
  REFERENCE_TIME segmentStart = 0, segmentStop = 0;
  {
    std::lock_guard lock(parser_->DataLock());
    streamStart_ = start_;
    delivered_ = 0;
    const std::int64_t frames = FrameCount();
    if (frames > 0 && streamStart_ >= frames) streamStart_ = frames - 1;
    discontinuity_ = true;
    endReached_ = false;
    segmentStart = FramesToTime(start_);
    segmentStop = FramesToTime(stop_);
  }
  return DeliverNewSegment(segmentStart, segmentStop, 1.0);
}

HRESULT TVRParserOutputPin::CopyOut(IMediaSample* sample, std::size_t bytes) {
  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  if (bytes > sampleBuffer_.size() || sample->GetSize() < 0 || static_cast<std::size_t>(sample->GetSize()) < bytes)
    return S_FALSE;
  if (bytes) std::memcpy(out, sampleBuffer_.data(), bytes);
  return sample->SetActualDataLength(static_cast<LONG>(bytes));
}

bool TVRParserOutputPin::IsSyncFrame(std::int64_t frame) const {
  if (groupKind_ == 1) return true;
  // Without a group length a frame is a sync point when decoding starts at it.
  if (groupLength_ == 0) return manager_ && manager_->GetDecodeStartFrame(frame) == static_cast<std::uint64_t>(frame);
  return frame % groupLength_ == 0;
}

HRESULT TVRParserOutputPin::FillFrameSample(IMediaSample* sample, bool video) {
  std::lock_guard lock(parser_->DataLock());
  if (video && prerollCounter_ >= 0) {
    const std::int64_t target = parser_->SkipTarget();
    const std::int64_t current = streamStart_ + prerollCounter_ + delivered_;
    if (current < target) delivered_ += target - current;
  }
  std::int64_t frame = streamStart_ + prerollCounter_ + delivered_;
  const std::int64_t frames = FrameCount();
  const auto advance = [this] {
    if (prerollCounter_ < 0) ++prerollCounter_;
    else ++delivered_;
  };
  if (frames <= frame) {
    if (endReached_) return S_FALSE;
    frame = frames - 1;
  }
  if (frame == frames - 1) endReached_ = true;
  if (!parser_->GetFrameData(frame, sampleBuffer_, kind_)) {
    advance();
    return S_FALSE;
  }
  const std::size_t bytes = video ? sampleBuffer_.size() : std::min(sampleBuffer_.size(), kTimecodeSampleBytes);
  if (!video && bytes < kTimecodeSampleBytes) {
    advance();
    return S_FALSE;
  }
  HRESULT hr = CopyOut(sample, bytes);
  if (hr != S_OK) {
    advance();
    return hr;
  }
  if (video) {
    lastDelivered_ = frame;
    sample->SetSyncPoint(IsSyncFrame(frame));
  }
  if (prerollCounter_ < 0) {
    hr = sample->SetTime(nullptr, nullptr);
    // The last frame but one is not marked as preroll.
    sample->SetPreroll(!(video && frame == frames - 2));
  } else {
    const REFERENCE_TIME start = FramesToTime(delivered_);
    const REFERENCE_TIME stop = FramesToTime(delivered_ + 1);
    hr = sample->SetTime(&start, &stop);
    sample->SetPreroll(false);
  }
  if (SUCCEEDED(hr) && discontinuity_) {
    sample->SetDiscontinuity(true);
    discontinuity_ = false;
  }
  advance();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT TVRParserOutputPin::FillBuffer(IMediaSample* sample) { return FillFrameSample(sample, true); }

// ---- IMediaSeeking ----

HRESULT TVRSeekingOutputPin::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = capabilities_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::CheckCapabilities(DWORD* capabilities) {
  if (capabilities) *capabilities = 0;
  return E_FAIL;
}

HRESULT TVRSeekingOutputPin::IsFormatSupported(const GUID* format) {
  if (!format) return S_FALSE;
  return *format == TIME_FORMAT_FRAME || *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT TVRSeekingOutputPin::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_FRAME;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *format = timeFormat_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::IsUsingTimeFormat(const GUID* format) {
  if (!format) return S_FALSE;
  std::lock_guard lock(PositionLock());
  return *format == timeFormat_ ? S_OK : S_FALSE;
}

HRESULT TVRSeekingOutputPin::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  if (*format != TIME_FORMAT_FRAME && *format != TIME_FORMAT_MEDIA_TIME) return E_NOTIMPL;
  std::lock_guard lock(PositionLock());
  timeFormat_ = *format;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *duration = timeFormat_ == TIME_FORMAT_FRAME ? duration_ : FramesToTime(duration_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *stop = timeFormat_ == TIME_FORMAT_FRAME ? stop_ : FramesToTime(stop_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

HRESULT TVRSeekingOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  GUID current;
  {
    std::lock_guard lock(PositionLock());
    current = timeFormat_;
  }
  const GUID to = targetFormat ? *targetFormat : current;
  const GUID from = sourceFormat ? *sourceFormat : current;
  if (to == from) {
    *target = source;
    return S_OK;
  }
  if (from == TIME_FORMAT_FRAME && to == TIME_FORMAT_MEDIA_TIME) {
    *target = FramesToTime(source);
    return S_OK;
  }
  if (from == TIME_FORMAT_MEDIA_TIME && to == TIME_FORMAT_FRAME) {
    *target = TimeToFrames(source);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT TVRSeekingOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  const DWORD currentPositioning = currentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopPositioning = stopFlags & AM_SEEKING_PositioningBitsMask;
  if (currentPositioning != AM_SEEKING_NoPositioning) {
    if (!current) return E_POINTER;
    if (currentPositioning != AM_SEEKING_AbsolutePositioning &&
        currentPositioning != AM_SEEKING_RelativePositioning)
      return E_INVALIDARG;
  }
  if (stopFlags != 0) {
    if (!stop) return E_POINTER;
    if (stopPositioning == AM_SEEKING_NoPositioning) return E_INVALIDARG;
  }
  HRESULT result = S_FALSE;
  {
    std::lock_guard lock(PositionLock());
    const bool frames = timeFormat_ == TIME_FORMAT_FRAME;
    if (!frames && timeFormat_ != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
    const auto toFrames = [&](LONGLONG v) { return frames ? v : TimeToFrames(v); };
    std::int64_t newStart = start_;
    std::int64_t newStop = stop_;
    if (currentPositioning != AM_SEEKING_NoPositioning) {
      const std::int64_t v = toFrames(*current);
      newStart = currentPositioning == AM_SEEKING_AbsolutePositioning ? v : start_ + v;
    }
    if (stopPositioning != AM_SEEKING_NoPositioning) {
      const std::int64_t v = toFrames(*stop);
      if (stopPositioning == AM_SEEKING_AbsolutePositioning) newStop = v;
      else if (stopPositioning == AM_SEEKING_RelativePositioning) newStop = stop_ + v;
      else newStop = newStart + v;
    }
    newStart = std::clamp<std::int64_t>(newStart, 0, std::max<std::int64_t>(FrameCount(), 0));
    if (newStart != start_ || newStop != stop_ || stopFlags != 0) result = S_OK;
    start_ = newStart;
    stop_ = newStop;
    if ((currentFlags & AM_SEEKING_ReturnTime) && current) *current = FramesToTime(start_);
    if ((stopFlags & AM_SEEKING_ReturnTime) && stop) *stop = FramesToTime(stop_);
    PositionsChanged();
  }
  if (currentPositioning == AM_SEEKING_NoPositioning) return result;
  // A seek restarts the pins even when it changes nothing.
  const HRESULT restarted = RestartAfterSeek();
  return FAILED(restarted) ? restarted : result;
}

HRESULT TVRSeekingOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  std::lock_guard lock(PositionLock());
  const bool frames = timeFormat_ == TIME_FORMAT_FRAME;
  if (current) *current = frames ? start_ : FramesToTime(start_);
  if (stop) *stop = frames ? stop_ : FramesToTime(stop_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT TVRSeekingOutputPin::SetRate(double) { return E_NOTIMPL; }

HRESULT TVRSeekingOutputPin::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = rate_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

void TVRParserOutputPin::PositionsChanged() {
  prerollOffset_ = 0;
  if (groupKind_ != 1 && manager_) {
    // A start past the end streams from the last frame: the preroll leads
    // up to that frame.
    const std::int64_t from = std::min(start_, std::max<std::int64_t>(FrameCount() - 1, 0));
    const auto key = static_cast<std::int64_t>(manager_->GetDecodeStartFrame(static_cast<std::uint64_t>(from)));
    if (key < from) prerollOffset_ = key - from;
  }
}

// ---- video ----

TVRVideoOutputPin::TVRVideoOutputPin(HRESULT* result, TVRParseFilter* filter)
    : TVRParserOutputPin(u"TVRVideoOutputPin", result, filter, u"Video_", kFrameKindVideo), codec_(FourCC("avc1")) {}

HRESULT TVRVideoOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), object);
  return TVRParserOutputPin::NonDelegatingQueryInterface(iid, object);
}

std::int64_t TVRVideoOutputPin::BufferBytes() const {
  if (!manager_ || !manager_->Wrapper()) return kVideoBufferBytes;
  MP4Wrapper& w = *manager_->Wrapper();
  const std::int64_t largest =
      std::int64_t{w.GetMaxVideoSampleSize()} + w.ParameterSetBlockSize() + std::int64_t{kFrameDataHeaderSize};
  return std::max(kVideoBufferBytes, largest);
}

std::int32_t TVRVideoOutputPin::BufferCount() const {
  return static_cast<std::int32_t>(KRXStatic::GetInstance().VideoBufferCount());
}

HRESULT TVRVideoOutputPin::CheckMediaType(const MediaType& type) {
  if (type.majortype != MEDIATYPE_Video) return E_FAIL;
  if (codec_ == FourCC("avc1") && type.subtype == MEDIASUBTYPE_H264) return S_OK;
  if (codec_ == FourCC("hvc1") && type.subtype == MEDIASUBTYPE_HEVC) return S_OK;
  return E_FAIL;
}

HRESULT TVRVideoOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  std::lock_guard lock(parser_->DataLock());
  MP4Wrapper* w = manager_ ? manager_->Wrapper().Get() : nullptr;
  if (w) codec_ = w->GetVideoCodec();
  const bool hevc = codec_ == FourCC("hvc1");
  *type = MediaType(MEDIATYPE_Video, hevc ? MEDIASUBTYPE_HEVC : MEDIASUBTYPE_H264, FORMAT_VideoInfo2);
  type->bFixedSizeSamples = true;
  type->bTemporalCompression = false;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(kVideoFormatSize);
  const std::uint32_t width = manager_ ? manager_->GetVideoWidth() : 0;
  const std::uint32_t height = manager_ ? manager_->GetVideoHeight() : 0;
  const auto divided = [this](std::uint32_t v) -> std::int32_t {
    switch (divisionMode_) {
      case 0: return static_cast<std::int32_t>(v);
      case 1: return static_cast<std::int32_t>(v >> 1);
      case 2: return static_cast<std::int32_t>(v >> 2);
      default: return 0;
    }
  };
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  type->Write<std::int32_t>(8, divided(width));    // rcSource right
  type->Write<std::int32_t>(12, divided(height));  // rcSource bottom
  type->Write<std::int64_t>(40, FramesToTime(1));  // AvgTimePerFrame
  type->Write<std::int32_t>(76, divided(width));   // biWidth
  type->Write<std::int32_t>(80, divided(height));  // biHeight
  type->Write<std::uint16_t>(84, 1);               // biPlanes
  type->Write<std::uint16_t>(86, 32);              // biBitCount
  type->Write<std::uint32_t>(88, 0x3231564Eu);     // biCompression 'NV12'
  type->Write<std::uint32_t>(112, hevc ? 1u : 0u);
  type->Write<std::uint32_t>(116, divisionMode_);
  type->Write<std::uint32_t>(120, width);
  type->Write<std::uint32_t>(124, height);
  type->Write<std::uint32_t>(128, groupLength_);
  type->Write<std::uint32_t>(132, manager_ ? manager_->GetReservedValue() : 0xFFFFFFFFu);
  type->Write<std::uint8_t>(168, w && w->IsLogRecording() ? 1 : 0);
  type->Write<std::uint32_t>(512, static_cast<std::uint32_t>(scale));
  type->Write<std::uint32_t>(516, static_cast<std::uint32_t>(duration));
  if (w) {
    BasicVideoInfo info;
    w->GetVideoInfo(info);
    ComPtr<IUnknown> record(static_cast<ITVRVideoClipRecord*>(new TVRVideoClipRecord(w->Path(), info)));
    type->SetSideRecord(record.Get());
  }
  return S_OK;
}

HRESULT TVRVideoOutputPin::OnThreadStartPlay() {
  {
    std::lock_guard lock(parser_->DataLock());
    prerollCounter_ = prerollOffset_;
    qualityState_ = 0;
    averageLateMs_ = 0;
    std::fill(std::begin(lateRing_), std::end(lateRing_), 0);
    ringIndex_ = 0;
  }
  return TVRParserOutputPin::OnThreadStartPlay();
}

HRESULT TVRVideoOutputPin::FillBuffer(IMediaSample* sample) {
  HRESULT hr = S_FALSE;
  if (!hold_) {
    hr = FillFrameSample(sample, true);
    sample->SetDiscontinuity(true);
  }
  if (hr == S_FALSE && callback_) callback_(kParserCallbackVideoEnded, user_);
  return hr;
}

HRESULT TVRVideoOutputPin::Notify(IBaseFilter*, Quality quality) {
  if (!manager_ || !parser_) return S_OK;
  std::lock_guard lock(parser_->DataLock());
  lateRing_[ringIndex_] = static_cast<std::int32_t>(quality.Late / 10000);
  ringIndex_ = (ringIndex_ + 1) % 3;
  averageLateMs_ = (lateRing_[0] + lateRing_[1] + lateRing_[2]) / 3;
  if (quality.Late <= 0) return S_OK;
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  const std::int64_t framesLate = Saturate(
      (2 * static_cast<__int128>(quality.Late) * scale + duration * kUnitsPerSecond) / (2 * duration * kUnitsPerSecond));
  const std::uint64_t next = static_cast<std::uint64_t>(lastDelivered_ + 1);
  bool found = false;
  std::uint64_t target = 0;
  if (qualityState_ == 0) {
    if (averageLateMs_ > 10) found = manager_->GetNextKeyFrame(next, &target);
  } else if (qualityState_ == 2) {
    if (averageLateMs_ < 100) {
      qualityState_ = 0;
    } else if (averageLateMs_ < 400) {
      found = manager_->GetNextKeyFrame(next, &target);
    } else if (MP4Wrapper* w = manager_->Wrapper().Get()) {
      CUAutoLock hold(static_cast<CULockAbstract*>(manager_));
      target = w->GetKeyFrameAfterStep(next, static_cast<std::uint64_t>(std::max<std::int64_t>(framesLate, 0)));
      found = true;
    }
  }
  if (found) {
    qualityState_ = 2;
    parser_->SetSkipTarget(static_cast<std::int64_t>(target));
  }
  return S_OK;
}

// ---- audio ----

TVRAudioOutputPin::TVRAudioOutputPin(HRESULT* result, TVRParseFilter* filter)
    : TVRParserOutputPin(u"TVRAudioOutputPin", result, filter, u"Audio_", kFrameKindAudio) {}

std::int64_t TVRAudioOutputPin::BufferBytes() const {
  if (!manager_ || !manager_->Wrapper()) return kAudioBufferBytes;
  const std::uint64_t largest = manager_->Wrapper()->MaxAudioPayload() + kFrameDataHeaderSize;
  return std::max<std::int64_t>(kAudioBufferBytes, static_cast<std::int64_t>(std::min<std::uint64_t>(largest, kLargestBuffer)));
}

HRESULT TVRAudioOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
}

HRESULT TVRAudioOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  std::uint32_t channels = 4, rate = 48000, bits = 16;
  bool aac = false;
  if (manager_) {
    channels = manager_->GetAudioChannels();
    rate = manager_->GetAudioSampleRate();
    bits = manager_->GetAudioBitsPerSample();
    aac = manager_->Wrapper() && manager_->Wrapper()->GetAudioFormat() == FourCC("mp4a");
  }
  if (bits == 0 || bits == 24) bits = 16;
  const std::uint32_t blockAlign = bits * channels / 8;
  *type = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  type->bFixedSizeSamples = true;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(40);
  type->Write<std::uint16_t>(0, 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
  type->Write<std::uint16_t>(2, static_cast<std::uint16_t>(channels));
  type->Write<std::uint32_t>(4, rate);
  type->Write<std::uint32_t>(8, rate * blockAlign);
  type->Write<std::uint16_t>(12, static_cast<std::uint16_t>(blockAlign));
  type->Write<std::uint16_t>(14, static_cast<std::uint16_t>(bits));
  type->Write<std::uint16_t>(16, 22);  // cbSize
  type->Write<std::uint16_t>(18, static_cast<std::uint16_t>(bits));
  type->Write<std::uint32_t>(20, channels == 4 ? 51u : 3u);
  type->Write<GUID>(24, aac ? KSDATAFORMAT_SUBTYPE_IEC61937_AAC : MEDIASUBTYPE_DVD_LPCM_AUDIO);
  return S_OK;
}

HRESULT TVRAudioOutputPin::OnThreadCreate() {
  std::lock_guard lock(parser_->DataLock());
  if (manager_ && manager_->Wrapper() && manager_->Wrapper()->GetAudioFormat() == FourCC("mp4a")) prerollCounter_ = -1;
  return S_OK;
}

std::int64_t TVRAudioOutputPin::UnitCount() const {
  if (!manager_) return 0;
  const std::uint64_t samples = manager_->GetSampleCount(kSampleCountAudio);
  const std::uint32_t format = manager_->Wrapper() ? manager_->Wrapper()->GetAudioFormat() : 0;
  if (format == FourCC("twos") || format == FourCC("ipcm"))
    return static_cast<std::int64_t>((samples + kPcmBlockSamples - 1) / kPcmBlockSamples);
  return static_cast<std::int64_t>(samples);
}

HRESULT TVRAudioOutputPin::FillBuffer(IMediaSample* sample) {
  std::lock_guard lock(parser_->DataLock());
  const std::int64_t units = UnitCount();
  std::int64_t unit = streamStart_ + prerollCounter_ + delivered_;
  if (unit < 0) {
    unit = 0;
    indexOffset_ = 0;
  }
  if (delivered_ == 0) {
    const std::int64_t frames = FrameCount();
    const std::int64_t mapped = frames > 0 ? Saturate(static_cast<__int128>(units) * unit / frames) : 0;
    indexOffset_ = mapped - unit;
    unit = mapped;
  } else {
    unit += indexOffset_;
  }
  const bool preroll = prerollCounter_ < 0;
  const auto advance = [this] {
    if (prerollCounter_ < 0) ++prerollCounter_;
    else ++delivered_;
  };
  if (units <= unit) {
    if (endReached_) return S_FALSE;
    unit = units - 1;
  }
  const bool last = unit == units - 1;
  if (last) endReached_ = true;
  if (!parser_->GetFrameData(unit, sampleBuffer_, kind_)) {
    advance();
    return S_FALSE;
  }
  HRESULT hr = CopyOut(sample, sampleBuffer_.size());
  if (hr != S_OK) {
    advance();
    return hr;
  }
  if (preroll) {
    hr = sample->SetTime(nullptr, nullptr);
    sample->SetPreroll(true);
  } else {
    const std::uint64_t payload = sampleBuffer_.size() - kFrameDataHeaderSize;
    const std::uint64_t before = last ? lastFullBlock_ : payload;
    if (!last) lastFullBlock_ = payload;
    const std::uint64_t channels = manager_->GetAudioChannels();
    const std::uint64_t rate = manager_->GetAudioSampleRate();
    if (channels != 0 && rate != 0) {
      const __int128 per = static_cast<__int128>(channels) * 16 * rate;
      const REFERENCE_TIME start = Saturate(static_cast<__int128>(delivered_) * before * 80'000'000 / per);
      const REFERENCE_TIME stop = start + Saturate(static_cast<__int128>(payload) * 80'000'000 / per);
      hr = sample->SetTime(&start, &stop);
    }
    sample->SetPreroll(false);
    sample->SetSyncPoint(true);
  }
  if (SUCCEEDED(hr) && discontinuity_) {
    sample->SetDiscontinuity(true);
    discontinuity_ = false;
  }
  advance();
  return FAILED(hr) ? hr : S_OK;
}

// ---- timecode ----

TVRTimecodeOutputPin::TVRTimecodeOutputPin(HRESULT* result, TVRParseFilter* filter)
    : TVRParserOutputPin(u"TVRTimecodeOutputPin", result, filter, u"Time_", kFrameKindTimecode) {}

HRESULT TVRTimecodeOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_TVRTimecode && type.subtype == MEDIASUBTYPE_TVRTimecode ? S_OK : E_FAIL;
}

HRESULT TVRTimecodeOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  *type = MediaType(MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode, FORMAT_None);
  type->bFixedSizeSamples = true;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(4);
  type->Write<std::uint32_t>(0, 1);
  return S_OK;
}

HRESULT TVRTimecodeOutputPin::FillBuffer(IMediaSample* sample) { return FillFrameSample(sample, false); }

}  // namespace tvrflts
