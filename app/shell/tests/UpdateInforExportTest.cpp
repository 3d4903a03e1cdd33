// The export information refresh: the remembered export choices reach the
// working mode's export model, each set and notified only on a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/text/Text.h"

namespace {

// Both export models post their change messages to this one window, so a test reads a single
// stream of numbers.
constexpr hlx::ui::WindowId kDialog = 7;

class UpdateInforExportTest : public ::testing::Test {
 protected:
  // The side-by-side test also calls this by hand before each case, so it has to work on a fixture
  // already in use. The old control goes first because it holds a plain pointer to the app model
  // that the next line replaces. Both models are registered with the window so that a change in
  // either one is posted.
  void SetUp() override {
    control_.reset();
    app_ = MakeBareAppModel();
    control_ = std::make_unique<VRAppControl>(app_.get(), &services_, VRAppControlNeighbours{});
    app_->exportImageModel->RegisterMonitorAllModel(kDialog);
    app_->exportVideoModel->RegisterMonitorAllModel(kDialog);
  }
  // The record is found by the member's address, so callers must pass the member inside the model,
  // not a copy of its value. A member without a record gives 0.
  std::uint32_t MessageOf(const BaseModel& model, const void* member) const {
    const ModelDataRecord* record = model.RecordOfMember(member);
    return record ? record->message : 0;
  }
  // Refreshes and gives the numbers posted.
  std::vector<std::uint32_t> Refresh() {
    // Messages from earlier setters or refreshes are dropped first, so the result holds only what
    // this refresh posted.
    poster_->Clear();
    control_->UpdateInforExport();
    return poster_->Messages();
  }

  // Members are destroyed from the last to the first: the control goes before the services and the
  // app model it points to, and the poster outlives them all.
  ScopedPayloadPoster poster_;
  std::unique_ptr<AppModel> app_;
  VRServiceManager services_;
  std::unique_ptr<VRAppControl> control_;
};

// The models start with 5. A saved 6 replaces it, while a saved 7 leaves the member at 5 and still
// posts one message, because the message follows from the saved value differing, not from the
// value that ends up stored. A saved 5 posts nothing.
TEST_F(UpdateInforExportTest, SideBySideResolutionKeepsFiveOrSix) {
  struct Case {
    const char* name;
    bool video;
    bool twoD;
    std::int32_t saved;
    std::int32_t expected;
    bool notified;
  };
  const Case cases[] = {
      {"StillSBS7KeepsFiveButPosts", false, false, 7, 5, true},
      {"StillSBS6Taken", false, false, 6, 6, true},
      {"StillSBS5Unchanged", false, false, 5, 5, false},
      {"StillTheater6Taken", false, true, 6, 6, true},
      {"MovieSBS7KeepsFiveButPosts", true, false, 7, 5, true},
      {"MovieSBS6Taken", true, false, 6, 6, true},
      {"MovieTheater6Taken", true, true, 6, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh models. Without this a 6 left by the case before would make the next
    // saved 6 look unchanged, and no message would be posted.
    SetUp();
    app_->CurrentMode = c.video ? kVRVideoMode : kVRImageMode;
    app_->categorizeListModel->Is2DFormat = c.twoD;
    // The variant not under test gets 5, the value the models start with. Reading the wrong one
    // would therefore change nothing and post nothing, which fails the cases that expect a
    // message.
    VRRegistryData& saved = app_->settings;
    // The other variant's value would be taken when the flag were wrong.
    (c.twoD ? saved.ResolutionImage_2DTheater : saved.ResolutionImage_SBS) = c.saved;
    (c.twoD ? saved.ResolutionImage_SBS : saved.ResolutionImage_2DTheater) = 5;
    (c.twoD ? saved.ResolutionVideo_2DTheater : saved.ResolutionVideo_SBS) = c.saved;
    (c.twoD ? saved.ResolutionVideo_SBS : saved.ResolutionVideo_2DTheater) = 5;
    const std::vector<std::uint32_t> posted = Refresh();
    const BaseModel& model = c.video ? static_cast<const BaseModel&>(*app_->exportVideoModel)
                                     : static_cast<const BaseModel&>(*app_->exportImageModel);
    // This has to stay a reference. Its address is the key for the record lookup below, and the
    // address of a copy would match no record.
    const std::int32_t& member =
        c.video ? app_->exportVideoModel->ExportVideoResolutionSBS : app_->exportImageModel->ImgResolutionSBSValue;
    EXPECT_EQ(member, c.expected);
    const std::uint32_t message = MessageOf(model, &member);
    // A number of 0 would never be among the posted ones, so the case that expects no message
    // would pass without testing anything.
    ASSERT_NE(message, 0u);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), message), c.notified ? 1 : 0);
  }
}

