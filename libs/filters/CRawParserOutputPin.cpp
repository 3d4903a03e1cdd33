/*
 * Turns frames of the loaded clip into time-stamped samples for the video and timecode pins.
 * StreamLoaded binds a pin to the manager, PlaceStreamStart fixes the first frame, and FillBuffer
 * finds the next one by adding the count delivered so far. Video payloads refer to an SDK buffer,
 * so a video sample that fails after being filled must give that buffer back. Lateness reported to
 * the video pin becomes a skip target in the filter, which its next fill picks up. The filter's
 * data lock guards these positions.
 */
#include "libs/filters/CRawParserOutputPin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr auto FourCC = ParserFourCC;

// Returns the SDK buffer of a payload that goes nowhere.
void ReleaseReferencePayload(const BYTE* bytes, std::size_t length) {
  void* buffer = nullptr;
  // A payload without a readable pointer, or with a null one, owns nothing to return.
  if (!ReadReferencePointer(bytes, length, &buffer) || !buffer) return;
  KRXStatic& krx = KRXStatic::GetInstance();
  const KrxSdkFunc table = krx.SdkTable();
  if (table.KrxDeallocate) table.KrxDeallocate(buffer, krx.MemoryKind());
}

// Wraps the clip path in a reference-counted object, so that a media type can carry it beside its
// fixed-size format block. A receiver gets at the path by querying for ICRawClipRecord.
class CRawClipRecord final : public CUnknown, public ICRawClipRecord {
 public:
  explicit CRawClipRecord(std::u16string path) : path_(std::move(path)) {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ICRawClipRecord) return GetInterface(static_cast<ICRawClipRecord*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  const std::u16string& ClipPath() const override { return path_; }

 private:
  std::u16string path_;
};

}  // namespace

// ---- the base pin ----

CRawParserOutputPin::CRawParserOutputPin(const char16_t* objectName, HRESULT* result, CRawParseFilter* filter,
                                         const char16_t* pinName, std::uint32_t kind)
    : ParserFramePin(objectName, result, filter, pinName, kind), parser_(filter) {}

CRawParserOutputPin::~CRawParserOutputPin() = default;

void CRawParserOutputPin::FrameRate(std::int64_t& scale, std::int64_t& duration) const {
  scale = duration = 0;
  if (manager_) {
    const auto rate = manager_->GetFrameRate();
    scale = rate.first;
    duration = rate.second;
  }
  // Callers divide by these values, so a missing manager or a zero in either one gives 1/1. The
  // rate is scale / duration frames per second: 30000 and 1001 mean about 29.97.
  if (scale == 0 || duration == 0) scale = duration = 1;
}

std::int64_t CRawParserOutputPin::FrameCount() const {
  return manager_ ? static_cast<std::int64_t>(manager_->FrameCount()) : 0;
}

HRESULT CRawParserOutputPin::StreamLoaded(CRawStreamManager* manager) {
  if (!manager) {
    TraceEntry(3, "CRawParserOutputPin::StreamLoaded[%d]", __LINE__);
    return E_FAIL;
  }
  // FillBuffer reads the manager and the positions under this lock, so it sees either the old
  // clip's values or the new one's.
  std::lock_guard lock(parser_->DataLock());
  manager_ = manager;
  // Mode 0 makes IsSyncFrame true for each frame, whatever the period.
  keyFrameMode_ = 0;
  keyFramePeriod_ = 1;
  const auto frames = static_cast<std::int64_t>(manager->FrameCount());
  duration_ = frames;
  stop_ = frames;
  start_ = 0;
  return S_OK;
}

std::int64_t CRawParserOutputPin::PlaceStreamStart() {
  streamStart_ = start_;
  const std::int64_t frames = FrameCount();
  // A start at or past the end moves to the last frame: 100 in a clip of 100 frames becomes 99. An
  // empty clip gives -1, which NextFrame refuses.
  if (frames <= streamStart_) streamStart_ = frames - 1;
  return streamStart_;
}

bool CRawParserOutputPin::NextFrame(std::int64_t& index) {
  index = streamStart_ + delivered_;
  const std::int64_t frames = FrameCount();
  if (index >= frames) {
    // An index past the end still yields the last frame once, if it has not been reached yet. With
    // 100 frames, a skip to 120 delivers frame 99, and the following call returns false.
    if (endReached_) return false;
    index = frames - 1;
  }
  if (index < 0) return false;
  if (index == frames - 1) endReached_ = true;
  return true;
}

