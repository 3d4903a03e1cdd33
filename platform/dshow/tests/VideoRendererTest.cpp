// The built-in video renderer's mixer stage, fed through a real graph.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/dshow/tests/BlockCount.h"
#include "platform/dshow/tests/GraphFixture.h"
#include "platform/dshow/tests/MixerPresenter.h"

using namespace hlx::dshow;
using namespace hlx::dshow::testing;
namespace mf = hlx::mf;

namespace {

constexpr REFERENCE_TIME kFrameDuration = 400'000;
inline constexpr CLSID CLSID_SizedSource = MakeGuid("{7E3A0012-0000-4000-8000-00000000A048}");

// Pixel (x, y) of frame f: blue = x, green = y, red = f.
BYTE PixelByte(int f, int x, int y, int c) {
  return static_cast<BYTE>(c == 0 ? x : c == 1 ? y : c == 2 ? f : 0xFF);
}

class SizedPin final : public CSourceStream {
 public:
  SizedPin(CSource* source, HRESULT* hr) : CSourceStream(u"Sized pin", hr, source, u"Out") {}
  HRESULT CheckMediaType(const MediaType& type) override {
    return type == Rgb32VideoType(width, height, kFrameDuration) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = Rgb32VideoType(width, height, kFrameDuration);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    asked = *request;
    request->cBuffers = 2;
    request->cbBuffer = bufferBytes ? bufferBytes : width * height * 4;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  int width = 64;
  int height = 32;
  int frames = 2;
  int bufferBytes = 0;  // 0: one frame
  ALLOCATOR_PROPERTIES asked;  // what the renderer asked for

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (next_ >= frames) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) data[(y * width + x) * 4 + c] = PixelByte(next_, x, y, c);
    REFERENCE_TIME start = next_ * kFrameDuration, stop = start + kFrameDuration;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(width * height * 4);
    ++next_;
    return S_OK;
  }

 private:
  int next_ = 0;
};

// Whether `pixels` is frame f of the sized source's pattern.
bool IsFrame(const BYTE* pixels, int f, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        if (pixels[(y * width + x) * 4 + c] != PixelByte(f, x, y, c)) return false;
  return true;
}

class SizedSource final : public CSource {
 public:
  static SizedSource* Create() {
    auto* source = new SizedSource;
    HRESULT hr = S_OK;
    source->pin = new SizedPin(source, &hr);
    return source;
  }
  SizedPin* pin = nullptr;

 private:
  SizedSource() : CSource(u"Sized source", CLSID_SizedSource) {}
};

std::shared_ptr<mf::Sample> PresenterSample(int width, int height) {
  std::shared_ptr<mf::Sample> sample;
  std::shared_ptr<mf::MediaBuffer> buffer;
  mf::CreateSample(sample);
  mf::CreateMemoryBuffer(static_cast<std::uint32_t>(width * height * 4), buffer);
  sample->AddBuffer(buffer);
  return sample;
}

BYTE* Pixels(const std::shared_ptr<mf::Sample>& sample) {
  std::shared_ptr<mf::MediaBuffer> buffer;
  sample->GetBufferByIndex(0, buffer);
  return buffer->Data();
}

// A presenter that mixes every frame into its one sample (of the largest
// size it is made for) as soon as it is told input waits, and keeps whether
// each was the source's frame of its time.
class CheckingPresenter final : public MixerPresenter {
 public:
  CheckingPresenter(int width, int height)
      : MixerPresenter(u"CheckingPresenter"), sample_(PresenterSample(width, height)) {
    AddRef();
  }

