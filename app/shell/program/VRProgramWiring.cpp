/*
 * Joins the controllers, the export manager and the clip-open queue by plain pointers and
 * callbacks. Small adapters put the interfaces those parts ask for in front of process-wide
 * objects, which they look up again at each call. The wiring fills the controllers' hooks first,
 * then hands the manager its services, and only then lets the queue report load events, so no
 * event reaches the manager by this path before its services are set. Parts that are absent or of
 * another type are passed over.
 */
#include "app/shell/program/VRProgramWiring.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/export/VRExportManager.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/exportui/VRExportVideoController.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRImageService.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/common/ProcessLogWriter.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/controllers/VRHeaderController.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMessageDialog.h"

using hlx::playback::VRPlayer;

namespace {

// The export manager's view of the clip-open queue.
class ManagerOpenQueue final : public VRExportMovieOpenQueue {
 public:
  bool AddRequest(const std::u16string& path, std::uint32_t flags) override {
    return VRMovieOpenQueue::GetInstance().AddRequest(path, flags);
  }
  // The manager's suspension is the queue's export mode; `drop` goes through unchanged.
  void SetSuspended(bool exportMode, bool drop) override {
    VRMovieOpenQueue::GetInstance().SetExportMode(exportMode, drop);
  }
  bool GetCurrentCalibration(std::array<double, 8>& values, std::int32_t& result) override {
    return VRMovieOpenQueue::GetInstance().GetCurrentCalibration(values, result);
  }
};

// What the clip-open queue tells of the export's clips goes to the manager.
class ManagerLoadEvents final : public VRMovieLoadEventSink {
 public:
  void HandleMovieLoadEvent(std::int32_t code, const std::u16string& path) override {
    VRExportVideoManager::GetInstance().HandleMovieLoadEvent(code, path);
  }
};

// The export log over the process-wide processing-log writer, which is
// made at the end of start-up (after this wiring) and asked for at each
// use.
class ProgramExportLog final : public VRExportLog {
 public:
  bool IsEnabled() override { return Log().IsEnabled(); }
  void AddExportLog(const VRExportParam& job, const std::u16string& path) override { Log().AddExportLog(job, path); }
  void EndProcess(const std::u16string& path, std::int32_t status) override { Log().EndProcess(path, status); }
  void WriteLogFile() override { Log().WriteLogFile(); }

 private:
  // Builds a new wrapper for each call, so whatever must last from AddExportLog to WriteLogFile
  // has to live outside it: the wrapper is gone when the call returns.
  static VRProcessExportLog Log() {
    return VRProcessExportLog(GetProcessLogWriter(), [](std::uint32_t id) { return LoadResString(id); });
  }
};

// The view service's volume: the audio renderer of the shown movie.
class PlayerAudio final : public VRPlayerAudioControl {
 public:
  // Asks for the graph each time, since the one in use changes with the clip. With no graph, or a
  // graph without audio, the result is E_FAIL and no volume is set; otherwise the level goes on
  // unscaled and put_Volume's own result comes back.
  std::int32_t SetAudioLevel(std::int32_t level) override {
    hlx::playback::VRDirectShowGraph* graph = VRPlayer::GetInstance().CurrentGraph();
    hlx::dshow::IBasicAudio* audio = graph ? graph->BasicAudio() : nullptr;
    if (audio == nullptr) return hlx::com::E_FAIL;
    return audio->put_Volume(level);
  }
};

// One of each for the life of the process, like the manager and the queue
// they serve.
ManagerOpenQueue& OpenQueueOfManager() {
  // Made at the first call and at one address from then on, so the raw pointer given to the
  // manager stays good after the wiring returns.
  static ManagerOpenQueue queue;
  return queue;
}
ManagerLoadEvents& LoadEventsOfManager() {
  static ManagerLoadEvents events;
  return events;
}
ProgramExportLog& ExportLog() {
  static ProgramExportLog log;
  return log;
}
PlayerAudio& Audio() {
  static PlayerAudio audio;
  return audio;
}

}  // namespace

int VRShowProgramMessage(int number) {
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application object there is no event loop to post to, so the caller gets the same 1
  // as a worker thread.
  if (application == nullptr) return 1;
  if (QThread::currentThread() == application->thread()) return ShowMessageByNumber(number);
  DebugPrint("VRShowProgramMessage: message %d posted from a worker thread\n", number);
  // The number is captured by value because this call returns before the dialog opens. The user's
  // answer is dropped here, so code on a worker thread cannot branch on it.
  QMetaObject::invokeMethod(application, [number] { ShowMessageByNumber(number); }, Qt::QueuedConnection);
  return 1;
}

void VRWireProgramServices(VRAppControl& control, VRMainFrame& frame) {
  VROptraStabHelper& stab = VROptraStabHelper::GetInstance();
  VRMovieOpenQueue& openQueue = VRMovieOpenQueue::GetInstance();
  VRExportVideoManager& manager = VRExportVideoManager::GetInstance();

  control.showMessage = VRShowProgramMessage;
  control.clickWhiteBalance = VRClickWhiteBalanceOfFrame;
  if (control.serviceManagerPointer != nullptr) control.serviceManagerPointer->viewService.player = &Audio();

  auto* view = dynamic_cast<CMovieView*>(frame.Pane(VRFramePane::MovieView));
  // Turns null when the view is destroyed, so the two hooks below may outlive it and then do
  // nothing.
  const QPointer<CMovieView> guardedView(view);
  if (auto* list = dynamic_cast<VRCategorizeListController*>(control.categorizeListController.get()); list && view)
    list->clearMoviePicture = [guardedView] {
      if (guardedView) guardedView->ClearPicture(false);
    };
  if (control.headerController && view)
    control.headerController->clearMoviePicture = [guardedView](bool hide) {
      if (guardedView) guardedView->ClearPicture(hide);
    };

  if (control.settingController) {
    control.settingController->stabQueue = &stab;
    control.settingController->openQueue = &openQueue;
  }
  if (control.menuController) {
    control.menuController->stabQueue = &stab;
    control.menuController->openQueue = &openQueue;
  }

  if (auto* exporter = dynamic_cast<VRExportVideoController*>(control.exportVideoController.get())) {
    VRExportVideoEnvironment& env = exporter->Environment();
    env.pendingSeekFrame = [](std::int64_t& frame) { return VRPlayer::GetInstance().GetPendingSeekFrame(frame); };
    // The image controller is looked up when the handler is asked for, so one set after this
    // wiring is still found; the result is null if there is none or it is no progress handler.
    // `control` has to outlive this hook.
    VRAppControl* app = &control;
    env.imageExportHandler = [app]() -> VRExportProgressHandler* {
      return dynamic_cast<VRExportProgressHandler*>(app->exportImageController.get());
    };
  }

  VRExportManagerServices services;
  services.openQueue = &OpenQueueOfManager();
  services.stabHelper = &stab;
  services.log = &ExportLog();
  services.exporters = &VRDefaultExporterFactory::GetInstance();
  manager.SetServices(services);
  openQueue.SetExportManager(&LoadEventsOfManager());
}
