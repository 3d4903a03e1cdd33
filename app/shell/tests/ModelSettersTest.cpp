// The setters of the setting, view and export models notify only on a
// change (compared exactly, so a change of letter case is a change); the
// stabilisation clip list; the export models' start values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// A table pairs each text setter with its getter and message number, and one test runs the rows
// through the same steps, each on a fresh application model. It sets the current text, a new one
// twice and one that differs by letter case, then compares the posted messages. The other tests
// work on the models directly: the list of clips queued for stabilisation, the records found by a
// member's address, and the values a newly made model starts with.
struct SetterCase {
  const char* name;
  std::function<void(AppModel&, std::u16string_view)> set;
  // Returns a copy, so the text handed back to the setter is not the member itself.
  std::function<std::u16string(const AppModel&)> get;
  std::uint32_t message;
};

// The rows cover four models. A row for a further model also needs that model in the test's
// registration list, or its messages have no receiver.
const SetterCase kSetters[] = {
    {"ISOSetting", [](AppModel& a, std::u16string_view t) { a.settingModel->setISOSetting(t); },
     [](const AppModel& a) { return a.settingModel->ISOSetting; }, 39788},
    {"TimeDuration", [](AppModel& a, std::u16string_view t) { a.viewModel->setTimeDuration(t); },
     [](const AppModel& a) { return a.viewModel->TimeDuration; }, 38779},
    {"TimeCurrent", [](AppModel& a, std::u16string_view t) { a.viewModel->setTimeCurrent(t); },
     [](const AppModel& a) { return a.viewModel->TimeCurrent; }, 38780},
    {"ImgSelectFolderPath", [](AppModel& a, std::u16string_view t) { a.exportImageModel->setImgSelectFolderPath(t); },
     [](const AppModel& a) { return a.exportImageModel->ImgSelectFolderPath; }, 40769},
    {"ImgSelectFileNameImage",
     [](AppModel& a, std::u16string_view t) { a.exportImageModel->setImgSelectFileNameImage(t); },
     [](const AppModel& a) { return a.exportImageModel->ImgSelectFileNameImage; }, 40770},
    {"VideoSelecFolder", [](AppModel& a, std::u16string_view t) { a.exportVideoModel->setVideoSelecFolder(t); },
     [](const AppModel& a) { return a.exportVideoModel->VideoSelecFolder; }, 40775},
    {"VideoFileNameClip", [](AppModel& a, std::u16string_view t) { a.exportVideoModel->setVideoFileNameClip(t); },
     [](const AppModel& a) { return a.exportVideoModel->VideoFileNameClip; }, 40776},
};

TEST(ModelSetters, NotifyOnlyWhenTheTextChangesExactly) {
  ScopedPayloadPoster poster;
  for (const SetterCase& c : kSetters) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<AppModel> app = MakeBareAppModel();
    for (BaseModel* model : std::initializer_list<BaseModel*>{app->settingModel.get(), app->viewModel.get(),
                                                             app->exportImageModel.get(), app->exportVideoModel.get()})
      model->RegisterMonitorAllModel(3);
    // Drops whatever registering posted, so the checks below count the setter alone.
    poster->Clear();

    c.set(*app, c.get(*app));  // the current text
    EXPECT_TRUE(poster->Posts().empty());
    c.set(*app, u"/media/Card/Clips");
    c.set(*app, u"/media/Card/Clips");
    c.set(*app, u"/media/card/Clips");  // only the case differs
    EXPECT_EQ(c.get(*app), u"/media/card/Clips");
    // Three calls but two messages: the second call repeats the text of the first.
    EXPECT_EQ(poster->Messages(), (std::vector<std::uint32_t>{c.message, c.message}));
    for (const PostedMessage& post : poster->Posts()) {
      const auto* record = reinterpret_cast<const ModelDataRecord*>(post.lParam);
      // The record points at the live member, so the first post also reads the final text, not the
      // /media/Card/Clips it was posted for.
      EXPECT_EQ(*static_cast<const std::u16string*>(record->member), u"/media/card/Clips");
    }
    poster->Clear();
  }
}

TEST(SettingModel, StabilisationClipList) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  SettingModel& setting = *app->settingModel;
  setting.StabGeneratingPaths = {u"/c/a.MP4", u"/c/b.MP4", u"/c/a.MP4"};
  EXPECT_TRUE(setting.isStabQueued(u"/c/b.MP4"));
  EXPECT_FALSE(setting.isStabQueued(u"/c/B.MP4"));
  // The list may hold a clip twice. A removal takes one entry and keeps the order of the rest, so
  // a clip queued twice needs two removals.
  EXPECT_TRUE(setting.removeStabQueued(u"/c/a.MP4"));
  EXPECT_EQ(setting.StabGeneratingPaths, (std::vector<std::u16string>{u"/c/b.MP4", u"/c/a.MP4"}))
      << "only the first of two";
  EXPECT_TRUE(setting.isStabQueued(u"/c/a.MP4"));
  EXPECT_FALSE(setting.removeStabQueued(u"/c/x.MP4"));
  EXPECT_EQ(setting.StabGeneratingPaths.size(), 2u);
}

// Records are looked up by the member's address, and a member without a record, such as
// whiteBalancePick, gives null.
TEST(SettingModel, DeclaresTheOutputFormatOf2DBeforeItsTrimming) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  SettingModel& setting = *app->settingModel;
  // Both declared, under their own numbers.
  ASSERT_NE(setting.RecordOfMember(&setting.FormatOutput2D), nullptr);
  EXPECT_EQ(setting.RecordOfMember(&setting.FormatOutput2D)->message, 40794u);
  EXPECT_EQ(setting.RecordOfMember(&setting.Trimming2D)->message, 40793u);
  EXPECT_EQ(setting.RecordOfMember(&setting.whiteBalancePick), nullptr);
}

TEST(ExportModels, StartValues) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  const VRExportImageModel& still = *app->exportImageModel;
  EXPECT_EQ(still.ImgSliderValue, 10);
  EXPECT_EQ(still.ImgSliderSBSValue, 10);
  EXPECT_EQ(still.ImgSlider2DValue, 10);
  EXPECT_EQ(still.ImgResolutionSBSValue, 5);
  // The length is part of the array's type, so a table with another number of entries fails to
  // compile here.
  EXPECT_EQ(still.sizeTable, (std::array<std::int32_t, 10>{1734109, 2119122, 2781386, 3004962, 3596582, 4037918,
                                                            4519430, 5109626, 6384555, 7539521}));
  EXPECT_EQ(app->exportVideoModel->ExportVideoResolutionSBS, 5);
  // No encoder host where this model was made.
  EXPECT_FALSE(app->exportVideoModel->CanUseNVEncHEVC420);
  // MakeBareAppModel lifts its empty library folder before it returns, so both flags hold what was
  // settled while the model was constructed.
  EXPECT_FALSE(app->exportVideoModel->CanUseNVEncHEVC444);
}

}  // namespace
