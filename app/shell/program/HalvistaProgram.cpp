/*
 * Builds the start-up options for the application object and registers the panes that the main
 * frame asks its factory for. The options are mostly callbacks: the frame's services forward to
 * process-wide queues and managers, which are looked up when a callback runs and not while the
 * options are built. Two callbacks fix the order of the wiring: neighbours runs once the main
 * window's id is known and sets the window poster before it gathers the controller's neighbours,
 * and panesMade runs once the panes exist and connects playback, then the other services.
 */
#include "app/shell/program/HalvistaProgram.h"

#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <string>

#include "app/export/VRExportManager.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRHeaderMetaPanes.h"
#include "app/panels/VRSettingControllerBridge.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/program/CMovieViewPane.h"
#include "app/shell/program/VRExportImageProgram.h"
#include "app/shell/program/VRExportVideoProgram.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/program/VRProgramPlayback.h"
#include "app/shell/program/VRProgramWiring.h"
#include "app/playback/VRImageService.h"
#include "app/ui/VRMainWindowPosterAdapter.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/Poster.h"


namespace {

// The README of the source tree the program was built in, else one beside
// the program.
QString ManualPath(const std::string& programFolder) {
  // The copy beside the program is tried first, then the one two folders up: for a program in
  // /src/build/bin that is /src/README.md. Folders and missing names fail isFile, the path
  // returned has its links and ".." parts resolved, and an empty string means that neither was
  // found.
  const QString folder = QString::fromStdString(programFolder);
  for (const QString& candidate : {folder + "/README.md", folder + "/../../README.md"}) {
    const QFileInfo info(candidate);
    if (info.isFile()) return info.canonicalFilePath();
  }
  return {};
}

VRMainFrameServices ProgramFrameServices(const std::string& programFolder) {
  VRMainFrameServices services;
  services.stabQueue = []() -> VRStabParamQueue* { return &VROptraStabHelper::GetInstance(); };
  services.hasStabParams = [](const std::u16string& path, std::int32_t mode) {
    return HLXOptraDLL::HasOptraParamEx(path.c_str(), static_cast<StabParamMode>(mode));
  };
  services.openNextClip = [] { VRMovieOpenQueue::GetInstance().OpenNext(); };
  // The flags are a bit mask, so the export bit is tested alone and other bits set on the same
  // request do not change the answer.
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
  // There may be no export thread, and then a cancel does nothing. The local shared pointer keeps
  // the thread object alive until Cancel returns, even if the service lets go of it meanwhile.
  services.stillExportCancelled = [] {
    if (const CUSharedPtr<VRImageExportThread> thread = VRImageService::GetInstance().GetExportThread()) thread->Cancel();
  };
  services.closeMovie = [] { hlx::playback::VRPlayer::GetInstance().CloseMovie(); };
  services.manualUrl = ManualPath(programFolder);
  services.localDocumentsFolder = QString::fromStdU16String(HalvistaCommon::GetAppDocumentsFolder());
  return services;
}

// The view-control bar's side of the settings controller: when the
// selection goes, the bar resets the development values through it.
std::unique_ptr<VRSettingControllerIF> SettingControllerFor(VRAppControl* control) {
  // Either the application controller or its settings controller may be absent; the bar is then
  // made with a null bridge. The bridge is built on a reference, so the settings controller has to
  // outlive it.
  VRSettingController* controller = control ? control->getVRSettingController() : nullptr;
  if (controller == nullptr) return nullptr;
  return std::make_unique<VRSettingControllerBridge>(*controller);
}

}  // namespace

void VRRegisterProgramPanes() {
  RegisterHeaderAndMetaDataPanes();
  RegisterSettingPanel();
  RegisterMovieViewPane();
  VRPaneFactory::Instance().Register(
      "CategoryListPanel", [](const VRPaneContext& c) { return VRMakeCategoryListPanel(c.control, c.parent); });
  VRPaneFactory::Instance().Register("ViewControlPanel", [](const VRPaneContext& c) {
    return VRMakeViewControlPanel(c.control, c.parent, SettingControllerFor(c.control));
  });
}

CHalvistaOptions VRProgramOptions(const std::shared_ptr<hlx::ui::Poster>& poster) {
  // Before the export model probes the encoder host for the HEVC formats
  // (the application object's start-up).
  VROfferSoftwareHEVCEncoder();
  const std::string programFolder = hlx::dynlib::ProgramFolder();
  CHalvistaOptions options;
  options.frameServices = ProgramFrameServices(programFolder);
  // Control() and Frame() are dereferenced unchecked, so this must not run before both exist. A
  // playback failure is reported on stderr and the start goes on, with the services still wired.
  options.panesMade = [](CHalvista& program) {
    if (!VRWireProgramPlayback(*program.Control(), *program.Frame()))
      std::fprintf(stderr, "Halvista: the player's threads could not be made; clips will not play\n");
    VRWireProgramServices(*program.Control(), *program.Frame());
  };
  // The poster is captured by value, so the shared pointer lives as long as this callback. The
  // window adapter can't be made earlier because it needs the main window's id.
  options.neighbours = [poster](hlx::ui::WindowId mainWindow) {
    VRSetMainWindowPoster(std::make_shared<VRMainWindowPosterAdapter>(poster, mainWindow));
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
  return options;
}
