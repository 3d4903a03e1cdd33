// The still export controller's checks, its size estimate, the items it
// builds and the ends of an export, on real models with a scripted thread.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "app/exportui/tests/StillExportRig.h"
#include "app/shell/models/MenuModel.h"

namespace {

using stilltest::Rig;
using stilltest::SideCarValues;
using stilltest::StillRecord;
using Shown = std::vector<std::string>;
using stilltest::U16;
using stilltest::Utf8;

// Gigabytes of one still, from the size table: quality q at w x h.
double Estimate(std::int64_t tableBytes, double w, double h) {
  return static_cast<float>(tableBytes * (w * h / 8847360.0) / 1e9);
}

TEST(StillExportChecks, EachCaseShowsItsOneMessage) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setUp;
    Shown shown;
  };
  const auto one = [](Rig& rig, std::u16string typed) {
    rig.AddStill(StillRecord(u"A.JPG"));
    rig.Model().ImgSelectFileNameImage = std::move(typed);
  };
  const auto several = [](Rig& rig, std::vector<std::u16string> names) {
    for (const auto& name : names) rig.AddStill(StillRecord(name));
  };
  const double quality10 = Estimate(7539521, 8192, 4096);
  const Case cases[] = {
      {"typed name of 50 passes", [&](Rig& r) { one(r, std::u16string(50, u'a')); }, {}},
      {"typed name of 51", [&](Rig& r) { one(r, std::u16string(51, u'a')); }, {"m14"}},
      {"typed name empty", [&](Rig& r) { one(r, u""); }, {"m13"}},
      {"typed device name", [&](Rig& r) { one(r, u"CON"); }, {"m12"}},
      {"typed name with a colon", [&](Rig& r) { one(r, u"a:b"); }, {"m11"}},
      {"typed name with a leading blank", [&](Rig& r) { one(r, u" a"); }, {"m11"}},
      {"several: base name of 51",
       [&](Rig& r) { several(r, {u"B.JPG", std::u16string(51, u'b') + u".JPG"}); }, {"m14"}},
      {"several: base name of 50 passes",
       [&](Rig& r) { several(r, {u"B.JPG", std::u16string(50, u'b') + u".JPG"}); }, {}},
      {"several: CON.JPG passes", [&](Rig& r) { several(r, {u"CON.JPG", u"B.JPG"}); }, {}},
      {"several: leading blank", [&](Rig& r) { several(r, {u"B.JPG", u" C.JPG"}); }, {"m11"}},
      {"missing folder comes before the path length",
       [&](Rig& r) {
         one(r, u"A");
         r.Model().ImgSelectFolderPath = U16(r.root + "/gone/" + std::string(300, 'd'));
       },
       {"m15"}},
      {"predicted path of 259 passes",
       [&](Rig& r) {
         one(r, u"A");
         const std::string folder = r.root + "/" + std::string(253 - r.root.size() - 1, 'd');
         std::filesystem::create_directories(folder);
         r.Model().ImgSelectFolderPath = U16(folder);  // folder + "/A.JPG" = 259
       },
       {}},
      {"predicted path of 260",
       [&](Rig& r) {
         one(r, u"A");
         const std::string folder = r.root + "/" + std::string(254 - r.root.size() - 1, 'd');
         std::filesystem::create_directories(folder);
         r.Model().ImgSelectFolderPath = U16(folder);
       },
       {"m20"}},
      {"an existing A.JPG makes the path A_2.JPG, one longer",
       [&](Rig& r) {
         one(r, u"A");
         const std::string folder = r.root + "/" + std::string(253 - r.root.size() - 1, 'd');
         std::filesystem::create_directories(folder);
         std::ofstream(folder + "/A.JPG") << "x";
         r.Model().ImgSelectFolderPath = U16(folder);
       },
       {"m20"}},
      {"no output size",
       [&](Rig& r) {
         r.AddStill(StillRecord(u"A.JPG", 64, 48));
         r.Model().ImgResolutionValue = 0;
       },
       {"m10"}},
      {"unreadable still",
       [&](Rig& r) {
         one(r, u"A");
         r.fileRecords.clear();
       },
       {"t9077"}},
      {"missing side-car, after everything else",
       [&](Rig& r) {
         r.AddStill(StillRecord(u"A.JPG"));
         r.AddStill(StillRecord(u"B.JPG"), std::nullopt);
         r.freeGigabytes = 2 * quality10;
       },
       {"m27"}},
      {"free space equal to the estimate passes",
       [&](Rig& r) {
         one(r, u"A");
         r.freeGigabytes = quality10;
       },
       {}},
      {"one byte less stops",
       [&](Rig& r) {
         one(r, u"A");
         r.freeGigabytes = quality10 - 1e-9;
       },
       {"disk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.setUp(rig);
    rig.SelectAll();
    const bool refused = rig.Controller().CheckBeforeExportImages(rig.List().selection);
    EXPECT_EQ(refused, !c.shown.empty());
    EXPECT_EQ(rig.shown, c.shown);
    // The probe file never stays.
    for (const auto& entry : std::filesystem::directory_iterator(rig.out))
      EXPECT_NE(entry.path().extension(), ".txt") << entry.path();
  }
}

TEST(StillExportChecks, TheDiskSpaceMessageNamesTheFolderAndBothSizes) {
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.SelectAll();
  rig.freeGigabytes = 0.01;
  EXPECT_TRUE(rig.Controller().CheckBeforeExportImages(rig.List().selection));
  EXPECT_EQ(rig.diskSpace.folder, rig.out);
  EXPECT_DOUBLE_EQ(rig.diskSpace.free, 0.01);
  EXPECT_NEAR(rig.diskSpace.needed, 0.028594330, 5e-9);
}

TEST(StillExportChecks, AFolderWithoutWriteAccessGivesMessage15) {
  // As root every folder is writable; the check runs in a child process
  // as an unprivileged user.
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.SelectAll();
  ::chmod(rig.out.c_str(), 0555);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(90);
    const bool refused = rig.Controller().CheckBeforeExportImages(rig.List().selection);
    ::_exit(refused && rig.shown == Shown{"m15"} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(rig.out.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StillExportChecks, TheProbeNameIsLocaleFreeWithEnglishMonths) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-01 08:20:30 UTC.
  EXPECT_EQ(VRStillProbeStamp(1796113230), u"2026December01082030");
  EXPECT_EQ(VRStillProbeStamp(0), u"1970January01000000");
  // A probe name already taken makes the probe fail.
  Rig rig;
  std::ofstream(rig.out + "/" + Utf8(VRStillProbeStamp(1796120430)) + ".txt") << "x";
  EXPECT_TRUE(VRExportImageController::CheckFolderWritable(U16(rig.out), 1796120430));
  EXPECT_FALSE(VRExportImageController::CheckFolderWritable(U16(rig.out), 1796120431));
}

TEST(StillExportEstimates, EachStillWithTheValuesItIsExportedWith) {
  struct Case {
    const char* name;
    bool twoD;
    MediaFileInfo record;
    SideCarValues sideCar;
    double expected;
  };
  const Case cases[] = {
      {"VR, quality 10 at 8192 x 4096", false, StillRecord(u"A.JPG"), {}, 0.028594330},
      {"2D square 2048, 2D quality 1", true, StillRecord(u"A.JPG", 8192, 4096, 3), {},
       Estimate(1734109, 2048, 2048)},
      {"side-by-side 1920 x 1080, its quality 5", false, StillRecord(u"A.JPG"),
       {{u"ExportFormat", u"3DSBS"}, {u"Crop", u"None"}}, Estimate(3596582, 1920, 1080)},
      {"2D theater 9:16 at 3840", true, StillRecord(u"A.JPG", 8192, 4096, 3),
       {{u"ExportFormat", u"2DTheater"}, {u"Crop", u"9_16"}}, Estimate(3596582, 2160, 3840)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.List().Is2DFormat = c.twoD;
    VRExportImageModel& m = rig.Model();
    m.ImgResolution2DValue = 12;  // 2048 x 2048
    m.ImgSlider2DValue = 1;
    m.ImgResolutionSBSValue = c.twoD ? 5 : 6;
    m.ImgSliderSBSValue = 5;
    rig.AddStill(c.record, c.sideCar);
    rig.SelectAll();
    EXPECT_FALSE(rig.Controller().CalculateExportSizeImage(rig.List().selection));
    ASSERT_EQ(rig.Controller().Estimates().size(), 1u);
    EXPECT_NEAR(rig.Controller().Estimates()[0], c.expected, 5e-9);
    EXPECT_NEAR(rig.Controller().EstimatedTotal(), c.expected, 5e-9);
  }
}

TEST(StillExportEstimates, ASecondExportHoldsOnlyItsOwnSelection) {
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.AddStill(StillRecord(u"B.JPG"));
  rig.AddStill(StillRecord(u"C.JPG"));
  rig.SelectAll();
  ASSERT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.Controller().Estimates().size(), 3u);
  EXPECT_NEAR(rig.Controller().EstimatedTotal(), 3 * 0.028594330, 2e-8);
  rig.Controller().HandleExportFinished();
  rig.Model().ImgSliderValue = 1;
  rig.Select({1});
  rig.Model().ImgSelectFileNameImage = u"B";
  ASSERT_TRUE(rig.Controller().DoExportImages());
  ASSERT_EQ(rig.Controller().Estimates().size(), 1u);
  const double one = Estimate(1734109, 8192, 4096);
  EXPECT_NEAR(rig.Controller().EstimatedTotal(), one, 5e-9);
  // The thread's weights are those estimates.
  ASSERT_EQ(rig.thread.items.size(), 1u);
  EXPECT_NEAR(rig.thread.items[0].weight, one, 5e-9);
}

TEST(StillExportItems, OneTableOfWhatEachStillIsGiven) {
  struct Case {
    const char* name;
    bool twoD;
    std::vector<MediaFileInfo> records;
    SideCarValues sideCar;
    std::function<void(Rig&)> setUp;
    std::function<void(const std::vector<VRImageExportItem>&)> check;
  };
  SideCarValues calib{{u"Status", u"ON"}, {u"Result", u"1"}, {u"Param1", u"-1000000"}, {u"Param2", u"1000000"},
                      {u"Param3", u"0"},  {u"Param4", u"0"},  {u"Param5", u"5000"},     {u"Param6", u"-5000"},
                      {u"Param7", u"0"},  {u"Param8", u"0"}};
  SideCarValues calibHalf = calib;
  calibHalf[u"Param5"] = u"5000.5";
  SideCarValues calibNaN = calib;
  calibNaN[u"Param5"] = u"nan";
  const Case cases[] = {
      {"one still: the typed name", false, {StillRecord(u"OWN.JPG")}, {}, nullptr,
       [](const auto& items) { EXPECT_EQ(items[0].outputName, u"typed"); }},
      {"several: .JPG and .JPEG cut, case-sensitive", false,
       {StillRecord(u"A.JPG"), StillRecord(u"B.jpeg"), StillRecord(u"C.JPEG")}, {}, nullptr,
       [](const auto& items) {
         EXPECT_EQ(items[0].outputName, u"A");
         EXPECT_EQ(items[1].outputName, u"B.jpeg");
         EXPECT_EQ(items[2].outputName, u"C");
       }},
      {"2D list, 2DTheater with Crop 9_16", true, {StillRecord(u"A.JPG", 8192, 4096, 3)},
       {{u"ExportFormat", u"2DTheater"}, {u"Crop", u"9_16"}}, nullptr,
       [](const auto& items) {
         const VRImageSetting& s = items[0].setting;
         EXPECT_EQ(s.trimming, 103u);
         EXPECT_TRUE(s.formatOutput2D);
         EXPECT_FALSE(s.formatOutput);
         EXPECT_TRUE(s.skipCalibration2);
         EXPECT_EQ(items[0].quality, 4);
         EXPECT_EQ(items[0].outputWidth, 2160);
         EXPECT_EQ(items[0].outputHeight, 3840);
       }},
      {"2D list, plain: type 100, the 2D quality", true, {StillRecord(u"A.JPG", 8192, 4096, 3)}, {},
       [](Rig& r) { r.Model().ImgResolution2DValue = 12; },
       [](const auto& items) {
         EXPECT_EQ(items[0].setting.trimming, 100u);
         EXPECT_FALSE(items[0].setting.formatOutput2D);
         EXPECT_EQ(items[0].quality, 3);
         EXPECT_EQ(items[0].outputWidth, 2048);
         EXPECT_EQ(items[0].outputHeight, 2048);
         EXPECT_EQ(items[0].sizeClass, 4);
       }},
      {"VR list, image type 1: sized with code 0, stores 2", false, {StillRecord(u"A.JPG")}, {},
       [](Rig& r) { r.Model().ImgImageType = 1; },
       [](const auto& items) {
         EXPECT_EQ(items[0].setting.trimming, 2u);
         EXPECT_EQ(items[0].outputWidth, 8192);
         EXPECT_EQ(items[0].outputHeight, 4096);
         EXPECT_EQ(items[0].sizeClass, 8);
         EXPECT_EQ(items[0].quality, 10);
       }},
      {"VR list, 3DSBS with LensMask3DSBS", false, {StillRecord(u"A.JPG")},
       {{u"ExportFormat", u"3DSBS"}, {u"Crop", u"16_9"}, {u"LensMask3DSBS", u"ON"}, {u"LensMask", u"ON"}}, nullptr,
       [](const auto& items) {
         const VRImageSetting& s = items[0].setting;
         EXPECT_EQ(s.trimming, 6u);
         EXPECT_TRUE(s.formatOutput);
         EXPECT_FALSE(s.formatOutput2D);
         EXPECT_TRUE(s.lensMask3DSBS);
         EXPECT_TRUE(s.lensMask);
         EXPECT_EQ(items[0].quality, 4);
         EXPECT_EQ(items[0].outputWidth, 3840);
         EXPECT_EQ(items[0].outputHeight, 1080);  // half of 2160
       }},
      {"Param5 of 5000 applied", false, {StillRecord(u"A.JPG")}, calib, nullptr,
       [](const auto& items) {
         EXPECT_TRUE(items[0].setting.lensImageAdjust);
         EXPECT_TRUE(items[0].setting.skipCalibration1);
         EXPECT_EQ(items[0].setting.lensAdjustment[0], -1000000.0);
         EXPECT_EQ(items[0].setting.lensAdjustment[4], 5000.0);
       }},
      {"Param5 of 5000.5 not applied", false, {StillRecord(u"A.JPG")}, calibHalf, nullptr,
       [](const auto& items) {
         EXPECT_FALSE(items[0].setting.lensImageAdjust);
         EXPECT_EQ(items[0].setting.lensAdjustment[4], 0.0);
       }},
      {"Param5 not a number: not read, not applied", false, {StillRecord(u"A.JPG")}, calibNaN, nullptr,
       [](const auto& items) {
         EXPECT_FALSE(items[0].setting.lensImageAdjust);
         EXPECT_FALSE(items[0].setting.skipCalibration1);
       }},
      {"never applied in 2D", true, {StillRecord(u"A.JPG", 8192, 4096, 3)}, calib,
       [](Rig& r) { r.Model().ImgResolution2DValue = 12; },
       [](const auto& items) { EXPECT_FALSE(items[0].setting.lensImageAdjust); }},
      {"pan, tilt, roll, auto tilt and the usage text", false, {StillRecord(u"A.JPG")},
       {{u"Pan", u"10"}, {u"Tilt", u"-5"}, {u"Roll", u"3"}, {u"AutoTilt", u"ON"}, {u"AutoRoll", u"OFF"}},
       [](Rig& r) {
         r.List().listJPEG[0].propertyMap[4] = u"Cam";
         r.List().listJPEG[0].propertyMap[7] = u"Lens";
       },
       [](const auto& items) {
         EXPECT_EQ(items[0].setting.manualHorizon, (std::array<std::int32_t, 3>{10, -5, 3}));
         EXPECT_TRUE(items[0].setting.autoTilt);
         EXPECT_FALSE(items[0].setting.autoRoll);
         EXPECT_EQ(items[0].usageText, u"Cam @ Lens");
         EXPECT_TRUE(HalvistaCommon::EndsWith(items[0].setting.path, u"/stills/A.JPG")) << Utf8(items[0].setting.path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.List().Is2DFormat = c.twoD;
    VRExportImageModel& m = rig.Model();
    m.ImgResolutionSBSValue = 5;
    m.ImgSliderSBSValue = 4;
    m.ImgSlider2DValue = 3;
    for (const MediaFileInfo& r : c.records) rig.AddStill(r, c.sideCar);
    if (c.setUp) c.setUp(rig);
    rig.SelectAll();
    ASSERT_TRUE(rig.Controller().DoExportImages()) << ::testing::PrintToString(rig.shown);
    ASSERT_EQ(rig.thread.items.size(), c.records.size());
    c.check(rig.thread.items);
  }
}

TEST(StillExportItems, SizeClassesByOutputWidth) {
  const std::pair<int, int> rows[] = {{4800, 4}, {4801, 5}, {5808, 5}, {6960, 6}, {8192, 8},
                                      {12000, 9}, {12001, 10}};
  for (const auto& [width, sizeClass] : rows) EXPECT_EQ(VRStillSizeClassOfWidth(width), sizeClass) << width;
}

TEST(StillExportItems, TheProcessorKeepsTheCapabilitysFlagOrder) {
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.SelectAll();
  rig.capability.mode = 2;
  rig.capability.deviceNumber = 2;
  rig.capability.rawGPU = false;
  rig.capability.transformGPU = true;
  rig.capability.upscaleGPU = false;
  rig.app->menuModel->processor = 1;
  ASSERT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.thread.processor.kind, 2u);
  EXPECT_EQ(rig.thread.processor.deviceMask, 4u);
  EXPECT_FALSE(rig.thread.processor.rawGPU);
  EXPECT_TRUE(rig.thread.processor.transformGPU);
  EXPECT_FALSE(rig.thread.processor.upscaleGPU);
  EXPECT_EQ(rig.thread.processor.device, 2);
  rig.Controller().HandleExportFinished();
  // On the CPU: mode 1, no device.
  rig.app->menuModel->processor = 0;
  ASSERT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.thread.processor.kind, 1u);
  EXPECT_EQ(rig.thread.processor.deviceMask, 0u);
  EXPECT_FALSE(rig.thread.processor.transformGPU);
  EXPECT_EQ(rig.thread.processor.device, -1);
}

TEST(StillExportItems, TheChoicesAreRememberedPerWorkingStyle) {
  for (const bool twoD : {false, true}) {
    SCOPED_TRACE(twoD);
    Rig rig;
    rig.List().Is2DFormat = twoD;
    rig.AddStill(StillRecord(u"A.JPG", 8192, 4096, twoD ? 3 : 1));
    rig.SelectAll();
    VRExportImageModel& m = rig.Model();
    m.ImgResolutionSBSValue = 6;
    m.ImgSliderSBSValue = 7;
    m.ImgImageType = 1;
    m.ImgResolution2DValue = 12;
    ASSERT_TRUE(rig.Controller().DoExportImages());
    const VRRegistryData& r = rig.app->settings;
    EXPECT_EQ(r.ResolutionImage, 1);
    EXPECT_EQ(r.ImageType_Image, 1);
    EXPECT_EQ(r.ResolutionImage_2D, 12);
    EXPECT_EQ(Utf8(r.ExportFolderPathImage), rig.out);
    EXPECT_EQ(r.ResolutionImage_2DTheater, twoD ? 6 : 5);
    EXPECT_EQ(r.QualityImage_2DTheater, twoD ? 7 : 10);
    EXPECT_EQ(r.ResolutionImage_SBS, twoD ? 5 : 6);
    EXPECT_EQ(r.QualityImage_SBS, twoD ? 10 : 7);
  }
}

// ---- the ends of an export, with the scripted thread

TEST(StillExportFlow, RefusalsStartNothing) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setUp;
  };
  const Case cases[] = {
      {"nothing selected", [](Rig& r) { r.Select({}); }},
      {"a failed check", [](Rig& r) { r.Model().ImgSelectFileNameImage.clear(); }},
      {"no progress dialog", [](Rig& r) { r.progressCreates = false; }},
      {"the previous run does not end", [](Rig& r) { r.thread.busy = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.AddStill(StillRecord(u"A.JPG"));
    rig.SelectAll();
    c.setUp(rig);
    EXPECT_FALSE(rig.Controller().DoExportImages());
    EXPECT_EQ(rig.thread.starts, 0);
    EXPECT_TRUE(rig.keepAwakeLog->empty());
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    EXPECT_EQ(rig.app->settings.ResolutionImage, 0);  // nothing remembered
  }
}

// The previous run ends while the export waits for it, through work posted
// to the user-interface thread: the wait serves it, so the export starts
// (a wait that kept the thread to itself would only end at its bound).
TEST(StillExportFlow, TheWaitForThePreviousRunServesPostedWork) {
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.SelectAll();
  rig.busyWaitMilliseconds = 20000;
  rig.thread.busy = true;
  rig.poster->PostTask([&rig] { rig.thread.busy = false; });
  EXPECT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.thread.starts, 1);
}

TEST(StillExportFlow, EveryEndReleasesKeepAwakeOnceAndClosesBothDialogs) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> end;
    Shown shown;
  };
  const Case cases[] = {
      {"finished: phase 9 through the dialog",
       [](Rig& r) {
         r.thread.Report(7);
         r.thread.Report(9);
         r.DeliverMainWindowMessages();
         ASSERT_EQ(r.progress.updates.size(), 2u);
         EXPECT_EQ(r.progress.updates[1].phase, 9u);
         r.progress.owner->ImageExportController()->HandleExportFinished();
       },
       {"m21"}},
      {"cancelled: notify, then phase 10 and 40799",
       [](Rig& r) {
         r.progress.owner->ImageExportController()->HandleCancelExportNotify();
         EXPECT_EQ(r.thread.cancels, 1);
         EXPECT_EQ(r.progress.destroyed, 0);
         r.thread.Report(10, 0, u"");
         r.DeliverMainWindowMessages();
         EXPECT_EQ(r.delivered, (std::vector<std::uint32_t>{40799}));
       },
       {}},
      {"failed: code 11 shows 9749 on the UI thread",
       [](Rig& r) {
         r.thread.Report(0, 11);
         EXPECT_TRUE(r.shown.empty());  // nothing from the export thread
         r.DeliverMainWindowMessages();
       },
       {"t9749"}},
      {"failed: code 8 (no space)", [](Rig& r) { r.thread.Report(0, 8), r.DeliverMainWindowMessages(); }, {"t9076"}},
      {"failed: code 1", [](Rig& r) { r.thread.Report(0, 1), r.DeliverMainWindowMessages(); }, {"t9077"}},
      {"failed: code 12", [](Rig& r) { r.thread.Report(0, 12), r.DeliverMainWindowMessages(); }, {"t9078"}},
      {"failed: code 9", [](Rig& r) { r.thread.Report(0, 9), r.DeliverMainWindowMessages(); }, {"t9079"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.AddStill(StillRecord(u"A.JPG"));
    rig.SelectAll();
    ASSERT_TRUE(rig.Controller().DoExportImages());
    EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on"}));
    EXPECT_EQ(rig.progress.shown, 1);
    c.end(rig);
    EXPECT_EQ(rig.shown, c.shown);
    EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(rig.view.cancels, 1);
    EXPECT_EQ(rig.progress.destroyed, 1);
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    // Nothing more arrives from the thread once it has ended.
    rig.thread.Report(8);
    rig.DeliverMainWindowMessages();
    EXPECT_EQ(rig.view.cancels, 1);
  }
}

TEST(StillExportFlow, SavedStillsAreCountedOnTheUIThread) {
  Rig rig;
  rig.AddStill(StillRecord(u"A.JPG"));
  rig.AddStill(StillRecord(u"B.JPG"));
  rig.SelectAll();
  ASSERT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.usage.lists, (std::vector<std::size_t>{2}));
  rig.thread.sink->OnStillSaved();
  rig.thread.sink->OnStillSaved();
  EXPECT_TRUE(rig.usage.counts.empty());
  rig.DeliverMainWindowMessages();
  EXPECT_EQ(rig.usage.counts, (std::vector<bool>{false, false}));
  // Counting switched off hands over no list.
  rig.Controller().HandleExportFinished();
  rig.usage.off = true;
  ASSERT_TRUE(rig.Controller().DoExportImages());
  EXPECT_EQ(rig.usage.lists.size(), 1u);
}

TEST(StillExportFlow, TheDefaultNameIsTheOneStillsBaseName) {
  Rig rig;
  rig.AddStill(StillRecord(u"R0010001.JPG"));
  rig.AddStill(StillRecord(u"R0010002.JPG"));
  rig.Select({1});
  rig.List().selectedNames = {u"sub/R0010002.JPG"};
  EXPECT_EQ(rig.Controller().GetDefaultFileName(), u"R0010002");
  rig.Controller().SetFileNameFromPath(u"C:\\x.y\\noext");
  EXPECT_EQ(rig.Model().ImgSelectFileNameImage, u"");
  rig.Controller().SetFileNameFromPath(u"a.b.JPG");
  EXPECT_EQ(rig.Model().ImgSelectFileNameImage, u"a.b");
  // Two names: the model's name stays.
  rig.SelectAll();
  rig.Model().ImgSelectFileNameImage = u"kept";
  EXPECT_EQ(rig.Controller().GetDefaultFileName(), u"kept");
}

}  // namespace
