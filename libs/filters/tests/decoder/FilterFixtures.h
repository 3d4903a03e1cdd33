/*
 * A test sets one media type and a buffer size with Offer, lets the graph connect TypeSource's pin
 * to the filter under test, and pushes frames with Send through the allocator agreed on in that
 * connection. ParserVideoType hangs a TestClipRecord on the type, so the clip's colour data
 * reaches the filter with the type and not with the frames. RequestRecorder serves direct calls to
 * DecideBufferSize, and Unit makes samples that can go straight into a queue and count their own
 * destruction. Offer has to come before connecting, and Send after it.
 */
#pragma once
// What the decoder and LUT filter tests share: a source pin that offers a
// chosen video type and delivers hand-made frames, the clip's video record
// as the parser attaches it, an allocator that only records what it is
// asked for, and the callback counter.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "libs/filters/CDecodeThread.h"
#include "libs/filters/TVRParserOutputPin.h"
#include "platform/dshow/BaseFilter.h"

namespace tvrflts::testing {

using namespace hlx::dshow;

class TestClipRecord final : public CUnknown, public ITVRVideoClipRecord {
 public:
  // Keeps its own copy, so the caller's record may go out of scope while a media type still refers
  // to this object.
  explicit TestClipRecord(const BasicVideoInfo& info) { info_ = info; }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ITVRVideoClipRecord) return GetInterface(static_cast<ITVRVideoClipRecord*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  const std::u16string& ClipPath() const override { return path_; }
  const BasicVideoInfo& VideoInfo() const override { return info_; }

 private:
  std::u16string path_ = u"clip.MP4";
  BasicVideoInfo info_;
};

// A record of the maker's MP4 brand (format code 1) with the colour box's
// primaries and transfer, 4:2:0 8-bit or 4:2:2 10-bit.
inline BasicVideoInfo MakeRecord(std::int32_t brandKind, std::int16_t primaries, std::int16_t transfer,
                                 bool x210 = false) {
  BasicVideoInfo info;
  info.brandKind = brandKind;
  info.hasColourDescription = 1;
  info.colourPrimaries = primaries;
  info.transferCharacteristics = transfer;
  info.chromaFormat = x210 ? 2 : 1;
  // Depth is stored less eight: 2 stands for 10 bits and 0 for 8.
  info.bitDepthLumaMinus8 = x210 ? 2 : 0;
  return info;
}

// The parser's video type: the 520-byte block and the record beside it.
inline MediaType ParserVideoType(std::int32_t width, std::int32_t height, bool hevc, const BasicVideoInfo* record) {
  MediaType type(MEDIATYPE_Video, hevc ? MEDIASUBTYPE_HEVC : MEDIASUBTYPE_H264, FORMAT_VideoInfo2);
  type.AllocFormatBuffer(kVideoFormatSize);
  // Offsets count from the start of VIDEOINFOHEADER2. Its bitmap header begins at byte 72, which
  // puts the width at 76, the height at 80 and the compression code at 88; the header ends at 112,
  // so the fields from there on belong to the longer block.
  type.Write<std::int32_t>(76, width);
  type.Write<std::int32_t>(80, height);
  type.Write<std::uint32_t>(88, 0x3231564Eu);  // 'NV12'
  type.Write<std::uint32_t>(112, hevc ? 1u : 0u);
  type.Write<std::uint32_t>(120, static_cast<std::uint32_t>(width));
  // A negative height, as the LUT filter's CheckTransform test passes, stays signed at 80 but
  // wraps here to a large unsigned number.
  type.Write<std::uint32_t>(124, static_cast<std::uint32_t>(height));
  if (record) {
    ComPtr<IUnknown> side(static_cast<ITVRVideoClipRecord*>(new TestClipRecord(*record)));
    type.SetSideRecord(side.Get());
  }
  return type;
}

class TypePin final : public CBaseOutputPin {
 public:
  TypePin(CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* hr)
      : CBaseOutputPin(u"TypePin", filter, lock, hr, u"Out") {}
  // Only a type equal to the offered one is accepted, so a connection cannot settle on anything
  // the test did not choose.
  HRESULT CheckMediaType(const MediaType& type) override { return type == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 4;
    request->cbBuffer = bufferBytes_;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  // Takes effect at the next connection, when the pin is asked for its type and buffer size; a
  // connection already made keeps what it agreed on.
  void Offer(const MediaType& type, LONG bufferBytes) {
    type_ = type;
    bufferBytes_ = bufferBytes;
  }
  // Delivers a header and `pixels` with the start time.
  HRESULT Send(std::uint32_t frame, const std::vector<std::uint8_t>& pixels, REFERENCE_TIME start) {
    IMediaSample* sample = nullptr;
    // With four buffers in the pool, this call waits when the filter still holds all of them.
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    FrameDataHeader header;
    header.frame = frame;
    header.WriteTo(bytes);
    // The offered buffer size must cover the header and all of `pixels`. A deliberately short
    // frame fits as well, and the data length set below tells the receiver where it ends.
    std::copy(pixels.begin(), pixels.end(), bytes + kFrameDataHeaderSize);
    sample->SetActualDataLength(static_cast<LONG>(kFrameDataHeaderSize + pixels.size()));
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    // The result is kept until our reference is released, so a refused sample goes back to the
    // pool too.
    hr = Deliver(sample);
    sample->Release();
    return hr;
  }

 private:
  MediaType type_;
  LONG bufferBytes_ = 64;
};

class TypeSource final : public CBaseFilter {
 public:
  TypeSource() : CBaseFilter(u"Type source", hlx::com::MakeGuid("{7E3A0051-0000-4000-8000-00000000DEC1}")) {
    HRESULT hr = S_OK;
    pin_ = new TypePin(this, StateLock(), &hr);
  }
  // The pin belongs to this filter; pointers from Pin() and GetPin() are borrowed and end with it.
  ~TypeSource() override { delete pin_; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
  TypePin* Pin() { return pin_; }

 private:
  TypePin* pin_;
};

// Remembers the request and allocates nothing.
class RequestRecorder final : public CUnknown, public IMemAllocator {
 public:
  RequestRecorder() : CUnknown(u"RequestRecorder") {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Grants every request unchanged, so what DecideBufferSize asked for can be read from `asked`
  // afterwards.
  HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    asked = *request;
    if (actual) *actual = *request;
    return S_OK;
  }
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override {
    *properties = asked;
    return S_OK;
  }
  HRESULT Commit() override { return S_OK; }
  HRESULT Decommit() override { return S_OK; }
  // There is no memory behind this allocator: it can answer a size negotiation but cannot carry a
  // stream.
  HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_FAIL; }
  HRESULT ReleaseBuffer(IMediaSample*) override { return S_OK; }

