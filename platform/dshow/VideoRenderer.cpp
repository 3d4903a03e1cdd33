#include "platform/dshow/VideoRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Renderer.h"

namespace hlx::dshow {

namespace {

// Frames the mixer keeps for a presenter that has no free sample yet; older
// ones are dropped.
constexpr std::size_t kMixerInputFrames = 16;
// Pixel buffers of frames the mixer is done with, kept for the renderer's
// next deliveries: a frame-sized block is a fresh mapping whose every page
// the kernel would fault in and clear again for each frame.
constexpr std::size_t kSparePixelBuffers = 2;
// Largest frame side taken.
constexpr int kMaxSide = 16384;

struct InputFrame {
  std::vector<BYTE> pixels;
  LONGLONG time = 0;
  LONGLONG duration = 0;
};

std::uint64_t PackPair(std::uint32_t high, std::uint32_t low) { return (std::uint64_t{high} << 32) | low; }

// Where the bitmap header of the format block starts: at 48 in a
// FORMAT_VideoInfo block, at 72 in a FORMAT_VideoInfo2 block (its extra
// interlace, copy-protection, aspect-ratio and control words come first);
// 0 for any other block or one too short to hold the header.
std::size_t BitmapHeaderOffset(const MediaType& type) {
  constexpr std::size_t kVideoInfo2BitmapHeader = 72;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat() >= kVideoInfoSize) return kVideoInfoBitmapHeader;
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat() >= kVideoInfo2BitmapHeader + 40)
    return kVideoInfo2BitmapHeader;
  return 0;
}

bool ReadVideoInfoSize(const MediaType& type, int* width, int* height) {
  const std::size_t header = BitmapHeaderOffset(type);
  if (header == 0) return false;
  const std::int32_t w = type.Read<std::int32_t>(header + 4);
  const std::int32_t h = type.Read<std::int32_t>(header + 8);
  const std::int64_t absH = h < 0 ? -std::int64_t{h} : h;
  if (w <= 0 || w > kMaxSide || absH <= 0 || absH > kMaxSide) return false;
  *width = w;
  *height = static_cast<int>(absH);
  return true;
}

