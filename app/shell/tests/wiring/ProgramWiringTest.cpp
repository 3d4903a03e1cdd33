// The program's own start-up (VRRegisterProgramPanes, VRProgramOptions and
// CHalvista::InitInstance, as build/bin/Halvista runs them) leaves no hook,
// queue or service of its controllers, panes, export side and playback
// side empty. Every empty one is named. A hook that may stay empty by
// design is listed in kOptional with the reason. And each hook it sets does
// its job: a table of cases, each running the program's own wiring and
// failing when the hook is set to something that compiles but does
// another thing.
#include <gtest/gtest.h>

#include <QApplication>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/export/VRExportManager.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/exportui/VRExportVideoController.h"
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/usage/VRUsageSurveyController.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/controllers/VRHeaderController.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/program/VRProgramPlayback.h"
#include "app/shell/program/VRProgramWiring.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/Poster.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/movies/MakerClips.h"

namespace fs = std::filesystem;

namespace {

// Seams that stay empty in the program by design:
// - VRAppControl::calibrationVersionOf, hasStabParams, isStabCompatible:
//   unset, the controller asks the optical transform library itself;
// - the movie export environment's poster and mainFramePoster (the
//   process-wide posters when null), checkFolder and sizeFits (the shared
//   helpers when empty) and now (the system clock when empty).
// Nothing else may be empty.

class Seams {
 public:
  template <typename T>
  void Need(const char* name, const T& hook) {
    if (!static_cast<bool>(hook)) empty_.push_back(name);
  }
  std::string Empty() const {
    std::string text;
    for (const std::string& name : empty_) text += name + "\n";
    return text;
  }

 private:
  std::vector<std::string> empty_;
};

class ProgramWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("halvista-wiring-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("HALVISTA_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // The start-up offers the encoder host's software device itself.
    ::unsetenv("HALVISTA_GPUENC_SOFTWARE");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void TearDown() override {
    program_.reset();
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }

  // The program as build/bin/Halvista starts it, without a start folder
  // and with its window hidden.
  CHalvista& Start(const std::vector<std::u16string>& arguments = {}) {
    poster_ = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster_);
    VRRegisterProgramPanes();
    CHalvistaOptions options = VRProgramOptions(poster_);
    options.instanceFolder = (root_ / "instance").string();
    options.showWindow = false;
    program_ = std::make_unique<CHalvista>(std::move(options));
    EXPECT_TRUE(program_->InitInstance(arguments));
    return *program_;
  }

  static inline fs::path root_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  std::unique_ptr<CHalvista> program_;
};

