// The program Halvista: the Qt application, the poster through which
// worker threads reach the GUI, the program's neighbours of the
// application controller and of the main frame, and the application
// object's start-up. Without a display it says so in one line and ends.
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/export/VRExportManager.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/exportui/VRExportImageProgram.h"
#include "app/exportui/VRExportVideoProgram.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/panels/VRHeaderMetaPanes.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/shell/CHalvista.h"
#include "app/shell/HalvistaCommon.h"
#include "app/shell/VRAppControl.h"
#include "app/shell/VRClipListController.h"
#include "app/ui/VRMainWindowPosterAdapter.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/Poster.h"

namespace {

// Any one variable that is set and not empty is enough, so QT_QPA_PLATFORM=offscreen lets the
// program start with neither DISPLAY nor WAYLAND_DISPLAY. Only the environment is read: a display
// that is named but cannot be reached still passes here.
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The README of the source tree the program was built in, else one beside
// the program.
QString ManualPath(const std::string& programFolder) {
  const QString folder = QString::fromStdString(programFolder);
  // The copy beside the program wins when both exist. The canonical path carries no "/../.." steps
  // or links; with neither file the result is an empty string.
  for (const QString& candidate : {folder + "/README.md", folder + "/../../README.md"}) {
    const QFileInfo info(candidate);
    if (info.isFile()) return info.canonicalFilePath();
  }
  return {};
}

// The lambdas capture nothing and ask for each singleton at the moment of the call, so filling
// this table does not touch the open queue or the export manager. The manual path and the
// documents folder, by contrast, are worked out once, here.
VRMainFrameServices ProgramFrameServices(const std::string& programFolder) {
  VRMainFrameServices services;
  services.stabQueue = []() -> VRStabParamQueue* { return &VROptraStabHelper::GetInstance(); };
  services.hasStabParams = [](const std::u16string& path, std::int32_t mode) {
    return HLXOptraDLL::HasOptraParamEx(path.c_str(), static_cast<StabParamMode>(mode));
  };
  services.openNextClip = [] { VRMovieOpenQueue::GetInstance().OpenNext(); };
  services.currentOpenIsForExport = [] {
    return (VRMovieOpenQueue::GetInstance().GetCurrentFlags() & kVRMovieOpenForExport) != 0;
  };
  services.cancelOpenRequest = [](const std::u16string& path) {
    return VRMovieOpenQueue::GetInstance().CancelRequest(path);
  };
  services.movieLoadEvent = [](std::int32_t event, const std::u16string& path) {
    VRExportVideoManager::GetInstance().HandleMovieLoadEvent(event, path);
  };
  services.applyMovieCalibration = [](const std::u16string& path) {
    VRExportVideoManager::GetInstance().ApplyMovieCalibration(path);
  };
  services.continueExport = [] { VRExportVideoManager::GetInstance().ContinueExportVideo(); };
  services.manualUrl = ManualPath(programFolder);
  services.localDocumentsFolder = QString::fromStdU16String(HalvistaCommon::GetAppDocumentsFolder());
  return services;
}

}  // namespace

int main(int argc, char** argv) {
  // This has to come before QApplication: Qt aborts the process when it can start no platform
  // plugin, which would leave no room for a one-line message and exit status 1.
  if (!HasDisplay()) {
    std::fprintf(stderr, "Halvista: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n");
    return 1;
  }
  QApplication application(argc, argv);
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);

  // The panes the frame asks its factory for by name.
  RegisterHeaderAndMetaDataPanes();
  RegisterSettingPanel();
  VRPaneFactory::Instance().Register(
      "ViewControlPanel", [](const VRPaneContext& c) { return VRMakeViewControlPanel(c.control, c.parent); });

  const std::string programFolder = hlx::dynlib::ProgramFolder();
  CHalvistaOptions options;
  options.frameServices = ProgramFrameServices(programFolder);
  // Both the poster adapter and the clip list controller need the main window's id, so they are
  // made in this callback and not here in main. The poster is captured by value, which keeps it
  // alive for as long as the callback exists.
  options.neighbours = [poster](hlx::ui::WindowId mainWindow) {
    VRSetMainWindowPoster(std::make_shared<VRMainWindowPosterAdapter>(poster, mainWindow));
    // Starts from the program's own set and replaces single entries, so makeProcessorCapability,
    // makeUsageSurvey and productVersion stay as VRProgramNeighbours gave them.
    VRAppControlNeighbours neighbours = VRProgramNeighbours();
    neighbours.makeClipList = [mainWindow](VRAppControl& control) -> std::shared_ptr<VRClipListControl> {
      return VRCategorizeListController::Create(&control, mainWindow);
    };
    neighbours.movieOpenQueue = []() -> VRMovieOpenQueueSettings* { return &VRMovieOpenQueue::GetInstance(); };
    neighbours.stabParamQueue = []() -> VRStabParamQueue* { return &VROptraStabHelper::GetInstance(); };
    neighbours.makeExportVideo = MakeProgramExportVideoController;
    neighbours.makeExportImage = MakeProgramExportImageController;
    return neighbours;
  };

  // The arguments after the program's own, as UTF-16.
  std::vector<std::u16string> arguments;
  const QStringList all = QCoreApplication::arguments();
  // Entry 0 is the program itself. The list comes from Qt and not from argv, so options that
  // QApplication has already consumed do not turn up as clip names.
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdU16String());

  int status = 0;
  {
    // The inner block sets the order of the ending: the program object is destroyed at its closing
    // brace, before the message poster is taken away. The options are moved from and must not be
    // used after this.
    CHalvista program(std::move(options));
    // A false result is no error to the shell: the process ends with status 0 and the event loop
    // never runs.
    if (!program.InitInstance(arguments)) {
      VRSetMainWindowPoster(nullptr);
      return 0;
    }
    status = QApplication::exec();
    // Dropped while the program object still exists, so that during its destruction the main
    // window's adapter is no longer installed.
    VRSetMainWindowPoster(nullptr);
  }
  hlx::ui::SetMessagePoster(nullptr);
  return status;
}
