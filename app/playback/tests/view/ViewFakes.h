#pragma once
// Recording fakes of the movie view's neighbours: the player (both its view
// seam and the view controller's seam), the still service and the graph's
// event queue; and a fixture that makes a view bound to real models under a
// real poster.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/CMovieView.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/ui/CMyStatic.h"
#include "app/shell/seams/VRPlayerControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

// Readable failures for the Qt geometry types.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const VRViewSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

namespace hlx::playback::viewtest {

class FakeEvents final : public hlx::dshow::IMediaEventEx {
 public:
  std::deque<hlx::dshow::LONG> queued;
  int freed = 0;
  hlx::com::HRESULT QueryInterface(const hlx::com::GUID&, void**) override { return hlx::com::E_NOINTERFACE; }
  hlx::com::ULONG AddRef() override { return 1; }
  hlx::com::ULONG Release() override { return 1; }
  hlx::com::HRESULT GetEvent(hlx::dshow::LONG* code, hlx::dshow::LONG_PTR* first, hlx::dshow::LONG_PTR* second,
                             hlx::dshow::LONG) override {
    if (queued.empty()) return hlx::com::E_ABORT;
    *code = queued.front();
    queued.pop_front();
    *first = *second = 0;
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT FreeEventParams(hlx::dshow::LONG, hlx::dshow::LONG_PTR, hlx::dshow::LONG_PTR) override {
    ++freed;
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT SetNotifyWindow(hlx::dshow::LONG_PTR, hlx::dshow::LONG, hlx::dshow::LONG_PTR) override {
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT SetNotifyCallback(hlx::dshow::GraphNotifyCallback, void*) override { return hlx::com::S_OK; }
};

// One recorded conversion of the picker: the point it was given, when and
// on which thread.
struct Conversion {
  double x = 0;
  double y = 0;
  std::chrono::steady_clock::time_point at;
  std::thread::id thread;
};

class RecordingPlayer final : public VRMovieViewPlayer {
 public:
  // What the fake answers.
  std::int64_t current = 7;
  std::uint32_t optraWidth = 0;
  std::uint32_t optraHeight = 0;
  bool hasOptra = true;
  bool hasDeveloper = true;  // TransformPoint answers
  double sourceScale = 2.0;  // the "transform": source = point * scale
  std::int32_t captureOffset = 100;
  FakeEvents events;
  bool graph = true;

  std::vector<std::string> calls;
  std::vector<Conversion> conversions;
  std::vector<std::tuple<std::int64_t, std::int32_t, std::int32_t>> wbPoints;

  // The view seam.
  void RepaintVideo() override { calls.push_back("RepaintVideo"); }
  bool GetPositions(std::int64_t& c, std::int64_t& stop) override {
    c = current;
    stop = 100;
    return graph;
  }
  void SeekMovie(std::int64_t frame) override { calls.push_back("SeekMovie(" + std::to_string(frame) + ")"); }
  bool setDivisionMode(std::uint32_t division) override {
    calls.push_back("setDivisionMode(" + std::to_string(division) + ")");
    return graph;
  }
  void SetDecodeLevelFilter(std::uint32_t level, std::uint32_t division) override {
    calls.push_back("SetDecodeLevelFilter(" + std::to_string(level) + "," + std::to_string(division) + ")");
  }
  bool GetOptralImageSize(std::uint32_t& w, std::uint32_t& h) override {
    w = optraWidth;
    h = optraHeight;
    return hasOptra;
  }
  bool ConvertPointerCoordinates(std::int64_t& frame, double x, double y, double& sx, double& sy) override {
    std::lock_guard<std::mutex> lock(mutex);
    conversions.push_back({x, y, std::chrono::steady_clock::now(), std::this_thread::get_id()});
    frame = current;
    sx = x * sourceScale;
    sy = y * sourceScale;
    return hasOptra;
  }
  bool TransformPoint(std::int32_t x, std::int32_t y, std::int32_t& cx, std::int32_t& cy) override {
    if (!hasDeveloper) return false;
    cx = x + captureOffset;
    cy = y + captureOffset;
    return true;
  }
  void SetWBPointFilter(std::int64_t frame, std::int32_t x, std::int32_t y) override {
    wbPoints.emplace_back(frame, x, y);
  }
  hlx::dshow::IMediaEventEx* MediaEvents() override { return graph ? &events : nullptr; }

  std::vector<Conversion> Conversions() {
    std::lock_guard<std::mutex> lock(mutex);
    return conversions;
  }
  std::mutex mutex;
};

// The view controller's player seam: its repaint is recorded with the view
// seam's calls.
class ControllerPlayer final : public VRPlayerControl {
 public:
  explicit ControllerPlayer(RecordingPlayer& player) : player_(player) {}
  std::int32_t GetPositions(std::int64_t& current, std::int64_t& stop) override {
    return player_.GetPositions(current, stop) ? 0 : -1;
  }
  std::int32_t SeekMovie(std::int32_t, std::int64_t) override { return 0; }
  std::int32_t SetLUTMode(std::int32_t) override { return 0; }
  std::int32_t StatusMovie() override { return 5; }
  std::int32_t PauseMovie(bool) override { return 0; }
  void RepaintVideo() override { player_.calls.push_back("RepainMovie"); }

 private:
  RecordingPlayer& player_;
};

class RecordingStill final : public VRMovieViewStill {
 public:
  std::vector<bool> repaints;
  void RepaintImage(bool fit) override { repaints.push_back(fit); }
};

// Counts the messages posted to one window id (through a real poster, so
// the view gets its model notifications as the program does).
class WindowCounter final : public QObject {
 public:
  std::vector<std::uint32_t> messages;
  bool event(QEvent* e) override {
    if (e->type() != hlx::ui::PostedMessageEvent::EventType()) return QObject::event(e);
    messages.push_back(static_cast<hlx::ui::PostedMessageEvent*>(e)->Message());
    return true;
  }
};

// Tasks handed to the GUI thread, run when that thread asks: a hand-over
// the ThreadSanitizer sees whole (Qt's own event queue is not instrumented).
class TaskQueue {
 public:
  bool Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    return true;
  }
  void Run() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

inline MediaFileInfo Clip(std::u16string name, std::uint32_t width, std::uint32_t height, std::int32_t category = 1) {
  MediaFileInfo record;
  record.fileName = std::move(name);
  record.width = width;
  record.height = height;
  record.clipCategory = category;
  return record;
}

inline void Pump(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// A view of `size` bound to bare models and a real application control,
// with the fakes in place; DPI fixed for the fixture's life.
class ViewFixture {
 public:
  // With `ownQueue` the picker's hand-over goes to `tasks`, which the test
  // runs; otherwise through the poster.
  explicit ViewFixture(double scale = 1.0, QSize size = QSize(1000, 600), bool ownQueue = false) : dpi(scale) {
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    app = MakeBareAppModel();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    control->viewController->player = &controllerPlayer;
    VRMovieViewServices seams;
    seams.player = &player;
    seams.still = &still;
    seams.stabWorkingClip = [this] { return working; };
    seams.text = [](std::uint32_t id) {
      return id == 9713 ? std::u16string(u"Analysing %1%") : u"T" + std::u16string(1, char16_t(u'0' + id % 10));
    };
    if (ownQueue) seams.toGuiThread = [this](std::function<void()> task) { return tasks.Post(std::move(task)); };
    view = std::make_unique<CMovieView>(std::move(seams));
    view->resize(size);
    view->show();
    view->SetUp(control.get());
    Pump();
    player.calls.clear();
  }
  ~ViewFixture() {
    view.reset();
    control.reset();
    app.reset();
    hlx::ui::SetMessagePoster(nullptr);
  }

  // The clip list holds `record` (movies in video mode, stills in image
  // mode) and it becomes selected; the notifications are delivered.
  void Select(const MediaFileInfo& record, std::int32_t mode = kVRVideoMode) {
    app->FolderSelectPath = u"/clips";
    if (app->CurrentMode != mode) {
      app->CurrentMode = mode;
      app->NotifyDataChanged(&app->CurrentMode);
    }
    CategorizeListModel& lists = *app->categorizeListModel;
    (mode == kVRVideoMode ? lists.listMP4 : lists.listJPEG) = {record};
    lists.fileSelectedIndex = -1;
    lists.setFileSelectedIndex(0);
    Pump();
  }
  template <typename T>
  void Change(BaseModel& model, T& member, T value) {
    member = value;
    model.NotifyDataChanged(&member);
    Pump();
  }
  // The picture window in view coordinates.
  QRect PictureInView() const {
    return view->PictureControl()->geometry().translated(view->Frame()->pos());
  }
  void Mouse(QEvent::Type type, QPoint at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &event);
  }
  void Click(QPoint at) {
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
  }

  hlx::ui::ScopedDpi dpi;
  std::shared_ptr<hlx::ui::Poster> poster;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  RecordingPlayer player;
  ControllerPlayer controllerPlayer{player};
  RecordingStill still;
  std::u16string working;
  TaskQueue tasks;
  std::unique_ptr<CMovieView> view;
};

}  // namespace hlx::playback::viewtest
