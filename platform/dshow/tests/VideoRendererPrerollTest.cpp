// The built-in video renderer in a paused graph: the frame it holds reaches
// the presenter at once, once per preroll, and running playback hands the
// presenter each frame once, at its time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/dshow/tests/GraphFixture.h"
#include "platform/dshow/tests/MixerPresenter.h"
#include "platform/dshow/tests/ToyFilters.h"

using namespace hlx::dshow;
using namespace hlx::dshow::testing;
namespace mf = hlx::mf;
using namespace std::chrono_literals;

namespace {

constexpr int kPrerollFps = 50;
constexpr REFERENCE_TIME kPrerollFrame = kUnitsPerSecond / kPrerollFps;
constexpr int kWidth = 8;
constexpr int kHeight = 4;

// A presenter that takes every frame the mixer has as soon as it is told
// input waits, and keeps the frame's number, its time, the clock state then
// and when it came.
class PullingPresenter final : public MixerPresenter {
 public:
  struct Frame {
    std::uint32_t number = 0;
    LONGLONG time = 0;
    bool whilePaused = false;
    std::chrono::steady_clock::time_point at;
  };

  static PullingPresenter* Create() {
    auto* presenter = new PullingPresenter;
    presenter->AddRef();
    return presenter;
  }

  HRESULT OnClockStart(LONGLONG, LONGLONG) override { return SetPaused(false); }
  HRESULT OnClockRestart(LONGLONG) override { return SetPaused(false); }
  HRESULT OnClockPause(LONGLONG) override { return SetPaused(true); }
  HRESULT OnClockStop(LONGLONG) override { return SetPaused(false); }
  HRESULT OnClockSetRate(LONGLONG, float) override { return S_OK; }

  HRESULT ProcessMessage(DWORD message, ULONG_PTR) override {
    std::lock_guard guard(mutex_);
    if (!mixer_) return MF_E_SHUTDOWN;
    if (message == MFVP_MESSAGE_INVALIDATEMEDIATYPE) {
      std::shared_ptr<mf::MediaType> type;
      const HRESULT hr = mixer_->GetOutputAvailableType(0, 0, type);
      return FAILED(hr) ? hr : mixer_->SetOutputType(0, type.get(), 0);
    }
    if (message != MFVP_MESSAGE_PROCESSINPUTNOTIFY) return S_OK;
    for (;;) {
      std::shared_ptr<mf::Sample> sample;
      std::shared_ptr<mf::MediaBuffer> buffer;
      mf::CreateSample(sample);
      mf::CreateMemoryBuffer(kWidth * kHeight * 4, buffer);
      sample->AddBuffer(buffer);
      mf::MFT_OUTPUT_DATA_BUFFER out;
      out.pSample = sample;
      DWORD status = 0;
      if (mixer_->ProcessOutput(0, 1, &out, &status) != S_OK) break;
      Frame frame;
      std::memcpy(&frame.number, buffer->Data(), 4);
      sample->GetSampleTime(&frame.time);
      frame.whilePaused = paused_;
      frame.at = std::chrono::steady_clock::now();
      frames_.push_back(frame);
      changed_.notify_all();
    }
    return S_OK;
  }
  std::vector<Frame> Frames() {
    std::lock_guard guard(mutex_);
    return frames_;
  }
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, limit, [&] { return frames_.size() >= count; });
  }

 private:
  PullingPresenter() : MixerPresenter(u"PullingPresenter") {}
  HRESULT SetPaused(bool paused) {
    std::lock_guard guard(mutex_);
    paused_ = paused;
    return S_OK;
  }

  std::condition_variable changed_;
  bool paused_ = false;
  std::vector<Frame> frames_;
};