TEST_F(ProgramWiring, StartUpLeavesNoSeamEmpty) {
  CHalvista& program = Start();
  VRAppControl* control = program.Control();
  ASSERT_NE(control, nullptr);
  Seams s;

  s.Need("VRAppControl::showMessage", control->showMessage);
  s.Need("VRAppControl::clickWhiteBalance", control->clickWhiteBalance);
  s.Need("VRAppControl::movieViewWindowOf", control->movieViewWindowOf);
  s.Need("VRAppControl::stillService", control->stillService);
  s.Need("VRAppControl::moviePlayback", control->moviePlayback);
  s.Need("VRAppControl::mainFrame", control->mainFrame);
  s.Need("VRAppControl::processorCapability", control->processorCapability);
  s.Need("VRAppControl::usageSurveyController", control->usageSurveyController);
  s.Need("VRAppControl::stabParamQueue", control->getStabParamQueue());
  s.Need("VRServiceManager::viewService.player", program.Services()->viewService.player);

  auto* list = dynamic_cast<VRCategorizeListController*>(control->categorizeListController.get());
  s.Need("VRAppControl::categorizeListController", list);
  if (list != nullptr) {
    s.Need("VRCategorizeListController::panel", list->panel);
    s.Need("VRCategorizeListController::usageController", list->usageController);
    s.Need("VRCategorizeListController::stabQueue", list->stabQueue);
    s.Need("VRCategorizeListController::clearMoviePicture", list->clearMoviePicture);
  }

  s.Need("VRAppControl::menuController", control->menuController);
  if (VRMenuController* menu = control->menuController.get()) {
    s.Need("VRMenuController::view", menu->view);
    s.Need("VRMenuController::player", menu->player);
    s.Need("VRMenuController::imageService", menu->imageService);
    s.Need("VRMenuController::stabQueue", menu->stabQueue);
    s.Need("VRMenuController::openQueue", menu->openQueue);
  }
  s.Need("VRAppControl::headerController", control->headerController);
  if (VRHeaderController* header = control->headerController.get()) {
    s.Need("VRHeaderController::view", header->view);
    s.Need("VRHeaderController::usageSurvey", header->usageSurvey);
    s.Need("VRHeaderController::player", header->player);
    s.Need("VRHeaderController::imageService", header->imageService);
    s.Need("VRHeaderController::clearMoviePicture", header->clearMoviePicture);
  }
  s.Need("VRAppControl::metaDataController", control->metaDataController);
  if (VRMetaDataController* meta = control->metaDataController.get()) s.Need("VRMetaDataController::view", meta->view);
  s.Need("VRAppControl::settingController", control->settingController);
  if (VRSettingController* setting = control->settingController.get()) {
    s.Need("VRSettingController::view", setting->view);
    s.Need("VRSettingController::player", setting->player);
    s.Need("VRSettingController::imageService", setting->imageService);
    s.Need("VRSettingController::stabQueue", setting->stabQueue);
    s.Need("VRSettingController::openQueue", setting->openQueue);
  }
  s.Need("VRAppControl::viewController", control->viewController);
  if (VRViewController* view = control->viewController.get()) {
    s.Need("VRViewController::viewService", view->viewService);
    s.Need("VRViewController::movieViewWindow", view->movieViewWindow);
    s.Need("VRViewController::movieView", view->movieView);
    s.Need("VRViewController::player", view->player);
  }

  s.Need("VRAppControl::exportImageController", control->exportImageController);
  auto* exporter = dynamic_cast<VRExportVideoController*>(control->exportVideoController.get());
  s.Need("VRAppControl::exportVideoController", exporter);
  if (exporter != nullptr) {
    const VRExportVideoEnvironment& e = exporter->Environment();
    s.Need("VRExportVideoEnvironment::manager", e.manager);
    s.Need("VRExportVideoEnvironment::usage", e.usage);
    s.Need("VRExportVideoEnvironment::showMessage", e.showMessage);
    s.Need("VRExportVideoEnvironment::showText", e.showText);
    s.Need("VRExportVideoEnvironment::readMainProperty", e.readMainProperty);
    s.Need("VRExportVideoEnvironment::isStabCompatible", e.isStabCompatible);
    s.Need("VRExportVideoEnvironment::hasStabParams", e.hasStabParams);
    s.Need("VRExportVideoEnvironment::pendingSeekFrame", e.pendingSeekFrame);
    s.Need("VRExportVideoEnvironment::clearOpenQueueExportFlag", e.clearOpenQueueExportFlag);
    s.Need("VRExportVideoEnvironment::clearStabExportWaiting", e.clearStabExportWaiting);
    s.Need("VRExportVideoEnvironment::handleFileSelect", e.handleFileSelect);
    s.Need("VRExportVideoEnvironment::makeProgressDialog", e.makeProgressDialog);
    s.Need("VRExportVideoEnvironment::imageExportHandler", e.imageExportHandler);
  }

  const VRExportManagerServices services = VRExportVideoManager::GetInstance().GetServices();
  s.Need("VRExportManagerServices::openQueue", services.openQueue);
  s.Need("VRExportManagerServices::stabHelper", services.stabHelper);
  s.Need("VRExportManagerServices::log", services.log);
  s.Need("VRExportManagerServices::exporters", services.exporters);
  s.Need("VRMovieOpenQueue::exportManager", VRMovieOpenQueue::GetInstance().GetExportManager());

  const VROptraStabServices& stab = VROptraStabHelper::GetInstance().Services();
  s.Need("VROptraStabServices::creator", stab.creator);
  s.Need("VROptraStabServices::isStabCompatible", stab.isStabCompatible);
  s.Need("VROptraStabServices::workerThreadCount", stab.workerThreadCount);
  s.Need("VROptraStabServices::createCPU", stab.createCPU);
  s.Need("VROptraStabServices::createCUDA", stab.createCUDA);
  s.Need("VROptraStabServices::calibrationDone", stab.calibrationDone);
  s.Need("VROptraStabServices::fileExists", stab.fileExists);
  s.Need("VROptraStabServices::clipDuration", stab.clipDuration);
  s.Need("VROptraStabServices::readSideCar", stab.readSideCar);
  s.Need("VROptraStabServices::exportEvent", stab.exportEvent);
  s.Need("VROptraStabServices::post", stab.post);
  s.Need("VROptraStabServices::logWriter", stab.logWriter);
  s.Need("VROptraStabServices::text", stab.text);
  s.Need("VROptraStabServices::sleep", stab.sleep);

  EXPECT_EQ(s.Empty(), "") << "the program's start-up leaves these empty";
}

