// Default side-cars judged by xmllint, and the folder check over a
// temporary folder with a scripted message seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/SideCarFormat.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "app/shell/tests/SideCarTestSupport.h"
#include "platform/text/Text.h"

namespace {

using namespace sidecar_test;
using hlx::text::Utf16ToUtf8;
using hlx::text::Utf8ToUtf16;

// Exercises the default side-cars the controller writes and the pass it makes over a folder's
// side-cars, using real files in a temporary folder. The clips are put into the list model first,
// since the pass takes no arguments and works from those lists. A test then plants side-cars with
// WriteSideCar or raw streams, runs CheckSideCarsOfFolder, and reads single elements back from
// disk with Value. What the user would have been told is collected in the fixture's messages as
// numbers: 2 after a repair or replacement, 3 when a side-car could not be written.
const std::vector<std::u16string> kRawKeys = {
    u"WBSetting", u"ColorTemperature", u"WBShift", u"X", u"Y", u"Frame", u"Exposure", u"ColorSpace", u"Gamma",
    u"ISOSetting", u"ISOSpeed", u"SHARPNESS2_Status", u"Strength", u"Fineness", u"Threshold", u"Noise",
    u"ChromaticAberration", u"PeripheralIllumination"};
// Joined to the raw keys to form the list of elements a still's side-car must not contain.
const std::vector<std::u16string> kMovieKeys = {u"Duration", u"TotalFrames", u"InPoint", u"OutPoint"};

// Creates one side-car per kind of clip and compares its elements with groups of expected values.
// The groups overlap between rows, so a default that changes for all kinds is edited in one place,
// while the row's own map holds what differs, such as Mode2 and LensMask.
TEST(SideCarDefaults, DefaultSideCarsOfEachKind) {
  Fixture f;
  MediaFileInfo mp4 = Clip(u"a.MP4", kClipKindMP4Movie, 1);
  mp4.hasStabData = true;
  mp4.isStabCompatible = true;
  MediaFileInfo krx = Clip(u"b.krx", kClipKindRawMovie, 2);
  krx.hasStabData = true;
  MediaFileInfo flat = Clip(u"c.MP4", kClipKindMP4Movie, 3);
  MediaFileInfo still = Clip(u"d.JPG", kClipKindJPEGStill, 1);
  f.app->categorizeListModel->setMovieList({mp4, krx});
  f.app->categorizeListModel->setMovieList2D({flat});
  f.app->categorizeListModel->setStillList({still});

  using Expect = std::map<std::u16string, std::string>;
  // Both stabilisation flags are set on the MP4 and only hasStabData on the raw clip, which is why
  // their rows expect Mode2 2 and 1; the clips with neither flag expect 0.
  const Expect common = {{u"FileVersion", "1.0"}, {u"Manufacturer", "Tovin"}, {u"SerialNo", "SN42"},
                         {u"ModelName", "K-1"}, {u"FirmVersion", "1.2"}, {u"Lens", "Dual fisheye"},
                         {u"AutoTilt", "OFF"}, {u"AutoRoll", "OFF"}, {u"Pan", "0"}, {u"Tilt", "0"}, {u"Roll", "0"},
                         {u"STAB_Status", "OFF"}, {u"Mode", "2"}, {u"ExportFormat", "VR"}, {u"Crop", "16_9"},
                         {u"LensMask3DSBS", "ON"}};
  // The times count 30 frames to the second: 250 frames are 8 seconds and 10 frames, written
  // 00:00:08:10. The out point names the last frame, 249, so it ends in 09 and not 10.
  const Expect movie = {{u"Duration", "00:00:08:10"}, {u"TotalFrames", "250"}, {u"InPoint", "00:00:00:00"},
                        {u"OutPoint", "00:00:08:09"}};
  const Expect parallax = {{u"Status", "ON"}, {u"Result", "0"}, {u"Version", "0"}};
  const Expect raw = {{u"WBSetting", "Record"}, {u"ColorTemperature", "5200"}, {u"WBShift", "0.0"}, {u"X", "0"},
                      {u"Y", "0"}, {u"Frame", "-1"}, {u"Exposure", "0.00"}, {u"ColorSpace", "KinoraGamut"},
                      {u"Gamma", "TovinLog2"}, {u"ISOSetting", "Record"}, {u"ISOSpeed", "800"},
                      {u"SHARPNESS2_Status", "OFF"}, {u"Strength", "0"}, {u"Fineness", "5"}, {u"Threshold", "2"},
                      {u"Noise", "0"}, {u"ChromaticAberration", "OFF"}, {u"PeripheralIllumination", "OFF"}};
  struct Row {
    MediaFileInfo clip;
    std::int32_t listKind;
    // Pointers to the shared groups above, which are locals of the test and outlive the rows.
    std::vector<const Expect*> present;
    Expect own;
    std::vector<std::u16string> absent;
  };
  std::vector<std::u16string> noMovieNoRaw = kRawKeys;
  noMovieNoRaw.insert(noMovieNoRaw.end(), kMovieKeys.begin(), kMovieKeys.end());
  const std::vector<Row> rows = {
      {mp4, kVRMovieList, {&common, &movie, &parallax}, {{u"Mode2", "2"}, {u"LensMask", "ON"}}, kRawKeys},
      {krx, kVRMovieList, {&common, &movie, &parallax, &raw}, {{u"Mode2", "1"}, {u"LensMask", "OFF"}}, {}},
      {flat, kVRMovieList, {&common, &movie}, {{u"Mode2", "0"}, {u"LensMask", "ON"}},
       {u"Status", u"Result", u"Version", u"WBSetting"}},
      {still, kVRStillList, {&common, &parallax}, {{u"Mode2", "0"}, {u"LensMask", "ON"}}, noMovieNoRaw},
  };
  for (const Row& row : rows) {
    const std::string clipName = Utf16ToUtf8(row.clip.fileName);
    SCOPED_TRACE(clipName);
    const std::u16string sideCar = f.SideCar(clipName);
    ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(sideCar, row.listKind, row.clip)));
    const std::string file = Utf16ToUtf8(sideCar);
    // Starts as a failure, so a command that leaves the status unset cannot pass for a well-formed
    // file.
    int status = -1;
    Shell("xmllint --noout '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::vector<const Expect*> all = row.present;
    all.push_back(&row.own);
    // The absent keys are queried along with the expected ones. Without this they could not turn
    // up in the result, and the last check of the loop would pass whatever the file held.
    std::vector<std::u16string> keys = row.absent;
    for (const Expect* group : all)
      for (const auto& entry : *group) keys.push_back(entry.first);
    const auto found = XmlValues(file, keys);
    for (const Expect* group : all)
      for (const auto& [key, value] : *group) {
        const auto it = found.find(key);
        EXPECT_TRUE(it != found.end() && it->second == value)
            << Utf16ToUtf8(key) << ": " << (it == found.end() ? "<none>" : it->second);
      }
    for (const std::u16string& key : row.absent) EXPECT_FALSE(found.count(key)) << Utf16ToUtf8(key);
  }
}

