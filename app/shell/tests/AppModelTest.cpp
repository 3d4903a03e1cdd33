// The application model: every declared member of the model tree at its
// initial value after construction, with nothing posted; the raw-movie SDK
// initialised once and terminated once (the stand-in beside the program)
// or never (no SDK); the values workers hand to the GUI thread.
#include "app/shell/models/AppModel.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/HeaderModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "outside/krxsdk/KrxFormat.h"

namespace {

// The three empty types are tags: the alternative held in the variant says how to check the
// member, and there is no value to compare.
struct EmptyRecords {};  // a list of MediaFileInfo, empty
struct EmptyTexts {};    // a list of texts, empty
// The expected folder is worked out when the member is checked, not when the static table is
// built.
struct DefaultExportFolder {};
using Initial = std::variant<bool, std::int32_t, std::int64_t, std::u16string, EmptyRecords, EmptyTexts,
                             DefaultExportFolder>;

// One expected value. The model and key pair is looked up in the message table, and the number
// found there leads to the model's record of the member.
struct InitialValue {
  const char* model;
  const char* key;
  // The alternative must be the member's real type, because the record gives only an untyped
  // address and the member is read as whatever stands here.
  Initial value;
};

// Needs one row for each row of kVRModelMessages, so a newly declared member has to be entered
// here too. The written type matters as much as the number: SliderVidPosition is read as 64 bits,
// VideoState as 32.
const InitialValue kInitialValues[] = {
    {"AppModel", "CurrentMode", std::int32_t{0}},
    {"AppModel", "FolderSelectPath", std::u16string()},
    {"AppModel", "IsCalibCalculating", false},
    {"AppModel", "RequireImage", false},
    {"AppModel", "RequireVideo", false},
    {"CategorizeListModel", "listMP4", EmptyRecords{}},
    {"CategorizeListModel", "listJPEG", EmptyRecords{}},
    {"CategorizeListModel", "fileSelectedIndex", std::int32_t{-1}},
    {"CategorizeListModel", "ReDrawSelectedFiles", false},
    {"CategorizeListModel", "IndexWaitforLoading", std::int32_t{-1}},
    {"CategorizeListModel", "CategoryViewMode", std::int32_t{0}},
    {"CategorizeListModel", "Is2DFormat", false},
    {"MetaDataModel", "metaDataOrdered", EmptyTexts{}},
    {"ViewModel", "VideoState", std::int32_t{1}},
    {"ViewModel", "SliderVidPosition", std::int64_t{0}},
    {"ViewModel", "SliderVidRange", std::int64_t{0}},
    {"ViewModel", "ResizeMode", std::int32_t{0}},
    {"ViewModel", "LutSupport", std::int32_t{0}},
    {"ViewModel", "LUTState", std::int32_t{0}},
    {"ViewModel", "TimeDuration", std::u16string()},
    {"ViewModel", "TimeCurrent", std::u16string()},
    {"ViewModel", "AudioValid", true},
    {"ViewModel", "MuteState", std::int32_t{1}},
    {"ViewModel", "ZoomMode", std::int32_t{0}},
    {"ViewModel", "DeviceAudioValid", true},
    {"SettingModel", "ParallaxCorrection", true},
    {"SettingModel", "HorizontalCorrectionTilt", false},
    {"SettingModel", "HorizontalCorrectionRoll", false},
    {"SettingModel", "Equirectangle", true},
    {"SettingModel", "PanValue", std::int32_t{0}},
    {"SettingModel", "TitlValue", std::int32_t{0}},
    {"SettingModel", "RollValue", std::int32_t{0}},
    {"SettingModel", "SettingMode", std::int32_t{0}},
    {"SettingModel", "WBState", false},
    {"SettingModel", "WhiteBalanceValue", std::u16string()},
    {"SettingModel", "WBXValue", std::int32_t{0}},
    {"SettingModel", "WBYValue", std::int32_t{0}},
    {"SettingModel", "ColorTempValue", std::int32_t{0}},
    {"SettingModel", "WhiteBalanceShiftValue", std::int32_t{0}},
    {"SettingModel", "BrightnessValue", std::int32_t{0}},
    {"SettingModel", "ColorSpaceValue", std::u16string()},
    {"SettingModel", "GammaValue", std::u16string()},
    {"SettingModel", "QuickDevelopment", false},
    {"SettingModel", "ISOSetting", std::u16string()},
    {"SettingModel", "ISOSpeed", std::int32_t{0}},
    {"SettingModel", "NR", std::int32_t{0}},
    {"SettingModel", "LensMask", true},
    {"SettingModel", "IsNoLens", false},
    {"SettingModel", "BlurState", false},
    {"SettingModel", "BlurMode", std::int32_t{1}},
    {"SettingModel", "BlurMode2", std::int32_t{2}},
    {"SettingModel", "SharpnessState", false},
    {"SettingModel", "SharpnessValueStrength", std::int32_t{0}},
    {"SettingModel", "SharpnessValueFineness", std::int32_t{0}},
    {"SettingModel", "SharpnessValueThreshold", std::int32_t{0}},
    {"SettingModel", "ChromaticAberratio", false},
    {"SettingModel", "AmbientLight", false},
    {"SettingModel", "ChromaticAberrationAvailable", std::int32_t{0}},
    {"SettingModel", "AmbientLightAvailable", std::int32_t{0}},
    {"SettingModel", "FormatOutput", false},
    {"SettingModel", "Trimming", std::int32_t{1}},
    {"SettingModel", "LensMask3DSBS", false},
    {"SettingModel", "Trimming2D", std::int32_t{0}},
    {"SettingModel", "FormatOutput2D", false},
    {"VRExportImageModel", "ImgSelectFolderPath", DefaultExportFolder{}},
    {"VRExportImageModel", "ImgSelectFileNameImage", std::u16string()},
    {"VRExportImageModel", "ImgSliderValue", std::int32_t{10}},
    {"VRExportImageModel", "ImgResolutionValue", std::int32_t{0}},
    {"VRExportImageModel", "ImgResolutionSBSValue", std::int32_t{5}},
    {"VRExportImageModel", "ImgImageType", std::int32_t{0}},
    {"VRExportImageModel", "ImgSliderSBSValue", std::int32_t{10}},
    {"VRExportImageModel", "ImgSlider2DValue", std::int32_t{10}},
    {"VRExportImageModel", "ImgImage2DType", std::int32_t{0}},
    {"VRExportImageModel", "ImgResolution2DValue", std::int32_t{0}},
    {"VRExportVideoModel", "VideoSelecFolder", DefaultExportFolder{}},
    {"VRExportVideoModel", "VideoFileNameClip", std::u16string()},
    {"VRExportVideoModel", "ExportVideoTypeFormat", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoResolutionType", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoResolutionSBS", std::int32_t{5}},
    {"VRExportVideoModel", "ExportVideoImageType", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoTypeFormat2D", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoImageType2D", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoResolution2D", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoMode3DTheater", std::int32_t{0}},
    {"VRExportVideoModel", "ExportVideoTypeTheater", std::int32_t{0}},
};

// The pointers are borrowed and hold only while the application model lives. A part that wasn't
// made appears as null, which the test reports by name.
std::map<std::string, const BaseModel*> ModelsByName(const AppModel& app) {
  return {{"AppModel", &app},
          {"MenuModel", app.menuModel.get()},
          {"HeaderModel", app.headerModel.get()},
          {"CategorizeListModel", app.categorizeListModel.get()},
          {"MetaDataModel", app.metaDataModel.get()},
          {"ViewModel", app.viewModel.get()},
          {"SettingModel", app.settingModel.get()},
          {"VRExportVideoModel", app.exportVideoModel.get()},
          {"VRExportImageModel", app.exportImageModel.get()},
          {"CollectionModel", app.collectionModel.get()}};
}

// The member's value through its record, read as the type the table gives.
void ExpectInitial(const ModelDataRecord& record, const Initial& expected) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The choice is made at compile time because the tags have no comparison: with a plain if,
        // the last branch would have to compile for them as well.
        if constexpr (std::is_same_v<T, EmptyRecords>) {
          EXPECT_TRUE(static_cast<const std::vector<MediaFileInfo>*>(record.member)->empty()) << record.key;
        } else if constexpr (std::is_same_v<T, EmptyTexts>) {
          EXPECT_TRUE(static_cast<const std::vector<std::u16string>*>(record.member)->empty()) << record.key;
        } else if constexpr (std::is_same_v<T, DefaultExportFolder>) {
          // The default folder is asked for again here, so the test doesn't depend on the machine
          // it runs on.
          EXPECT_EQ(*static_cast<const std::u16string*>(record.member), HalvistaCommon::GetDefaultExportFolder())
              << record.key;
        } else {
          // T comes from the table row, not from the record; a row with the wrong type would read
          // the member's memory as something else.
          EXPECT_EQ(*static_cast<const T*>(record.member), value) << record.key;
        }
      },
      expected);
}