// The mixer stage: the input frames of the renderer in, the presenter's
// samples out.
class CVideoMixer final : public CUnknown, public IMFTransform {
 public:
  CVideoMixer() : CUnknown(u"CVideoMixer") {}
  ~CVideoMixer() override { sws_freeContext(scaler_); }

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMFTransform) return GetInterface(static_cast<IMFTransform*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  // A new input size makes the next output answer a stream change when the
  // output type has another size.
  void SetInputSize(int width, int height) {
    std::lock_guard guard(mutex_);
    if (output_) {
      std::uint32_t w = 0, h = 0;
      output_->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h);
      if (static_cast<int>(w) != width || static_cast<int>(h) != height) streamChange_ = true;
    }
    width_ = width;
    height_ = height;
    frames_.clear();
    spares_.clear();
  }
  void AddFrame(InputFrame frame) {
    std::lock_guard guard(mutex_);
    if (frames_.size() >= kMixerInputFrames) {
      KeepSpare(std::move(frames_.front().pixels));
      frames_.pop_front();
    }
    frames_.push_back(std::move(frame));
  }
  void Clear() {
    std::lock_guard guard(mutex_);
    frames_.clear();
  }
  // A buffer for the next delivery: a spare one when there is one, else
  // an empty one.
  std::vector<BYTE> TakeSpare() {
    std::lock_guard guard(mutex_);
    if (spares_.empty()) return {};
    std::vector<BYTE> pixels = std::move(spares_.back());
    spares_.pop_back();
    return pixels;
  }

  HRESULT GetOutputAvailableType(DWORD stream, DWORD index, std::shared_ptr<mf::MediaType>& type) override {
    std::lock_guard guard(mutex_);
    if (stream != 0) return mf::MF_E_INVALIDSTREAMNUMBER;
    if (width_ == 0) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (index > 0) return MF_E_NO_MORE_TYPES;
    type = std::make_shared<mf::MediaType>();
    type->SetFormat(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video);
    type->SetFormat(mf::MF_MT_SUBTYPE, mf::MFVideoFormat_RGB32);
    type->SetUInt64(mf::MF_MT_FRAME_SIZE, PackPair(width_, height_));
    type->SetUInt32(mf::MF_MT_INTERLACE_MODE, mf::MFVideoInterlace_Progressive);
    type->SetUInt32(mf::MF_MT_COMPRESSED, 0);
    type->SetUInt32(mf::MF_MT_DEFAULT_STRIDE, static_cast<std::uint32_t>(width_ * 4));
    return S_OK;
  }

  HRESULT SetOutputType(DWORD stream, const mf::MediaType* type, DWORD flags) override {
    std::lock_guard guard(mutex_);
    if (stream != 0) return mf::MF_E_INVALIDSTREAMNUMBER;
    if (!type) {
      output_.reset();
      return S_OK;
    }
    std::uint32_t w = 0, h = 0;
    if (width_ == 0 || type->Subtype() != mf::MFVideoFormat_RGB32 ||
        type->UInt32Or(mf::MF_MT_INTERLACE_MODE, 0) != mf::MFVideoInterlace_Progressive ||
        !type->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h) || static_cast<int>(w) != width_ ||
        static_cast<int>(h) != height_)
      return mf::MF_E_INVALIDMEDIATYPE;
    mf::MFVideoArea area;
    if (ReadAperture(*type, &area) && (area.cx <= 0 || area.cy <= 0 || area.cx > width_ || area.cy > height_))
      return mf::MF_E_INVALIDMEDIATYPE;
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    output_ = std::make_shared<mf::MediaType>();
    type->CopyAllItemsTo(*output_);
    streamChange_ = false;
    return S_OK;
  }

  HRESULT GetOutputCurrentType(DWORD stream, std::shared_ptr<mf::MediaType>& type) override {
    std::lock_guard guard(mutex_);
    if (stream != 0) return mf::MF_E_INVALIDSTREAMNUMBER;
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    type = std::make_shared<mf::MediaType>();
    output_->CopyAllItemsTo(*type);
    return S_OK;
  }

  HRESULT ProcessOutput(DWORD, DWORD count, mf::MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override {
    if (count != 1 || !buffers || !buffers[0].pSample) return E_INVALIDARG;
    std::lock_guard guard(mutex_);
    if (status) *status = 0;
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (streamChange_) {
      streamChange_ = false;
      output_.reset();
      return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (frames_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    std::shared_ptr<mf::MediaBuffer> buffer;
    const std::uint64_t bytes = std::uint64_t(width_) * height_ * 4;
    if (FAILED(buffers[0].pSample->GetBufferByIndex(0, buffer)) || !buffer || buffer->MaxLength() < bytes)
      return mf::MF_E_BUFFERTOOSMALL;
    InputFrame frame = std::move(frames_.front());
    frames_.pop_front();
    const HRESULT hr = Mix(frame, buffer->Data());
    KeepSpare(std::move(frame.pixels));
    if (FAILED(hr)) return hr;
    buffer->SetCurrentLength(static_cast<std::uint32_t>(bytes));
    buffers[0].pSample->SetSampleTime(frame.time);
    buffers[0].pSample->SetSampleDuration(frame.duration);
    return S_OK;
  }

  HRESULT GetAttributes(std::shared_ptr<mf::Attributes>& attributes) override {
    attributes = attributes_;
    return S_OK;
  }

 private:
  static bool ReadAperture(const mf::MediaType& type, mf::MFVideoArea* area) {
    std::uint32_t size = 0;
    return SUCCEEDED(type.GetBlob(mf::MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<std::uint8_t*>(area), sizeof *area,
                                  &size)) &&
           size == sizeof *area;
  }

  // Under mutex_. Only buffers of the current input size are kept.
  void KeepSpare(std::vector<BYTE>&& pixels) {
    if (spares_.size() >= kSparePixelBuffers || pixels.size() != std::size_t(width_) * height_ * 4) return;
    spares_.push_back(std::move(pixels));
  }

  HRESULT Mix(const InputFrame& frame, BYTE* out) {
    const int stride = width_ * 4;
    mf::MFVideoArea area;
    int outW = width_, outH = height_;
    if (ReadAperture(*output_, &area)) {
      outW = std::clamp(area.cx, 1, width_);
      outH = std::clamp(area.cy, 1, height_);
    }
    mf::MFVideoNormalizedRect zoom;
    std::uint32_t size = 0;
    if (FAILED(attributes_->GetBlob(mf::VIDEO_ZOOM_RECT, reinterpret_cast<std::uint8_t*>(&zoom), sizeof zoom, &size)) ||
        size != sizeof zoom)
      zoom = mf::MFVideoNormalizedRect{};
    const int x0 = std::clamp(static_cast<int>(std::lround(zoom.left * width_)), 0, width_ - 1);
    const int y0 = std::clamp(static_cast<int>(std::lround(zoom.top * height_)), 0, height_ - 1);
    const int x1 = std::clamp(static_cast<int>(std::lround(zoom.right * width_)), x0 + 1, width_);
    const int y1 = std::clamp(static_cast<int>(std::lround(zoom.bottom * height_)), y0 + 1, height_);
    const int cropW = x1 - x0, cropH = y1 - y0;
    const BYTE* src = frame.pixels.data() + std::size_t(y0) * stride + std::size_t(x0) * 4;
    if (cropW == outW && cropH == outH) {
      // Native size: a plain copy.
      for (int y = 0; y < outH; ++y) std::memcpy(out + std::size_t(y) * stride, src + std::size_t(y) * stride, std::size_t(outW) * 4);
      return S_OK;
    }
    scaler_ = sws_getCachedContext(scaler_, cropW, cropH, AV_PIX_FMT_BGRA, outW, outH, AV_PIX_FMT_BGRA,
                                   // Full-resolution chroma and accurate rounding keep flat
                                   // colours exact through the scaler's internal form.
                                   SWS_FAST_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND,
                                   nullptr, nullptr, nullptr);
    if (!scaler_) return E_OUTOFMEMORY;
    const std::uint8_t* srcPlanes[4] = {src, nullptr, nullptr, nullptr};
    const int srcStrides[4] = {stride, 0, 0, 0};
    std::uint8_t* dstPlanes[4] = {out, nullptr, nullptr, nullptr};
    const int dstStrides[4] = {stride, 0, 0, 0};
    sws_scale(scaler_, srcPlanes, srcStrides, 0, cropH, dstPlanes, dstStrides);
    return S_OK;
  }

  std::mutex mutex_;
  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<mf::MediaType> output_;
  bool streamChange_ = false;
  std::deque<InputFrame> frames_;
  std::vector<std::vector<BYTE>> spares_;
  std::shared_ptr<mf::Attributes> attributes_ = std::make_shared<mf::Attributes>();
  SwsContext* scaler_ = nullptr;
};

class CVideoRenderer;

// The renderer's input pin: the buffers it asks for follow the connected
// type (two frames of its picture size), and an allocator whose buffers
// cannot hold a frame is refused.
class CVideoInputPin final : public CRendererInputPin {
 public:
  CVideoInputPin(CBaseRenderer* renderer, HRESULT* result) : CRendererInputPin(renderer, result, u"In") {}

  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override {
    if (!properties) return E_POINTER;
    int w = 0, h = 0;
    if (!ReadVideoInfoSize(CurrentMediaType(), &w, &h)) return E_NOTIMPL;
    properties->cBuffers = 2;
    properties->cbBuffer = w * h * 4;
    properties->cbAlign = 16;
    properties->cbPrefix = 0;
    return S_OK;
  }
  HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) override {
    int w = 0, h = 0;
    ALLOCATOR_PROPERTIES actual;
    if (allocator && ReadVideoInfoSize(CurrentMediaType(), &w, &h) && SUCCEEDED(allocator->GetProperties(&actual)) &&
        actual.cbBuffer < w * h * 4)
      return VFW_E_BUFFER_OVERFLOW;
    return CRendererInputPin::NotifyAllocator(allocator, readOnly);
  }
};

// The presenter's clock and event sink: small objects of their own, so the
// presenter's references do not keep the renderer alive.
class CRendererClock final : public CUnknown, public IMFClock {
 public:
  explicit CRendererClock(CVideoRenderer* renderer) : CUnknown(u"CRendererClock"), renderer_(renderer) {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMFClock) return GetInterface(static_cast<IMFClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetCorrelatedTime(DWORD, LONGLONG* clockTime, LONGLONG* systemTime) override;
  void Detach() {
    std::lock_guard guard(mutex_);
    renderer_ = nullptr;
  }

 private:
  std::mutex mutex_;
  CVideoRenderer* renderer_;
};

class CRendererEventSink final : public CUnknown, public IMediaEventSink {
 public:
  explicit CRendererEventSink(CVideoRenderer* renderer) : CUnknown(u"CRendererEventSink"), renderer_(renderer) {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  void Detach() {
    std::lock_guard guard(mutex_);
    renderer_ = nullptr;
  }

 private:
  std::mutex mutex_;
  CVideoRenderer* renderer_;
};

class CVideoRenderer final : public CBaseRenderer,
                             public IMFGetService,
                             public IMFVideoRenderer,
                             public IEVRFilterConfig,
                             public IMFTopologyServiceLookup {
 public:
  explicit CVideoRenderer(HRESULT* result)
      : CBaseRenderer(CLSID_EnhancedVideoRenderer, u"Enhanced Video Renderer", nullptr, result) {
    m_pInputPin = new CVideoInputPin(this, result);
    mixer_ = new CVideoMixer;
    clock_ = new CRendererClock(this);
    sink_ = new CRendererEventSink(this);
  }

  ~CVideoRenderer() override {
    ComPtr<IMFVideoPresenter> presenter;
    {
      std::lock_guard guard(presenterMutex_);
      presenter = std::move(presenter_);
    }
    ReleasePresenterServices(presenter.Get());
    clock_->Detach();
    sink_->Detach();
  }

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IMFGetService) return GetInterface(static_cast<IMFGetService*>(this), object);
    if (iid == IID_IMFVideoRenderer) return GetInterface(static_cast<IMFVideoRenderer*>(this), object);
    if (iid == IID_IEVRFilterConfig) return GetInterface(static_cast<IEVRFilterConfig*>(this), object);
    if (iid == IID_IQualProp) {
      // The frame statistics are the presenter's.
      ComPtr<IMFVideoPresenter> presenter = Presenter();
      *object = nullptr;
      return presenter ? presenter->QueryInterface(iid, object) : E_NOINTERFACE;
    }
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
  }

  // ---- IMFVideoRenderer
  HRESULT InitializeRenderer(IUnknown* mixer, IMFVideoPresenter* presenter) override {
    if (mixer) return E_NOTIMPL;  // only the built-in mixer stage
    if (!presenter) return E_POINTER;
    ComPtr<IMFTopologyServiceLookupClient> client;
    HRESULT hr = presenter->QueryInterface(IID_IMFTopologyServiceLookupClient, client.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IMFVideoPresenter> old;
    {
      std::lock_guard guard(presenterMutex_);
      old = std::move(presenter_);
    }
    ReleasePresenterServices(old.Get());
    hr = client->InitServicePointers(this);
    if (FAILED(hr)) return hr;
    {
      std::lock_guard guard(presenterMutex_);
      presenter_ = presenter;
    }
    if (connected_) presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0);
    return S_OK;
  }

  // ---- IMFGetService
  HRESULT GetService(REFGUID service, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (service == MR_VIDEO_MIXER_SERVICE) return mixer_->QueryInterface(iid, object);
    ComPtr<IMFVideoPresenter> presenter = Presenter();
    if (!presenter) return MF_E_UNSUPPORTED_SERVICE;
    ComPtr<IMFGetService> services;
    if (FAILED(presenter->QueryInterface(IID_IMFGetService, services.ReleaseAndGetVoidAddress())))
      return MF_E_UNSUPPORTED_SERVICE;
    return services->GetService(service, iid, object);
  }

  // ---- IMFTopologyServiceLookup
  HRESULT LookupService(DWORD, DWORD index, REFGUID service, REFIID iid, void** objects, DWORD* count) override {
    if (!objects || !count || *count < 1) return E_POINTER;
    if (index != 0) return MF_E_UNSUPPORTED_SERVICE;
    IUnknown* answer = nullptr;
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IID_IMFClock) answer = clock_.Get();
    else if (service == MR_VIDEO_RENDER_SERVICE && iid == IID_IMediaEventSink) answer = sink_.Get();
    else if (service == MR_VIDEO_MIXER_SERVICE && iid == IID_IMFTransform) answer = mixer_.Get();
    if (!answer) return MF_E_UNSUPPORTED_SERVICE;
    *count = 1;
    return answer->QueryInterface(iid, objects);
  }

  // ---- IEVRFilterConfig: one stream only
  HRESULT SetNumberOfStreams(DWORD streams) override { return streams == 1 ? S_OK : E_INVALIDARG; }
  HRESULT GetNumberOfStreams(DWORD* streams) override {
    if (!streams) return E_POINTER;
    *streams = 1;
    return S_OK;
  }

  // ---- renderer hooks
  HRESULT CheckMediaType(const MediaType& type) override {
    int w = 0, h = 0;
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB32 || !ReadVideoInfoSize(type, &w, &h) ||
        type.Read<std::uint16_t>(BitmapHeaderOffset(type) + 14) != 32)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT SetMediaType(const MediaType& type) override {
    int w = 0, h = 0;
    if (!ReadVideoInfoSize(type, &w, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    {
      std::lock_guard guard(presenterMutex_);
      width_ = w;
      height_ = h;
      frameDuration_ = type.Read<REFERENCE_TIME>(kVideoInfoAvgTimePerFrame);
    }
    mixer_->SetInputSize(w, h);
    return S_OK;
  }
  HRESULT CompleteConnect(IPin*) override {
    connected_ = true;
    if (ComPtr<IMFVideoPresenter> presenter = Presenter())
      presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0);
    return S_OK;
  }
  HRESULT BreakConnect() override {
    connected_ = false;
    return S_OK;
  }

  // While paused, the sample the renderer holds is the picture a paused
  // player shows: it goes to the presenter at once, once per preroll (after
  // a pause, and after each flush while paused).
  void OnReceiveFirstSample(IMediaSample* sample) override {
    if (FAILED(Deliver(sample))) return;
    std::lock_guard guard(m_RendererLock);
    prerolled_ = sample;
    prerolledGeneration_ = generation_;
  }

  // At its time every sample is rendered as before (the base renderer's
  // timing, quality message and completion are unchanged); a prerolled one
  // is already with the presenter, which schedules it on the clock itself,
  // so it gets no second copy of that frame.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    {
      std::lock_guard guard(m_RendererLock);
      // A flush or stop in between moved the generation on: that sample
      // was never rendered, and this one is a new one.
      const bool prerolled = prerolled_ == sample && prerolledGeneration_ == generation_;
      prerolled_ = nullptr;
      if (prerolled) return S_OK;
    }
    return Deliver(sample);
  }

  HRESULT EndOfStream() override {
    const HRESULT hr = CBaseRenderer::EndOfStream();
    if (ComPtr<IMFVideoPresenter> presenter = Presenter()) presenter->ProcessMessage(MFVP_MESSAGE_ENDOFSTREAM, 0);
    return hr;
  }
  HRESULT BeginFlush() override {
    mixer_->Clear();
    if (ComPtr<IMFVideoPresenter> presenter = Presenter()) presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0);
    return CBaseRenderer::BeginFlush();
  }

  // ---- state changes become clock-state calls
  HRESULT Stop() override {
    const HRESULT hr = CBaseRenderer::Stop();
    {
      std::lock_guard guard(presenterMutex_);
      pausedStreamTime_ = 0;
      hasRun_ = false;
    }
    if (ComPtr<IMFVideoPresenter> presenter = Presenter()) presenter->OnClockStop(SteadyNow());
    return hr;
  }
  HRESULT Pause() override {
    const bool wasRunning = State() == State_Running;
    if (wasRunning) {
      REFERENCE_TIME now = 0;
      if (StreamTime(now) == S_OK) {
        std::lock_guard guard(presenterMutex_);
        pausedStreamTime_ = now;
      }
    }
    const HRESULT hr = CBaseRenderer::Pause();
    if (ComPtr<IMFVideoPresenter> presenter = Presenter()) presenter->OnClockPause(SteadyNow());
    return hr;
  }
  HRESULT Run(REFERENCE_TIME start) override {
    const HRESULT hr = CBaseRenderer::Run(start);
    if (FAILED(hr)) return hr;
    bool restart;
    {
      std::lock_guard guard(presenterMutex_);
      restart = hasRun_;
      hasRun_ = true;
    }
    if (ComPtr<IMFVideoPresenter> presenter = Presenter()) {
      if (restart) presenter->OnClockRestart(SteadyNow());
      else presenter->OnClockStart(SteadyNow(), PRESENTATION_CURRENT_POSITION);
    }
    return hr;
  }

  // The presenter's clock: stream time while running, the time of the pause
  // while paused, 0 when stopped; a failure without a graph clock.
  HRESULT CorrelatedTime(LONGLONG* time) {
    const FILTER_STATE state = State();
    if (state == State_Running) {
      REFERENCE_TIME now = 0;
      const HRESULT hr = StreamTime(now);
      if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
      *time = now;
      return S_OK;
    }
    std::lock_guard guard(presenterMutex_);
    *time = state == State_Paused ? pausedStreamTime_ : 0;
    return S_OK;
  }

  void ForwardEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // The base renderer reports the end of its stream to the graph itself,
    // once, as the graph expects of every renderer.
    if (code == EC_COMPLETE) return;
    NotifyEvent(code, param1, param2);
  }

 private:
  static LONGLONG SteadyNow();

  // Hands the frame to the mixer stage and tells the presenter input waits.
  HRESULT Deliver(IMediaSample* sample) {
    int w, h;
    REFERENCE_TIME duration;
    {
      std::lock_guard guard(presenterMutex_);
      w = width_;
      h = height_;
      duration = frameDuration_;
    }
    BYTE* data = nullptr;
    const std::size_t bytes = std::size_t(w) * h * 4;
    if (FAILED(sample->GetPointer(&data)) || !data || sample->GetActualDataLength() < 0 ||
        static_cast<std::size_t>(sample->GetActualDataLength()) < bytes)
      return VFW_E_BUFFER_OVERFLOW;
    InputFrame frame;
    // A spare buffer of this size already has its pages.
    frame.pixels = mixer_->TakeSpare();
    frame.pixels.assign(data, data + bytes);
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    if (timed == S_OK) duration = stop - start;
    frame.time = SUCCEEDED(timed) ? start : 0;
    frame.duration = duration > 0 ? duration : 1;
    mixer_->AddFrame(std::move(frame));
    if (ComPtr<IMFVideoPresenter> presenter = Presenter())
      presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0);
    return S_OK;
  }

  ComPtr<IMFVideoPresenter> Presenter() {
    std::lock_guard guard(presenterMutex_);
    return presenter_;
  }
  static void ReleasePresenterServices(IMFVideoPresenter* presenter) {
    if (!presenter) return;
    ComPtr<IMFTopologyServiceLookupClient> client;
    if (SUCCEEDED(presenter->QueryInterface(IID_IMFTopologyServiceLookupClient, client.ReleaseAndGetVoidAddress())))
      client->ReleaseServicePointers();
  }

  ComPtr<CVideoMixer> mixer_;
  ComPtr<CRendererClock> clock_;
  ComPtr<CRendererEventSink> sink_;
  std::mutex presenterMutex_;
  ComPtr<IMFVideoPresenter> presenter_;
  std::atomic<bool> connected_{false};
  int width_ = 0;
  int height_ = 0;
  REFERENCE_TIME frameDuration_ = 0;
  REFERENCE_TIME pausedStreamTime_ = 0;
  bool hasRun_ = false;
  // The sample handed over while paused and the base renderer's generation
  // then, under m_RendererLock (compared only, never used: the base
  // renderer holds the sample until it is rendered, flushed or stopped).
  const IMediaSample* prerolled_ = nullptr;
  std::uint64_t prerolledGeneration_ = 0;
};

