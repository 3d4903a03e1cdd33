/*
 * Turns an opened MP4 clip into DirectShow media samples on separate video, audio and timecode
 * pins. StreamLoaded gives a pin the clip's manager and range, PositionsChanged works out how far
 * before the start decoding must begin, and the fill methods read one unit at a time into
 * frameBuffer_, copy it out and stamp it. Lateness reports reach the video pin's Notify, which
 * leaves a skip target in the parser filter for the next FillFrameSample. Loading, filling and
 * lateness handling take the parser's data lock because they share the manager and the position
 * counters.
 */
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

constexpr auto FourCC = ParserFourCC;

constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_AAC = MakeGuid("{00000006-0CEA-0010-8000-00AA00389B71}");
constexpr std::int64_t kVideoBufferBytes = 0x1400000;  // 20 MiB
constexpr std::int64_t kAudioBufferBytes = 32768;
constexpr std::size_t kTimecodeSampleBytes = kFrameDataHeaderSize + 4;
// Samples smaller than this cannot come from the allocator anyway.
constexpr std::int64_t kLargestBuffer = std::numeric_limits<LONG>::max();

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

// ---- the base pin ----

TVRParserOutputPin::TVRParserOutputPin(const char16_t* objectName, HRESULT* result, TVRParseFilter* filter,
                                       const char16_t* pinName, std::uint32_t kind)
    : ParserFramePin(objectName, result, filter, pinName, kind), parser_(filter) {}

TVRParserOutputPin::~TVRParserOutputPin() = default;

// The range is counted in frames, not reference time: a 300-frame clip gets a stop of 300. The
// lock keeps FillFrameSample from seeing the new manager with the old range.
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

// The manager packs the rate into 64 bits, scale in the low half and duration in the high half, so
// 30000/1001 has 30000 low and 1001 high. If either is 0, both become 1, which keeps Notify from
// dividing by zero.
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

// With 100 frames and a start of 250, streaming begins at frame 99 while the returned start stays
// 250. PositionsChanged clamps the same way; if the two disagreed, the preroll would lead up to
// the wrong frame.
std::int64_t TVRParserOutputPin::PlaceStreamStart() {
  streamStart_ = start_;
  const std::int64_t frames = FrameCount();
  if (frames > 0 && streamStart_ >= frames) streamStart_ = frames - 1;
  return start_;
}

HRESULT TVRParserOutputPin::CopyOut(IMediaSample* sample, std::size_t bytes) {
  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // GetSize is signed, so a negative size must be caught before the cast turns it into a huge
  // capacity.
  if (bytes > frameBuffer_.size() || sample->GetSize() < 0 || static_cast<std::size_t>(sample->GetSize()) < bytes)
    return S_FALSE;
  if (bytes) std::memcpy(out, frameBuffer_.data(), bytes);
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
  // A skip waits until preroll is over, since those frames must be decoded in turn from the key
  // frame. With stream start 100, counter 0 and 5 delivered, the current frame is 105; a target of
  // 120 raises delivered_ to 20. Timestamps come from delivered_, so the time jumps along with the
  // picture.
  if (video && prerollCounter_ >= 0) {
    const std::int64_t target = parser_->SkipTarget();
    const std::int64_t current = streamStart_ + prerollCounter_ + delivered_;
    if (current < target) delivered_ += target - current;
  }
  std::int64_t frame = streamStart_ + prerollCounter_ + delivered_;
  const std::int64_t frames = FrameCount();
  // A position past the end, such as one reached by a skip, still yields the last frame once: in a
  // 100-frame clip, 105 becomes 99. After that, endReached_ ends the stream with S_FALSE.
  if (frames <= frame) {
    if (endReached_) return S_FALSE;
    frame = frames - 1;
  }
  if (frame == frames - 1) endReached_ = true;
  if (!parser_->GetFrameData(frame, frameBuffer_, kind_)) {
    Advance();
    return S_FALSE;
  }
  const std::size_t bytes = video ? frameBuffer_.size() : std::min(frameBuffer_.size(), kTimecodeSampleBytes);
  if (!video && bytes < kTimecodeSampleBytes) {
    Advance();
    return S_FALSE;
  }
  HRESULT hr = CopyOut(sample, bytes);
  if (hr != S_OK) {
    Advance();
    return hr;
  }
  if (video) {
    lastDelivered_ = frame;
    sample->SetSyncPoint(IsSyncFrame(frame));
  }
  // A negative counter marks a frame sent only to feed the decoder, so it carries no time. Later
  // frames are timed by delivered_ alone: the one with delivered_ at 0 starts at time 0, whatever
  // its number in the clip.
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
  MarkDiscontinuity(sample, hr);
  Advance();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT TVRParserOutputPin::FillBuffer(IMediaSample* sample) { return FillFrameSample(sample, true); }

// The offset is zero or negative and counts frames from the start back to where decoding begins. A
// start at 100 that decodes from 96 gives -4, and FillFrameSample then begins at 100 - 4 = 96.
// Kind 1 needs none, as each frame is a sync point.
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

// The 20 MiB is a floor. A largest sample of 21,000,000 bytes with 100 bytes of parameter sets and
// the 32-byte header needs 21,000,132. The sum is done in 64 bits so it can't wrap.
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

// The accepted subtype follows codec_, which is avc1 until GetMediaType reads the clip's codec. An
// HEVC type is therefore refused until GetMediaType has run on an opened hvc1 clip.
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
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  WriteParserVideoHeader(*type, width, height, divisionMode_, FramesToTime(1));
  // A VIDEOINFOHEADER2 takes 112 bytes, so the fields from here on lie behind it. The last, at
  // 516, ends exactly at kVideoFormatSize; adding one after it needs a larger block.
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
    // The counter takes the offset PositionsChanged worked out, and the lateness history is
    // cleared so that reports from an earlier run don't count. The lock ends before the base class
    // runs.
    std::lock_guard lock(parser_->DataLock());
    prerollCounter_ = prerollOffset_;
    late_.Reset();
  }
  return TVRParserOutputPin::OnThreadStartPlay();
}