// The hooks reach the program's own objects, not just anything.
TEST_F(ProgramWiring, QueuesAreTheProcessWideOnes) {
  CHalvista& program = Start();
  VRAppControl* control = program.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(control->settingController, nullptr);
  ASSERT_NE(control->menuController, nullptr);
  VROptraStabHelper& stab = VROptraStabHelper::GetInstance();
  VRMovieOpenQueue& open = VRMovieOpenQueue::GetInstance();
  EXPECT_EQ(control->settingController->stabQueue, static_cast<VRStabParamQueue*>(&stab));
  EXPECT_EQ(control->settingController->openQueue, static_cast<VRClipOpenRequests*>(&open));
  EXPECT_EQ(control->menuController->stabQueue, static_cast<VRStabParamQueue*>(&stab));
  EXPECT_EQ(control->menuController->openQueue, static_cast<VRMovieOpenQueueSettings*>(&open));
  EXPECT_EQ(VRExportVideoManager::GetInstance().GetServices().stabHelper, static_cast<VRExportStabHelper*>(&stab));
}

// The dialogs shown, answered at once with their first button.
class CountingPresenter final : public VRMessagePresenter {
 public:
  int Present(VRMessageDialog& dialog) override {
    texts.push_back(dialog.MessageText().toStdU16String());
    return 1;
  }
  std::vector<std::u16string> texts;
};

