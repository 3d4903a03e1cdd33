/*
 * Connects the movie export controller to the export manager, the usage survey and the progress
 * dialog, and makes that controller. The ports are thin adapters that hold references, so the
 * manager and the survey must outlive them. Export durations gather in the usage port until the
 * export list is set, which passes both to the survey and starts a new collection. The progress
 * window follows its dialog through a guarded pointer, because the dialog can vanish without it.
 */
#include "app/shell/program/VRExportVideoProgram.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "app/exportui/VROptraStabHelper.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/ui/VRMessageDialog.h"
#include "app/usage/VRUsageExportInfo.h"
#include "app/usage/VRUsageSurveyController.h"
#include "libs/optra/dll/HLXOptraDLL.h"

void VRExportVideoManagerPort::SetupExportVideo(VideoExportAgent* agent, const VRExportQueue& items,
                                                const std::vector<std::u16string>& calibrationList,
                                                const std::vector<std::u16string>& stabilisationList) {
  manager_.SetupExportVideo(agent, items, calibrationList, stabilisationList);
}

void VRExportVideoManagerPort::ResetForNextExport() {
  manager_.CancelExport();
  manager_.SetRates(-1.0, -1.0);
}

// Gives the current exporter's output folder, or an empty string when no exporter is current. The
// local shared pointer holds the exporter while it is asked.
std::u16string VRExportVideoManagerPort::CurrentOutputPath() {
  const CUSharedPtr<VRMovieExporter> exporter = manager_.GetCurrentExporter();
  return exporter ? exporter->GetOutputFolder() : std::u16string();
}

bool VRExportVideoUsagePort::IsCountingOff() { return survey_.IsCountingOff(); }

void VRExportVideoUsagePort::SetMovieExportList(const VRExportQueue& items) {
  // The survey's queues become this export's: its items and the durations
  // its collection gave.
  std::vector<VRUsageExportInfo> infos;
  // Read once before the loop, so all records of one export are built with the same conversion
  // setting.
  const bool equirectangular = survey_.EquirectangularConversion();
  // Items without parameters are left out, so the survey's list can be shorter than the export
  // queue.
  for (const VRExportQueueItem& item : items)
    if (item.param) infos.push_back(VRUsageExportInfo::FromExportItem(*item.param, item.clip, equirectangular));
  survey_.SetMovieExportList(std::move(infos), std::move(durations_));
  // A moved-from vector is valid but its content is not specified; clearing it makes sure the next
  // export starts with no durations.
  durations_.clear();
}

void VRExportVideoUsagePort::PushExportDuration(std::int32_t seconds) { durations_.push_back(seconds); }

void VRExportVideoUsagePort::CountExport(bool movie) { survey_.CountExport(movie); }

// Closes a dialog that is still open; after an earlier Destroy this does nothing.
VRExportVideoProgressWindow::~VRExportVideoProgressWindow() { Destroy(); }

bool VRExportVideoProgressWindow::Create(VRExportProgressOwner* owner) {
  dialog_ = new VR_ProgressDiaglog();
  dialog_->SetOwner(owner);
  if (!dialog_->Create()) {
    // Deleting the dialog also empties the guarded pointer, so after a failed Create the other
    // operations find no dialog and return.
    delete dialog_.data();
    return false;
  }
  return true;
}

void VRExportVideoProgressWindow::ShowCentred() {
  if (dialog_ == nullptr) return;
  // The dialog is shown before it is measured, since a window's frame is known to Qt only once it
  // is on screen.
  dialog_->show();
  // If several main windows are visible, the last one in Qt's list is taken; with none, the dialog
  // stays where it was shown.
  QWidget* main = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) main = widget;
  if (main != nullptr) {
    QRect frame = dialog_->frameGeometry();
    // Frames are used so that title bars count. A main frame of 1000 x 800 at (100, 100) has its
    // centre at (599, 499), and a dialog frame of 400 x 200 then lands at (400, 400).
    frame.moveCenter(main->frameGeometry().center());
    dialog_->move(frame.topLeft());
  }
}

void VRExportVideoProgressWindow::Update(std::unique_ptr<VRExportProgressInfo> info) {
  if (dialog_ != nullptr) dialog_->OnUpdateProgressBar(std::move(info));
}

void VRExportVideoProgressWindow::Destroy() {
  if (dialog_ == nullptr) return;
  dialog_->DestroyDialog();
  // The pointer is forgotten at once, without waiting for the dialog to delete itself, so a late
  // Update or a second Destroy does nothing.
  dialog_ = nullptr;
}

std::unique_ptr<VRExportVideoControl> MakeProgramExportVideoController(VRAppControl& app) {
  VRExportVideoEnvironment env;
  AppModel* model = app.appModel;
  env.appModel = model;
  if (model != nullptr) {
    env.clipList = model->categorizeListModel.get();
    env.exportModel = model->exportVideoModel.get();
    env.menuModel = model->menuModel.get();
    env.collection = model->collectionModel.get();
  }
  env.capability = app.processorCapability.get();
  // The port is made here and shared with env.owned, which keeps env.manager valid for as long as
  // the environment exists.
  auto manager = std::make_shared<VRExportVideoManagerPort>(VRExportVideoManager::GetInstance());
  env.manager = manager.get();
  env.owned.push_back(manager);
  if (auto* survey = dynamic_cast<VRUsageSurveyController*>(app.usageSurveyController.get())) {
    auto usage = std::make_shared<VRExportVideoUsagePort>(*survey);
    env.usage = usage.get();
    env.owned.push_back(usage);
  }
  env.showMessage = [](int number) { return ShowMessageByNumber(number); };
  env.showText = [](int id) { return ShowMessageByTextId(id); };
  env.readMainProperty = [](const std::u16string& path, MediaFileInfo& record) {
    VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
  };
  env.isStabCompatible = [](const std::u16string& path) { return IsClipStabCompatible(path); };
  env.hasStabParams = [](const std::u16string& path, std::int32_t mode) {
    return HLXOptraDLL::HasOptraParamEx(path.c_str(), static_cast<StabParamMode>(mode));
  };
  env.clearOpenQueueExportFlag = [] { VRMovieOpenQueue::GetInstance().SetExportMode(false, false); };
  env.clearStabExportWaiting = [] { VROptraStabHelper::GetInstance().SetExportFlag(false); };
  // A weak pointer, so the export controller does not keep the clip list alive. It is taken now:
  // the clip list controller must already be set on the application controller, or it stays empty
  // and file selections are ignored.
  std::weak_ptr<VRClipListControl> clipList = app.categorizeListController;
  env.handleFileSelect = [clipList](std::int32_t index, bool keep) {
    if (auto list = std::dynamic_pointer_cast<VRCategorizeListController>(clipList.lock()))
      list->handleFileSelect(index, keep);
  };
  env.makeProgressDialog = [] { return std::make_unique<VRExportVideoProgressWindow>(); };
  return std::make_unique<VRExportVideoController>(&app, std::move(env));
}
