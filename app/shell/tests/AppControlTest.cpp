// The application controller over recording fakes of its neighbours: the
// order of construction and teardown, the values it writes at
// construction, the folder hand-over, the usage survey's start and the
// layout saved at close.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/AppControlFakes.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// Events are compared as whole lists, so a missing, extra or swapped call fails the test. The log
// is cleared between the two halves, which leaves only the teardown events for the second
// comparison.
TEST(AppControl, ConstructionAndTeardownOrder) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  EventLog log;
  // The log is declared before the controller because the neighbours go on writing to it while the
  // controller is being destroyed.
  auto control = std::make_unique<VRAppControl>(app.get(), &services, RecordingNeighbours(log));
  EXPECT_EQ(log.events, (std::vector<std::string>{"probe", "survey", "clipList", "exportImage", "exportVideo",
                                                  "queue.sdk", "queue.capability", "queue.processor"}));
  // The controller is its own owner, while the panes below name the controller as theirs.
  EXPECT_EQ(control->owner, control.get());
  EXPECT_EQ(control->serviceManager, &services);
  EXPECT_EQ(control->appModel, app.get());
  ASSERT_TRUE(control->analyzer);
  for (const BaseControl* pane : std::initializer_list<const BaseControl*>{
           control->menuController.get(), control->headerController.get(), control->metaDataController.get(),
           control->settingController.get(), control->viewController.get()}) {
    // A missing pane stops the test here, before the next lines read through the pointer.
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->owner, control.get());
    EXPECT_EQ(pane->serviceManager, &services);
  }
  EXPECT_EQ(control->menuController->menuModel, app->menuModel.get());
  // The header works with the survey controller that the application controller holds, not with
  // one of its own.
  EXPECT_EQ(control->headerController->usageSurvey, control->usageSurveyController.get());
  EXPECT_EQ(control->settingController->viewModel, app->viewModel.get());
  EXPECT_TRUE(control->settingController->flag);
  EXPECT_EQ(control->viewController->viewService, &services.viewService);
  EXPECT_EQ(control->getVRSettingController(), control->settingController.get());
  EXPECT_EQ(control->getVRMetaDataController(), control->metaDataController.get());

  log.events.clear();
  control.reset();
  // The survey data goes once, while the probe result and the analyser
  // still exist; the clip list goes last.
  EXPECT_EQ(log.events, (std::vector<std::string>{"~exportVideo", "~exportImage", "survey.send(probe,analyzer)",
                                                  "~survey", "~clipList"}));
}

// Default-constructed neighbours supply nothing, so construction, the folder hand-over, the
// survey's start and destruction must each get by without one.
TEST(AppControl, WithoutNeighboursNothingIsCalled) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  VRAppControlNeighbours none;
  auto control = std::make_unique<VRAppControl>(app.get(), &services, none);
  EXPECT_FALSE(control->processorCapability);
  EXPECT_FALSE(control->usageSurveyController);
  // With nobody to take the folder the result is 0, which a present neighbour may return as well,
  // so a caller can't tell the two apart.
  EXPECT_EQ(control->HandleFolderSelected(u"/media/card"), 0);
  EXPECT_TRUE(app->menuModel->gpuName.empty());
  EXPECT_EQ(app->menuModel->gpuMemoryGB, 0);
  // Nothing is expected of these two calls except that they return.
  control->StartUsageSurvey();
  control.reset();
}

// Bytes are divided by 1'000'000'000 and the fraction is dropped: 3'999'999'999 gives 3 and
// 4'000'000'000 gives 4. Rounding would fail the first case, and dividing by 2^30 would give 3 for
// the second.
TEST(AppControl, GpuMemoryInDecimalGigabytesAndTheGpuName) {
  struct Case {
    std::uint64_t bytes;
    const char* name;
    std::int64_t gigabytes;
  };
  for (const Case& c : {Case{3'999'999'999, "Fixture GPU 3", 3}, Case{4'000'000'000, "Fixture GPU \xC3\xA9", 4},
                        Case{0, "", 0}}) {
    SCOPED_TRACE(c.bytes);
    const std::unique_ptr<AppModel> app = MakeBareAppModel();
    VRServiceManager services;
    EventLog log;
    VRAppControlNeighbours neighbours = RecordingNeighbours(log);
    // Only this one factory is replaced; the others still come from the recording set.
    neighbours.makeProcessorCapability = [&c] {
      auto capability = std::make_unique<VRProcessorCapability>();
      capability->deviceMemory = c.bytes;
      // A case name has to fit deviceName together with its terminator, as strcpy copies up to and
      // including the zero.
      std::strcpy(capability->deviceName, c.name);
      return capability;
    };
    VRAppControl control(app.get(), &services, neighbours);
    EXPECT_EQ(app->menuModel->gpuMemoryGB, c.gigabytes);
    // The bytes C3 A9 are one UTF-8 character, so the second case passes only if the name is
    // decoded as UTF-8 and not widened byte by byte.
    EXPECT_EQ(hlx::text::Utf16ToUtf8(app->menuModel->gpuName), c.name);
  }
}

TEST(AppControl, ConstructionWritesTheVersionAndTheClipOpenQueue) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  // Set before construction, because the constructor hands the processor to the clip open queue. A
  // fresh menu model holds 0, so a 1 in the log must have come from here.
  app->menuModel->processor = 1;
  VRServiceManager services;
  EventLog log;
  VRAppControl control(app.get(), &services, RecordingNeighbours(log));
  EXPECT_EQ(app->versionText, GetProductVersionText());
  // Without this check the comparison above would also pass with two empty texts.
  EXPECT_FALSE(app->versionText.empty());
  // Pointers are compared: the queue must get the very capability object the controller holds, not
  // an equal one.
  EXPECT_EQ(log.queueCapability, control.processorCapability.get());
  EXPECT_EQ(log.queueProcessor, 1);
}