TEST(AppModel, AFreshTreeHasEveryDeclaredMemberAtItsInitialValueAndHasPostedNothing) {
  // Installed before the models are made, so that a post from one of their constructors would be
  // recorded.
  ScopedPayloadPoster poster;
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  const auto models = ModelsByName(*app);
  for (const auto& [name, model] : models) {
    // Stops before the next lines read through a null model.
    ASSERT_NE(model, nullptr) << name;
    EXPECT_EQ(model->GetName(), name);
    // The application model is in the map too, so it must name itself as its owner.
    EXPECT_EQ(model->GetOwner(), app.get()) << name;
  }

  // The table of message numbers and the initial values name the same members.
  ASSERT_EQ(std::size(kInitialValues), std::size(kVRModelMessages));
  // The sizes are equal and each row here must be found, so as long as no pair is repeated the two
  // tables cover the same members.
  for (const InitialValue& row : kInitialValues) {
    const std::uint32_t message = VRModelMessageNumber(row.model, row.key);
    // Zero is the answer for a pair the message table doesn't know, such as a misspelt key.
    ASSERT_NE(message, 0u) << row.model << " " << row.key;
    const ModelDataRecord* record = models.at(row.model)->RecordOfMessage(message);
    // The number may exist in the table while the model's constructor never declared the member;
    // that case ends here.
    ASSERT_NE(record, nullptr) << row.model << " does not declare " << row.key;
    EXPECT_EQ(record->key, row.key);
    // The record points back to its model, so an observer that receives only the record can find
    // where it came from.
    EXPECT_EQ(record->model, models.at(row.model));
    ExpectInitial(*record, row.value);
  }
  // Models without declarations.
  for (const char* name : {"MenuModel", "HeaderModel", "CollectionModel"}) {
    // The numbers of the other models are tried as well; a model without declarations must know
    // none of them.
    for (const VRModelMessage& row : kVRModelMessages)
      EXPECT_EQ(models.at(name)->RecordOfMessage(row.message), nullptr) << name;
  }

  // The members without a declaration.
  EXPECT_TRUE(app->versionText.empty());
  EXPECT_EQ(app->position, 0);
  EXPECT_FALSE(app->outputLayoutChanged);
  EXPECT_TRUE(app->currentClip.fileName.empty());
  // Compared as a whole with a default value, so settings loaded during construction would show up
  // here.
  EXPECT_EQ(app->settings, VRRegistryData());
  const SettingModel& setting = *app->settingModel;
  EXPECT_TRUE(setting.calibrationNone);
  EXPECT_EQ(setting.calibrationKind, 0);
  EXPECT_EQ(setting.calibrationParameters, (std::array<double, 8>{}));
  // Stays at -1 until a pick is handed over; the last test of this group sees it change.
  EXPECT_EQ(setting.whiteBalancePick, -1);
  EXPECT_EQ(setting.UserChangedFlags, 0u);
  EXPECT_FALSE(setting.clipOpened);
  EXPECT_FALSE(setting.ExportDialogOpen);
  EXPECT_TRUE(setting.StabGeneratingPaths.empty());
  EXPECT_EQ(app->viewModel->inFrame, 0);
  EXPECT_EQ(app->viewModel->outFrame, 0);
  EXPECT_EQ(app->viewModel->volume, 100);
  EXPECT_EQ(app->menuModel->processor, 0);
  EXPECT_EQ(app->menuModel->gpuMemoryGB, 0);
  EXPECT_TRUE(app->menuModel->gpuName.empty());
  EXPECT_FALSE(app->categorizeListModel->ExportEnabled);
  EXPECT_FALSE(app->exportVideoModel->ExportVideoDLUpscale);

  // Both are checked because a worker's change waits as a task first and becomes a message only
  // when that task runs.
  EXPECT_TRUE(poster->Posts().empty());
  EXPECT_EQ(poster->PendingTasks(), 0u);
}