bool CRawParserOutputPin::IsSyncFrame(std::int64_t index) const {
  // The period is tested for zero before it divides. The index counts from the start of the clip,
  // not from the stream start.
  return keyFrameMode_ <= 1 || keyFramePeriod_ == 0 || index % keyFramePeriod_ == 0;
}

HRESULT CRawParserOutputPin::StampFrame(IMediaSample* sample) {
  // Times count from the stream start, so the first sample after a seek begins at 0. The stop is
  // computed as the next frame's start, which leaves no rounding gap between samples.
  const REFERENCE_TIME start = FramesToTime(delivered_);
  const REFERENCE_TIME stop = FramesToTime(delivered_ + 1);
  const HRESULT hr = sample->SetTime(&start, &stop);
  sample->SetPreroll(false);
  MarkDiscontinuity(sample, hr);
  return hr;
}

HRESULT CRawParserOutputPin::FillBuffer(IMediaSample* sample) {
  std::lock_guard lock(parser_->DataLock());
  const std::int64_t target = parser_->SkipTarget();
  // The target is a clip index and only moves the pin forward. With a stream start of 100 and 20
  // delivered, a target of 150 sets the count to 50; the time stamps jump along with it, because
  // StampFrame uses the same count.
  if (target > streamStart_ + delivered_) delivered_ = target - streamStart_;
  std::int64_t index = 0;
  if (!manager_ || !NextFrame(index)) return S_FALSE;
  BYTE* out = nullptr;
  if (FAILED(sample->GetPointer(&out)) || !out) {
    // Nothing unfilled may go downstream: its payload would point nowhere.
    TraceEntry(3, "CRawParserOutputPin::FillBuffer[%d]", __LINE__);
    return E_FAIL;
  }
  RawFrameHeader header;
  const LONG capacity = sample->GetSize();
  // The size is checked for being positive before the cast, which would turn a negative one into a
  // huge capacity. A failed read returns S_FALSE, just as the end of the clip does.
  if (capacity <= 0 ||
      !manager_->GetFrameData(static_cast<std::uint64_t>(index), header, out, static_cast<std::size_t>(capacity)))
    return S_FALSE;
  HRESULT hr = sample->SetActualDataLength(static_cast<LONG>(header.payloadSize & 0xFFFFFFFFu));
  if (SUCCEEDED(hr)) {
    // Notify counts its skips from this clip index.
    lastDelivered_ = index;
    sample->SetSyncPoint(IsSyncFrame(index));
    hr = StampFrame(sample);
  }
  if (FAILED(hr)) {
    // The sample goes nowhere: its buffer comes back here.
    ReleaseReferencePayload(out, static_cast<std::size_t>(capacity));
    return hr;
  }
  // Counted only once the sample is complete, so a failure does not use up the frame.
  ++delivered_;
  return S_OK;
}

// ---- video ----

CRawVideoOutputPin::CRawVideoOutputPin(HRESULT* result, CRawParseFilter* filter)
    : CRawParserOutputPin(u"CRawVideoOutputPin", result, filter, u"Video_", kRawPinVideo), codec_(FourCC("QRAW")) {}

HRESULT CRawVideoOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // Exposing IQualityControl lets a downstream filter send its lateness to Notify.
  if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), object);
  return CRawParserOutputPin::NonDelegatingQueryInterface(iid, object);
}

std::int64_t CRawVideoOutputPin::BufferBytes() const {
  // The payload's metadata comes from the file: a larger sample than the
  // usual buffer holds gets a larger buffer.
  const std::int64_t largest =
      manager_ ? static_cast<std::int64_t>(kRawReferencePayloadFixedSize) + manager_->LargestMetadataSize() : 0;
  // Before a clip is loaded the usual size applies, so a buffer size asked for that early does not
  // allow for the clip's metadata.
  return std::max<std::int64_t>(kRawVideoBufferBytes, largest);
}

std::int32_t CRawVideoOutputPin::BufferCount() const {
  return static_cast<std::int32_t>(KRXStatic::GetInstance().VideoBufferCount());
}

