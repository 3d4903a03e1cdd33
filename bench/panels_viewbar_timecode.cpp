// The view-control bar's time-code records: 10,000 records posted to the
// bar one after the other, each drained before the next, through the real
// poster, view controller and models (the records set the current time and
// the slider position, whose notifications the bar then shows), with a
// player that reports a new position for every record. The bar is hidden:
// what is measured is the handling, not the window system's repaints,
// which come later on their own timer. Its peer "Plain" posts
// 10,000 empty events to a plain object and drains them the same way, in
// the same run. Counters: mean and worst delay from posting to handled, in
// microseconds, and the ratio of the means to the peer's (set once the
// peer has run; the peer is registered first).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/panels/VRViewControlPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Poster.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 10000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "panels_viewbar_timecode_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A player whose position moves on by one frame each time it is asked.
class SteppingPlayer final : public VRPlayerControl {
 public:
  std::int32_t GetPositions(std::int64_t& c, std::int64_t& s) override {
    c = ++current_ % 100000;
    s = 100000;
    return 0;
  }
  std::int32_t SeekMovie(std::int32_t, std::int64_t) override { return 0; }
  std::int32_t SetLUTMode(std::int32_t) override { return 0; }
  std::int32_t StatusMovie() override { return kVRPlayerRunning; }
  std::int32_t PauseMovie(bool) override { return 0; }
  void RepaintVideo() override {}
  std::int32_t PlayMovie() override { return 0; }
  std::int32_t SeekMovie(std::int64_t) override { return 0; }

 private:
  std::int64_t current_ = 0;
};

struct Delays {
  double meanUs = 0;
  double worstUs = 0;
};

template <typename Post>
Delays Measure(Post post) {
  double total = 0;
  double worst = 0;
  for (int i = 0; i < kRecords; ++i) {
    const Clock::time_point start = Clock::now();
    post(i);
    QCoreApplication::sendPostedEvents();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    total += us;
    worst = std::max(worst, us);
  }
  return {total / kRecords, worst};
}

double g_plainMeanUs = 0;

class Counting final : public QObject {
 public:
  int seen = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++seen;
    return true;
  }
};

void Plain(benchmark::State& state) {
  App();
  Counting target;
  Delays d;
  for (auto _ : state) {
    d = Measure([&](int) { QCoreApplication::postEvent(&target, new QEvent(QEvent::User)); });
    benchmark::DoNotOptimize(target.seen);
  }
  if (target.seen != kRecords * static_cast<int>(state.iterations())) state.SkipWithError("events were lost");
  g_plainMeanUs = d.meanUs;
  state.counters["mean_us"] = d.meanUs;
  state.counters["worst_us"] = d.worstUs;
}

void Records(benchmark::State& state) {
  App();
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  VRServiceManager services;
  auto app = std::make_unique<AppModel>();
  auto control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
  SteppingPlayer player;
  control->viewController->player = &player;
  MediaFileInfo clip;
  clip.fileName = u"A.MP4";
  clip.frameRateNumerator = 120000;
  clip.frameRateDenominator = 1001;
  clip.isDropFrame = true;
  app->categorizeListModel->setMovieList({clip});
  app->categorizeListModel->updateListMP4({});
  app->categorizeListModel->fileSelectedIndex = 0;
  {
    auto bar = std::make_unique<VRViewControlPanel>();
    bar->SetPlayer(&player);
    bar->resize(1280, 180);
    bar->BindModels(app.get(), control->viewController.get(), nullptr);
    app->viewModel->SliderVidRange = 100000;
    app->viewModel->NotifyDataChanged(&app->viewModel->SliderVidRange);
    QCoreApplication::sendPostedEvents();
    const hlx::ui::WindowId id = bar->WindowId();
    Delays d;
    for (auto _ : state) {
      d = Measure([&](int i) {
        VRTimecodeRecord code{static_cast<std::uint8_t>(i % 120), static_cast<std::uint8_t>((i / 120) % 60),
                              static_cast<std::uint8_t>((i / 7200) % 60), 0};
        poster->Post(id, kVRMsgMediaEvent1, 0, 0, hlx::ui::Payload::Make<VRTimecodeRecord>(code));
      });
    }
    if (app->viewModel->TimeCurrent.empty()) state.SkipWithError("no record was shown");
    state.counters["mean_us"] = d.meanUs;
    state.counters["worst_us"] = d.worstUs;
    if (g_plainMeanUs > 0) state.counters["ratio_to_plain"] = d.meanUs / g_plainMeanUs;
    // Within 1/100 of a 120 fps frame period.
    state.counters["within_83us"] = d.meanUs <= 1e6 / 120 / 100 ? 1 : 0;
  }
  control.reset();
  app.reset();
  hlx::ui::SetMessagePoster(nullptr);
}

}  // namespace

BENCHMARK(Plain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Records)->Iterations(1)->Unit(benchmark::kMillisecond);