// A worker thread's message is posted to the GUI thread: the worker gets
// "not shown" at once and never waits; the GUI thread shows it when it
// next runs its events. The GUI thread's own message is shown and answered.
TEST(ProgramMessages, AWorkerPostsTheGuiThreadShows) {
  auto presenter = std::make_shared<CountingPresenter>();
  SetMessagePresenter(presenter);
  int answer = 0;
  std::thread worker([&answer] { answer = VRShowProgramMessage(51); });
  worker.join();  // returns although the GUI thread has not run its events
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(presenter->texts.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(presenter->texts.size(), 1u);
  VRShowProgramMessage(51);  // on the GUI thread: shown at once
  EXPECT_EQ(presenter->texts.size(), 2u);
  SetMessagePresenter(nullptr);
}

// A clip opened with stabilisation on asks the transform for it (the
// filter uses it only when the clip's data of that mode loads).
TEST(ProgramLoadRequest, CarriesTheClipsStabilisation) {
  VRMovieLoadRequest on;
  on.optra.blurState = true;
  on.optra.blurMode = 2;   // strength
  on.optra.blurMode2 = 3;  // detection mode
  const VRDSLoadRequest stabilised = VRMakeDSLoadRequest(on);
  EXPECT_TRUE(stabilised.optraSetting.stabilisationEnabled);
  EXPECT_EQ(stabilised.optraSetting.stabilisationCorrection, 2);
  EXPECT_EQ(stabilised.optraSetting.stabilisationMode, 3);

  VRMovieLoadRequest off = on;
  off.optra.blurState = false;
  const VRDSLoadRequest plain = VRMakeDSLoadRequest(off);
  EXPECT_FALSE(plain.optraSetting.stabilisationEnabled);
  EXPECT_EQ(plain.optraSetting.stabilisationMode, 0);
}

// ---- Each seam does its job

// What a seam's case is given: the started program and a folder of its own
// for files it writes.
struct SeamContext {
  CHalvista& program;
  VRAppControl& control;
  fs::path folder;
};

struct SeamCase {
  const char* name;
  void (*check)(SeamContext& context);
};
void PrintTo(const SeamCase& c, std::ostream* out) { *out << c.name; }

// The movie view's still, as the image service hands it over.
bool ShowStill(CMovieView& view, AppModel& app) {
  app.CurrentMode = kVRImageMode;
  auto image = std::make_unique<VRRenderedImage>();
  image->width = 8;
  image->height = 4;
  image->pixels.assign(std::size_t{8} * 4 * 3, 200);
  auto poster = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
  if (!poster) return false;
  poster->Post(view.Window(), kVRMsgRenderedImage, 0, 0, hlx::ui::Payload(std::move(image)));
  QCoreApplication::processEvents();
  return !view.Still().isNull();
}

CMovieView* MovieViewOf(CHalvista& program) {
  return dynamic_cast<CMovieView*>(program.Frame()->Pane(VRFramePane::MovieView));
}

void ShowMessageShowsTheNumberedMessage(SeamContext& c) {
  auto presenter = std::make_shared<CountingPresenter>();
  SetMessagePresenter(presenter);
  ShowMessageByNumber(51);
  ShowMessageByNumber(52);
  ASSERT_EQ(presenter->texts.size(), 2u);
  ASSERT_NE(presenter->texts[0], presenter->texts[1]);
  const std::u16string expected = presenter->texts[0];
  presenter->texts.clear();
  c.control.showMessage(51);
  SetMessagePresenter(nullptr);
  ASSERT_EQ(presenter->texts.size(), 1u) << "the controller's message was not shown";
  EXPECT_EQ(presenter->texts[0], expected);
}

// A raw clip whose left half is reddish and right half bluish: the gains
// measured at a point on the left make it grey.
void ClickWhiteBalanceMeasuresThePickedPoint(SeamContext& c) {
  AppModel& app = *c.control.appModel;
  ASSERT_NE(app.krxSdkFunc.KrxInitializeSDK, nullptr) << "the raw-movie SDK did not load beside the program";
  hlx::testkrx::KrxClip clip;
  clip.width = 512;
  clip.height = 256;
  clip.frames = clip.metadataSamples = 4;
  clip.scene.resize(std::size_t(clip.width) * clip.height * 3);
  for (std::uint32_t y = 0; y < clip.height; ++y)
    for (std::uint32_t x = 0; x < clip.width; ++x) {
      std::uint16_t* p = &clip.scene[(std::size_t(y) * clip.width + x) * 3];
      const bool left = x < clip.width / 2u;
      p[0] = left ? 40000 : 20000;
      p[1] = 30000;
      p[2] = left ? 20000 : 40000;
    }
  const std::string path = (c.folder / "TINTED1.KRX").string();
  ASSERT_TRUE(hlx::testkrx::WriteKrxClip(clip, path));
  const std::array<std::uint8_t, 16> result =
      c.control.clickWhiteBalance(std::u16string(path.begin(), path.end()), app.krxSdkFunc, 2, 40, 128);
  float gains[3] = {};
  std::uint32_t mark = 0;
  std::memcpy(gains, result.data(), sizeof gains);
  std::memcpy(&mark, result.data() + 12, sizeof mark);
  EXPECT_EQ(mark, 0x3142574Bu) << "no measured gains";
  EXPECT_NEAR(gains[0], 0.75f, 0.02f);
  EXPECT_NEAR(gains[1], 1.0f, 1e-4f);
  EXPECT_NEAR(gains[2], 1.5f, 0.02f);
}

void ClipListClearsTheMoviePicture(SeamContext& c) {
  CMovieView* view = MovieViewOf(c.program);
  ASSERT_NE(view, nullptr);
  auto* list = dynamic_cast<VRCategorizeListController*>(c.control.categorizeListController.get());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ShowStill(*view, *c.control.appModel));
  list->clearMoviePicture();
  EXPECT_TRUE(view->Still().isNull()) << "the still stays in the movie view";
}