HRESULT TVRVideoOutputPin::FillBuffer(IMediaSample* sample) {
  HRESULT hr = S_FALSE;
  // While held, no frame is read and the call returns the same S_FALSE as at the end of the clip.
  // The callback therefore fires at the end, during a hold, and after a frame that could not be
  // read or did not fit.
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
  late_.Record(quality.Late);
  if (quality.Late <= 0) return S_OK;
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  // Lateness becomes a frame count, rounded to the nearest. At 30000/1001, 100 ms is 2.997 frames
  // and gives 3, while 50 ms is 1.4985 and gives 1. The 128-bit product keeps a large lateness
  // times the scale from overflowing.
  const std::int64_t framesLate = SaturateToInt64(
      (2 * static_cast<__int128>(quality.Late) * scale + duration * kUnitsPerSecond) / (2 * duration * kUnitsPerSecond));
  const std::uint64_t next = static_cast<std::uint64_t>(lastDelivered_ + 1);
  bool found = false;
  std::uint64_t target = 0;
  switch (late_.Decide()) {
    case LateHistory::Skip::kNone: break;
    case LateHistory::Skip::kNextKey: found = manager_->GetNextKeyFrame(next, &target); break;
    case LateHistory::Skip::kFar:
      if (MP4Wrapper* w = manager_->Wrapper().Get()) {
        // This call goes to the wrapper directly, so the manager's own lock is taken too, after
        // the data lock. Code taking the two in the opposite order could deadlock with this.
        CUAutoLock hold(static_cast<CULockAbstract*>(manager_));
        target = w->GetKeyFrameAfterStep(next, static_cast<std::uint64_t>(std::max<std::int64_t>(framesLate, 0)));
        found = true;
      }
      break;
  }
  if (found) {
    late_.Skipping();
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
  WriteParserWaveFormat(*type, channels, rate, bits, bits,
                        aac ? KSDATAFORMAT_SUBTYPE_IEC61937_AAC : MEDIASUBTYPE_DVD_LPCM_AUDIO);
  return S_OK;
}

// AAC blocks overlap, so a decoder needs the unit before the first wanted one. FillBuffer treats
// the -1 as preroll; other formats keep the counter they have.
HRESULT TVRAudioOutputPin::OnThreadCreate() {
  std::lock_guard lock(parser_->DataLock());
  if (manager_ && manager_->Wrapper() && manager_->Wrapper()->GetAudioFormat() == FourCC("mp4a")) prerollCounter_ = -1;
  return S_OK;
}

// PCM is counted in blocks, and a partial last block counts as one: 5000 samples give (5000 +
// 2047) / 2048 = 3. For other formats the sample count is already the unit count.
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
  std::int64_t unit = 0;
  bool last = false;
  if (!NextAudioUnit(UnitCount(), unit, last)) return S_FALSE;
  const bool preroll = prerollCounter_ < 0;
  if (!parser_->GetFrameData(unit, frameBuffer_, kind_)) {
    Advance();
    return S_FALSE;
  }
  const HRESULT hr = CopyOut(sample, frameBuffer_.size());
  if (hr != S_OK) {
    Advance();
    return hr;
  }
  return StampAudioSample(sample, preroll, last, frameBuffer_.size() - kFrameDataHeaderSize,
                          manager_->GetAudioChannels(), manager_->GetAudioSampleRate());
}

// ---- timecode ----

TVRTimecodeOutputPin::TVRTimecodeOutputPin(HRESULT* result, TVRParseFilter* filter)
    : TVRParserOutputPin(u"TVRTimecodeOutputPin", result, filter, u"Time_", kFrameKindTimecode) {}

HRESULT TVRTimecodeOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_TVRTimecode && type.subtype == MEDIASUBTYPE_TVRTimecode ? S_OK : E_FAIL;
}

HRESULT TVRTimecodeOutputPin::GetMediaType(int position, MediaType* type) {
  return ParserTimecodeType(position, type, MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode);
}

// Passing false leaves out the skip target, so this pin does not jump when the video pin does, and
// it sets no sync flag.
HRESULT TVRTimecodeOutputPin::FillBuffer(IMediaSample* sample) { return FillFrameSample(sample, false); }

}  // namespace tvrflts
