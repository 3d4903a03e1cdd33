#pragma once
// What the player's tests on real graphs share: a poster whose tasks run
// when the test thread pumps them (the test thread is the user-interface
// thread), a recording status sink, a surface that keeps every new frame,
// graphs of the registered filter library whose transform takes the lens
// still's lens (and whose build the test may hold), and the expected
// picture of a frame for given optical settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/VRDirectShowCalibHelper.h"
#include "app/playback/VRPlayer.h"
#include "app/playback/tests/graph/GraphTestSupport.h"
#include "app/playback/tests/graph/PlaybackJudge.h"
#include "libs/filters/TVRTimecodeRenderer.h"
#include "platform/dshow/VideoPresenter.h"

namespace playertest {

using namespace std::chrono_literals;

inline constexpr hlx::ui::WindowId kVideoWindow = 21;
inline constexpr hlx::ui::WindowId kTimecodeWindow = 22;
inline constexpr std::uint32_t kWidth = 128, kHeight = 64;

// Messages are counted, and the frame of each time code kept in order;
// tasks wait for the test thread.
class PumpedPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t, std::uintptr_t,
            hlx::ui::Payload payload) override {
    std::lock_guard hold(lock_);
    ++counts_[message];
    if (const auto* event = payload.Get<tvrflts::TimecodeRenderEvent>();
        event && message == hlx::playback::kVRMsgTimecode) {
      timecodes_.push_back(static_cast<std::int64_t>(event->first));
      posted_.notify_all();
    }
    return target != hlx::ui::kNoWindow;
  }
  bool PostTask(std::function<void()> task) override {
    std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
    return true;
  }
  std::size_t Count(std::uint32_t message) {
    std::lock_guard hold(lock_);
    return counts_[message];
  }
  // The frames of the time codes posted so far, in the order they came.
  std::vector<std::int64_t> Timecodes() {
    std::lock_guard hold(lock_);
    return timecodes_;
  }
  // Waits (at most `limit`) for a time code of frame `frame` or later
  // after the first `after` ones; its frame, or -1.
  std::int64_t WaitForTimecode(std::size_t after, std::int64_t frame, std::chrono::milliseconds limit = 5s) {
    std::unique_lock hold(lock_);
    std::int64_t found = -1;
    posted_.wait_for(hold, limit, [&] {
      for (std::size_t i = after; i < timecodes_.size(); ++i)
        if (timecodes_[i] >= frame) {
          found = timecodes_[i];
          return true;
        }
      return false;
    });
    return found;
  }
  // Runs the tasks queued so far; how many ran.
  std::size_t Pump() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard hold(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  // Pumps until `done` or the time is up.
  template <class Predicate>
  bool PumpUntil(Predicate done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::map<std::uint32_t, std::size_t> counts_;
  std::vector<std::int64_t> timecodes_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingSink final : public VideoAgent {
 public:
  struct Load {
    std::string path;
    std::int32_t code, detail;
    bool values;
    std::int32_t status;
    std::thread::id thread;
  };
  void VideoCallBackStatus(const std::u16string& path, std::int32_t type, std::int32_t value,
                           const double calibration[8], std::int32_t status) override {
    std::lock_guard hold(lock_);
    loads_.push_back(
        {hlx::text::Utf16ToUtf8(path), type, value, calibration != nullptr, status, std::this_thread::get_id()});
  }
  void RecordPlaybackError(const std::u16string&, std::int32_t code, std::int64_t, std::int64_t) override {
    std::lock_guard hold(lock_);
    errors_.push_back({code, std::this_thread::get_id()});
  }
  std::vector<Load> Loads() {
    std::lock_guard hold(lock_);
    return loads_;
  }
  std::vector<std::pair<std::int32_t, std::thread::id>> Errors() {
    std::lock_guard hold(lock_);
    return errors_;
  }
  bool Has(const std::string& path, std::int32_t code) {
    for (const Load& l : Loads())
      if (l.path == path && l.code == code) return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<Load> loads_;
  std::vector<std::pair<std::int32_t, std::thread::id>> errors_;
};

// Keeps every frame that differs from the one before.
class FrameSurface final : public hlx::dshow::IVideoSurface {
 public:
  // The transform's output for the fixtures: the presenter's picture is
  // the frame itself.
  bool GetClientSize(hlx::dshow::SIZE* size) override {
    *size = hlx::dshow::SIZE{1024, 512};
    return true;
  }
  hlx::com::HRESULT Present(const hlx::dshow::SurfaceFrame* frame, const hlx::dshow::RECT&, const hlx::dshow::RECT&,
                            std::uint32_t) override {
    if (!frame) return hlx::com::S_OK;
    std::vector<std::uint8_t> pixels;
    for (hlx::dshow::LONG y = 0; y < frame->height; ++y)
      pixels.insert(pixels.end(), frame->pixels + y * frame->stride,
                    frame->pixels + y * frame->stride + frame->width * 4);
    std::lock_guard hold(lock_);
    if (frames_.empty() || frames_.back() != pixels) frames_.push_back(std::move(pixels));
    return hlx::com::S_OK;
  }
  std::vector<std::vector<std::uint8_t>> Frames() {
    std::lock_guard hold(lock_);
    return frames_;
  }
  std::size_t Count() {
    std::lock_guard hold(lock_);
    return frames_.size();
  }

 private:
  std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> frames_;
};

// The calibration answers success with fixed values.
class ScriptedCalibration final : public hlx::playback::VRDirectShowCalibEntry {
 public:
  bool Calibrate(bool, std::int64_t, bool, const std::vector<std::uint8_t>&, std::array<double, 8>& values,
                 HLXOptraCalibResult& record) override {
    values.fill(0.5);
    record.status = 0;
    return true;
  }
  void Install(const std::array<double, 8>&, const HLXOptraCalibResult&) override {}
};

// Which graphs are alive, and a gate their builds can wait at.
struct GraphLedger {
  std::mutex lock;
  std::condition_variable changed;
  std::set<const void*> alive;
  std::map<std::string, int> built;  // finished builds per clip
  bool holdBuilds = false;
  int waiting = 0;

  void Release() {
    std::lock_guard hold(lock);
    holdBuilds = false;
    changed.notify_all();
  }
  std::size_t Alive() {
    std::lock_guard hold(lock);
    return alive.size();
  }
  int Built(const std::string& path) {
    std::lock_guard hold(lock);
    return built[path];
  }
  bool WaitForWaiter(std::chrono::milliseconds limit = 10s) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, limit, [&] { return waiting > 0; });
  }
};

// A graph of the filter library whose transform takes the still's lens.
class StillGraph final : public hlx::playback::VRDirectShowGraph {
 public:
  StillGraph(const VRDSLoadRequest& request, hlx::playback::VRVideoWindow video, hlx::ui::WindowId timecode,
             GraphLedger& ledger, std::u16string still)
      : VRDirectShowGraph(request, video, timecode), ledger_(ledger), still_(std::move(still)) {
    std::lock_guard hold(ledger_.lock);
    ledger_.alive.insert(this);
  }
  ~StillGraph() override {
    std::lock_guard hold(ledger_.lock);
    ledger_.alive.erase(this);
  }
  bool LoadMovie(const std::atomic<bool>* cancel, VRDSStatusCallback callback, void* user) override {
    {
      // A held build waits until released or cancelled.
      std::unique_lock hold(ledger_.lock);
      ++ledger_.waiting;
      ledger_.changed.notify_all();
      while (ledger_.holdBuilds && !cancel->load()) ledger_.changed.wait_for(hold, 5ms);
      --ledger_.waiting;
    }
    const bool built = VRDirectShowGraph::LoadMovie(cancel, callback, user);
    if (OptraFilter()) graphtest::UseStillTransform(*this, still_, kWidth, kHeight);
    SetCalibEntry(&calibration_);
    std::lock_guard hold(ledger_.lock);
    ++ledger_.built[hlx::text::Utf16ToUtf8(Request().clipPath)];
    return built;
  }

 private:
  GraphLedger& ledger_;
  std::u16string still_;
  ScriptedCalibration calibration_;
};

// The picture the renderer is to show for frame k of an MP4 fixture with
// the given optical settings: ffmpeg's NV12 decode, the graph's LUT filter,
// a transform of the library for the still's lens set up from the settings
// as the transform filter sets up its own, then the renderer's BGRX.
class FrameJudge {
 public:
  FrameJudge(const std::string& path, std::u16string still) : still_(std::move(still)) {
    nv12_ = hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i " + graphtest::Quote(path) +
                                        " -map 0:v:0 -pix_fmt nv12 -f rawvideo - 2>/dev/null");
  }
  std::vector<std::uint8_t> Frame(tvrflts::ITVRLUTFilter* lut, std::size_t k, const VROptraSetting& setting) const {
    const std::size_t bytes = std::size_t(kWidth) * kHeight * 3 / 2;
    if (!lut || nv12_.size() < (k + 1) * bytes) return {};
    std::vector<std::uint8_t> rgb(lut->GetRGBBufferSize());
    lut->ConvertToRGBBufer(reinterpret_cast<const std::uint8_t*>(nv12_.data()) + k * bytes, bytes, &rgb);
    std::unique_ptr<HLXOptraIF> transform(graphtest::StillTransform(still_, kWidth, kHeight, 2));
    if (!transform) return {};
    tvrflts::OptraConfig config(setting, kWidth, kHeight, false);
    config.SetRawSource(false);
    config.SetTransform(transform.get());
    config.ApplyAllSetting();
    const std::uint32_t ow = config.OutputWidth(), oh = config.OutputHeight();
    std::vector<std::uint8_t> out(std::size_t(ow) * oh * 3);
    if (!transform->ConvertBufferWithLayout(rgb.data(), out.data(),
                                            static_cast<EStereoscopicImageType>(config.OutputMode()),
                                            static_cast<std::int64_t>(k)))
      return {};
    std::vector<std::uint8_t> bgrx(std::size_t(ow) * oh * 4);
    for (std::size_t p = 0; p < std::size_t(ow) * oh; ++p) {
      bgrx[4 * p] = out[3 * p + 2];
      bgrx[4 * p + 1] = out[3 * p + 1];
      bgrx[4 * p + 2] = out[3 * p];
    }
    return bgrx;
  }

 private:
  std::u16string still_;
  std::string nv12_;
};