// The stand-in's initialisation level, read through a table of our own: how
// many terminations it takes until it refuses to make a process. The level
// is restored before returning.
int InitialisationLevel(const KrxSdkFunc& sdk) {
  // Making a process succeeds only while the SDK is initialised, which turns it into a probe for
  // the level.
  auto canMakeProcess = [&sdk] {
    void* process = nullptr;
    if (sdk.KrxCreateProcessRef(&process, krx::kFormatBayer16, krx::kProcessorCpu, 0, krx::kProcessDecompress, 1) !=
        krx::kOk)
      return false;
    // Released at once, so that probing leaves no process behind.
    sdk.KrxReleaseProcessRef(process);
    return true;
  };
  int level = 0;
  // At level 2 the probe succeeds twice, with a termination after each, and is refused the third
  // time, giving 2. The bound of 100 ends the loop if terminating never leads to a refusal.
  while (level < 100 && canMakeProcess()) {
    sdk.KrxTerminateSDK();
    ++level;
  }
  // As many initialisations as there were terminations, so other users of the SDK find the level
  // they left.
  for (int i = 0; i < level; ++i) sdk.KrxInitializeSDK();
  return level;
}

TEST(AppModel, InitialisesTheSdkBesideTheProgramOnceAndTerminatesItOnceAtDestruction) {
  // Comes before the first load, since it decides the folder in which the SDK is looked for.
  ScopedOutsideFolder folder(HLX_BIN_DIR);
  // A load of the test's own, which lets the level be read after the model has gone.
  KrxSdkFunc mine;
  ASSERT_TRUE(KrxSdkFunc::LoadSdk(mine)) << "the SDK stand-in is built into " << HLX_BIN_DIR;
  ASSERT_NE(mine.KrxCreateProcessRef, nullptr);
  // Only the difference from this level is tested, so an SDK that was already initialised doesn't
  // disturb the result.
  const int before = InitialisationLevel(mine);

  auto app = std::make_unique<AppModel>();
  EXPECT_TRUE(app->IsSdkLoaded());
  EXPECT_FALSE(app->krxSdkFunc.IsEmpty());
  // Equal function addresses mean both tables lead to the same loaded library; otherwise the level
  // read through one would say nothing about the other.
  EXPECT_EQ(app->krxSdkFunc.KrxInitializeSDK, mine.KrxInitializeSDK);
  EXPECT_EQ(InitialisationLevel(mine), before + 1);
  app.reset();
  EXPECT_EQ(InitialisationLevel(mine), before) << "terminated once, and the other user's load stays";
  // Gives back the test's own load from above.
  KrxSdkFunc::UnloadSdk();
}

