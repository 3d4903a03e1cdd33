// The usage record: its table holds every report key exactly once, with
// the member kind the report writes, all zero or empty in a fresh model;
// the report's accessors read without changing anything.
#include "app/shell/models/CollectionModel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "app/shell/models/AppModel.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// The order is fixed by the alternatives of CollectionModelField::member, because KindOf casts the
// variant's index to this type: 0 is text, 1 is 64-bit, 2 is 32-bit. Reordering either side alone
// makes the kinds disagree.
enum Kind { kText, kInt64, kInt32 };

// The report's keys, by kind, as the usage report names them.
const std::map<std::string, Kind>& ReportKeys() {
  // Built once on the first call and then shared. The test compares find() from one call with
  // end() from another, which is valid only because both refer to the same map.
  static const std::map<std::string, Kind> keys = [] {
    std::map<std::string, Kind> k;
    // Assigning through k[key] means that a key repeated in these lists counts once, and one named
    // under two kinds keeps the later kind.
    for (const char* key : {"SIW_csproductName", "SIW_csproductVendor", "SIW_baseboardManufacturer",
                            "SIW_baseboardProduct", "SIW_CPU", "SIW_GPU1", "SIW_GPU2", "MostCameraName",
                            "MostLensName", "MostCameraSerialNumber", "MostLensSerialNumber", "MostVideoTime",
                            "MostVideoSize", "MostVideoFps", "MostStillSize", "MostCodec", "MostAudioType",
                            "AvailableGpuAcceleration", "EXP_MostLongestTime", "EXP_MostSize",
                            "EXP_Most3DTrmSetting", "EXP_MostSize2D", "EXP_MostSizeTrm2D", "EXP_MostSize2DStill",
                            "EXP_MostSizeTrm2DStill", "ListCameraLens_1", "ListCameraLens_2", "ListCameraLens_3",
                            "EXP_CameraLens_1", "EXP_CameraLens_2", "EXP_CameraLens_3", "ERR_ClipRead",
                            "ERR_DisplayProcess", "ERR_AudioProcess", "ERR_LensProcess", "ERR_RawProcess",
                            "ERR_ExportProcess"})
      k[key] = kText;
    for (const char* key : {"SIW_CPU_NUM", "SIW_RAM", "SIW_GPU1_VRAM", "SIW_GPU2_VRAM"}) k[key] = kInt64;
    // Keys are compared character by character, so odd spellings must stay exactly as they are.
    // Some, such as "H.264Num" or "VMode_All-I", cannot be C++ names, which is why the table pairs
    // each key with a member instead of deriving one from the other.
    for (const char* key :
         {"SIW_GPU_NUM", "ListMovieNum", "ListStillNum", "NoLensMetaClipNum", "UI_OpenHPNum", "EXP_2MinOverTryNum",
          "EXP_2MinOverSuccessNum", "EXP_Within2MinNum", "EXP_FromStilFileNum", "EXP_H.264Num",
          "EXP_HEVCforEditNum", "EXP_ProResNum", "EXP_DPXNum", "EXP_ParallaxOffNum", "EXP_HorizontalOnNum",
          "EXP_PanNonZeroNum", "EXP_TiltNonZeroNum", "EXP_RollNonZeroNum", "EXP_LensMaskOffNum", "UI_AntiVRNum",
          "UI_AntiVRCancelNum", "EXP_AntiVROnNum", "EXP_VR360Num", "EXP_SharpnessOnNum", "UnSupportVRLensClipNum",
          "LMDCnvJPGNum", "OthCnvJPGNum", "UI_ParallaxNum", "UI_HorizontalNum", "UI_EquirectanrularNum",
          "UI_LensMaskNum", "PreviewMovieNum", "PreviewStillNum", "UI_CheckVerUpNum", "EXP_FromVideoFileNum",
          "EXP_FromMP4FileNum", "EXP_FromKRXFileNum", "H.264Num", "HevcNum", "KrxNum", "M_LogOnNum",
          "M_MostYUV420-8bitNum", "M_MostYUV420-10bitNum", "M_MostYUV422-8bitNum", "M_MostYUV422-10bitNum",
          "EXP_RawUseGpuNum", "EXP_RawUseCpuNum", "EXP_WhiteBalanceEdit", "EXP_ClickWhiteBalanceEdit",
          "EXP_WBShiftEdit", "EXP_ISOEdit", "EXP_BrightnessEdit", "EXP_SharpnessEdit", "EXP_NREdit",
          "EXP_ColorSpaceEdit", "EXP_GammaEdit", "VMode_All-I", "VMode_IPB", "VMode_RAW", "VMode_Timelapse",
          "NuvelOnFFCamera", "ListCameraDlusStillNum", "EXP_VR180Num", "EXP_3DNum", "EXP_3DTrm16-9Num",
          "EXP_3DTrm8-9Num", "EXP_3DTrmNoneNum", "UI_ChgExpSetting", "UI_3DTrmChgNum", "EXP_MostSize3DTrm16-9",
          "EXP_MostSize3DTrm8-9", "EXP_MostSize3DTrmNone", "EXP_3DMode1Num", "EXP_3DMode2Num",
          "EXP_AntiVRPictureNum", "EXP_AntiVRHybridNum", "EXP_AntiVRHybridPM1Num", "EXP_AntiVRHybridPM2Num",
          "EXP_AntiVRHybridPS1Num", "EXP_AntiVRHybridPS2Num", "UI_HorizontalTiltNum", "UI_HorizontalRollNum",
          "EXP_DlgDlupOnNum", "ListMovie2DNum", "ListMovie3DNum", "ListStill2DNum", "ListStill3DNum",
          "EXP_2D180Num", "EXP_2D180StillNum", "EXP_VR180Still_Num", "EXP_3DStill_Num", "EXP_2D360Num",
          "EXP_2D360StillNum", "EXP_VR360Still_Num", "EXP_F2CentralNum", "EXP_F2EquirectNum",
          "EXP_F2CentralStillNum", "EXP_F2EquirectStillNum", "EXP_S2CentralNum", "EXP_S2EquirectNum",
          "EXP_S2CentralStillNum", "EXP_S2EquirectStillNum", "EXP_AntiVRMode1Num", "EXP_AntiVRMode2Num",
          "UI_PanNum", "UI_TiltNum", "UI_RollNum", "UI_CpuGpuSwitchNum", "EXP_HEVCNum", "EXP_DPX10bitNum",
          "EXP_DPX16bitNum", "EXP_QlogLutOff", "EXP_QlogLutOn", "BraskOnFFCamera", "EXP_2DNum", "UI_2DTrmChgNum",
          "EXP_2DStillNum", "UI_2DStillTrmChgNum", "ListVRClearModeMovieNum", "ListVRClearModeStillNum"})
      k[key] = kInt32;
    return k;
  }();
  return keys;
}

