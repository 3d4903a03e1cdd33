#pragma once
// What the view-control bar tests share: a player that plays a clip of n
// frames in its head and records every call, a bar bound to real models
// and the real view controller through the GUI's poster, and a message
// presenter that records the texts it was asked to show.
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/VRViewControlPanel.h"
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/ui/Poster.h"

// A clip of `frames` frames whose stop position is `frames` (the position
// after the last frame), as the player reports it.
class RecordingPlayer final : public VRPlayerControl {
 public:
  std::vector<std::string> calls;
  std::int64_t current = 0;
  std::int64_t stop = 100;
  std::int32_t status = kVRPlayerPaused;
  std::int32_t failPlay = 0;  // the result of PlayMovie when negative
  std::int32_t failSeek = 0;
  std::int32_t positionsCalls = 0;

  std::int32_t GetPositions(std::int64_t& c, std::int64_t& s) override {
    ++positionsCalls;
    c = current;
    s = stop;
    return 0;
  }
  std::int32_t SeekMovie(std::int32_t kind, std::int64_t frame) override {
    calls.push_back("seek(" + std::to_string(kind) + "," + std::to_string(frame) + ")");
    if (failSeek < 0) return failSeek;
    status = kVRPlayerPaused;
    switch (kind) {
      case kVRSeekFirstFrame:
        current = 0;
        break;
      case kVRSeekStopPosition:
        current = stop;
        break;
      case kVRSeekFrameBack:
        current = std::max<std::int64_t>(current - 1, 0);
        break;
      case kVRSeekFrameForward:
        current = std::min(current + 1, stop);
        break;
      case 6:
        break;
      default:
        current = std::clamp<std::int64_t>(frame, 0, stop);
        break;
    }
    return 0;
  }
  std::int32_t SeekMovie(std::int64_t frame) override {
    calls.push_back("seekTo(" + std::to_string(frame) + ")");
    status = kVRPlayerPaused;
    current = std::clamp<std::int64_t>(frame, 0, stop);
    return 0;
  }
  std::int32_t SetLUTMode(std::int32_t mode) override {
    calls.push_back("lut(" + std::to_string(mode) + ")");
    return 0;
  }
  std::int32_t StatusMovie() override { return status; }
  std::int32_t PauseMovie(bool reseek) override {
    calls.push_back(reseek ? "pause(1)" : "pause(0)");
    status = kVRPlayerPaused;
    return 0;
  }
  void RepaintVideo() override { calls.push_back("repaint"); }
  std::int32_t PlayMovie() override {
    calls.push_back("play");
    if (failPlay < 0) return failPlay;
    if (current == stop) current = 0;
    status = kVRPlayerRunning;
    return 0;
  }
  std::int32_t CloseMovie(std::int32_t flag) {
    calls.push_back("close(" + std::to_string(flag) + ")");
    status = 0;
    return 0;
  }
};

// The audio level the view service sets, recorded.
class RecordingAudio final : public VRPlayerAudioControl {
 public:
  std::vector<std::int32_t> levels;
  std::int32_t SetAudioLevel(std::int32_t level) override {
    levels.push_back(level);
    return 0;
  }
};

