// The movie export's refusals before anything starts: names, side-cars,
// the folder and the first output paths; and the clips the manager must
// prepare first.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/exportui/tests/VideoExportRig.h"

namespace exporttest {
namespace {

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

TEST(VideoExportChecks, TypedNameOfOneClip) {
  struct Row {
    std::u16string name;
    int message;  // 0: accepted
  } rows[] = {
      {Repeat(u'a', 50), 0}, {Repeat(u'a', 51), 14}, {u"", 13},   {u"a:b", 11}, {u"a|b", 11}, {u"a\"b", 11},
      {u"CON", 12},          {u"con ", 12},          {u".x", 11}, {u" x", 11},  {u"x.", 0},
  };
  for (const Row& row : rows) {
    Rig rig;
    rig.AddClip(ClipRecord(u"A001.MP4"));
    rig.SelectAll();
    rig.app->exportVideoModel->VideoFileNameClip = row.name;
    EXPECT_EQ(rig.Controller().CheckFileNameInvalid(rig.app->categorizeListModel->selection), row.message != 0)
        << Utf8(row.name);
    EXPECT_EQ(rig.messages, row.message != 0 ? std::vector<int>{row.message} : std::vector<int>{}) << Utf8(row.name);
  }
}

TEST(VideoExportChecks, FileNamesOfSeveralClips) {
  struct Row {
    std::u16string second;  // beside A001.MP4
    int message;
  } rows[] = {
      {u"CON.MP4", 0},  // the whole name is compared with the device names
      {u"a:b.MP4", 11},
      {Repeat(u'b', 50) + u".MP4", 0},
      {Repeat(u'b', 51) + u".MP4", 14},
      {Repeat(u'b', 51), 14},  // no dot: the whole name is the base name
      {Repeat(u'b', 50), 0},
      {u".hidden.MP4", 11},
  };
  for (const Row& row : rows) {
    Rig rig;
    rig.AddClip(ClipRecord(u"A001.MP4"));
    rig.AddClip(ClipRecord(row.second));
    rig.SelectAll();
    EXPECT_EQ(rig.Controller().CheckFileNameInvalid(rig.app->categorizeListModel->selection), row.message != 0)
        << Utf8(row.second);
    EXPECT_EQ(rig.messages, row.message != 0 ? std::vector<int>{row.message} : std::vector<int>{});
  }
}

TEST(VideoExportChecks, EverySelectedClipNeedsItsSideCar) {
  Rig rig;
  rig.AddClip(ClipRecord(u"A001.MP4"));
  rig.AddClip(ClipRecord(u"A002.MP4"), std::nullopt);
  rig.app->categorizeListModel->addFileSelectedIndex(0);
  EXPECT_TRUE(rig.Controller().CheckSideCarExist());
  rig.app->categorizeListModel->addFileSelectedIndex(1);
  EXPECT_FALSE(rig.Controller().CheckSideCarExist());
}

// A folder whose path is exactly `length` characters long, made below the
// rig's root.
std::string FolderOfLength(const std::string& root, std::size_t length) {
  std::string path = root;
  while (path.size() + 1 < length) {
    const std::size_t piece = std::min<std::size_t>(100, length - path.size() - 1);
    path += "/" + std::string(piece, 'f');
    std::filesystem::create_directories(path);
  }
  EXPECT_EQ(path.size(), length);
  return path;
}

// Items with their records filled, for the path check.
VRExportQueue Collected(Rig& rig) {
  rig.SelectAll();
  VRExportQueue items;
  for (const MediaFileInfo& clip : rig.app->categorizeListModel->listMP4) items.push_back({clip, {}, 1});
  EXPECT_EQ(rig.Controller().CollectAndValidateExportSetting(items), 0);
  return items;
}

TEST(VideoExportChecks, FolderAndFirstOutputPaths) {
  // An export folder of 259 characters passes, but the first file in it is
  // too long.
  {
    Rig rig;
    rig.AddClip(ClipRecord(u"A001.MP4"));
    rig.app->exportVideoModel->VideoFileNameClip = u"A001";
    const VRExportQueue items = Collected(rig);
    EXPECT_FALSE(rig.Controller().CheckFolderPathBeforeExport(U16(FolderOfLength(rig.root, 259)), items));
    EXPECT_EQ(rig.messages, std::vector<int>{20});
    rig.messages.clear();
    EXPECT_FALSE(rig.Controller().CheckFolderPathBeforeExport(U16(FolderOfLength(rig.root, 260)), items));
    EXPECT_EQ(rig.messages, std::vector<int>{20});
  }
  // A001.sbs.MP4 exists: the path checked is A001_2.sbs.MP4, two characters
  // longer, which the folder's length lets through only without the number.
  for (const bool taken : {false, true}) {
    Rig rig;
    rig.AddClip(ClipRecord(u"A001.MP4"), SideCarValues{{u"ExportFormat", u"3DSBS"}});
    rig.app->exportVideoModel->VideoFileNameClip = u"A001";
    rig.app->exportVideoModel->ExportVideoResolutionSBS = 5;
    rig.app->exportVideoModel->ExportVideoTypeTheater = 2;
    const VRExportQueue items = Collected(rig);
    const std::string folder = FolderOfLength(rig.root, 259 - std::string("/A001_2.sbs.MP4").size() + 1);
    if (taken) std::ofstream(folder + "/A001.sbs.MP4") << "x";
    EXPECT_EQ(rig.Controller().CheckFolderPathBeforeExport(U16(folder), items), !taken);
    EXPECT_EQ(rig.messages, taken ? std::vector<int>{20} : std::vector<int>{});
  }
  // A DPX name with a trailing dot: the dot goes, so the first frame file
  // take_00000001.DPX just fits where take._00000001.DPX would not.
  {
    Rig rig;
    rig.AddClip(ClipRecord(u"A001.MP4"));
    rig.app->exportVideoModel->VideoFileNameClip = u"take.";
    rig.app->exportVideoModel->ExportVideoTypeFormat = 0;
    const VRExportQueue items = Collected(rig);
    const std::string folder = FolderOfLength(rig.root, 259 - std::string("/take/take_00000001.DPX").size());
    EXPECT_TRUE(rig.Controller().CheckFolderPathBeforeExport(U16(folder), items));
    EXPECT_EQ(rig.messages, std::vector<int>{});
    EXPECT_EQ(rig.Controller().ExportVideoDPXFolder(), U16(folder + "/take"));
  }
}

TEST(VideoExportChecks, FolderThatCannotBeWrittenAndTheProbe) {
  Rig rig;
  rig.AddClip(ClipRecord(u"A001.MP4"));
  rig.app->exportVideoModel->VideoFileNameClip = u"A001";
  const VRExportQueue items = Collected(rig);
  // Missing.
  EXPECT_FALSE(rig.Controller().CheckFolderPathBeforeExport(U16(rig.root + "/gone"), items));
  EXPECT_EQ(rig.messages, std::vector<int>{15});
  rig.messages.clear();
  // Fine: the probe file is made and removed again; then the size estimate
  // decides.
  EXPECT_TRUE(rig.Controller().CheckFolderPathBeforeExport(U16(rig.out), items));
  EXPECT_TRUE(std::filesystem::is_empty(rig.out));
  rig.fits = false;
  EXPECT_FALSE(rig.Controller().CheckFolderPathBeforeExport(U16(rig.out), items));
  EXPECT_EQ(rig.messages, std::vector<int>{-1});
  rig.fits = true;
  rig.messages.clear();
  // A probe name that is taken (a folder of the same name) refuses with 15.
  const std::time_t when = 1796120430;  // the rig's clock
  std::tm local{};
  localtime_r(&when, &local);
  char probe[32];
  std::strftime(probe, sizeof probe, "%S%M%H%d%m%Y", &local);
  std::filesystem::create_directories(rig.out + "/" + probe);
  EXPECT_FALSE(rig.Controller().CheckFolderPathBeforeExport(U16(rig.out), items));
  EXPECT_EQ(rig.messages, std::vector<int>{15});
  std::filesystem::remove(rig.out + "/" + probe);

  // A 0555 folder, as a user that is not root (root writes anywhere).
  const std::string locked = rig.root + "/locked";
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    rig.messages.clear();
    const bool ok = rig.Controller().CheckFolderPathBeforeExport(U16(locked), items);
    _exit(!ok && rig.messages == std::vector<int>{15} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(VideoExportChecks, ClipsToCalibrateAndToStabiliseFirst) {
  Rig rig;
  rig.AddClip(ClipRecord(u"A001.MP4"), SideCarValues{{u"Result", u"0"}, {u"STAB_Status", u"ON"}, {u"Mode", u"1"}, {u"Mode2", u"3"}});
  rig.AddClip(ClipRecord(u"A002.MP4"), SideCarValues{{u"Result", u"1"}, {u"STAB_Status", u"OFF"}, {u"Mode", u"1"}});
  rig.AddClip(ClipRecord(u"S001.JPG"), SideCarValues{{u"Result", u"0"}, {u"STAB_Status", u"ON"}, {u"Mode", u"1"}});
  rig.SelectAll();
  std::vector<std::u16string> calibration{u"old"}, stabilisation{u"old"};
  rig.Controller().CollectCalibAndStabList(calibration, stabilisation);
  const std::u16string first = U16(rig.clips + "/A001.MP4");
  EXPECT_EQ(calibration, std::vector<std::u16string>{first});
  EXPECT_EQ(stabilisation, std::vector<std::u16string>{first});
  // A compatible clip is asked about its own detection mode.
  ASSERT_EQ(rig.stabQuestions.size(), 1u);
  EXPECT_EQ(rig.stabQuestions[0].second, 3);
}

}  // namespace
}  // namespace exporttest