void HeaderClearsTheMoviePicture(SeamContext& c) {
  CMovieView* view = MovieViewOf(c.program);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(c.control.headerController, nullptr);
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    ASSERT_TRUE(ShowStill(*view, *c.control.appModel));
    c.control.headerController->clearMoviePicture(hide);
    EXPECT_TRUE(view->Still().isNull()) << "the still stays in the movie view";
  }
}

// Without a shown clip the player has no frame to return to; the hook says
// so, as the player does, and leaves the frame alone.
void PendingSeekFrameIsThePlayers(SeamContext& c) {
  auto* exporter = dynamic_cast<VRExportVideoController*>(c.control.exportVideoController.get());
  ASSERT_NE(exporter, nullptr);
  std::int64_t players = -7;
  const bool playerHas = hlx::playback::VRPlayer::GetInstance().GetPendingSeekFrame(players);
  std::int64_t frame = -7;
  EXPECT_EQ(exporter->Environment().pendingSeekFrame(frame), playerHas);
  EXPECT_EQ(frame, players);
}

void ImageExportHandlerIsTheStillExportController(SeamContext& c) {
  auto* exporter = dynamic_cast<VRExportVideoController*>(c.control.exportVideoController.get());
  ASSERT_NE(exporter, nullptr);
  auto* still = dynamic_cast<VRExportProgressHandler*>(c.control.exportImageController.get());
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(exporter->Environment().imageExportHandler(), still);
}

// The export manager suspends the clip-open queue while it exports.
void ManagerSuspendsTheClipOpenQueue(SeamContext&) {
  const VRExportManagerServices services = VRExportVideoManager::GetInstance().GetServices();
  ASSERT_NE(services.openQueue, nullptr);
  VRMovieOpenQueue& queue = VRMovieOpenQueue::GetInstance();
  services.openQueue->SetSuspended(true, false);
  EXPECT_TRUE(queue.IsExportMode());
  services.openQueue->SetSuspended(false, false);
  EXPECT_FALSE(queue.IsExportMode());
}

void ManagerMakesTheProgramsExporters(SeamContext&) {
  const VRExportManagerServices services = VRExportVideoManager::GetInstance().GetServices();
  EXPECT_EQ(services.exporters, &VRDefaultExporterFactory::GetInstance());
}

// The view-control bar reaches the settings controller: when the selection
// goes, the development values return to their defaults. The settings pane
// does the same on its own, so it is let go of the models first.
void ViewControlBarResetsTheDevelopmentWhenTheSelectionGoes(SeamContext& c) {
  AppModel& app = *c.control.appModel;
  auto* settingsPane = dynamic_cast<BaseViewModel*>(c.program.Frame()->Pane(VRFramePane::Setting));
  ASSERT_NE(settingsPane, nullptr);
  settingsPane->DetachModels();
  ASSERT_NE(app.settingModel, nullptr);
  ASSERT_NE(app.categorizeListModel, nullptr);
  SettingModel& setting = *app.settingModel;
  setting.ExportDialogOpen = false;
  setting.BrightnessValue = 123;
  setting.SharpnessState = true;
  app.categorizeListModel->fileSelectedIndex = -1;
  app.categorizeListModel->NotifyDataChanged(&app.categorizeListModel->fileSelectedIndex);
  QCoreApplication::processEvents();
  EXPECT_EQ(setting.BrightnessValue, 300) << "the development values were not reset";
  EXPECT_FALSE(setting.SharpnessState);
}

// The view-control bar's sides: when the selection goes, the bar has the
// movie view drop its picture. The view would drop it on its own, so it is
// let go of the models first.
void ViewControlBarClearsTheMovieViewWhenTheSelectionGoes(SeamContext& c) {
  CMovieView* view = MovieViewOf(c.program);
  ASSERT_NE(view, nullptr);
  AppModel& app = *c.control.appModel;
  ASSERT_TRUE(ShowStill(*view, app));
  view->Unregister();
  app.categorizeListModel->fileSelectedIndex = -1;
  app.categorizeListModel->NotifyDataChanged(&app.categorizeListModel->fileSelectedIndex);
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->Still().isNull()) << "the still stays in the movie view";
}