// Window timers set and killed by id; ticks are given by the test.
class RecordingTimers final : public VRPanelTimerHost {
 public:
  struct State {
    std::vector<std::uint32_t> running;
    std::vector<std::string> log;
  };
  explicit RecordingTimers(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool SetTimer(std::uint32_t id, int ms) override {
    state_->log.push_back("set(" + std::to_string(id) + "," + std::to_string(ms) + ")");
    if (std::find(state_->running.begin(), state_->running.end(), id) == state_->running.end())
      state_->running.push_back(id);
    return true;
  }
  void KillTimer(std::uint32_t id) override {
    state_->log.push_back("kill(" + std::to_string(id) + ")");
    state_->running.erase(std::remove(state_->running.begin(), state_->running.end(), id), state_->running.end());
  }

 private:
  std::shared_ptr<State> state_;
};

class RecordingPresenter final : public VRMessagePresenter {
 public:
  std::vector<std::u16string> texts;
  int Present(VRMessageDialog& dialog) override {
    texts.push_back(dialog.MessageText().toStdU16String());
    return 1;
  }
};

// A bar of width x 180 pixels at the factor `scale`, bound to real models
// and the real view controller, with a recording player, audio, timers
// and message presenter.
struct BoundBar {
  explicit BoundBar(double scale = 1.0, int width = 900) : dpi(scale) {
    UseBuiltResources();
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    presenter = std::make_shared<RecordingPresenter>();
    SetMessagePresenter(presenter);
    app = std::make_unique<AppModel>();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    control->viewController->player = &player;
    services.viewService.player = &audio;
    bar = std::make_unique<VRViewControlPanel>();
    bar->SetPlayer(&player);
    bar->SetWindowTimerHost(std::make_unique<RecordingTimers>(windowTimers));
    bar->SetTimerHost(std::make_unique<RecordingTimers>(seekTimers));
    sides.repaintImage = [this](bool fit) { repaints.push_back(fit); };
    sides.terminateRenderImage = [this] { terminated++; };
    sides.closeMovie = [this](int flag) { player.CloseMovie(flag); };
    bar->SetSides(sides);
    bar->resize(width, 180);
    bar->show();
    bar->BindModels(app.get(), control->viewController.get(), nullptr);
    Deliver();
  }
  ~BoundBar() {
    bar.reset();
    control.reset();
    app.reset();
    SetMessagePresenter(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }
  static void Deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  template <typename Model, typename T, typename V>
  void Notify(Model& model, T& member, V value) {
    member = static_cast<T>(value);
    model.NotifyDataChanged(&member);
    Deliver();
  }
  ViewModel& view() { return *app->viewModel; }
  // One movie in the list of the working mode, selected (not notified).
  void SelectMovie(std::u16string name, std::uint32_t width = 3840, bool notBT709 = false) {
    MediaFileInfo info;
    info.fileName = std::move(name);
    info.width = width;
    info.isNotBT709 = notBT709;
    info.frameRateNumerator = 30000;
    info.frameRateDenominator = 1001;
    info.clipCategory = 1;
    app->categorizeListModel->setMovieList({info});
    app->categorizeListModel->updateListMP4({});
    app->categorizeListModel->fileSelectedIndex = 0;
  }
  // A movie of `frames` frames loaded as the shell finishes a load: range,
  // position, and RequireVideo cleared.
  void LoadMovie(std::int64_t frames, std::u16string name = u"A.MP4") {
    SelectMovie(name);
    view().movieExtension = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    player.stop = frames;
    player.current = 0;
    view().inFrame = 0;
    view().outFrame = frames - 1;
    Notify(*app, app->RequireVideo, true);
    Notify(*app, app->RequireVideo, false);
    Notify(view(), view().SliderVidRange, frames);
  }
  bool Running(std::uint32_t id) const {
    return std::find(windowTimers->running.begin(), windowTimers->running.end(), id) != windowTimers->running.end();
  }
  template <typename T>
  T* Control(std::int32_t id) const {
    return bar->ControlAs<T>(id);
  }

  hlx::ui::ScopedDpi dpi;
  std::shared_ptr<hlx::ui::Poster> poster;
  std::shared_ptr<RecordingPresenter> presenter;
  VRServiceManager services;
  std::unique_ptr<AppModel> app;
  std::unique_ptr<VRAppControl> control;
  RecordingPlayer player;
  RecordingAudio audio;
  std::shared_ptr<RecordingTimers::State> windowTimers = std::make_shared<RecordingTimers::State>();
  std::shared_ptr<RecordingTimers::State> seekTimers = std::make_shared<RecordingTimers::State>();
  VRViewControlSides sides;
  std::vector<bool> repaints;
  int terminated = 0;
  std::unique_ptr<VRViewControlPanel> bar;
};