// The player over graphs of the filter library, its reports pumped on the
// test thread.
class PlayerOnGraphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { graphtest::LoadOutsideLibraries(); }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(graphtest::RegisterFilterLibrary(error)) << error;
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    hlx::ui::SetMessagePoster(poster_);
    VRSetMainWindowPoster(std::make_shared<graphtest::RecordingMainPoster>());
    still_ = graphtest::LensStill(folder_);
    ASSERT_FALSE(still_.empty()) << "the lens still could not be made";
    player_ = std::make_unique<hlx::playback::VRPlayer>();
    player_->SetWindows(hlx::playback::VRVideoWindow{&surface_, kVideoWindow}, kTimecodeWindow);
    ASSERT_TRUE(player_->Initialize(
        [this](const VRDSLoadRequest& request, hlx::playback::VRVideoWindow video, hlx::ui::WindowId timecode) {
          return std::make_unique<StillGraph>(request, video, timecode, ledger_, still_);
        },
        [](const std::u16string&, CUSharedPtr<CUEventWaitHandle>) {
          return std::shared_ptr<VRCalibrationHandOver>();
        }));
  }
  void TearDown() override {
    if (player_) {
      player_->CloseMovie();
      poster_->Pump();
      player_.reset();
    }
    poster_->Pump();  // reports left for a player that is gone delete their graphs
    EXPECT_EQ(ledger_.Alive(), 0u);
    hlx::ui::SetMessagePoster(nullptr);
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }
  static std::string MakeClip(int frames = 24) {
    hlx::testmovies::ClipShape shape;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.frames = frames;
    shape.timecode = true;
    std::string error;
    const std::string path = hlx::testmovies::MakeClip(shape, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  VRDSLoadRequest RequestOf(const std::string& path, std::int32_t resume = 0, std::int32_t calibrate = 0) {
    VRDSLoadRequest request = graphtest::Request(path, 24);
    request.optraSetting.stabilisationMode = 0;  // the fixtures carry no stabilisation data
    request.resumeFrame = resume;
    request.calibrate = calibrate;
    return request;
  }
  // Opens the clip and pumps until its graph is current.
  bool OpenAndWait(const std::string& path, std::int32_t resume = 0) {
    player_->SetPendingResumeFrame(resume);
    player_->OpenVideo(RequestOf(path, resume), &sink_);
    return poster_->PumpUntil([&] { return player_->HasGraph(); });
  }
  // The time codes once none has come for 200 ms (at most 3 s): a
  // delivery asked for before has settled.
  std::size_t SettledTimecodes() {
    std::size_t seen = poster_->Count(hlx::playback::kVRMsgTimecode);
    for (int i = 0; i < 15; ++i) {
      std::this_thread::sleep_for(200ms);
      const std::size_t now = poster_->Count(hlx::playback::kVRMsgTimecode);
      if (now == seen) break;
      seen = now;
    }
    return seen;
  }
  // Waits until the surface's newest frame is `picture`.
  bool Shows(const std::vector<std::uint8_t>& picture, std::chrono::milliseconds limit = 5s) {
    return graphtest::WaitUntil(
        [&] {
          const auto frames = surface_.Frames();
          return !frames.empty() && frames.back() == picture;
        },
        limit);
  }

  graphtest::TempFolder folder_;
  std::u16string still_;
  FrameSurface surface_;
  std::shared_ptr<PumpedPoster> poster_ = std::make_shared<PumpedPoster>();
  RecordingSink sink_;
  GraphLedger ledger_;
  std::unique_ptr<hlx::playback::VRPlayer> player_;
};

}  // namespace playertest