  HRESULT OnClockStart(LONGLONG, LONGLONG) override { return S_OK; }
  HRESULT OnClockRestart(LONGLONG) override { return S_OK; }
  HRESULT OnClockPause(LONGLONG) override { return S_OK; }
  HRESULT OnClockStop(LONGLONG) override { return S_OK; }
  HRESULT OnClockSetRate(LONGLONG, float) override { return S_OK; }
  HRESULT ProcessMessage(DWORD message, ULONG_PTR) override {
    std::lock_guard guard(mutex_);
    if (!mixer_) return MF_E_SHUTDOWN;
    if (message == MFVP_MESSAGE_INVALIDATEMEDIATYPE) {
      std::shared_ptr<mf::MediaType> type;
      HRESULT hr = mixer_->GetOutputAvailableType(0, 0, type);
      if (SUCCEEDED(hr)) hr = mixer_->SetOutputType(0, type.get(), 0);
      if (SUCCEEDED(hr)) type->GetPair(mf::MF_MT_FRAME_SIZE, &width_, &height_);
      return hr;
    }
    if (message != MFVP_MESSAGE_PROCESSINPUTNOTIFY) return S_OK;
    mf::MFT_OUTPUT_DATA_BUFFER out;
    out.pSample = sample_;
    DWORD status = 0;
    while (mixer_->ProcessOutput(0, 1, &out, &status) == S_OK) {
      LONGLONG time = -1;
      sample_->GetSampleTime(&time);
      const int f = static_cast<int>(time / kFrameDuration);
      frames_.push_back(IsFrame(Pixels(sample_), f, static_cast<int>(width_), static_cast<int>(height_)) ? f : -1);
    }
    return S_OK;
  }
  // The frame number of each frame mixed, -1 for one whose pixels were not
  // that frame's.
  std::vector<int> Frames() {
    std::lock_guard guard(mutex_);
    return frames_;
  }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  const std::shared_ptr<mf::Sample> sample_;
  std::vector<int> frames_;
};