HRESULT CRawVideoOutputPin::CheckMediaType(const MediaType& type) {
  if (type.majortype != MEDIATYPE_Video) return E_FAIL;
  // The subtype has to agree with codec_, which the constructor sets to QRAW; with that value only
  // the QRAWMovie subtype passes.
  if (codec_ == FourCC("avc1") && type.subtype == MEDIASUBTYPE_H264) return S_OK;
  if (codec_ == FourCC("hvc1") && type.subtype == MEDIASUBTYPE_HEVC) return S_OK;
  if (codec_ == FourCC("QRAW") && type.subtype == MEDIASUBTYPE_QRAWMovie) return S_OK;
  return E_FAIL;
}

HRESULT CRawVideoOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // A single type is offered, at position 0; a higher position ends the enumeration even when the
  // type pointer is null.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  std::lock_guard lock(parser_->DataLock());
  *type = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_QRAWMovie, FORMAT_VideoInfo2);
  type->bFixedSizeSamples = true;
  type->bTemporalCompression = false;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(kRawVideoFormatSize);
  const std::uint32_t width = manager_ ? manager_->Width() : 0;
  const std::uint32_t height = manager_ ? manager_->Height() : 0;
  // Read once, so the video header and the field at 116 carry the same mode.
  const std::uint32_t mode = reductionMode_;
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  WriteParserVideoHeader(*type, width, height, mode, FramesToTime(1));
  // In a VIDEOINFOHEADER2 the bitmap header starts at byte 72 and is 40 bytes long, so the fields
  // added here begin at 72 + 40 = 112.
  type->Write<std::uint32_t>(72, 40);  // biSize
  type->Write<std::uint32_t>(112, 3);
  type->Write<std::uint32_t>(116, mode);
  if (manager_) {
    // 128: the clip path, which travels in the side record.
    const MakerItemRecord& items = manager_->MakerItems();
    type->Write<std::uint32_t>(160, items.firstFlag);
    type->Write<std::uint32_t>(164, items.firstValue);
    type->Write<std::uint32_t>(168, items.secondFlag);
    type->Write<std::uint32_t>(172, items.secondValue);
    const ParserVideoRecord& video = manager_->VideoRecord();
    // The record has bytes 176 to 239 to itself. If it grew past 64 bytes, the writes from 240 on
    // would overwrite its tail.
    std::memcpy(type->pbFormat() + 176, &video, sizeof video);
    type->Write<std::uint32_t>(240, static_cast<std::uint32_t>(scale));
    type->Write<std::uint32_t>(244, static_cast<std::uint32_t>(duration));
    type->Write<std::uint32_t>(248, manager_->Format().formatId);
    // The local pointer holds a reference, keeping the record alive through the call below.
    ComPtr<IUnknown> record(static_cast<ICRawClipRecord*>(new CRawClipRecord(manager_->Path())));
    type->SetSideRecord(record.Get());
  }
  return S_OK;
}

HRESULT CRawVideoOutputPin::OnThreadStartPlay() {
  {
    std::lock_guard lock(parser_->DataLock());
    // Lateness measured in an earlier run must not cause skips in this one. The lock ends with
    // this block, so the base method is called without it.
    late_.Reset();
    prerollCounter_ = prerollOffset_;
  }
  return CRawParserOutputPin::OnThreadStartPlay();
}

HRESULT CRawVideoOutputPin::FillBuffer(IMediaSample* sample) {
  HRESULT hr = S_FALSE;
  if (!flushing_ && !videoStopped_) {
    hr = CRawParserOutputPin::FillBuffer(sample);
    if (hr == S_OK) sample->SetDiscontinuity(true);
  }
  // A flush, a stop, the end of the clip and a failed read all arrive here as S_FALSE, and each
  // one invokes the callback. The base method has released the data lock by then.
  if (hr == S_FALSE) {
    if (const ParserCallback callback = callback_) callback(kParserCallbackVideoEnded, user_);
  }
  return hr;
}

HRESULT CRawVideoOutputPin::Deliver(IMediaSample* sample) {
  const HRESULT hr = CRawParserOutputPin::Deliver(sample);
  // S_FALSE is a success code too, so the test is against S_OK: for any other result the SDK
  // buffer is returned here.
  if (hr != S_OK && sample) KRXStatic::GetInstance().deallocateKrxMediaSample(sample);
  return hr;
}

