// Folder scans into the clip lists: the walk and its order, card folders
// and their subfolders, the analysis of real clips (messages, the previous
// folder kept), the stabilisation status, raw capabilities through the
// raw-movie SDK stand-in, and the usage counts.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "app/clips/VRThumbnailRequireList.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/tests/cliplist/ClipListTestSupport.h"
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/SidecarCipher.h"
#include "platform/crypto/Crypto.h"

namespace cliplist_test {
namespace {

std::vector<std::string> Names(const std::vector<MediaFileInfo>& list) {
  std::vector<std::string> names;
  for (const MediaFileInfo& r : list) names.push_back(Utf16ToUtf8(r.GetFullPath()));
  return names;
}

using Strings = std::vector<std::string>;

class ClipListWalk : public ::testing::Test {
 protected:
  std::vector<MediaFileInfo> Walk(const std::string& folder, std::u16string_view extension) {
    std::vector<MediaFileInfo> list;
    f.list->EnumerateMediaFiles(f.Folder(folder), extension, list, 1);
    return list;
  }
  Fixture f;
};

TEST_F(ClipListWalk, ExtensionsIgnoreCaseAndNamesSortLowerCased) {
  for (const char* name : {"c.MP4", "B.mp4", "a.Mp4", "_z.MP4", "notes.txt", "x.MP4.txt", "MP4", "y.mp"})
    f.Touch(name);
  fs::create_directories(f.File("folder.MP4"));  // a folder is no clip
  EXPECT_EQ(Names(Walk("", u"MP4")), (Strings{"_z.MP4", "a.Mp4", "B.mp4", "c.MP4"}));
  EXPECT_TRUE(Walk("", u"JPG").empty());
}

TEST_F(ClipListWalk, CardFoldersListTheirSubfoldersWithRelativePaths) {
  f.Touch("DCIM/top.MP4");
  f.Touch("DCIM/100ABC/C1.MP4");
  f.Touch("DCIM/101ABC/C1.MP4", 32);  // one name in two subfolders
  f.Touch("DCIM/100ABC/deeper/lost.MP4");  // not a card folder: not walked
  f.Touch("DCIM/KRX/day2/C2.MP4");  // a card-named subfolder goes one level deeper
  f.Touch("plain/sub/C9.MP4");
  const std::vector<MediaFileInfo> card = Walk("DCIM", u"MP4");
  EXPECT_EQ(Names(card), (Strings{"100ABC/C1.MP4", "101ABC/C1.MP4", "KRX/day2/C2.MP4", "top.MP4"}));
  EXPECT_EQ(card[0].subFolder, u"100ABC");
  EXPECT_EQ(card[1].fileSizeLow, 32u);
  // Card names compare ignoring case, as on the cards' file systems.
  fs::rename(f.File("DCIM"), f.File("dcim"));
  EXPECT_EQ(Walk("dcim", u"MP4").size(), 4u);
  EXPECT_TRUE(Walk("plain", u"MP4").empty());
  for (const char* name : {"DCIM", "dcim", "/a/KRX", "/a/Zrvc", "/a/KRX/"}) EXPECT_TRUE(IsCardFolderName(Utf8ToUtf16(name))) << name;
  for (const char* name : {"/a/DCIM1", "/a/100ABC", ""}) EXPECT_FALSE(IsCardFolderName(Utf8ToUtf16(name))) << name;
}

TEST_F(ClipListWalk, LinksToFoldersAreNotFollowed) {
  f.Touch("DCIM/100ABC/C1.MP4");
  fs::create_directory_symlink(f.File("DCIM"), f.File("DCIM/100ABC/DCIM"));
  EXPECT_EQ(Names(Walk("DCIM", u"MP4")), (Strings{"100ABC/C1.MP4"}));
}

// Names whose bytes are not UTF-8 (a card written by another system) are
// passed over, files and card subfolders alike, and the walk goes on.
TEST_F(ClipListWalk, NamesThatAreNotUtf8ArePassedOver) {
  f.Touch("caf\xe9.MP4");
  f.Touch("good.MP4");
  f.Touch("DCIM/caf\xe9/C1.MP4");
  f.Touch("DCIM/100ABC/caf\xe9.MP4");
  f.Touch("DCIM/100ABC/C2.MP4");
  f.Touch("DCIM/caf\xc3\xa9.MP4");  // valid UTF-8 stays
  EXPECT_EQ(Names(Walk("", u"MP4")), (Strings{"good.MP4"}));
  EXPECT_EQ(Names(Walk("DCIM", u"MP4")), (Strings{"100ABC/C2.MP4", "caf\xc3\xa9.MP4"}));
}

TEST(ClipListOrder, NamesThenSubfoldersThenSizes) {
  auto record = [](std::u16string name, std::u16string sub, std::uint32_t low, std::uint32_t high = 0) {
    return MediaFileInfo::MediaFileInfoFromPath(name, high, low, sub);
  };
  std::vector<MediaFileInfo> list = {record(u"c.MP4", u"", 1),     record(u"B.MP4", u"", 1),
                                     record(u"a.MP4", u"Y", 1),    record(u"a.MP4", u"x", 1),
                                     record(u"_.MP4", u"", 1),     record(u"a.MP4", u"x", 0, 1)};
  std::stable_sort(list.begin(), list.end());
  EXPECT_EQ(Names(list), (Strings{"_.MP4", "x/a.MP4", "x/a.MP4", "Y/a.MP4", "B.MP4", "c.MP4"}));
  // The low halves first: (low 0, high 1) before (low 1, high 0).
  EXPECT_EQ(list[1].fileSizeHigh, 1u);
  EXPECT_EQ(list[2].fileSizeHigh, 0u);
}

TEST(ClipListCounts, SeventeenCountsInTheirOrder) {
  MediaFileInfo camera;
  camera.isCameraFile = true;
  MediaFileInfo allI;
  allI.videoModeAllI = true;
  allI.vrClearMode = 1;
  MediaFileInfo ipbRaw;
  ipbRaw.videoModeIPB = ipbRaw.videoModeRaw = ipbRaw.videoModeTimelapse = true;
  ipbRaw.clipCategory = 3;
  MediaFileInfo lumidesk;
  lumidesk.convertedByLumidesk = lumidesk.dlusStill = true;
  lumidesk.clipCategory = 3;
  lumidesk.vrClearMode = 1;
  MediaFileInfo other;
  other.convertedByOtherSoftware = other.isCameraFile = true;
  const VRClipListCounts counts = VRClipListCountsOf({camera, allI, ipbRaw}, {lumidesk, other, other}, 5, 6);
  EXPECT_EQ(counts, (VRClipListCounts{1, 2, 1, 2, 1, 1, 1, 1, 5, 6, 1, 1, 2, 1, 2, 1, 1}));
}

// Scans of real clips.
class ClipListScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeMetadataCore(); }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(f.list);
  }
  Fixture f;
};