// Two movies of 1001 frames and one still, none with a side-car yet. Tests that need other clips
// replace a list after construction, as the pass reads the lists only when it is called.
struct CheckFixture : Fixture {
  MediaFileInfo movie = Clip(u"m.MP4", kClipKindMP4Movie, 1, 1001);
  MediaFileInfo movie2 = Clip(u"n.MP4", kClipKindMP4Movie, 1, 1001);
  MediaFileInfo still = Clip(u"s.JPG", kClipKindJPEGStill, 1);

  CheckFixture() {
    app->categorizeListModel->setMovieList({movie, movie2});
    app->categorizeListModel->setStillList({still});
  }
  // A side-car of the clip with some values changed.
  void WriteSideCar(const MediaFileInfo& clip, std::int32_t kind, std::map<std::u16string, std::u16string> values) {
    const std::u16string path = SideCar(Utf16ToUtf8(clip.fileName));
    // Starting from the defaults keeps the file complete, so the pass reacts only to the changed
    // values. A failed ASSERT in this helper marks the test as failed but returns from the helper
    // alone; the calling test runs on.
    ASSERT_FALSE(CUFailed(control->CreateDefaultSideCar(path, kind, clip)));
    auto sideCar = VRAnalyzeClipMetaData::Create();
    ASSERT_FALSE(CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(path))));
    // SetValue takes the value first and the key second, the reverse of the map's order.
    for (const auto& [key, value] : values) ASSERT_TRUE(sideCar->SetValue(value, CUStringWin::CreateWithText(key)));
    ASSERT_FALSE(CUFailed(sideCar->WriteFile(path, kind)));
  }
  // Gives no value when the element is missing and an empty string when it is there without text.
  // The tests rely on the difference: a still has no TotalFrames at all, while a reset Param5
  // remains as an empty element.
  std::optional<std::string> Value(const MediaFileInfo& clip, std::u16string_view key) {
    return XmlValue(File(Utf16ToUtf8(clip.fileName)) + ".XML", key);
  }
};