// The frame's services reach the process-wide stabilisation helper and
// clip-open queue: what they answer is what the queue answers.
void FrameServicesReachTheProcessWideQueues(SeamContext&) {
  const CHalvistaOptions options = VRProgramOptions(std::make_shared<hlx::ui::Poster>());
  const VRMainFrameServices& services = options.frameServices;
  ASSERT_TRUE(services.stabQueue && services.currentOpenIsForExport && services.cancelOpenRequest);
  EXPECT_EQ(services.stabQueue(), static_cast<VRStabParamQueue*>(&VROptraStabHelper::GetInstance()));
  VRMovieOpenQueue& queue = VRMovieOpenQueue::GetInstance();
  EXPECT_EQ(services.currentOpenIsForExport(), (queue.GetCurrentFlags() & kVRMovieOpenForExport) != 0);
  const std::u16string nowhere = u"/nowhere/A001.MP4";
  EXPECT_FALSE(services.cancelOpenRequest(nowhere)) << "a clip the queue never had was cancelled";
}

// The help menu's two entries: the manual of the source tree or beside the
// program, and the program's documents folder.
void FrameServicesOpenTheManualAndTheDocuments(SeamContext&) {
  const CHalvistaOptions options = VRProgramOptions(std::make_shared<hlx::ui::Poster>());
  const VRMainFrameServices& services = options.frameServices;
  const fs::path manual = services.manualUrl.toStdString();
  EXPECT_EQ(manual.filename(), "README.md");
  EXPECT_TRUE(fs::is_regular_file(manual)) << manual;
  EXPECT_EQ(services.localDocumentsFolder.toStdU16String(), HalvistaCommon::GetAppDocumentsFolder());
}

const SeamCase kSeamCases[] = {
    {"ShowMessageShowsTheNumberedMessage", ShowMessageShowsTheNumberedMessage},
    {"ClickWhiteBalanceMeasuresThePickedPoint", ClickWhiteBalanceMeasuresThePickedPoint},
    {"ClipListClearsTheMoviePicture", ClipListClearsTheMoviePicture},
    {"HeaderClearsTheMoviePicture", HeaderClearsTheMoviePicture},
    {"PendingSeekFrameIsThePlayers", PendingSeekFrameIsThePlayers},
    {"ImageExportHandlerIsTheStillExportController", ImageExportHandlerIsTheStillExportController},
    {"ManagerSuspendsTheClipOpenQueue", ManagerSuspendsTheClipOpenQueue},
    {"ManagerMakesTheProgramsExporters", ManagerMakesTheProgramsExporters},
    {"ViewControlBarResetsTheDevelopmentWhenTheSelectionGoes", ViewControlBarResetsTheDevelopmentWhenTheSelectionGoes},
    {"ViewControlBarClearsTheMovieViewWhenTheSelectionGoes", ViewControlBarClearsTheMovieViewWhenTheSelectionGoes},
    {"FrameServicesReachTheProcessWideQueues", FrameServicesReachTheProcessWideQueues},
    {"FrameServicesOpenTheManualAndTheDocuments", FrameServicesOpenTheManualAndTheDocuments},
};