TEST(AppControl, HandleFolderSelectedPassesTheResultThrough) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  EventLog log;
  VRAppControl control(app.get(), &services, RecordingNeighbours(log));
  // A negative result is among the cases, so folding the result into 0 or 1 would show.
  for (int result : {0, 1, -3}) {
    log.folderResult = result;
    EXPECT_EQ(control.HandleFolderSelected(u"/not/a/folder.txt"), result);
  }
  // The path names a text file, yet it arrives unchanged on each of the three calls: the
  // controller doesn't judge the path itself.
  EXPECT_EQ(log.folders, (std::vector<std::u16string>(3, u"/not/a/folder.txt")));
}

TEST(AppControl, UsageSurveyIsOffExactlyForChina) {
  struct Case {
    const char16_t* country;
    bool disabled;
  };
  // The country must equal "CN" exactly. "cn" rules out ignoring case, "CNA" rules out matching a
  // prefix, and an empty country leaves the survey on.
  for (const Case& c : {Case{u"CN", true}, Case{u"cn", false}, Case{u"CNA", false}, Case{u"", false},
                        Case{u"JP", false}}) {
    SCOPED_TRACE(hlx::text::Utf16ToUtf8(c.country));
    const std::unique_ptr<AppModel> app = MakeBareAppModel();
    app->settings.SurveyCountry = c.country;
    app->settings.SurveyProgramPath = u"/opt/ovimark/Ovimark";
    VRServiceManager services;
    EventLog log;
    VRAppControl control(app.get(), &services, RecordingNeighbours(log));
    // Drops the construction events, so the list below holds only what the start itself causes.
    log.events.clear();
    control.StartUsageSurvey();
    // The country reaches the menu model even when the survey is switched off.
    EXPECT_EQ(app->menuModel->surveyCountry, c.country);
    // Only the argument of init depends on the country; the path and the report follow in both
    // cases.
    EXPECT_EQ(log.events, (std::vector<std::string>{c.disabled ? "survey.init(off)" : "survey.init(on)",
                                                    "survey.path(/opt/ovimark/Ovimark)", "survey.report"}));
  }
}

TEST(AppControl, SaveLayoutToSettings) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  EventLog log;
  VRAppControl control(app.get(), &services, RecordingNeighbours(log));
  // Longer than what is kept: of these 300 characters the first 259 are saved.
  app->FolderSelectPath = std::u16string(300, u'a');
  app->CurrentMode = kVRImageMode;
  // From here on the values differ from those of a fresh model, so saving defaults by mistake
  // can't pass.
  app->settingModel->Equirectangle = false;
  app->settingModel->QuickDevelopment = true;
  app->menuModel->processor = 1;
  app->viewModel->LUTState = 2;
  app->viewModel->ResizeMode = 1;
  app->categorizeListModel->CategoryViewMode = 1;
  app->categorizeListModel->Is2DFormat = true;

  // Without a main frame the panes do not exist.
  control.SaveLayoutToSettings();
  // A reference, not a copy, so the expectations after the second save read the new values through
  // it.
  const VRRegistryData& saved = app->settings;
  EXPECT_EQ(saved.SettingPaneWidth, -1);
  EXPECT_EQ(saved.MetaDataPaneHeight, -1);
  EXPECT_EQ(saved.WorkingFolderPath, std::u16string(259, u'a'));
  EXPECT_EQ(saved.WorkingMode, kVRImageMode);
  // Switches are saved as numbers, false as 0 and true as 1.
  EXPECT_EQ(saved.EquirectangularConversion, 0);
  EXPECT_EQ(saved.QuickDevelopment, 1);
  EXPECT_EQ(saved.Processor, 1);
  EXPECT_EQ(saved.LUTState, 2);
  EXPECT_EQ(saved.RATIO, 1);
  EXPECT_EQ(saved.ListViewMode, 1);
  EXPECT_EQ(saved.Mode2D, 1);

  FakeLayout frame;
  // The second save overwrites the same settings, now with a frame to ask for the window
  // placement, pane sizes and splitters.
  control.mainFrame = &frame;
  control.SaveLayoutToSettings();
  EXPECT_EQ(saved.MainWindowPos, frame.placement);
  EXPECT_EQ(saved.SettingPaneWidth, 320);         // its current width
  EXPECT_EQ(saved.CategorizeListPaneWidth, 280);  // zero extent: the stored width
  EXPECT_EQ(saved.MetaDataPaneHeight, -1);        // no window
  EXPECT_EQ(saved.Leftsplitterisshut, 1);
  // The right splitter differs from the other two, so taking its state from either of them would
  // fail.
  EXPECT_EQ(saved.Rightsplitterisshut, 0);
  EXPECT_EQ(saved.Metadatasplitterisshut, 1);
}

TEST(AppControl, BaseControlTakesTheOwnersServiceManager) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  VRAppControl control(app.get(), &services, VRAppControlNeighbours{});
  // Given no service manager of its own, the base class takes the one of its owner.
  const BaseControl inherited(&control, nullptr);
  EXPECT_EQ(inherited.serviceManager, &services);
  // With no owner either, the pointer stays null and the owner must not be read.
  const BaseControl orphan(nullptr, nullptr);
  EXPECT_EQ(orphan.serviceManager, nullptr);
}

}  // namespace