// Only the first movie has a side-car beforehand. The other two files appear without a message,
// because creating a missing side-car is not a repair.
TEST(SideCarFolderCheck, MissingSideCarsAreCreated) {
  CheckFixture f;
  f.WriteSideCar(f.movie, kVRMovieList, {});
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.Value(f.movie2, u"TotalFrames"), "1001");
  EXPECT_EQ(f.Value(f.still, u"Version"), "0");
  EXPECT_FALSE(f.Value(f.still, u"TotalFrames"));
  EXPECT_TRUE(f.messages.empty());
}

TEST(SideCarFolderCheck, ChangedFrameCountsAreRepairedWithOneMessage) {
  CheckFixture f;
  // Frame 1200, beyond the clip's end; the second movie's out point is frame 300 and lies within
  // it.
  f.WriteSideCar(f.movie, kVRMovieList, {{u"TotalFrames", u"1000"}, {u"OutPoint", u"00:00:40:00"}});
  f.WriteSideCar(f.movie2, kVRMovieList, {{u"TotalFrames", u"1000"}, {u"OutPoint", u"00:00:10:00"}});
  f.WriteSideCar(f.still, kVRStillList, {});
  f.control->CheckSideCarsOfFolder();
  // The braces make a list of one element with the value 2, so this also checks that two repaired
  // files gave a single message.
  EXPECT_EQ(f.messages, std::vector<int>{2});
  EXPECT_EQ(f.Value(f.movie, u"TotalFrames"), "1001");
  EXPECT_EQ(f.Value(f.movie2, u"TotalFrames"), "1001");
  // Frame 1000 is the last one; a later out point comes back to it.
  EXPECT_EQ(f.Value(f.movie, u"OutPoint"), "00:00:33:10");
  EXPECT_EQ(f.Value(f.movie2, u"OutPoint"), "00:00:10:00");
  f.messages.clear();
  // The second pass finds matching counts in the files the first one wrote. A repair that did not
  // reach the disk would show up here as another message.
  f.control->CheckSideCarsOfFolder();
  EXPECT_TRUE(f.messages.empty());
}

// Side-cars that are there but do not read (empty, not well-formed) are kept
// aside and replaced by the defaults, told once for the pass.
TEST(SideCarFolderCheck, SideCarsThatDoNotReadAreKeptAsideWithOneMessage) {
  CheckFixture f;
  // Writing no text still creates the file, with a length of zero. The unnamed streams close at
  // the end of their statements, so both files are complete on disk before the pass reads them.
  std::ofstream(f.File("m.MP4.XML"), std::ios::binary) << "";
  std::ofstream(f.File("n.MP4.XML"), std::ios::binary) << "<VideoClip><Pan>1</Pa";
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.messages, std::vector<int>{2});
  EXPECT_EQ(f.Value(f.movie, u"TotalFrames"), "1001");
  EXPECT_EQ(f.Value(f.movie2, u"TotalFrames"), "1001");
  EXPECT_EQ(std::filesystem::file_size(f.File("m.MP4.XML.broken")), 0u);
  // 21 is the length of the broken text written above, so the file set aside was not cut or
  // rewritten.
  EXPECT_EQ(std::filesystem::file_size(f.File("n.MP4.XML.broken")), 21u);
}

TEST(SideCarFolderCheck, StaleCalibrationsAreReset) {
  CheckFixture f;
  f.calibrationVersion = 3;
  // A result of 1 with all eight parameters filled stands for a finished calibration; the two
  // copies differ only in their version.
  std::map<std::u16string, std::u16string> calibrated = {{u"Result", u"1"}};
  for (char16_t i = u'1'; i <= u'8'; ++i) calibrated[std::u16string(u"Param") + i] = u"0.5";
  auto fresh = calibrated;
  // Compared by its whole part: 3.9 counts as 3, equal to the current version, and is kept, while
  // 2 is stale.
  fresh[u"Version"] = u"3.9";
  auto stale = calibrated;
  stale[u"Version"] = u"2";
  f.WriteSideCar(f.movie, kVRMovieList, fresh);
  f.WriteSideCar(f.movie2, kVRMovieList, stale);
  f.WriteSideCar(f.still, kVRStillList, stale);
  // This call takes the path of the clip, not that of its side-car.
  EXPECT_FALSE(f.control->IsCalibrationVersionStale(Utf8ToUtf16(f.File("m.MP4"))));
  EXPECT_TRUE(f.control->IsCalibrationVersionStale(Utf8ToUtf16(f.File("n.MP4"))));
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.Value(f.movie, u"Version"), "3.9");
  EXPECT_EQ(f.Value(f.movie, u"Result"), "1");
  EXPECT_EQ(f.Value(f.movie, u"Param5"), "0.5");
  for (const MediaFileInfo* clip : {&f.movie2, &f.still}) {
    EXPECT_EQ(f.Value(*clip, u"Version"), "0");
    EXPECT_EQ(f.Value(*clip, u"Result"), "0");
    // The reset empties the parameters but leaves their elements in the file, hence an empty
    // string and not a missing value.
    EXPECT_EQ(f.Value(*clip, u"Param5"), "");
  }
  // Resetting a stale calibration is silent, unlike a repaired frame count.
  EXPECT_TRUE(f.messages.empty());
}