  ALLOCATOR_PROPERTIES asked;
};

// Bytes of a unit behind its header: {id, length, filler...}.
inline constexpr std::uint8_t kUnitBytes = 10;

// A compressed sample as the parser makes it: the header, then one unit.
class UnitSample final : public CUnknown, public IMediaSample {
 public:
  UnitSample(std::uint8_t id, std::optional<REFERENCE_TIME> start, bool preroll, std::atomic<int>* ended)
      : CUnknown(u"UnitSample"), start_(start), preroll_(preroll), ended_(ended) {
    FrameDataHeader header;
    header.frame = id;
    // 30000 / 1001 gives about 29.97 frames a second.
    header.timescale = 30000;
    header.duration = 1001;
    bytes_.assign(kFrameDataHeaderSize, 0);
    header.WriteTo(bytes_.data());
    bytes_.push_back(id);
    bytes_.push_back(kUnitBytes);
    // Id and length are already in place, so this adds 8 filler bytes to reach the unit's 10.
    bytes_.resize(kFrameDataHeaderSize + kUnitBytes, 0x55);
  }
  // Counting in the destructor shows that the last reference was really released, not just that
  // the sample left a queue. The counter is atomic because that release may happen on a worker
  // thread.
  ~UnitSample() override {
    if (ended_) ++*ended_;
  }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaSample) return GetInterface(static_cast<IMediaSample*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    // A sample made without a start time reports that none is set, and leaves both outputs
    // untouched.
    if (!start_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = *start_;
    *stop = *start_ + 1000;
    return S_OK;
  }
  HRESULT SetTime(const REFERENCE_TIME*, const REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(bool) override { return S_OK; }
  // S_FALSE is a success code meaning "no", so callers must compare with S_OK and not use
  // SUCCEEDED.
  HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
  HRESULT SetPreroll(bool) override { return S_OK; }
  LONG GetActualDataLength() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  HRESULT GetMediaType(MediaType** type) override {
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(const MediaType*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(bool) override { return S_OK; }

 private:
  std::vector<BYTE> bytes_;
  std::optional<REFERENCE_TIME> start_;
  bool preroll_;
  std::atomic<int>* ended_;
};

// The new object starts without a reference, so one is added here and passes to the caller, or to
// the queue it is pushed into.
inline IMediaSample* Unit(std::uint8_t id, std::optional<REFERENCE_TIME> start, bool preroll = false,
                   std::atomic<int>* ended = nullptr) {
  auto* sample = new UnitSample(id, start, preroll, ended);
  sample->NonDelegatingAddRef();
  return sample;
}

struct CallbackCounter {
  std::atomic<int> failures{0};
  // A plain function pointer cannot carry an object, so the counter's address travels as the
  // integer context and is cast back here. Codes other than the failure code are ignored.
  static void Record(std::int32_t code, std::int64_t context) {
    if (code == kNotifyFrameFailed) ++reinterpret_cast<CallbackCounter*>(context)->failures;
  }
  // The counter must stay at this address for as long as callbacks can arrive.
  std::int64_t Context() { return reinterpret_cast<std::int64_t>(this); }
};

}  // namespace tvrflts::testing