// The cast is unchecked. A further alternative in the variant would give a value without an
// enumerator, which then matches no expected kind.
Kind KindOf(const CollectionModelField& field) { return static_cast<Kind>(field.member.index()); }

TEST(CollectionModel, EveryReportKeyIsInTheTableOnceAndAFreshModelIsZero) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  const CollectionModel& usage = *app->collectionModel;
  std::set<std::string> seen;
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    const std::string key(field.key);
    // insert() reports false in its second part when the key is already in the set, which is how a
    // repeated row is noticed.
    EXPECT_TRUE(seen.insert(key).second) << key << " twice";
    const auto expected = ReportKeys().find(key);
    // Has to be an ASSERT: the next check reads expected->second, which must not happen on end().
    ASSERT_NE(expected, ReportKeys().end()) << key << " is no report key";
    EXPECT_EQ(KindOf(field), expected->second) << key;
    // The lambda is compiled once for each alternative, with member as a pointer to a member of
    // that type. Reading it through the const model gives a const reference, so decay_t is needed
    // to get a plain T, whose T{} is zero or the empty string.
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(usage.*member)>;
          EXPECT_EQ(usage.*member, T{}) << key;
        },
        field.member);
  }
  // By now each row is known to be unique and a report key, so equal sizes mean that no report key
  // is missing from the table.
  EXPECT_EQ(seen.size(), ReportKeys().size());
  EXPECT_EQ(usage.GetName(), "CollectionModel");
}