TEST(SideCarFolderCheck, ReadOnlyFolderStopsWithMessage3) {
  CheckFixture f;
  // Root writes into read-only folders; a clip in a folder that is gone
  // fails the same way for everyone.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    MediaFileInfo lost = f.movie2;
    lost.subFolder = u"gone";
    f.app->categorizeListModel->setMovieList({f.movie, lost});
  } else {
    // Mode 0555 lets files be listed and read but not created.
    ASSERT_EQ(::chmod(f.temp.Path().c_str(), 0555), 0);
  }
  f.control->CheckSideCarsOfFolder();
  ::chmod(f.temp.Path().c_str(), 0755);
  EXPECT_EQ(f.messages, std::vector<int>{3});
  // The still is never reached after the failure among the movies. With root's variant the main
  // folder stays writable, so only the stop itself explains the missing file.
  EXPECT_FALSE(std::filesystem::exists(f.File("s.JPG.XML")));
}

TEST(SideCarFolderCheck, AnUncreatableSideCarFirstInThePassStopsTheCheck) {
  CheckFixture f;
  // The clip in a folder that is gone comes first; the good one after it
  // is still handled, and the pass ends with message 3.
  MediaFileInfo lost = f.movie2;
  lost.subFolder = u"gone";
  f.app->categorizeListModel->setMovieList({lost, f.movie});
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.messages, std::vector<int>{3});
  EXPECT_EQ(f.Value(f.movie, u"TotalFrames"), "1001");
  EXPECT_FALSE(std::filesystem::exists(f.File("s.JPG.XML")));
}

TEST(SideCarFolderCheck, FrameCountHelpersAndTheFlatLens) {
  CheckFixture f;
  MediaFileInfo flat = Clip(u"f.MP4", kClipKindMP4Movie, 3, 1001);
  f.app->categorizeListModel->setMovieList2D({flat});
  f.WriteSideCar(f.movie, kVRMovieList, {{u"TotalFrames", u"1000"}});
  const std::u16string path = f.SideCar("m.MP4");
  EXPECT_TRUE(f.control->SideCarTotalFramesMatch(path, u"1000"));
  // The count is compared as text, so a trailing space is enough to differ. A side-car that does
  // not exist gives false as well.
  EXPECT_FALSE(f.control->SideCarTotalFramesMatch(path, u"1000 "));
  EXPECT_FALSE(f.control->SideCarTotalFramesMatch(f.SideCar("none.MP4"), u"1000"));
  EXPECT_FALSE(CUFailed(f.control->RewriteSideCarTotalFrames(path, u"1001")));
  EXPECT_TRUE(f.control->SideCarTotalFramesMatch(path, u"1001"));
  // A repaired side-car of the flat lens gets no parallax block.
  f.WriteSideCar(flat, kVRMovieList, {{u"TotalFrames", u"7"}});
  // The first movie was already rewritten to 1001 and missing side-cars are created silently, so
  // the single message comes from the flat clip's count of 7.
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.Value(flat, u"TotalFrames"), "1001");
  EXPECT_FALSE(f.Value(flat, u"Status"));
  EXPECT_EQ(f.messages, std::vector<int>{2});
}

// A folder whose own name ends in .XML is left alone, and a path without the suffix comes back
// unchanged.
TEST(SideCarPaths, OnlyTheFinalSuffixGoes) {
  EXPECT_EQ(ClipPathOfSideCar(u"/a/x.XML/clip.MP4.XML"), u"/a/x.XML/clip.MP4");
  EXPECT_EQ(ClipPathOfSideCar(u"/a/clip.MP4"), u"/a/clip.MP4");
  EXPECT_EQ(SideCarPathOfClip(u"/a/clip.krx"), u"/a/clip.krx.XML");
  EXPECT_TRUE(IsRawSideCarPath(SideCarPathOfClip(u"/a/clip.krx")));
}

}  // namespace
