// What the export controllers hand the usage survey, through the program's
// usage ports into a real survey controller: each start replaces the
// queues, so a refused export leaves nothing behind for the next one, and
// every export setting the counters read reaches its counter.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/export/VRExportParam.h"
#include "app/shell/program/VRExportImageProgram.h"
#include "app/shell/program/VRExportVideoProgram.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/usage/tests/UsageTestSupport.h"

namespace {

using Counts = std::map<std::string, std::int64_t>;

// Walks the record's field table and keeps the numeric fields that are not 0, under the table's
// own keys. Comparing the whole map therefore checks two things at once: the expected counters
// hold their values, and no other numeric field of the table has moved.
Counts NonZeroCounters(const CollectionModel& r) {
  Counts counts;
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    // The member pointers have different types, so the lambda is built once for each; text members
    // must drop out at compile time, since a string cannot be compared with 0.
    std::visit(
        [&](auto member) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(r.*member)>, std::u16string>)
            if (r.*member != 0) counts[std::string(field.key)] = r.*member;
        },
        field.member);
  }
  return counts;
}

void ClearRecord(CollectionModel& r) {
  for (const CollectionModelField& field : CollectionModel::Fields())
    std::visit([&](auto member) { r.*member = {}; }, field.member);
}

// A movie item whose parameters move no counter beyond the two of every
// MP4 export: no known format, no output type, no 3D mode, parallax
// correction and lens mask on.
VRExportQueueItem Movie(const char16_t* camera, const char16_t* lens) {
  VRExportQueueItem item;
  item.clip.kind = kClipKindMP4Movie;
  item.clip.fileName = u"CLIP0001.MP4";
  // Camera and lens are handed over apart and joined on the way to the report: Good and New lens
  // come out as "Good @ New lens".
  item.clip.propertyMap[kClipPropertyModelName] = camera;
  item.clip.propertyMap[kClipPropertyLens] = lens;
  item.param = VRExportParam::Create();
  VRExportParam& p = *item.param;
  p.sourcePath = CUStringWin::CreateWithText(u"/card/CLIP0001.MP4");
  p.formatCode = -1;
  p.projectionMode = 0;
  p.stereoArrangement = -1;
  p.outputWidth = 4096;
  p.outputHeight = 2048;
  // Both corrections are on because switching either off moves a counter of its own.
  p.lensMask = 1;
  p.calibrationValid = 1;
  item.state = 1;
  return item;
}

// A still brings its camera and lens text already joined, unlike a movie. The settings chosen here
// move no counter but EXP_FromStilFileNum.
VRImageExportItem Still(const char16_t* usageText) {
  VRImageExportItem item;
  item.usageText = usageText;
  item.setting.path = u"/card/IMG0001.JPG";
  item.setting.trimming = 0;
  item.setting.calibrationCorrection = true;
  item.setting.lensMask = true;
  item.setting.modelGroup = 0;
  return item;
}

// Both ports feed the one survey controller inside f. f has to stay declared before them: members
// are initialised in order, and the ports take *f.usage during construction, before SetUp has
// called StartQuietly.
class ExportUsageFeed : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartQuietly(f)); }
  UsageFixture f;
  VRExportVideoUsagePort movies{*f.usage};
  VRExportImageUsagePort stills{*f.usage};
};

TEST_F(ExportUsageFeed, ARefusedMovieExportLeavesNothingForTheNextOne) {
  // The first export is refused after its collection: its item and its
  // duration were handed over, but it never finishes.
  movies.PushExportDuration(300);
  movies.SetMovieExportList({Movie(u"Refused", u"Old lens")});
  // The next one runs to its end.
  movies.PushExportDuration(30);
  VRExportQueueItem good = Movie(u"Good", u"New lens");
  good.param->pan = 12;
  movies.SetMovieExportList({good});
  // With one item queued the first call counts it and the second finds nothing; a leftover from
  // the refused list would raise EXP_FromVideoFileNum to 2.
  movies.CountExport(true);
  movies.CountExport(true);  // nothing of the refused export is left to count

  EXPECT_EQ(NonZeroCounters(f.record()), (Counts{{"EXP_FromVideoFileNum", 1},
                                                 {"EXP_FromMP4FileNum", 1},
                                                 {"EXP_PanNonZeroNum", 1},
                                                 {"EXP_Within2MinNum", 1}}));
  // The text fields are checked after this call. The longest time must read 30: had the 300 of the
  // refused export survived, it would be the longer one.
  f.usage->CollectReportValues();
  EXPECT_EQ(f.record().EXP_CameraLens_1, u"Good @ New lens");
  EXPECT_EQ(f.record().EXP_CameraLens_2, u"");
  EXPECT_EQ(f.record().EXP_MostLongestTime, u"30");
}

