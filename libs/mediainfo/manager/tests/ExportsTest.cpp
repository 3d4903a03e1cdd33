// The library's exports as its users load them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

TEST(Exports, EveryFactoryVersionChoosesByExtension) {
  for (const char16_t* path : {u"/card/A.MP4", u"/card/S.Jpeg", u"/card/R.krx"}) {
    std::unique_ptr<PNXInformationManager> m1(PNXInformationManagerDLL::CreateManager(path));
    std::unique_ptr<PNXInformationManager2> m2(PNXInformationManagerDLL::CreateManager2(path));
    std::unique_ptr<HLXInformationManager3> m3(HLXInformationManagerDLL::CreateManager3(path));
    std::unique_ptr<HLXInformationManager4> m4(HLXInformationManagerDLL::CreateManager4(path));
    std::unique_ptr<HLXInformationManager4> m5(HLXInformationManagerDLL::CreateManagerWithOptraIni(path, u"/x.ini"));
    EXPECT_TRUE(m1 && m2 && m3 && m4 && m5);
    // An older version's pointer reaches the whole table.
    EXPECT_NE(dynamic_cast<HLXInformationManager4*>(m1.get()), nullptr);
  }
  for (const char16_t* path : {u"/card/A.mov", u"/card/A", u""}) {
    EXPECT_EQ(PNXInformationManagerDLL::CreateManager(path), nullptr);
    EXPECT_EQ(HLXInformationManagerDLL::CreateManager4(path), nullptr);
  }
  EXPECT_EQ(HLXInformationManagerDLL::CreateManagerWithOptraIni(nullptr, nullptr), nullptr);
}

TEST(Exports, TableLookupsForwardTheirArguments) {
  EXPECT_EQ(HLXInformationManagerDLL::GetLensIDFromLensName(hlx::mediainfo::kCameraLensNames[1].name), kLens2);
  EXPECT_EQ(HLXInformationManagerDLL::GetLensIDFromLensName(""), kLensNone);
  double w = 0, h = 0;
  EXPECT_TRUE(HLXInformationManagerDLL::GetAOVSizeFromImageSize(kModelL, kLens1, 3840, 2160,
                                                                HLXCameraLensInfo::kImageTypeMovie, 1001, 60000, w, h));
  EXPECT_EQ(w, 33787680.0);
  EXPECT_EQ(h, 18947520.0);
  EXPECT_FALSE(HLXInformationManagerDLL::GetAOVSizeFromImageSize(kModelA, kLens1, 0, 2160,
                                                                 HLXCameraLensInfo::kImageTypeMovie, 1, 30, w, h));
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
}

TEST(Exports, AStillAnalysesThroughTheLibrary) {
  ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  const fs::path path = fs::temp_directory_path() / ("mi_exports_" + std::to_string(::getpid()) + ".JPG");
  auto exif = tj::CameraExif({});
  exif.Ascii(tj::Ifd::Exif, 0xA434, hlx::mediainfo::kCameraLensNames[2].name)
      .Ascii(tj::Ifd::MakerNote, 0x0095, hlx::mediainfo::kCameraLensNames[2].name);
  const auto tiff = exif.Tiff();
  ASSERT_TRUE(tj::WriteFile(path.string(), tj::AssembleJpeg(tj::EncodePatternJpeg(32, 32), &tiff)));
  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(path.u16string().c_str()));
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->Analyze());
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_EQ(info.lensId, kLens3);
  EXPECT_TRUE(manager->IsSupportedLens());
  EXPECT_GT(manager->GetDisplayInformationCount(), 2u);
  fs::remove(path);
}
