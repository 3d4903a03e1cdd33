#pragma once
// Small filters for the graph tests: a seekable source of numbered RGB24
// frames with one or more pins, a scaling transform and a renderer that
// keeps every sample it is given.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dshow/Renderer.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/Transform.h"
#include "platform/dshow/VideoRenderer.h"

namespace hlx::dshow::testing {

inline constexpr CLSID CLSID_ToySource = MakeGuid("{7E3A0001-0000-4000-8000-00000000A048}");
inline constexpr CLSID CLSID_ToyTransform = MakeGuid("{7E3A0002-0000-4000-8000-00000000A048}");
inline constexpr CLSID CLSID_Hoarder = MakeGuid("{7E3A0003-0000-4000-8000-00000000A048}");

// Each frame: its 32-bit number, then width x height x 3 pattern bytes.
inline constexpr int kHeader = 4;

// The toy format block: width and height as 32-bit values at 0 and 4.
inline MediaType VideoType(int width, int height) {
  MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
  type.AllocFormatBuffer(8);
  type.Write<std::int32_t>(0, width);
  type.Write<std::int32_t>(4, height);
  type.lSampleSize = static_cast<std::uint32_t>(kHeader + width * height * 3);
  return type;
}

inline BYTE PatternByte(std::int64_t frame, std::size_t i) {
  return static_cast<BYTE>((frame * 7 + static_cast<std::int64_t>(i) * 13) & 0xFF);
}

class ToySource;

class ToyPin final : public CSourceStream, public IMediaSeeking {
 public:
  ToyPin(ToySource* source, const char16_t* name, HRESULT* hr);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                            DWORD flags) override;
  HRESULT Notify(IBaseFilter* sender, Quality quality) override;

  // IMediaSeeking, answered only by the filter's seeking pin.
  HRESULT GetCapabilities(DWORD* c) override;
  HRESULT CheckCapabilities(DWORD* c) override;
  HRESULT IsFormatSupported(const GUID* f) override;
  HRESULT QueryPreferredFormat(GUID* f) override;
  HRESULT GetTimeFormat(GUID* f) override;
  HRESULT IsUsingTimeFormat(const GUID* f) override;
  HRESULT SetTimeFormat(const GUID* f) override;
  HRESULT GetDuration(LONGLONG* d) override;
  HRESULT GetStopPosition(LONGLONG* s) override;
  HRESULT GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override;
  HRESULT SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override;
  HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override;
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetRate(double) override { return E_NOTIMPL; }
  HRESULT GetRate(double* r) override {
    *r = 1.0;
    return S_OK;
  }
  HRESULT GetPreroll(LONGLONG* p) override {
    *p = 0;
    return S_OK;
  }

  // What the thread saw.
  std::atomic<bool> waitingForBuffer{false};
  std::atomic<HRESULT> lastBufferResult{S_OK};
  std::atomic<int> bufferFailures{0};
  std::atomic<int> qualityMessages{0};
  std::atomic<REFERENCE_TIME> lastLate{0};
  std::atomic<REFERENCE_TIME> lastTimeStamp{0};
  std::atomic<int> lastQualityType{-1};

  void RestartRun() { Run(); }
  void StopRun() { Stop(); }

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  ToySource* source_;
  std::int64_t delivered_ = 0;   // timed frames of this run
  std::int64_t preroll_ = 0;     // preroll frames still to come (negative count)
  std::int64_t runStart_ = 0;
  bool discontinuity_ = true;
};

class ToySource final : public CSource {
 public:
  // A source of `frames` frames at `fps`, with `pins` pins.
  static ToySource* Create(int frames, int fps, int width, int height, int pins = 1, int buffers = 2);

  ToyPin* Pin(int i) { return static_cast<ToyPin*>(GetPin(i)); }

  // A closed gate holds every pin thread before its first sample.
  void SetGate(bool open) {
    std::lock_guard lock(mutex);
    gateOpen = open;
    gateChanged.notify_all();
  }
  void WaitAtGate() {
    std::unique_lock lock(mutex);
    gateChanged.wait(lock, [&] { return gateOpen; });
  }