// A global, because the table entry is a plain function pointer and can't carry a counter with it.
int g_terminations = 0;
// Has the signature of the table's termination entry, so it can be put in its place.
KrxError CountTermination() {
  ++g_terminations;
  return 0;
}

TEST(AppModel, WithoutTheSdkTheTableIsEmptyAndTerminationIsNeverCalled) {
  // Declared before the folder override, so the directory still exists when the override is
  // undone.
  ScopedTempFolder empty;
  ScopedOutsideFolder folder(empty.Path());
  auto app = std::make_unique<AppModel>();
  EXPECT_FALSE(app->IsSdkLoaded());
  EXPECT_TRUE(app->krxSdkFunc.IsEmpty());
  // Even an entry put into the table afterwards is not called: the model
  // terminates only what it initialised.
  g_terminations = 0;
  // If the model went by whether the entry is set, it would call this one and the count would be
  // 1.
  app->krxSdkFunc.KrxTerminateSDK = &CountTermination;
  app.reset();
  EXPECT_EQ(g_terminations, 0);
}

TEST(AppModel, WorkersHandPositionAndCalibrationStateToTheGuiThread) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  // Neither a poster nor a registered window exists yet. The refused value is dropped, not written
  // from the calling thread.
  EXPECT_FALSE(app->PostPosition(10)) << "no GUI thread: nothing can take the value";
  EXPECT_EQ(app->position, 0);

  ScopedPayloadPoster poster;
  constexpr hlx::ui::WindowId kFrame = 7;
  // One call registers the window for the whole model tree.
  app->RegisterMonitorAllModel(kFrame);
  EXPECT_TRUE(app->PostPosition(120));
  EXPECT_TRUE(app->PostCalibCalculating(true));
  EXPECT_EQ(app->position, 0) << "stored only on the GUI thread";
  EXPECT_FALSE(app->IsCalibCalculating);
  // No message goes out ahead of the write, so an observer can't be woken to read the old value.
  EXPECT_TRUE(poster->Posts().empty());

  // Plays the GUI thread's turn: the waiting tasks run here, in the test's own thread.
  poster->RunTasks();
  EXPECT_EQ(app->position, 120);
  EXPECT_TRUE(app->IsCalibCalculating);
  // Two values were written but one message is posted. The position has no record, so it changes
  // without a notification.
  EXPECT_EQ(poster->Messages(), std::vector<std::uint32_t>{33771}) << "the position is not declared";
}

TEST(SettingModel, ThePointerTrackingHandsTheWhiteBalancePickToTheGuiThread) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  SettingModel& setting = *app->settingModel;
  ScopedPayloadPoster poster;
  // Window 9 watches just these two numbers, and the messages at the end carry no others.
  setting.RegisterMonitorModelList(9, {39780, 39781});
  // Three different numbers, so exchanged arguments would show. The one call hands all of them
  // over in a single go.
  ASSERT_TRUE(setting.PostWhiteBalancePick(31, 47, 123456));
  EXPECT_EQ(setting.WBXValue, 0);
  EXPECT_EQ(setting.whiteBalancePick, -1);
  poster->RunTasks();
  EXPECT_EQ(setting.WBXValue, 31);
  EXPECT_EQ(setting.WBYValue, 47);
  // The pick is stored in the same turn but isn't a declared member, so it adds no message to the
  // two below.
  EXPECT_EQ(setting.whiteBalancePick, 123456);
  EXPECT_EQ(poster->Messages(), (std::vector<std::uint32_t>{39780, 39781}));
}

}  // namespace