TEST_F(ExportUsageFeed, ARefusedStillExportLeavesNothingForTheNextOne) {
  VRImageExportItem refused = Still(u"Refused @ Old lens");
  refused.setting.lensMask = false;
  // Two refused items match the two counts below: were the lists joined instead of replaced, both
  // counts would find an item and EXP_FromStilFileNum would reach 2.
  stills.SetStillExportList({refused, refused});
  stills.SetStillExportList({Still(u"Good @ New lens")});
  stills.CountExport(false);
  stills.CountExport(false);

  EXPECT_EQ(NonZeroCounters(f.record()), (Counts{{"EXP_FromStilFileNum", 1}}));
  f.usage->CollectReportValues();
  EXPECT_EQ(f.record().EXP_CameraLens_1, u"Good @ New lens");
  EXPECT_EQ(f.record().EXP_CameraLens_2, u"");
}

// One export setting and the counters it must move beyond the base ones;
// every other counter stays 0.
struct FeedRow {
  // Becomes part of the test's name through RowName, so googletest needs it unique and made of
  // letters, digits or underscores.
  std::string name;
  std::function<void(VRExportQueueItem&)> movie;  // empty for a still row
  std::function<void(VRImageExportItem&)> still;
  // Written to the setting model. A movie of lens category 1 follows it; a still goes by the flag
  // in its own item, so StillLensKind1Central expects the central counter although this is true.
  bool equirectangular;  // the settings' projection conversion
  Counts moved;
};

std::string RowName(const ::testing::TestParamInfo<FeedRow>& info) { return info.param.name; }
void PrintTo(const FeedRow& row, std::ostream* os) { *os << row.name; }

class ExportUsageFeedRows : public ExportUsageFeed, public ::testing::WithParamInterface<FeedRow> {};

TEST_P(ExportUsageFeedRows, MoveTheirCounters) {
  const FeedRow& row = GetParam();
  f.app->settingModel->Equirectangle = row.equirectangular;
  // Starting from zero keeps anything counted before the export out of the comparison.
  ClearRecord(f.record());
  Counts expected;
  if (row.movie) {
    VRExportQueueItem item = Movie(u"Cam", u"Lens");
    row.movie(item);
    movies.SetMovieExportList({item});
    movies.CountExport(true);
    expected = {{"EXP_FromVideoFileNum", 1}, {"EXP_FromMP4FileNum", 1}};
  } else {
    VRImageExportItem item = Still(u"Cam @ Lens");
    row.still(item);
    stills.SetStillExportList({item});
    stills.CountExport(false);
    expected = {{"EXP_FromStilFileNum", 1}};
  }
  // Assignment, not addition: a row that named a base counter would replace its expected 1.
  for (const auto& [key, value] : row.moved) expected[key] = value;
  EXPECT_EQ(NonZeroCounters(f.record()), expected);
}

// Mind the order: dataMode goes to stabilisationMode2 and value to stabilisationMode. With data
// mode 1 values and counters cross over, value 2 moving EXP_AntiVRMode1Num and value 1
// EXP_AntiVRMode2Num; data modes 2 and 3 count as hybrid. The capture is by copy because the
// lambda runs after this call has returned.
std::function<void(VRExportQueueItem&)> Stabilised(std::int32_t on, std::int32_t dataMode, std::int32_t value) {
  return [=](VRExportQueueItem& i) {
    i.param->stabilisation = static_cast<std::uint8_t>(on);
    i.param->stabilisationMode2 = dataMode;
    i.param->stabilisationMode = value;
  };
}

// Category 1 counts as F2, converted or central by the setting; 2 counts as S2 converted even with
// the setting off; 3 counts as F2 converted plus EXP_2DNum.
std::function<void(VRExportQueueItem&)> Lens(std::int32_t category) {
  return [=](VRExportQueueItem& i) { i.clip.clipCategory = category; };
}

// In the rows below format 3 moves EXP_H.264Num and formats 10 and 11 move EXP_HEVCNum, while
// gamma 1004 moves neither LUT counter. The lambda keeps just the gamma pointer, so pass a string
// literal or other text that lives on.
std::function<void(VRExportQueueItem&)> Graded(std::int32_t format, const char16_t* gamma) {
  return [=](VRExportQueueItem& i) {
    i.param->formatCode = format;
    i.clip.propertyMap[kVRPropertyGamma] = gamma;
  };
}