// The graph's seeking and event interfaces are not asked for here.
class VideoRendererGraph : public GraphFixture<> {
 protected:
  void SetUp() override {
    StartGraph();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateVideoRenderer(renderer), S_OK);
    source = SizedSource::Create();
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, sourceFilter.ReleaseAndGetVoidAddress()), S_OK);
    builder->AddFilter(sourceFilter.Get(), u"Source");
    builder->AddFilter(renderer.Get(), u"Video renderer");
    ComPtr<IMFGetService> services;
    ASSERT_EQ(renderer->QueryInterface(IID_IMFGetService, services.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(services->GetService(MR_VIDEO_MIXER_SERVICE, IID_IMFTransform, mixer.ReleaseAndGetVoidAddress()), S_OK);
    builder->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
  }
  void TearDown() override {
    StopAndReleaseInterfaces();
    mixer.Reset();
    renderer.Reset();
    sourceFilter.Reset();
    EndGraph();
  }
  // Plays the source's frames into the mixer (no presenter takes them):
  // runs until the renderer has had them all and its end of stream, however
  // slowly the graph's threads get on (a fixed wait lost frame 1 on a busy
  // machine under ThreadSanitizer).
  void Play() {
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(builder->QueryInterface(IID_IMediaEventEx, events.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_GE(control->Run(), S_OK);
    bool complete = false;
    for (int i = 0; i < 200 && !complete; ++i) {
      LONG code;
      LONG_PTR p1, p2;
      complete = events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == EC_COMPLETE;
    }
    control->Stop();
    ASSERT_TRUE(complete);
  }
  std::shared_ptr<mf::MediaType> OutputType() {
    std::shared_ptr<mf::MediaType> type;
    EXPECT_EQ(mixer->GetOutputAvailableType(0, 0, type), S_OK);
    return type;
  }

  ComPtr<IBaseFilter> renderer;
  ComPtr<IBaseFilter> sourceFilter;
  SizedSource* source = nullptr;
  ComPtr<IMFTransform> mixer;
};

TEST_F(VideoRendererGraph, TakesOnlyRgb32VideoInfo) {
  MediaType rgb24(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
  rgb24.SetFormat(Rgb32VideoType(64, 32, kFrameDuration).pbFormat(), kVideoInfoSize);
  EXPECT_EQ(PinOf(renderer.Get())->QueryAccept(rgb24), S_FALSE);
  MediaType cut = Rgb32VideoType(64, 32, kFrameDuration);
  cut.SetFormat(cut.pbFormat(), 40);  // no bitmap header
  EXPECT_EQ(PinOf(renderer.Get())->QueryAccept(cut), S_FALSE);
  EXPECT_EQ(PinOf(renderer.Get())->QueryAccept(Rgb32VideoType(0, 32, kFrameDuration)), S_FALSE);
  EXPECT_EQ(PinOf(renderer.Get())->QueryAccept(Rgb32VideoType(64, 32, kFrameDuration)), S_OK);
}

TEST_F(VideoRendererGraph, TheAllocatorFollowsTheMediaType) {
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  EXPECT_EQ(source->pin->asked.cbBuffer, 64 * 32 * 4);
  EXPECT_EQ(source->pin->asked.cBuffers, 2);
  builder->Disconnect(PinOf(sourceFilter.Get()).Get());
  builder->Disconnect(PinOf(renderer.Get()).Get());
  // Buffers that cannot hold a frame are refused.
  source->pin->bufferBytes = 64 * 32 * 4 - 64;
  EXPECT_LT(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), 0);
}

TEST_F(VideoRendererGraph, OffersProgressiveRgb32AtTheInputSize) {
  std::shared_ptr<mf::MediaType> type;
  EXPECT_EQ(mixer->GetOutputAvailableType(0, 0, type), MF_E_TRANSFORM_TYPE_NOT_SET);
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  type = OutputType();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->Subtype(), mf::MFVideoFormat_RGB32);
  EXPECT_EQ(type->UInt32Or(mf::MF_MT_INTERLACE_MODE, 0), mf::MFVideoInterlace_Progressive);
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(type->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h));
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(mixer->GetOutputAvailableType(0, 1, type), MF_E_NO_MORE_TYPES);

  // A type of another size, or interlaced, is refused; test-only sets nothing.
  auto wrong = OutputType();
  wrong->SetUInt64(mf::MF_MT_FRAME_SIZE, (std::uint64_t{32} << 32) | 16);
  EXPECT_EQ(mixer->SetOutputType(0, wrong.get(), 0), mf::MF_E_INVALIDMEDIATYPE);
  auto interlaced = OutputType();
  interlaced->SetUInt32(mf::MF_MT_INTERLACE_MODE, 3);
  EXPECT_EQ(mixer->SetOutputType(0, interlaced.get(), 0), mf::MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(mixer->SetOutputType(0, OutputType().get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  std::shared_ptr<mf::MediaType> current;
  EXPECT_EQ(mixer->GetOutputCurrentType(0, current), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST_F(VideoRendererGraph, OutputCopiesAtNativeSizeAndScalesTheApertureAndZoom) {
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  auto sample = PresenterSample(64, 32);
  mf::MFT_OUTPUT_DATA_BUFFER out;
  out.pSample = sample;
  DWORD status = 0;
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_TYPE_NOT_SET);
  ASSERT_EQ(mixer->SetOutputType(0, OutputType().get(), 0), S_OK);
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);

  Play();
  // Frame 0 at native size: every byte as it came in.
  ASSERT_EQ(mixer->ProcessOutput(0, 1, &out, &status), S_OK);
  std::int64_t time = -1, duration = -1;
  sample->GetSampleTime(&time);
  sample->GetSampleDuration(&duration);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(duration, kFrameDuration);
  const BYTE* p = Pixels(sample);
  bool same = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 4; ++c) same = same && p[(y * 64 + x) * 4 + c] == PixelByte(0, x, y, c);
  EXPECT_TRUE(same);

  // Frame 1 scaled to a 32 x 16 aperture, zoomed to the right half: the
  // picture lands at the top left, its blue running over x = 32 .. 63.
  auto scaled = OutputType();
  const mf::MFVideoArea area{{0, 0}, {0, 0}, 32, 16};
  scaled->SetBlob(mf::MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<const std::uint8_t*>(&area), sizeof area);
  ASSERT_EQ(mixer->SetOutputType(0, scaled.get(), 0), S_OK);
  std::shared_ptr<mf::Attributes> attributes;
  ASSERT_EQ(mixer->GetAttributes(attributes), S_OK);
  const mf::MFVideoNormalizedRect zoom{0.5f, 0.0f, 1.0f, 1.0f};
  attributes->SetBlob(mf::VIDEO_ZOOM_RECT, reinterpret_cast<const std::uint8_t*>(&zoom), sizeof zoom);
  std::memset(Pixels(sample), 0, 64 * 32 * 4);
  ASSERT_EQ(mixer->ProcessOutput(0, 1, &out, &status), S_OK);
  p = Pixels(sample);
  const int stride = 64 * 4;
  EXPECT_NEAR(p[0], 32, 2);                           // blue at the left edge
  EXPECT_NEAR(p[31 * 4], 63, 2);                      // and at the right edge
  EXPECT_NEAR(p[15 * stride + 1], 31, 2);             // green at the bottom row
  EXPECT_NEAR(p[8 * stride + 16 * 4 + 2], 1, 1);      // red: frame 1
  EXPECT_EQ(p[8 * stride + 40 * 4 + 2], 0);           // outside the picture: untouched
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(VideoRendererGraph, AReconnectWithANewSizeIsAStreamChange) {
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  ASSERT_EQ(mixer->SetOutputType(0, OutputType().get(), 0), S_OK);
  source->pin->width = 32;
  source->pin->height = 16;
  ASSERT_EQ(builder->Reconnect(PinOf(sourceFilter.Get()).Get()), S_OK);
  auto sample = PresenterSample(64, 32);
  mf::MFT_OUTPUT_DATA_BUFFER out;
  out.pSample = sample;
  DWORD status = 0;
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_STREAM_CHANGE);
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_TYPE_NOT_SET);
  auto type = OutputType();
  std::uint32_t w = 0, h = 0;
  type->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h);
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 16u);
}