TEST_F(UpdateInforExportTest, VideoFormatNamesAreLookedUpExactly) {
  struct Case {
    const char16_t* name;
    std::int32_t number;
  };
  // The lookup is case-sensitive: the lower-case spelling gives 3, as does an empty name.
  // FileFormat_None is a known name with the number -1, so -1 does not mean that the lookup
  // failed.
  for (const Case& c : {Case{u"FileFormat_HEVC_420", 10}, Case{u"fileformat_hevc_420", 3}, Case{u"", 3},
                        Case{u"FileFormat_None", -1}, Case{u"FileFormat_DPX_10Bit", 0}}) {
    SCOPED_TRACE(hlx::text::Utf16ToUtf8(c.name));
    app_->CurrentMode = kVRVideoMode;
    app_->settings.ExportFormatVideoStr = c.name;
    app_->settings.ExportFormatVideo2DStr = c.name;
    app_->settings.ExportFormatVideoSBSStr = c.name;
    control_->UpdateInforExport();
    EXPECT_EQ(app_->exportVideoModel->ExportVideoTypeFormat, c.number);
    EXPECT_EQ(app_->exportVideoModel->ExportVideoTypeFormat2D, c.number);
    EXPECT_EQ(app_->exportVideoModel->ExportVideoTypeTheater, c.number);
  }
  // The theatre format follows the 2D flag.
  app_->settings.ExportFormatVideo2DTheaterStr = u"FileFormat_MP4";
  // The side-by-side setting still holds the last name of the loop, which stands for 0. The 2
  // expected below can therefore only come from the 2D theatre setting.
  app_->categorizeListModel->Is2DFormat = true;
  control_->UpdateInforExport();
  EXPECT_EQ(app_->exportVideoModel->ExportVideoTypeTheater, 2);
}

TEST_F(UpdateInforExportTest, ValuesReachTheirMembersAndARepeatPostsNothing) {
  VRRegistryData& saved = app_->settings;
  saved.ResolutionImage = 2;
  saved.QualityImage = 7;
  saved.ImageType_Image = 1;
  saved.QualityImage_2D = 4;
  saved.ImageTypeImage_2D = 3;
  saved.ResolutionImage_2D = 1;
  saved.QualityImage_SBS = 6;
  saved.ExportFolderPathImage = u"/media/card/stills";
  app_->CurrentMode = kVRImageMode;
  EXPECT_FALSE(Refresh().empty());
  const VRExportImageModel& image = *app_->exportImageModel;
  EXPECT_EQ(image.ImgResolutionValue, 2);
  EXPECT_EQ(image.ImgSliderValue, 7);
  EXPECT_EQ(image.ImgImageType, 1);
  EXPECT_EQ(image.ImgSlider2DValue, 4);
  EXPECT_EQ(image.ImgImage2DType, 3);
  EXPECT_EQ(image.ImgResolution2DValue, 1);
  EXPECT_EQ(image.ImgSliderSBSValue, 6);
  EXPECT_EQ(image.ImgSelectFolderPath, u"/media/card/stills");
  // Nothing was changed since the last refresh, so each setter finds its value already there and
  // stays silent.
  EXPECT_TRUE(Refresh().empty());

  saved.ResolutionVideo = 3;
  saved.ImageType_Video = 2;
  saved.ExportMode_SBS = 1;
  saved.ImageType_Video_2D = 1;
  saved.ResolutionVideo_2D = 4;
  // The folder member holds at most 259 units, so 300 are cut. The last refresh of this test must
  // still post nothing, which means the comparison has to use the cut text: 300 units against the
  // stored 259 would count as a change every time.
  saved.ExportFolderPathVideo = std::u16string(300, u'v');
  app_->CurrentMode = kVRVideoMode;
  const std::vector<std::uint32_t> posted = Refresh();
  const VRExportVideoModel& video = *app_->exportVideoModel;
  EXPECT_EQ(video.ExportVideoResolutionType, 3);
  EXPECT_EQ(video.ExportVideoImageType, 2);
  EXPECT_EQ(video.ExportVideoMode3DTheater, 1);
  EXPECT_EQ(video.ExportVideoImageType2D, 1);
  EXPECT_EQ(video.ExportVideoResolution2D, 4);
  EXPECT_EQ(video.VideoSelecFolder, std::u16string(259, u'v'));
  // The folder notifies last.
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back(), MessageOf(video, &video.VideoSelecFolder));
  EXPECT_TRUE(Refresh().empty());
}

TEST_F(UpdateInforExportTest, EmptyFolderGivesTheDefaultFolder) {
  // Both members start from a folder that is not the default, so finding the default afterwards
  // proves that the refresh wrote it.
  app_->exportImageModel->setImgSelectFolderPath(u"/somewhere/else");
  app_->exportVideoModel->setVideoSelecFolder(u"/somewhere/else");
  app_->settings.ExportFolderPathImage.clear();
  app_->settings.ExportFolderPathVideo.clear();
  // A refresh serves the export model of the current mode, so each mode needs its own call.
  app_->CurrentMode = kVRImageMode;
  control_->UpdateInforExport();
  app_->CurrentMode = kVRVideoMode;
  control_->UpdateInforExport();
  EXPECT_EQ(app_->exportImageModel->ImgSelectFolderPath, HalvistaCommon::GetDefaultExportFolder());
  EXPECT_EQ(app_->exportVideoModel->VideoSelecFolder, HalvistaCommon::GetDefaultExportFolder());
}

TEST_F(UpdateInforExportTest, AnotherModeChangesNothing) {
  app_->CurrentMode = 2;
  app_->settings.QualityImage = 3;
  app_->settings.ResolutionVideo = 3;
  EXPECT_TRUE(Refresh().empty());
  // 10 and 0 are the values the models start with. The saved 3s differ from both, so a value that
  // slipped through would show.
  EXPECT_EQ(app_->exportImageModel->ImgSliderValue, 10);
  EXPECT_EQ(app_->exportVideoModel->ExportVideoResolutionType, 0);
}

}  // namespace