// Category 3 counts as F2 converted even with the flag off, and unlike the movie's it moves no
// EXP_2DNum.
std::function<void(VRImageExportItem&)> StillLens(std::uint32_t category, bool equirectangular) {
  return [=](VRImageExportItem& i) {
    i.setting.modelGroup = category;
    i.setting.equirectangular = equirectangular;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExportUsageFeedRows,
    ::testing::Values(
        FeedRow{"StabilisationOffCountsNoAntiVR", Stabilised(0, 2, 2), {}, true, {}},
        FeedRow{"AntiVRPictureSubMode2", Stabilised(1, 1, 2), {}, true,
                {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRPictureNum", 1}, {"EXP_AntiVRMode1Num", 1}}},
        FeedRow{"AntiVRPictureSubMode1", Stabilised(1, 1, 1), {}, true,
                {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRPictureNum", 1}, {"EXP_AntiVRMode2Num", 1}}},
        FeedRow{"AntiVRHybridKind2", Stabilised(1, 2, 1), {}, true,
                {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridNum", 1}, {"EXP_AntiVRHybridPM1Num", 1}}},
        FeedRow{"AntiVRHybridKind3", Stabilised(1, 3, 2), {}, true,
                {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridNum", 1}, {"EXP_AntiVRHybridPM2Num", 1}}},
        FeedRow{"AntiVRNoDataModeSubMode2", Stabilised(1, 0, 2), {}, true,
                {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridPS1Num", 1}}},
        FeedRow{"SecondSharpnessOn",
                [](VRExportQueueItem& i) {
                  // The next row builds the same raw parameters and expects nothing, so the
                  // counter here is owed to sharpness2 alone.
                  i.param->rawParameter = VRRAWMovieParameter::CreateWithDefaults(0x10002);
                  i.param->rawParameter->sharpness2 = 1;
                },
                {}, true, {{"EXP_SharpnessOnNum", 1}}},
        FeedRow{"SecondSharpnessOff",
                [](VRExportQueueItem& i) { i.param->rawParameter = VRRAWMovieParameter::CreateWithDefaults(0x10002); },
                {}, true, {}},
        FeedRow{"ParallaxCorrectionOff", [](VRExportQueueItem& i) { i.param->calibrationValid = 0; }, {}, true,
                {{"EXP_ParallaxOffNum", 1}}},
        FeedRow{"UpscalingHorizonAndLensMask",
                [](VRExportQueueItem& i) {
                  i.param->upscale = 1;
                  // The counters count exports, not amounts: a tilt of -4 and a roll of 3 add 1
                  // each.
                  i.param->tilt = -4;
                  i.param->roll = 3;
                  i.param->lensMask = 0;
                },
                {}, true,
                {{"EXP_DlgDlupOnNum", 1}, {"EXP_TiltNonZeroNum", 1}, {"EXP_RollNonZeroNum", 1},
                 {"EXP_LensMaskOffNum", 1}}},
        FeedRow{"LensKind1Converted", Lens(1), {}, true, {{"EXP_F2EquirectNum", 1}}},
        FeedRow{"LensKind1Central", Lens(1), {}, false, {{"EXP_F2CentralNum", 1}}},
        FeedRow{"LensKind2AlwaysConverted", Lens(2), {}, false, {{"EXP_S2EquirectNum", 1}}},
        FeedRow{"LensKind3IsA2DExport", Lens(3), {}, false, {{"EXP_F2EquirectNum", 1}, {"EXP_2DNum", 1}}},
        FeedRow{"LogGammaWithTheLut", Graded(3, u"1001"), {}, true, {{"EXP_H.264Num", 1}, {"EXP_QlogLutOn", 1}}},
        FeedRow{"LogGammaWithoutTheLut", Graded(10, u"1003"), {}, true, {{"EXP_HEVCNum", 1}, {"EXP_QlogLutOff", 1}}},
        FeedRow{"OtherGammaWithTheLut", Graded(11, u"1004"), {}, true, {{"EXP_HEVCNum", 1}}},
        FeedRow{"StillLensKind1Central", {}, StillLens(1, false), true, {{"EXP_F2CentralStillNum", 1}}},
        FeedRow{"StillLensKind1Converted", {}, StillLens(1, true), true, {{"EXP_F2EquirectStillNum", 1}}},
        FeedRow{"StillLensKind2", {}, StillLens(2, true), true, {{"EXP_S2EquirectStillNum", 1}}},
        FeedRow{"StillLensKind3", {}, StillLens(3, false), true, {{"EXP_F2EquirectStillNum", 1}}},
        FeedRow{"StillParallaxOff", {}, [](VRImageExportItem& i) { i.setting.calibrationCorrection = false; }, true,
                {{"EXP_ParallaxOffNum", 1}}}),
    RowName);

}  // namespace