  // Shared position state, under `mutex`.
  std::mutex mutex;
  std::condition_variable gateChanged;
  bool gateOpen = true;
  int frames = 0;
  int fps = 0;
  int width = 0, height = 0;
  int buffers = 2;
  // RGB32 frames of the video renderer's type (the number in the first
  // pixel's bytes) instead of the toy RGB24 type.
  bool rgb32 = false;
  std::int64_t start = 0;     // frames
  std::int64_t stop = 0;      // frames
  int prerollFrames = 0;      // delivered before the start frame after a seek
  GUID timeFormat = TIME_FORMAT_MEDIA_TIME;
  ToyPin* seekingPin = nullptr;

  REFERENCE_TIME FrameTime(std::int64_t frame) const { return frame * kUnitsPerSecond / fps; }
  std::size_t FrameBytes() const {
    return rgb32 ? std::size_t(width) * height * 4 : kHeader + std::size_t(width) * height * 3;
  }

 private:
  ToySource() : CSource(u"Toy source", CLSID_ToySource) {}
};

// Scales each frame down by an integer divisor (nearest pixel) and counts
// the quality messages that pass through it. Preroll samples are dropped.
class ToyTransform final : public CTransformFilter {
 public:
  static ToyTransform* Create(int divisor = 1, int buffers = 1) {
    auto* t = new ToyTransform;
    t->divisor = divisor;
    t->outBuffers = buffers;
    t->CreatePins();
    return t;
  }

  HRESULT CheckInputType(const MediaType& input) override {
    return input.majortype == MEDIATYPE_Video && input.subtype == MEDIASUBTYPE_RGB24 && input.cbFormat() >= 8
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const MediaType& input, const MediaType& output) override {
    return output.Read<std::int32_t>(0) == input.Read<std::int32_t>(0) / divisor &&
                   output.Read<std::int32_t>(4) == input.Read<std::int32_t>(4) / divisor
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const MediaType& in = m_pInput->CurrentMediaType();
    *type = VideoType(in.Read<std::int32_t>(0) / divisor, in.Read<std::int32_t>(4) / divisor);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const MediaType& out = m_pOutput->CurrentMediaType();
    request->cBuffers = outBuffers;
    request->cbBuffer = kHeader + out.Read<std::int32_t>(0) * out.Read<std::int32_t>(4) * 3;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT Transform(IMediaSample* input, IMediaSample* output) override {
    if (input->IsPreroll() == S_OK) return S_FALSE;
    const MediaType& in = m_pInput->CurrentMediaType();
    const int w = in.Read<std::int32_t>(0), h = in.Read<std::int32_t>(4);
    const int ow = w / divisor, oh = h / divisor;
    BYTE *src = nullptr, *dst = nullptr;
    input->GetPointer(&src);
    output->GetPointer(&dst);
    if (output->GetSize() < kHeader + ow * oh * 3 || input->GetActualDataLength() < kHeader + w * h * 3)
      return E_FAIL;
    std::memcpy(dst, src, kHeader);
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x)
        std::memcpy(dst + kHeader + (y * ow + x) * 3, src + kHeader + ((y * divisor) * w + x * divisor) * 3, 3);
    return output->SetActualDataLength(kHeader + ow * oh * 3);
  }
  HRESULT AlterQuality(const Quality&) override {
    ++qualityMessages;
    return S_FALSE;
  }

  int divisor = 1;
  int outBuffers = 1;
  std::atomic<int> qualityMessages{0};

 private:
  ToyTransform() : CTransformFilter(u"Toy transform", CLSID_ToyTransform) {}
};

// Keeps a reference to every sample it renders, so its allocator runs dry.
class Hoarder final : public CBaseRenderer {
 public:
  static Hoarder* Create() {
    HRESULT hr = S_OK;
    return new Hoarder(&hr);
  }
  HRESULT CheckMediaType(const MediaType&) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    std::lock_guard lock(mutex_);
    kept_.emplace_back(sample);
    return S_OK;
  }
  std::size_t Kept() {
    std::lock_guard lock(mutex_);
    return kept_.size();
  }
  void Drop() {
    std::lock_guard lock(mutex_);
    kept_.clear();
  }

 private:
  explicit Hoarder(HRESULT* hr) : CBaseRenderer(CLSID_Hoarder, u"Hoarder", nullptr, hr) {}
  std::mutex mutex_;
  std::vector<ComPtr<IMediaSample>> kept_;
};

}  // namespace hlx::dshow::testing