TEST_F(ClipListScan, FlatFolderFillsTheListsAndTheClipArray) {
  ASSERT_TRUE(Write(f, "b.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "A.MP4", MoviePlan(kLens101)));  // the 2D lens
  ASSERT_TRUE(Write(f, "C.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "P1.JPG", StillPlan()));
  ASSERT_TRUE(Write(f, "P2.jpeg", StillPlan()));
  f.Touch("notes.txt");
  constexpr hlx::ui::WindowId kPane = 7;
  f.app->RegisterMonitorModel(kPane, 33770);
  f.lists().RegisterMonitorModelList(kPane, {36769, 36770});
  f.poster->Clear();

  EXPECT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  EXPECT_EQ(f.app->FolderSelectPath, f.Folder());
  EXPECT_EQ(f.Shown(), (Strings{"b.MP4", "C.MP4"}));
  EXPECT_EQ(Names(f.lists().moviesList2D), (Strings{"A.MP4"}));
  EXPECT_EQ(f.Shown(true), (Strings{"P1.JPG", "P2.jpeg"}));
  // Pending: every movie and still of the walk.
  EXPECT_EQ(Names(f.lists().pendingMovies), (Strings{"A.MP4", "b.MP4", "C.MP4"}));
  EXPECT_EQ(f.messages, (std::vector<int>{}));
  EXPECT_EQ(f.poster->Messages(), (std::vector<std::uint32_t>{33770, 36769, 36770}));
  // Video mode: one clip per shown movie, handed to the thumbnail thread.
  ASSERT_EQ(f.list->clipArray->Count(), 2u);
  EXPECT_EQ(f.list->requireList->GetClips()->Count(), 2u);
  EXPECT_EQ(f.panel.events, (Strings{"reload"}));
  // The 2D lists on request, and back.
  f.list->ShowListsOfFormat(true);
  EXPECT_EQ(f.Shown(), (Strings{"A.MP4"}));
  EXPECT_EQ(f.list->clipArray->Count(), 1u);
  f.list->ShowListsOfFormat(false);
  EXPECT_EQ(f.Shown(), (Strings{"b.MP4", "C.MP4"}));
  // Usage: one call with the accepted lists.
  ASSERT_EQ(f.usage->counts.size(), 1u);
  const VRClipListCounts& c = f.usage->counts[0];
  EXPECT_EQ(c[0], 3);   // camera movies
  EXPECT_EQ(c[11], 1);  // movies of the 2D lens
  EXPECT_EQ(c[12], 2);
  EXPECT_EQ(c[14], 2);  // stills of other lenses
  // Model and lens of every still, then of every movie, in list order.
  auto text = [](const MediaFileInfo& r) {
    return Utf16ToUtf8(r.propertyMap.at(kClipPropertyModelName) + u" @ " + r.propertyMap.at(kClipPropertyLens));
  };
  const CategorizeListModel& l = f.lists();
  EXPECT_EQ(f.usage->texts, (Strings{text(l.listJPEG[0]), text(l.listJPEG[1]), text(l.moviesList2D[0]),
                                     text(l.listMP4[0]), text(l.listMP4[1])}));
  EXPECT_NE(text(l.moviesList2D[0]), text(l.listMP4[0]));  // the lenses differ
}

// A folder holding a name that is not UTF-8 beside a good clip lists the
// good clip, at the scan and when the watcher tells of the name arriving.
TEST_F(ClipListScan, NameThatIsNotUtf8BesideAGoodClip) {
  ASSERT_TRUE(Write(f, "good.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "caf\xe9.MP4", MoviePlan()));
  EXPECT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  EXPECT_EQ(f.Shown(), (Strings{"good.MP4"}));
  ASSERT_TRUE(Write(f, "more.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "na\xefve.MP4", MoviePlan()));
  // The watcher hands on names as shown text, invalid bytes replaced.
  std::vector<VRFileSystemChange> batch = {{2, Utf8ToUtf16(f.File("na\xefve.MP4")), {}}};
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(f.Shown(), (Strings{"good.MP4", "more.MP4"}));
}

// Opening a folder removes the side-car temporaries a killed save left
// beside its clips, and only those.
TEST_F(ClipListScan, OpeningAFolderRemovesTemporariesOfEndedSaves) {
  ASSERT_TRUE(Write(f, "good.MP4", MoviePlan()));
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = ".good.MP4.XML." + std::to_string(ended) + "-0.tmp";
  const std::string running = ".good.MP4.XML." + std::to_string(::getppid()) + "-0.tmp";
  f.Touch(stale);
  f.Touch(running);
  f.Touch("notes.tmp");
  EXPECT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  EXPECT_FALSE(fs::exists(f.File(stale)));
  EXPECT_TRUE(fs::exists(f.File(running)));
  EXPECT_TRUE(fs::exists(f.File("notes.tmp")));
}

TEST_F(ClipListScan, CardFolderScanKeepsTheSubfolderInPathsAndSideCars) {
  ASSERT_TRUE(Write(f, "DCIM/100ABC/C0001.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "DCIM/101ABC/C0001.MP4", MoviePlan()));
  EXPECT_EQ(f.list->handleFolderSelected(f.Folder("DCIM")), 1);
  EXPECT_EQ(f.Shown(), (Strings{"100ABC/C0001.MP4", "101ABC/C0001.MP4"}));
  // Selecting the second writes its side-car beside it, in its subfolder.
  f.list->handleFileSelect(1, false);
  EXPECT_TRUE(fs::exists(f.File("DCIM/101ABC/C0001.MP4.XML")));
  EXPECT_FALSE(fs::exists(f.File("DCIM/100ABC/C0001.MP4.XML")));
  EXPECT_EQ(f.playback.opened, (Strings{f.File("DCIM/101ABC/C0001.MP4")}));
}

TEST_F(ClipListScan, OnlyUnsupportedClipsKeepThePreviousFolder) {
  ASSERT_TRUE(Write(f, "good/C0001.MP4", MoviePlan()));
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder("good")), 1);
  const Strings pending = Names(f.lists().pendingMovies);
  ASSERT_TRUE(Write(f, "bad/C0004.MP4", MoviePlan(kLens2)));  // unsupported, reason 4 (and 6)
  ASSERT_TRUE(Write(f, "bad/C0005.MP4", MoviePlan(kLens3)));  // reason 7 (and 6)
  f.messages.clear();

  EXPECT_EQ(f.list->handleFolderSelected(f.Folder("bad")), 0);
  EXPECT_EQ(f.messages, (std::vector<int>{51, 52, 9}));
  EXPECT_EQ(f.app->FolderSelectPath, f.Folder("good"));
  EXPECT_EQ(f.Shown(), (Strings{"C0001.MP4"}));
  EXPECT_EQ(Names(f.lists().pendingMovies), pending);
  // The counts still go out, with the reasons.
  ASSERT_EQ(f.usage->counts.size(), 2u);
  EXPECT_EQ(f.usage->counts[1][8], 1);
  EXPECT_EQ(f.usage->counts[1][9], 1);
  EXPECT_EQ(f.usage->counts[1][0], 0);
}

TEST_F(ClipListScan, ClipWithoutLensInformationShowsMessage44) {
  ASSERT_TRUE(Write(f, "C0001.MP4", MoviePlan()));
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  EXPECT_TRUE(f.messages.empty());  // clips with lens information say nothing
  mi_clips::ClipPlan noLens = MoviePlan();
  noLens.lensBlock = false;
  ASSERT_TRUE(Write(f, "other/C0002.MP4", noLens));
  ASSERT_TRUE(Write(f, "other/C0003.MP4", noLens));
  EXPECT_EQ(f.list->handleFolderSelected(f.Folder("other")), 1);
  ASSERT_EQ(f.Shown(), (Strings{"C0002.MP4", "C0003.MP4"}));
  EXPECT_TRUE(f.lists().listMP4[0].isNoLens);
  EXPECT_EQ(f.messages, (std::vector<int>{44}));  // once per scan
}

TEST_F(ClipListScan, AnalysisOnWorkersGivesTheListOfOneWorker) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Write(f, "C" + std::to_string(i) + ".MP4", MoviePlan(i % 3 ? kLens1 : kLens2)));
  ASSERT_TRUE(Write(f, "P.JPG", StillPlan()));
  std::vector<MediaFileInfo> sequential;
  f.list->EnumerateMediaFiles(f.Folder(), u"MP4", sequential, 1);
  std::vector<MediaFileInfo> parallel = sequential;
  f.list->analysisWorkers = 1;
  f.list->AnalyzeNewFiles(f.Folder(), sequential);
  const std::uint8_t bits = f.list->messageBits;
  const std::int32_t reasons = f.list->reason4Count;
  f.list->messageBits = 0;
  f.list->reason4Count = 0;
  f.list->analysisWorkers = 3;
  f.list->AnalyzeNewFiles(f.Folder(), parallel);
  EXPECT_EQ(Names(parallel), Names(sequential));
  EXPECT_EQ(Names(parallel), (Strings{"C1.MP4", "C2.MP4", "C4.MP4", "C5.MP4"}));
  EXPECT_EQ(f.list->messageBits, bits);
  EXPECT_EQ(f.list->reason4Count, reasons);
  EXPECT_EQ(reasons, 2);
  for (std::size_t i = 0; i < parallel.size(); ++i) EXPECT_EQ(parallel[i].propertyMap, sequential[i].propertyMap);
}

TEST_F(ClipListScan, StabilisationStatusFromTheSideCarAndTheTransform) {
  struct Case {
    const char* clip;
    const char* status;  // "STAB_Status" in the side-car; null: no side-car
    const char* mode2;
    bool compatible;
    std::optional<std::uint32_t> answer;
    std::int32_t askedMode;
    bool hasData;
    std::int32_t stabStatus;
  };
  const Case cases[] = {
      {"S1.MP4", "ON", nullptr, false, 0x80000001u, 1, true, 13},
      {"S2.MP4", "OFF", nullptr, false, 0x80000001u, 1, true, 14},
      {"S3.MP4", nullptr, nullptr, true, 0x80000000u, 2, true, -1},
      {"S4.MP4", "ON", "3", true, 0u, 3, false, -2},
      {"S5.MP4", "ON", "2", true, 0x80000001u, 2, true, 13},
      {"S6.MP4", "ON", nullptr, false, 7u, 1, false, 5},  // other answers change nothing
      {"S7.MP4", "ON", nullptr, false, std::nullopt, 1, false, 5},  // no transform object
  };
  std::vector<MediaFileInfo> movies;
  for (const Case& c : cases) {
    ASSERT_TRUE(Write(f, c.clip, MoviePlan()));
    MediaFileInfo record = MediaFileInfo::MediaFileInfoFromPath(Utf8ToUtf16(c.clip), 0, 1, u"");
    record.stabStatus = 5;
    movies.push_back(record);
    if (c.status != nullptr) {
      const std::u16string sideCar = Utf8ToUtf16(f.File(std::string(c.clip) + ".XML"));
      ASSERT_EQ(f.control->CreateDefaultSideCar(sideCar, kVRMovieList, record), kSideCarSuccess);
      CUSharedPtr<VRAnalyzeClipMetaData> edit = VRAnalyzeClipMetaData::Create();
      ASSERT_EQ(edit->ReadFile(CUStringWin::CreateWithText(sideCar)), kSideCarSuccess);
      ASSERT_TRUE(edit->SetValue(Utf8ToUtf16(c.status), CUStringWin::CreateWithText(u"STAB_Status")));
      if (c.mode2) {
        ASSERT_TRUE(edit->SetValue(Utf8ToUtf16(c.mode2), CUStringWin::CreateWithText(u"Mode2")));
      }
      ASSERT_EQ(edit->WriteFile(sideCar, kSideCarVideoMode), kSideCarSuccess);
    }
    if (c.compatible) f.stab->compatible[c.clip] = true;
    if (c.answer) f.stab->answers[c.clip] = *c.answer;
  }
  f.list->UpdateStabStatus(movies, f.Folder(), kVRMovieList);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(f.stab->asked[i], std::string(c.clip) + ":" + std::to_string(c.askedMode));
    EXPECT_EQ(movies[i].isStabCompatible, c.compatible);
    EXPECT_EQ(movies[i].hasStabData, c.hasData);
    EXPECT_EQ(movies[i].stabStatus, c.stabStatus);
  }
  // Stills never have stabilisation data.
  f.list->UpdateStabStatus(movies, f.Folder(), kVRStillList);
  for (const MediaFileInfo& r : movies) EXPECT_EQ(r.stabStatus, -2);
}

// The stabilisation side-car next to a clip with a section per mode holding
// the given number of records (each record 48 bytes).
void WriteStabSidecar(const std::string& clip, const std::vector<std::pair<int, std::uint64_t>>& sections) {
  using Bytes = std::vector<std::uint8_t>;
  auto put = [](Bytes& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes body;
  for (const auto& [mode, records] : sections) {
    put(body, hlx::mediainfo::StabSectionOfMode(mode), 4);
    put(body, 0x10003, 4);
    put(body, 8 + records * 48, 8);
    put(body, records, 8);
    body.resize(body.size() + records * 48, 0x5A);
  }
  const hlx::mediainfo::SidecarCipher cipher = hlx::mediainfo::LoadSidecarCipher();
  Bytes sealed;
  ASSERT_TRUE(hlx::crypto::Aes256CbcEncrypt(cipher.key, cipher.iv, body, sealed));
  Bytes file;
  put(file, hlx::mediainfo::kSidecarCode, 4);
  put(file, hlx::mediainfo::kSidecarVersion, 4);
  put(file, 0, 8);
  file.resize(32, 0);
  file.insert(file.end(), sealed.begin(), sealed.end());
  std::ofstream(clip + ".HLXL", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                          static_cast<std::streamsize>(file.size()));
}

// The program's stabilisation queue answers a clip whose scan analysis it
// was handed exactly as the transform library does when asked afresh, and
// stops using that analysis once the file changes.
TEST_F(ClipListScan, TheProgramQueueAnswersFromTheScanAsTheTransformDoes) {
  auto plan = [](std::uint32_t frames, bool items) {
    mi_clips::ClipPlan p = MoviePlan();
    p.timeScale = 24000;  // 23.976: 241 frames are more than ten seconds
    p.frameDuration = 1001;
    p.frames = frames;
    p.timecode = false;
    p.stabilizationItems = items;
    return p;
  };
  ASSERT_TRUE(Write(f, "Gyro.MP4", plan(241, true)));   // modes 2 and 3
  ASSERT_TRUE(Write(f, "Image.MP4", plan(241, false)));  // mode 1
  ASSERT_TRUE(Write(f, "Short.MP4", plan(24, true)));    // no mode: too short
  WriteStabSidecar(f.File("Gyro.MP4"), {{2, 241}, {3, 240}});  // mode 3 does not count its frames
  WriteStabSidecar(f.File("Image.MP4"), {{1, 241}});

  VRProgramClipStabQueue remembered;
  for (const char* clip : {"Gyro.MP4", "Image.MP4", "Short.MP4"}) {
    MediaFileInfo record;
    std::optional<VRMediaStabFacts> facts;
    VRHLXMediaInfor::GetVRMediaMainProperty(Utf8ToUtf16(f.File(clip)), record, facts);
    ASSERT_TRUE(record.isSupported) << clip;
    ASSERT_TRUE(facts) << clip;
    remembered.RememberAnalysis(Utf8ToUtf16(f.File(clip)), *facts);
  }
  struct Case {
    const char* clip;
    bool compatible;
    std::uint32_t answers[5];  // modes 0 to 4
  };
  const Case cases[] = {
      {"Gyro.MP4", true, {0, 0, 0x80000001u, 0x80000000u, 0}},
      {"Image.MP4", false, {0, 0x80000001u, 0, 0, 0}},
      {"Short.MP4", false, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    const std::u16string clip = Utf8ToUtf16(f.File(c.clip));
    const std::u16string sideCar = SideCarPathOfClip(clip);
    VRProgramClipStabQueue fresh;
    EXPECT_EQ(remembered.IsClipStabCompatible(clip), c.compatible);
    EXPECT_EQ(fresh.IsClipStabCompatible(clip), c.compatible);
    for (std::int32_t mode = 0; mode <= 4; ++mode) {
      EXPECT_EQ(remembered.CreateOptraAndAskStab(sideCar, mode), c.answers[mode]) << "mode " << mode;
      EXPECT_EQ(fresh.CreateOptraAndAskStab(sideCar, mode), c.answers[mode]) << "mode " << mode;
    }
  }
  // Parameters written after the scan count at once.
  WriteStabSidecar(f.File("Gyro.MP4"), {{2, 241}, {3, 241}});
  EXPECT_EQ(remembered.CreateOptraAndAskStab(SideCarPathOfClip(Utf8ToUtf16(f.File("Gyro.MP4"))), 3), 0x80000001u);
  // A clip replaced since its analysis is asked of the library.
  ASSERT_TRUE(Write(f, "Short.MP4", plan(241, true)));
  WriteStabSidecar(f.File("Short.MP4"), {{2, 241}});
  const std::u16string replaced = Utf8ToUtf16(f.File("Short.MP4"));
  EXPECT_TRUE(remembered.IsClipStabCompatible(replaced));
  EXPECT_EQ(remembered.CreateOptraAndAskStab(SideCarPathOfClip(replaced), 2), 0x80000001u);
}

// Raw capabilities through the raw-movie SDK stand-in of build/bin.
class ClipListRaw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeMetadataCore(); }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(f.app->IsSdkLoaded());
  }
  // The stand-in's answers to the two capability items, as the real SDK
  // would give them for this clip: its own answers for the others.
  static KrxError AnswerCapabilities(std::uint32_t formatId, const void* pack, std::uint32_t length,
                                     std::uint32_t item, std::int32_t* value) {
    seenFormat = formatId;
    std::int32_t width = 0;
    if (standIn(formatId, pack, length, 1, &width) != 0) return 9;  // the pack must be the clip's
    seenWidth = width;
    if (item == 0x01060018) return *value = 1, 0;
    if (item == 0x01060009) return *value = 2, 0;
    return standIn(formatId, pack, length, item, value);
  }
  static inline KrxGetImageInfoProc standIn = nullptr;
  static inline std::uint32_t seenFormat = 0;
  static inline std::int32_t seenWidth = 0;
  Fixture f{true};
};

TEST_F(ClipListRaw, LowerCaseKrxGetsItsCapabilitiesFromTheSdk) {
  ASSERT_TRUE(Write(f, "c0003.krx", RawPlan()));
  ASSERT_TRUE(Write(f, "C0001.MP4", MoviePlan()));
  std::vector<MediaFileInfo> movies;
  f.list->EnumerateMediaFiles(f.Folder(), u"KRX", movies, 1);
  f.list->EnumerateMediaFiles(f.Folder(), u"MP4", movies, 1);
  f.list->AnalyzeNewFiles(f.Folder(), movies);
  ASSERT_EQ(Names(movies), (Strings{"C0001.MP4", "c0003.krx"}));
  EXPECT_EQ(movies[1].kind, kClipKindRawMovie);

  // The stand-in knows neither item: the values stay as they were.
  for (MediaFileInfo& r : movies) r.chromaticAberrationAvailable = r.ambientLightAvailable = 7;
  f.list->ReadRawImageInfo(movies, f.Folder());
  EXPECT_EQ(movies[1].chromaticAberrationAvailable, 7u);
  EXPECT_EQ(movies[1].ambientLightAvailable, 7u);

  standIn = f.app->krxSdkFunc.KrxGetImageInfo;
  f.app->krxSdkFunc.KrxGetImageInfo = AnswerCapabilities;
  f.list->ReadRawImageInfo(movies, f.Folder());
  EXPECT_EQ(movies[1].chromaticAberrationAvailable, 1u);
  EXPECT_EQ(movies[1].ambientLightAvailable, 2u);
  EXPECT_EQ(seenFormat, 0x00010002u);  // the stand-in's format for the clip's pack
  EXPECT_EQ(seenWidth, 8192);
  // The MP4 is not asked.
  EXPECT_EQ(movies[0].chromaticAberrationAvailable, 7u);

  // The headers the analysis read are not used once the file has changed.
  std::vector<MediaFileInfo> again;
  f.list->EnumerateMediaFiles(f.Folder(), u"KRX", again, 1);
  f.list->AnalyzeNewFiles(f.Folder(), again);
  mi_clips::ClipPlan narrower = RawPlan();
  narrower.width = 4096;
  narrower.height = 2160;
  ASSERT_TRUE(Write(f, "c0003.krx", narrower));
  f.list->ReadRawImageInfo(again, f.Folder());
  EXPECT_EQ(seenWidth, 4096);
  f.app->krxSdkFunc.KrxGetImageInfo = standIn;
}

}  // namespace
}  // namespace cliplist_test