HRESULT CRendererClock::GetCorrelatedTime(DWORD, LONGLONG* clockTime, LONGLONG* systemTime) {
  if (!clockTime) return E_POINTER;
  std::lock_guard guard(mutex_);
  if (!renderer_) return MF_E_SHUTDOWN;
  if (systemTime) *systemTime = SteadyClockNow();
  return renderer_->CorrelatedTime(clockTime);
}

HRESULT CRendererEventSink::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard guard(mutex_);
  if (!renderer_) return MF_E_SHUTDOWN;
  renderer_->ForwardEvent(code, param1, param2);
  return S_OK;
}

LONGLONG CVideoRenderer::SteadyNow() { return SteadyClockNow(); }

}  // namespace

CUnknown* CreateVideoRenderer(IUnknown* outer, HRESULT* result) {
  HRESULT hr = S_OK;
  if (outer) {
    if (result) *result = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  auto* renderer = new CVideoRenderer(&hr);
  if (result) *result = hr;
  return renderer;
}

void RegisterVideoRendererClass() { AddBuiltInClass(CLSID_EnhancedVideoRenderer, &CreateVideoRenderer); }

MediaType Rgb32VideoType(int width, int height, REFERENCE_TIME frameDuration) {
  MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo);
  type.AllocFormatBuffer(kVideoInfoSize);
  // Source and target rectangles (0 to 32) stay empty: the whole frame.
  type.Write<REFERENCE_TIME>(kVideoInfoAvgTimePerFrame, frameDuration);
  type.Write<std::uint32_t>(kVideoInfoBitmapHeader, 40);  // bitmap header size
  type.Write<std::int32_t>(kVideoInfoWidth, width);
  type.Write<std::int32_t>(kVideoInfoHeight, height);
  type.Write<std::uint16_t>(kVideoInfoBitmapHeader + 12, 1);  // planes
  type.Write<std::uint16_t>(kVideoInfoBitCount, 32);
  type.Write<std::uint32_t>(kVideoInfoBitmapHeader + 20, static_cast<std::uint32_t>(width * height * 4));
  type.lSampleSize = static_cast<std::uint32_t>(width * height * 4);
  return type;
}

}  // namespace hlx::dshow