TEST(CollectionModel, MembersAreReachedThroughTheTableAndReadingChangesNothing) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  CollectionModel& usage = *app->collectionModel;
  // Each member has a slot of its own: write a different value through
  // every row, then read them all back.
  int n = 0;
  // Writing and reading are separate passes on purpose. If rows 3 and 7 shared a member, row 3
  // would read back 7; a check straight after each write would not see it.
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    ++n;
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(usage.*member)>;
          // Row 3 gets "xxx" if it is text and 3 if it is a number, so no two rows of one kind
          // hold the same value, and none holds the fresh one. if constexpr is needed because
          // neither assignment compiles for the other kind.
          if constexpr (std::is_same_v<T, std::u16string>)
            usage.*member = std::u16string(std::size_t(n), u'x');
          else
            usage.*member = T(n);
        },
        field.member);
  }
  // The count starts again so that row n is compared with the value written for row n, which
  // relies on Fields() giving the same order both times.
  n = 0;
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    ++n;
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(usage.*member)>;
          if constexpr (std::is_same_v<T, std::u16string>)
            EXPECT_EQ(usage.*member, std::u16string(std::size_t(n), u'x')) << field.key;
          else
            EXPECT_EQ(usage.*member, T(n)) << field.key;
        },
        field.member);
  }

  usage.UI_HorizontalRollNum = 4;
  usage.EXP_MostSize2D = u"3840x1920";
  usage.ListCameraLens_2 = u"C / L";
  EXPECT_EQ(usage.getUIHorizontalRollNum(), 4);
  EXPECT_EQ(usage.getUIHorizontalRollNum(), 4) << "a second report reads the same";
  EXPECT_EQ(usage.getExpMostSize2D(), u"3840x1920");
  EXPECT_EQ(usage.getListCameraLens2(), u"C / L");
  EXPECT_EQ(usage.ListCameraLens_2, u"C / L");
  // Each text accessor reads the member of its key.
  using Accessor = std::u16string (CollectionModel::*)() const;
  // Pairs each accessor with the member it should read, as pointers, so that one loop can try
  // every pair on the same object.
  const std::pair<Accessor, std::u16string CollectionModel::*> accessors[] = {
      {&CollectionModel::getListCameraLens1, &CollectionModel::ListCameraLens_1},
      {&CollectionModel::getListCameraLens2, &CollectionModel::ListCameraLens_2},
      {&CollectionModel::getListCameraLens3, &CollectionModel::ListCameraLens_3},
      {&CollectionModel::getExpCameraLens1, &CollectionModel::EXP_CameraLens_1},
      {&CollectionModel::getExpCameraLens2, &CollectionModel::EXP_CameraLens_2},
      {&CollectionModel::getExpCameraLens3, &CollectionModel::EXP_CameraLens_3},
      {&CollectionModel::getExpMostSize2D, &CollectionModel::EXP_MostSize2D},
      {&CollectionModel::getExpMostSizeTrm2D, &CollectionModel::EXP_MostSizeTrm2D},
      {&CollectionModel::getExpMostSize2DStill, &CollectionModel::EXP_MostSize2DStill},
      {&CollectionModel::getExpMostSizeTrm2DStill, &CollectionModel::EXP_MostSizeTrm2DStill},
  };
  // These members still hold the texts written above. They are emptied first so that only one of
  // them has content at a time.
  for (const auto& [unused, member] : accessors) usage.*member = u"";
  for (const auto& [accessor, member] : accessors) {
    usage.*member = u"only this one";
    // With the other members empty, an accessor wired to the wrong one would return an empty
    // string here.
    EXPECT_EQ((usage.*accessor)(), u"only this one");
    // Emptied again before the next turn, and the loop below confirms that all the accessors are
    // back to empty.
    usage.*member = u"";
    for (const auto& [other, ignored] : accessors) EXPECT_EQ((usage.*other)(), u"");
  }
  // A key that holds "." names the member without it.
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    if (field.key == "EXP_H.264Num") {
      // std::get throws if the row does not hold a 32-bit member, so the kind is checked along
      // with the member. That the row exists is settled by the first test, which needs each report
      // key in the table.
      EXPECT_EQ(std::get<std::int32_t CollectionModel::*>(field.member), &CollectionModel::EXP_H264Num);
    }
  }
}

}  // namespace