TEST_F(VideoRendererGraph, RendererInterfaces) {
  ComPtr<IMFVideoRenderer> setup;
  ASSERT_EQ(renderer->QueryInterface(IID_IMFVideoRenderer, setup.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(setup->InitializeRenderer(nullptr, nullptr), E_POINTER);
  ComPtr<IEVRFilterConfig> config;
  ASSERT_EQ(renderer->QueryInterface(IID_IEVRFilterConfig, config.ReleaseAndGetVoidAddress()), S_OK);
  DWORD streams = 0;
  EXPECT_EQ(config->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 1u);
  // Without a presenter there are no statistics and no render services.
  void* object = nullptr;
  EXPECT_EQ(renderer->QueryInterface(IID_IQualProp, &object), E_NOINTERFACE);
  ComPtr<IMFGetService> services;
  renderer->QueryInterface(IID_IMFGetService, services.ReleaseAndGetVoidAddress());
  EXPECT_EQ(services->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, &object),
            MF_E_UNSUPPORTED_SERVICE);
}

// Each delivery copies the frame; the block a frame has been copied into is
// handed back once the frame is mixed or dropped, so that a played
// frame does not cost a fresh frame-sized block (and its page faults). The
// source's sample buffers are a little larger, so only the renderer's copies
// are counted.
constexpr int kLargeWidth = 512;
constexpr int kLargeHeight = 256;
constexpr std::size_t kLargeBytes = std::size_t(kLargeWidth) * kLargeHeight * 4;

TEST_F(VideoRendererGraph, MixedFramesLendTheirBlocksToTheNextDeliveries) {
  source->pin->width = kLargeWidth;
  source->pin->height = kLargeHeight;
  source->pin->frames = 8;
  source->pin->bufferBytes = kLargeBytes + 64;
  ComPtr<CheckingPresenter> presenter;
  presenter.Attach(new CheckingPresenter(kLargeWidth, kLargeHeight));
  ASSERT_EQ(Ask<IMFVideoRenderer>(renderer.Get(), IID_IMFVideoRenderer)->InitializeRenderer(nullptr, presenter.Get()),
            S_OK);
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  std::size_t blocks;
  {
    BlockCount count(kLargeBytes);
    Play();
    blocks = count.Blocks();
  }
  EXPECT_EQ(presenter->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The first frame's block serves every later one.
  EXPECT_EQ(blocks, 1u);

  // A new size lets the blocks of the old one go: the first frame at the
  // new size has a block of its own size.
  source->pin->width = kLargeWidth / 2;
  source->pin->height = kLargeHeight / 2;
  source->pin->frames = 12;
  source->pin->bufferBytes = kLargeBytes / 4 + 64;
  ASSERT_EQ(builder->Reconnect(PinOf(sourceFilter.Get()).Get()), S_OK);
  {
    BlockCount count(kLargeBytes / 4);
    Play();
    blocks = count.Blocks();
  }
  EXPECT_EQ(presenter->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(blocks, 1u);
}

TEST_F(VideoRendererGraph, DroppedFramesLendTheirBlocksToTheNextDeliveries) {
  source->pin->width = kLargeWidth;
  source->pin->height = kLargeHeight;
  source->pin->frames = 20;
  source->pin->bufferBytes = kLargeBytes + 64;
  ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
  ASSERT_EQ(mixer->SetOutputType(0, OutputType().get(), 0), S_OK);
  std::size_t blocks;
  {
    BlockCount count(kLargeBytes);
    Play();
    blocks = count.Blocks();
  }
  // Sixteen frames wait for a presenter; frame 16 needs a seventeenth block,
  // and each later one takes the block of the oldest frame it drops.
  EXPECT_EQ(blocks, 17u);
  auto sample = PresenterSample(kLargeWidth, kLargeHeight);
  mf::MFT_OUTPUT_DATA_BUFFER out;
  out.pSample = sample;
  DWORD status = 0;
  for (int f = 4; f < 20; ++f) {
    ASSERT_EQ(mixer->ProcessOutput(0, 1, &out, &status), S_OK) << "frame " << f;
    EXPECT_TRUE(IsFrame(Pixels(sample), f, kLargeWidth, kLargeHeight)) << "frame " << f;
  }
  EXPECT_EQ(mixer->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

}  // namespace