HRESULT CRawVideoOutputPin::Notify(IBaseFilter*, Quality quality) {
  if (!parser_) return S_OK;
  std::lock_guard lock(parser_->DataLock());
  if (!manager_) return S_OK;
  // Recorded before the early return, so that on-time reports count in the history as well.
  late_.Record(quality.Late);
  if (quality.Late <= 0) return S_OK;
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  const __int128 perFrame = static_cast<__int128>(duration) * kUnitsPerSecond;
  // Adding half a divisor rounds to the nearest frame. At 30 frames per second and 10,000,000
  // units per second, 1,000,000 units late gives (60,000,000 + 10,000,000) / 20,000,000, which is
  // 3. The 128-bit products cannot overflow before the result is saturated.
  const std::int64_t lateFrames =
      SaturateToInt64((2 * static_cast<__int128>(quality.Late) * scale + perFrame) / (2 * perFrame));
  const auto extra = static_cast<std::int64_t>(std::ceil(static_cast<double>(lateFrames) / 5.0));
  // Aims past the next frame by a fifth of the lateness, rounded up: 7 frames late after frame 100
  // gives 100 + 1 + 2 = 103.
  const std::uint64_t target = static_cast<std::uint64_t>(lastDelivered_ + 1 + extra);
  // The next key frame after `from`, or `fallback` when there is none.
  const auto nextKey = [this](std::uint64_t from, std::uint64_t fallback) {
    std::uint64_t key = fallback;
    return manager_->FindNextKeyFrame(from, &key) ? key : fallback;
  };
  bool skip = false;
  std::uint64_t to = 0;
  switch (late_.Decide()) {
    case LateHistory::Skip::kNone: break;
    // Without a later key frame nothing is skipped.
    case LateHistory::Skip::kNextKey: skip = manager_->FindNextKeyFrame(target, &to); break;
    case LateHistory::Skip::kFar: {
      // Far behind: past the frames it is late by, and at least two key
      // frames on.
      const std::uint64_t a = nextKey(target, target);
      std::uint64_t b = nextKey(target + static_cast<std::uint64_t>(std::max<std::int64_t>(lateFrames, 0)), target);
      // When both searches meet the same key frame, one more step is taken. From target 103 and 7
      // frames late, with keys at 120 and 140, both find 120 and the skip goes to 140. With no key
      // frame ahead it goes to the target itself.
      if (a == b) b = nextKey(b, b);
      to = b;
      skip = true;
      break;
    }
  }
  if (skip) {
    late_.Skipping();
    // Nothing moves yet: the next FillBuffer compares this target with its own position and
    // ignores one already passed.
    parser_->SetSkipTarget(static_cast<std::int64_t>(to));
  }
  return S_OK;
}

// ---- timecode ----

CRawTimecodeOutputPin::CRawTimecodeOutputPin(HRESULT* result, CRawParseFilter* filter)
    : CRawParserOutputPin(u"CRawTimecodeOutputPin", result, filter, u"Time_", kRawPinTimecode) {}

HRESULT CRawTimecodeOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_QRAWTimecode && type.subtype == MEDIASUBTYPE_QRAWMovie ? S_OK : E_FAIL;
}

HRESULT CRawTimecodeOutputPin::GetMediaType(int position, MediaType* type) {
  return ParserTimecodeType(position, type, MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie);
}

HRESULT CRawTimecodeOutputPin::FillBuffer(IMediaSample* sample) {
  std::lock_guard lock(parser_->DataLock());
  std::int64_t index = 0;
  if (!manager_ || !NextFrame(index)) return S_FALSE;
  RawFrameHeader header;
  // The payload is read into the pin's own buffer first, since its size has to be known before it
  // is checked against the sample. These bytes are copied by value, so the failure paths below
  // have no SDK buffer to return.
  if (!manager_->GetFrameData(kRawKindTimecode, static_cast<std::uint64_t>(index), header, frameBuffer_))
    return S_FALSE;
  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // A negative size is ruled out before the cast to unsigned.
  if (sample->GetSize() < 0 || static_cast<std::size_t>(sample->GetSize()) < frameBuffer_.size()) return S_FALSE;
  std::memcpy(out, frameBuffer_.data(), frameBuffer_.size());
  hr = sample->SetActualDataLength(static_cast<LONG>(frameBuffer_.size()));
  if (SUCCEEDED(hr)) {
    sample->SetSyncPoint(true);
    hr = StampFrame(sample);
  }
  if (FAILED(hr)) return hr;
  ++delivered_;
  return S_OK;
}

}  // namespace tvrflts