class EachSeam : public ProgramWiring, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(EachSeam, DoesItsJob) {
  CHalvista& program = Start();
  ASSERT_NE(program.Control(), nullptr);
  const fs::path folder = root_ / GetParam().name;
  fs::create_directories(folder);
  SeamContext context{program, *program.Control(), folder};
  GetParam().check(context);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

INSTANTIATE_TEST_SUITE_P(Program, EachSeam, ::testing::ValuesIn(kSeamCases),
                         [](const ::testing::TestParamInfo<SeamCase>& info) { return std::string(info.param.name); });

// ---- Each start-up call has its effect

// Pumps the GUI thread's events until `done` or the time is up.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct StartUpCase {
  const char* name;
  // The program's arguments, made in the case's own folder.
  std::vector<std::u16string> (*arguments)(const fs::path& folder);
  void (*check)(SeamContext& context);
};
void PrintTo(const StartUpCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::u16string> NoArguments(const fs::path&) { return {}; }

// A folder of one clip the program lists, without its side-car.
std::vector<std::u16string> FolderOfOneClip(const fs::path& folder) {
  // The size of a camera the information manager knows.
  hlx::testmovies::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = 3;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  std::string error;
  const std::string made = hlx::testmovies::MakeClip(shape, &error);
  EXPECT_FALSE(made.empty()) << error;
  if (made.empty()) return {};
  std::error_code ec;
  fs::copy_file(made, folder / "A001.MP4", ec);
  fs::remove(made, ec);
  return {folder.u16string()};
}

// The encoder probe of the export model finds the encoder host's software
// HEVC device, which the start-up offers before the probe runs.
void TheEncoderProbeFindsTheSoftwareHevcDevice(SeamContext& c) {
  const fs::path host = fs::path(hlx::dynlib::ProgramFolder()) / "libGpuEncBridge.so";
  if (!fs::exists(host)) GTEST_SKIP() << "no encoder host at " << host;
  ASSERT_NE(c.control.appModel->exportVideoModel, nullptr);
  EXPECT_TRUE(c.control.appModel->exportVideoModel->CanUseNVEncHEVC420)
      << "the export model does not offer the HEVC formats";
}

// The usage survey starts: its report waits in the user's temporary folder.
void TheUsageFeedWritesItsReport(SeamContext& c) {
  auto* survey = dynamic_cast<VRUsageSurveyController*>(c.control.usageSurveyController.get());
  ASSERT_NE(survey, nullptr);
  ASSERT_FALSE(survey->ReportPath().empty()) << "the usage survey was not started";
  const fs::path report(survey->ReportPath());
  EXPECT_TRUE(fs::exists(report));
  std::error_code ec;
  fs::remove(report, ec);
}

// The start folder's clips get their side-cars as the folder opens.
void TheStartFolderSideCarsAreChecked(SeamContext& c) {
  AppModel& app = *c.control.appModel;
  ASSERT_TRUE(PumpUntil([&] { return app.categorizeListModel->listMP4.size() == 1; }, std::chrono::seconds(30)))
      << "the clip was not listed";
  const fs::path sideCar(SideCarPathOfClip((c.folder / "A001.MP4").u16string()));
  EXPECT_TRUE(PumpUntil([&] { return fs::exists(sideCar); }, std::chrono::seconds(5)))
      << "no side-car beside the clip";
}

const StartUpCase kStartUpCases[] = {
    {"TheEncoderProbeFindsTheSoftwareHevcDevice", NoArguments, TheEncoderProbeFindsTheSoftwareHevcDevice},
    {"TheUsageFeedWritesItsReport", NoArguments, TheUsageFeedWritesItsReport},
    {"TheStartFolderSideCarsAreChecked", FolderOfOneClip, TheStartFolderSideCarsAreChecked},
};

class EachStartUpCall : public ProgramWiring, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(EachStartUpCall, HasItsEffect) {
  const fs::path folder = root_ / GetParam().name;
  fs::create_directories(folder);
  // A message the start-up shows is answered at once and told.
  auto presenter = std::make_shared<CountingPresenter>();
  SetMessagePresenter(presenter);
  CHalvista& program = Start(GetParam().arguments(folder));
  ASSERT_NE(program.Control(), nullptr);
  SeamContext context{program, *program.Control(), folder};
  GetParam().check(context);
  program_.reset();
  SetMessagePresenter(nullptr);
  for (const std::u16string& text : presenter->texts)
    ADD_FAILURE() << "the start-up showed: " << QString::fromStdU16String(text).toStdString();
  std::error_code ec;
  fs::remove_all(folder, ec);
}

INSTANTIATE_TEST_SUITE_P(Program, EachStartUpCall, ::testing::ValuesIn(kStartUpCases),
                         [](const ::testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

}  // namespace