// A seekable toy source of RGB32 frames, the video renderer and the
// presenter, connected in a graph made as the program makes it.
class PausedVideoRenderer : public GraphFixture<> {
 protected:
  void SetUp() override {
    StartGraph();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateVideoRenderer(renderer), S_OK);
    source = ToySource::Create(12, kPrerollFps, kWidth, kHeight);
    source->rgb32 = true;
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, sourceFilter.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(sourceFilter.Get(), u"Source"), S_OK);
    ASSERT_EQ(builder->AddFilter(renderer.Get(), u"Video renderer"), S_OK);
    presenter.Attach(PullingPresenter::Create());
    ASSERT_EQ(Ask<IMFVideoRenderer>(renderer.Get(), IID_IMFVideoRenderer)->InitializeRenderer(nullptr, presenter.Get()),
              S_OK);
    ASSERT_EQ(builder->Connect(PinOf(sourceFilter.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
    AskGraphInterfaces();
    ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  }
  void TearDown() override {
    StopAndReleaseInterfaces();
    sourceFilter.Reset();
    renderer.Reset();
    builder.Reset();
    presenter.Reset();
    CoUninitialize();
  }

  void PauseAndSettle() {
    control->Pause();
    OAFilterState state;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    ASSERT_EQ(state, State_Paused);
  }
  void SeekTo(LONGLONG frame) {
    ASSERT_EQ(seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    OAFilterState state;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
  }
  // The frame numbers the presenter has, after a pause long enough for a
  // second copy to come if one were going to.
  std::vector<std::uint32_t> SettledNumbers(std::size_t atLeast) {
    EXPECT_TRUE(presenter->WaitForFrames(atLeast, 5s));
    std::this_thread::sleep_for(100ms);
    std::vector<std::uint32_t> numbers;
    for (const auto& f : presenter->Frames()) numbers.push_back(f.number);
    return numbers;
  }

  ComPtr<IBaseFilter> renderer;
  ComPtr<IBaseFilter> sourceFilter;
  ToySource* source = nullptr;
  ComPtr<PullingPresenter> presenter;
};

TEST_F(PausedVideoRenderer, PresentsTheHeldFrameOncePerPrerollAndEachFrameOnceWhenRun) {
  PauseAndSettle();
  // Paused from stopped: the first frame, at time 0, while the clock is
  // paused, and only once.
  ASSERT_EQ(SettledNumbers(1), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(presenter->Frames()[0].whilePaused);
  EXPECT_EQ(presenter->Frames()[0].time, 0);

  // Each seek while paused prerolls the new frame, and it is presented.
  SeekTo(7);
  EXPECT_EQ(SettledNumbers(2), (std::vector<std::uint32_t>{0, 7}));
  SeekTo(3);
  EXPECT_EQ(SettledNumbers(3), (std::vector<std::uint32_t>{0, 7, 3}));
  for (const auto& f : presenter->Frames()) {
    EXPECT_TRUE(f.whilePaused) << "frame " << f.number;
    EXPECT_EQ(f.time, 0) << "frame " << f.number;
  }

  // Running: the prerolled frame 3 is not handed over again; 4 to 11
  // follow once each, none before its time on the graph's clock (stream
  // time 0 is at least the start delay after Run was called).
  const auto runCalled = std::chrono::steady_clock::now();
  ASSERT_GE(control->Run(), S_OK);
  bool complete = false;
  for (int i = 0; i < 100 && !complete; ++i) {
    LONG code;
    LONG_PTR p1, p2;
    complete = events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == EC_COMPLETE;
  }
  ASSERT_TRUE(complete);
  const auto frames = presenter->Frames();
  ASSERT_EQ(frames.size(), 11u);
  for (std::size_t i = 3; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t number = static_cast<std::uint32_t>(i + 1);
    EXPECT_EQ(frames[i].number, number);
    EXPECT_FALSE(frames[i].whilePaused);
    EXPECT_EQ(frames[i].time, (number - 3) * kPrerollFrame);
    const auto after = std::chrono::duration_cast<std::chrono::microseconds>(frames[i].at - runCalled).count();
    EXPECT_GE(after * 10, frames[i].time) << "handed over before its time";
  }
}

TEST_F(PausedVideoRenderer, PausingARunningGraphHandsEveryFrameOverOnce) {
  PauseAndSettle();
  ASSERT_TRUE(presenter->WaitForFrames(1, 5s)) << "the paused frame was not presented";
  ASSERT_GE(control->Run(), S_OK);
  ASSERT_TRUE(presenter->WaitForFrames(4, 5s));
  // Paused between frames: the next one is held (presented at once when it
  // comes after the pause), and nothing more follows while paused.
  PauseAndSettle();
  std::this_thread::sleep_for(100ms);
  const std::size_t paused = presenter->Frames().size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(presenter->Frames().size(), paused) << "a paused renderer went on handing frames over";
  ASSERT_GE(control->Run(), S_OK);
  bool complete = false;
  for (int i = 0; i < 100 && !complete; ++i) {
    LONG code;
    LONG_PTR p1, p2;
    complete = events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == EC_COMPLETE;
  }
  ASSERT_TRUE(complete);
  // Every frame of the clip once, in order, across the pause.
  std::vector<std::uint32_t> numbers;
  for (const auto& f : presenter->Frames()) numbers.push_back(f.number);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t n = 0; n < 12; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
}

}  // namespace
