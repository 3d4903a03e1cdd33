// Rescans of the working folder: the folder watcher's batches, the
// selection kept by relative path, replaced and unsupported files, a folder
// that empties; and end to end with the clip library's folder watcher.
#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/controllers/VRClipListPanelViews.h"
#include "app/clips/VRClipThumbnailCell.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/BaseListView.h"
#include "app/shell/tests/cliplist/ClipListTestSupport.h"
#include "platform/debug/Debug.h"

namespace cliplist_test {
namespace {

using Strings = std::vector<std::string>;
using Indexes = std::vector<std::int32_t>;

class ClipListRescan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeMetadataCore(); }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // A folder with two movies and a still, scanned.
  static void Open(Fixture& f) {
    ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
    ASSERT_TRUE(Write(f, "C2.MP4", MoviePlan()));
    ASSERT_TRUE(Write(f, "P1.JPG", StillPlan()));
    ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
    f.messages.clear();
  }
  static std::vector<VRFileSystemChange> Batch(std::uint32_t event, const std::string& first,
                                               const std::string& second = {}) {
    return {{event, Utf8ToUtf16(first), Utf8ToUtf16(second)}};
  }
};

TEST_F(ClipListRescan, BatchesOfTheWatcher) {
  struct Case {
    const char* what;
    std::function<std::vector<VRFileSystemChange>(Fixture&)> change;
    Strings movies;  // X.MP4 is written unannounced: it shows whether a rescan ran
    bool folderKept;
  };
  const Case cases[] = {
      {"a clip renamed",
       [](Fixture& f) {
         fs::rename(f.File("C2.MP4"), f.File("C7.MP4"));
         return Batch(1, f.File("C2.MP4"), f.File("C7.MP4"));
       },
       {"C1.MP4", "C7.MP4", "X.MP4"}, true},
      {"a temporary file renamed to a clip",
       [](Fixture& f) {
         EXPECT_TRUE(Write(f, "copy.tmp", MoviePlan()));
         fs::rename(f.File("copy.tmp"), f.File("C6.MP4"));
         return Batch(1, f.File("copy.tmp"), f.File("C6.MP4"));
       },
       {"C1.MP4", "C2.MP4", "C6.MP4", "X.MP4"}, true},
      {"a clip created",
       [](Fixture& f) {
         EXPECT_TRUE(Write(f, "C8.mp4", MoviePlan()));
         return Batch(2, f.File("C8.mp4"));
       },
       {"C1.MP4", "C2.MP4", "C8.mp4", "X.MP4"}, true},
      {"a clip deleted",
       [](Fixture& f) {
         fs::remove(f.File("C2.MP4"));
         return Batch(4, f.File("C2.MP4"));
       },
       {"C1.MP4", "X.MP4"}, true},
      {"a text file created",
       [](Fixture& f) {
         f.Touch("notes.txt");
         return Batch(2, f.File("notes.txt"));
       },
       {"C1.MP4", "C2.MP4"}, true},
      {"a change without a path", [](Fixture&) { return Batch(2, ""); }, {"C1.MP4", "C2.MP4"}, true},
      {"a folder created",
       [](Fixture& f) {
         fs::create_directory(f.File("sub"));
         return Batch(8, f.File("sub"));
       },
       {"C1.MP4", "C2.MP4", "X.MP4"}, true},
      {"a subfolder removed", [](Fixture& f) { return Batch(16, f.File("sub")); }, {"C1.MP4", "C2.MP4", "X.MP4"}, true},
      {"the folder's contents updated", [](Fixture& f) { return Batch(4096, f.Root()); },
       {"C1.MP4", "C2.MP4", "X.MP4"}, true},
      {"media inserted", [](Fixture& f) { return Batch(0x20, f.Root()); }, {"C1.MP4", "C2.MP4"}, true},
      {"the working folder removed", [](Fixture& f) { return Batch(16, f.Root()); }, {}, false},
      {"the working folder renamed", [](Fixture& f) { return Batch(0x20000, f.Root(), f.Root() + "2"); }, {},
       false},
      {"the working folder moved away, told as an update of it",
       [](Fixture& f) {
         fs::rename(f.Root(), f.Root() + "_gone");
         return Batch(4096, f.Root());
       },
       {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Open(f);
    ASSERT_TRUE(Write(f, "X.MP4", MoviePlan()));
    std::vector<VRFileSystemChange> batch = c.change(f);
    f.list->HandleFolderChanged(batch);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(f.Shown(), c.movies);
    EXPECT_EQ(f.app->FolderSelectPath, c.folderKept ? f.Folder() : u"");
    EXPECT_EQ(f.Shown(true), c.folderKept ? Strings{"P1.JPG"} : Strings{});
    EXPECT_TRUE(f.messages.empty());
    if (!c.folderKept) {
      // Nothing comes back from the lists behind the shown ones, and later
      // batches find no folder to rescan.
      f.list->ShowListsOfFormat(false);
      EXPECT_TRUE(f.Shown().empty());
      std::vector<VRFileSystemChange> later = Batch(4096, f.Root());
      f.list->HandleFolderChanged(later);
      EXPECT_TRUE(f.Shown().empty());
      EXPECT_EQ(f.list->clipArray->Count(), 0u);
    }
    if (fs::exists(f.Root() + "_gone")) fs::rename(f.Root() + "_gone", f.Root());
  }
}

TEST_F(ClipListRescan, AddedStillKeepsTheSelectionByRelativePath) {
  Fixture f;
  ASSERT_TRUE(Write(f, "P2.JPG", StillPlan()));
  ASSERT_TRUE(Write(f, "P3.JPG", StillPlan()));
  ASSERT_TRUE(Write(f, "P4.JPG", StillPlan()));
  f.app->CurrentMode = kVRImageMode;
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  f.list->handleFileSelect(2, false);  // P4 current
  f.lists().clearFileSelectedIndex();
  f.lists().addFileSelectedIndex(1);
  f.lists().addFileSelectedIndex(2);
  ASSERT_EQ(f.lists().selectedNames, (std::vector<std::u16string>{u"P3.JPG", u"P4.JPG"}));
  f.app->settingModel->PanValue = 17;
  f.panel.events.clear();
  f.poster->Clear();
  constexpr hlx::ui::WindowId kPane = 5;
  f.lists().RegisterMonitorModelList(kPane, {36771, 36772, 36773});

  ASSERT_TRUE(Write(f, "P1.JPG", StillPlan()));
  std::vector<VRFileSystemChange> batch = Batch(2, f.File("P1.JPG"));
  f.list->HandleFolderChanged(batch);

  EXPECT_EQ(f.Shown(true), (Strings{"P1.JPG", "P2.JPG", "P3.JPG", "P4.JPG"}));
  EXPECT_EQ(f.lists().selection, (Indexes{2, 3}));
  EXPECT_EQ(f.panel.rows, (Indexes{2, 3}));
  EXPECT_EQ(f.panel.cellSelection, (Indexes{2, 3}));
  EXPECT_EQ(f.panel.events, (Strings{"reload", "clearRows", "cellSelection"}));
  EXPECT_TRUE(f.lists().ReDrawSelectedFiles);
  EXPECT_EQ(f.lists().fileSelectedIndex, -1);
  EXPECT_EQ(f.lists().IndexWaitforLoading, 3);  // P4, the clip that was current
  EXPECT_EQ(f.poster->Messages(), (std::vector<std::uint32_t>{36772, 36771, 36773}));
  // Its settings went into its side-car before the lists changed.
  CUSharedPtr<VRAnalyzeClipMetaData> read = VRAnalyzeClipMetaData::Create();
  ASSERT_EQ(read->ReadFile(CUStringWin::CreateWithText(Utf8ToUtf16(f.File("P4.JPG.XML")))), kSideCarSuccess);
  EXPECT_EQ(dynamic_cast<CUStringWin*>(read->GetValue(CUStringWin::CreateWithText(u"Pan")).Get())->View(), u"17");

  // The current clip deleted: the first selected one waits for loading.
  f.list->handleFileSelect(3, false);
  f.lists().clearFileSelectedIndex();
  f.lists().addFileSelectedIndex(1);
  f.lists().addFileSelectedIndex(3);
  fs::remove(f.File("P4.JPG"));
  fs::remove(f.File("P4.JPG.XML"));
  batch = Batch(4, f.File("P4.JPG"));
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(f.lists().selection, (Indexes{1}));
  EXPECT_EQ(f.lists().IndexWaitforLoading, 1);
  // No side-car is written for a clip that is gone.
  EXPECT_FALSE(fs::exists(f.File("P4.JPG.XML")));
}

std::u16string SideCarValue(const std::string& sideCar, const char16_t* key) {
  CUSharedPtr<VRAnalyzeClipMetaData> read = VRAnalyzeClipMetaData::Create();
  if (read->ReadFile(CUStringWin::CreateWithText(Utf8ToUtf16(sideCar))) != kSideCarSuccess) return u"(unread)";
  const CUSharedPtr<CUStringWin> value = read->GetValue(CUStringWin::CreateWithText(key)).DynamicCastToString();
  return value ? std::u16string(value->View()) : u"(none)";
}

// A clip that sorts before the current one arrives: the current clip's
// trim goes into its own side-car in its own timecode, and the changes
// pending for the selection reach the clips that were selected.
TEST_F(ClipListRescan, ClipSortedBeforeTheCurrentOneArrives) {
  Fixture f;
  mi_clips::ClipPlan current = MoviePlan();
  current.frames = 48;
  ASSERT_TRUE(Write(f, "C1.MP4", current));
  ASSERT_TRUE(Write(f, "C2.MP4", MoviePlan()));
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  f.list->handleFileSelect(0, false);  // C1 current, C2 selected beside it
  f.lists().clearFileSelectedIndex();
  f.lists().addFileSelectedIndex(0);
  f.lists().addFileSelectedIndex(1);
  const MediaFileInfo c1 = f.lists().listMP4[0];
  f.app->viewModel->inFrame = 3;
  f.app->viewModel->outFrame = 40;
  SettingModel& settings = *f.app->settingModel;
  settings.ParallaxCorrection = false;
  settings.UserChangedFlags = kVRChangedParallax;

  // Another rate: its record in C1's place would show in the timecode.
  mi_clips::ClipPlan other = MoviePlan();
  other.timeScale = 25;
  other.frameDuration = 1;
  ASSERT_TRUE(Write(f, "C0.MP4", other));
  std::vector<VRFileSystemChange> batch = Batch(2, f.File("C0.MP4"));
  f.list->HandleFolderChanged(batch);
  ASSERT_EQ(f.Shown(), (Strings{"C0.MP4", "C1.MP4", "C2.MP4"}));
  EXPECT_EQ(f.lists().selection, (Indexes{1, 2}));
  EXPECT_EQ(SideCarValue(f.File("C1.MP4.XML"), u"OutPoint"),
            HalvistaCommon::ConvertFrameToTimecodeText(c1.startTimecode + 40, c1.isDropFrame, c1.frameRateNumerator,
                                                       c1.frameRateDenominator));
  EXPECT_FALSE(fs::exists(f.File("C0.MP4.XML")));

  // The clip waiting for loading becomes current, then the user picks C0
  // alone: the pending change goes to C1 and C2, never to C0.
  ASSERT_EQ(f.lists().IndexWaitforLoading, 1);
  f.list->handleFileSelect(1, false);
  f.lists().clearFileSelectedIndex();
  f.lists().addFileSelectedIndex(0);
  f.list->handleFileSelect(0, false);
  EXPECT_EQ(SideCarValue(f.File("C2.MP4.XML"), u"Status"), u"OFF");
  EXPECT_NE(SideCarValue(f.File("C0.MP4.XML"), u"Status"), u"OFF");
}

// The pane's own views behind the controller: the cell view reloads from
// the controller, and a rescan's kept selection reaches both views.
TEST_F(ClipListRescan, PaneViewsFollowTheRescan) {
  Fixture f;
  BaseCellView cellView;
  BaseListView listView;
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  cellView.Engine()->templateCell = VRClipThumbnailCell::Create();
  ASSERT_TRUE(cellView.Engine()->templateCell);
  cellView.resize(520, 300);
  cellView.Engine()->viewWidth = 508;
  cellView.Engine()->delegate = f.list;
  cellView.Engine()->tag = kVRClipCellViewTag;
  VRClipListPanelViews views(&cellView, &listView);
  f.list->panel = &views;
  f.app->CurrentMode = kVRImageMode;
  for (const char* still : {"P2.JPG", "P3.JPG", "P4.JPG"}) ASSERT_TRUE(Write(f, still, StillPlan()));
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  EXPECT_EQ(cellView.Engine()->CellCount(), 3);
  f.list->handleFileSelect(1, false);
  f.lists().addFileSelectedIndex(1);
  f.lists().addFileSelectedIndex(2);
  listView.selectedRows = {0};  // a stale highlight goes

  ASSERT_TRUE(Write(f, "P1.JPG", StillPlan()));
  std::vector<VRFileSystemChange> batch = Batch(2, f.File("P1.JPG"));
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(cellView.Engine()->CellCount(), 4);
  EXPECT_EQ(listView.selectedRows, (std::vector<int>{2, 3}));
  std::vector<std::int32_t> cells;
  const CUSharedPtr<CUIndexSet> shown = cellView.GetSelectedIndexes();
  ASSERT_TRUE(shown);
  for (std::int32_t i : *shown) cells.push_back(i);
  EXPECT_EQ(cells, (Indexes{2, 3}));
  EXPECT_EQ(f.lists().IndexWaitforLoading, 2);
  f.list->panel = nullptr;
}

TEST_F(ClipListRescan, ReplacedClipCountsAsRemovedAndNew) {
  Fixture f;
  Open(f);
  ASSERT_EQ(f.lists().listMP4[1].frameCount, 12u);
  mi_clips::ClipPlan longer = MoviePlan();
  longer.frames = 20;
  ASSERT_TRUE(Write(f, "C2.MP4", longer));
  ASSERT_NE(fs::file_size(f.File("C2.MP4")), f.lists().listMP4[1].fileSizeLow);
  f.usage->counts.clear();
  EXPECT_TRUE(f.list->ReScanFolderSelected(f.Folder()));
  ASSERT_EQ(f.Shown(), (Strings{"C1.MP4", "C2.MP4"}));
  EXPECT_EQ(f.lists().listMP4[1].frameCount, 20u);  // analysed again
  EXPECT_EQ(f.lists().listMP4[1].fileSizeLow, fs::file_size(f.File("C2.MP4")));
  // The usage counts are those of the new clip alone.
  ASSERT_EQ(f.usage->counts.size(), 1u);
  EXPECT_EQ(f.usage->counts[0][0], 1);
  // Nothing changed since: no change reported.
  EXPECT_FALSE(f.list->ReScanFolderSelected(f.Folder()));
}

TEST_F(ClipListRescan, OnlyUnsupportedNewFilesChangeNothingButThePendingLists) {
  Fixture f;
  Open(f);
  ASSERT_TRUE(Write(f, "C4.MP4", MoviePlan(kLens2)));
  f.panel.events.clear();
  std::vector<VRFileSystemChange> batch = Batch(2, f.File("C4.MP4"));
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(f.Shown(), (Strings{"C1.MP4", "C2.MP4"}));
  EXPECT_EQ(f.messages, (std::vector<int>{51, 52}));
  EXPECT_TRUE(f.panel.events.empty());
  std::vector<std::string> pending;
  for (const MediaFileInfo& r : f.lists().pendingMovies) pending.push_back(Utf16ToUtf8(r.fileName));
  EXPECT_EQ(pending, (Strings{"C1.MP4", "C2.MP4", "C4.MP4"}));
  // Known from now on: no message for it again.
  f.messages.clear();
  batch = Batch(4096, f.Root());
  f.list->HandleFolderChanged(batch);
  EXPECT_TRUE(f.messages.empty());
}

// The messages of left-out files (51 not supported, 52 a format that
// cannot be played) come once for each file of a folder, never for the
// program's own exports, and wait while the program starts.
struct LeftOutCase {
  const char* name;
  std::function<void(Fixture& f)> act;
  std::vector<int> messages;
};

class ClipListLeftOutMessages : public ::testing::TestWithParam<LeftOutCase> {
 protected:
  static void SetUpTestSuite() { InitializeMetadataCore(); }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
};

void Rescan(Fixture& f) {
  std::vector<VRFileSystemChange> batch{{4096, Utf8ToUtf16(f.Root()), u""}};
  f.list->HandleFolderChanged(batch);
}

// A still of the lens with the software name the fixture's writer gives
// (its own name replaced, padded with NULs).
bool WriteStill(const Fixture& f, const std::string& relative, ELensID lens, const std::string& software) {
  mi_clips::ClipPlan plan = StillPlan();
  plan.lens = lens;
  if (!Write(f, relative, plan)) return false;
  std::ifstream in(f.File(relative), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string original = "Fixture Firmware 1.02";
  const std::size_t at = bytes.find(original);
  if (at == std::string::npos || software.size() > original.size()) return false;
  bytes.replace(at, original.size(), software + std::string(original.size() - software.size(), '\0'));
  std::ofstream(f.File(relative), std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

void OpenWithOneUnsupported(Fixture& f) {
  ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "C4.MP4", MoviePlan(kLens2)));
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
}

TEST_P(ClipListLeftOutMessages, ComeOncePerFileOfAFolder) {
  Fixture f;
  GetParam().act(f);
  EXPECT_EQ(f.messages, GetParam().messages);
}

const LeftOutCase kLeftOutCases[] = {
    {"ARefreshTellsOfNoFileTwice",
     [](Fixture& f) {
       OpenWithOneUnsupported(f);
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
       Rescan(f);
     },
     {51, 52}},
    {"ANewFileIsToldOf",
     [](Fixture& f) {
       OpenWithOneUnsupported(f);
       ASSERT_TRUE(Write(f, "C5.MP4", MoviePlan(kLens3)));
       Rescan(f);
     },
     {51, 52, 51, 52}},
    {"AChangedFileIsToldOfAgain",
     [](Fixture& f) {
       OpenWithOneUnsupported(f);
       std::ofstream(f.File("C4.MP4"), std::ios::binary | std::ios::app) << std::string(4096, '\0');
       Rescan(f);
     },
     {51, 52, 51, 52}},
    {"EachFolderHasItsOwn",
     [](Fixture& f) {
       OpenWithOneUnsupported(f);
       ASSERT_TRUE(Write(f, "B/C1.MP4", MoviePlan()));
       ASSERT_TRUE(Write(f, "B/C4.MP4", MoviePlan(kLens2)));
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder("B")), 1);
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
     },
     {51, 52, 51, 52}},
    {"ExportsOfThisProgramAreNotToldOf",
     [](Fixture& f) {
       ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
       ASSERT_TRUE(Write(f, "C1.vr.MP4", MoviePlan(kLens2)));
       ASSERT_TRUE(Write(f, "C1_2.sbs.mp4", MoviePlan(kLens2)));
       Rescan(f);
     },
     {}},
    {"StillsOfAnotherProgramAreToldOf",
     [](Fixture& f) {
       ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
       ASSERT_TRUE(WriteStill(f, "P1_2.JPG", kLens2, "Editor 2.0"));
       Rescan(f);
     },
     {51}},
    {"StillsThisProgramExportedAreNotToldOf",
     [](Fixture& f) {
       ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
       ASSERT_TRUE(WriteStill(f, "P1_2.JPG", kLens2, "Halvista"));
       Rescan(f);
     },
     {}},
    {"HeldWhileTheProgramStarts",
     [](Fixture& f) {
       f.list->HoldScanMessages(true);
       OpenWithOneUnsupported(f);
       EXPECT_EQ(f.messages, std::vector<int>{}) << "shown before the window";
       f.list->HoldScanMessages(false);
       f.list->HoldScanMessages(false);
     },
     {51, 52}},
    {"HeldInTheirOrderWhileTheProgramStarts",
     [](Fixture& f) {
       f.list->HoldScanMessages(true);
       ASSERT_TRUE(Write(f, "C4.MP4", MoviePlan(kLens2)));
       ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 0);
       EXPECT_EQ(f.messages, std::vector<int>{}) << "shown before the window";
       f.list->HoldScanMessages(false);
     },
     // The folder's messages first, then that it holds nothing to open.
     {51, 52, 9}},
};

INSTANTIATE_TEST_SUITE_P(Scans, ClipListLeftOutMessages, ::testing::ValuesIn(kLeftOutCases),
                         [](const ::testing::TestParamInfo<LeftOutCase>& info) { return info.param.name; });

// A file the folder watcher still waits for (being copied in) is passed
// over by a rescan that another change brought: no message, not pending,
// and listed by the scan after its copy has ended.
TEST_F(ClipListRescan, AFileStillBeingCopiedInIsPassedOverUntilComplete) {
  Fixture f;
  Open(f);
  ASSERT_TRUE(Write(f, "C4.MP4", MoviePlan(kLens2)));
  ASSERT_TRUE(Write(f, "C5.MP4", MoviePlan()));
  f.panel.beingWritten = {Utf8ToUtf16(f.File("C4.MP4")), Utf8ToUtf16(f.File("C5.MP4"))};
  std::vector<VRFileSystemChange> batch = Batch(2, f.File("P2.JPG"));
  ASSERT_TRUE(Write(f, "P2.JPG", StillPlan()));
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(f.Shown(), (Strings{"C1.MP4", "C2.MP4"}));
  EXPECT_TRUE(f.messages.empty());
  for (const MediaFileInfo& r : f.lists().pendingMovies) EXPECT_NE(r.fileName, u"C5.MP4");

  f.panel.beingWritten.clear();
  batch = Batch(2, f.File("C5.MP4"));
  f.list->HandleFolderChanged(batch);
  EXPECT_EQ(f.Shown(), (Strings{"C1.MP4", "C2.MP4", "C5.MP4"}));
  EXPECT_EQ(f.messages, (std::vector<int>{51, 52}));
}

// Which files were left out and why is in the debug trace, each file once
// per analysis, the program's own exports as such.
TEST_F(ClipListRescan, LeftOutFilesAreNamedInTheTraceWithTheirReason) {
  Fixture f;
  std::string trace;
  hlx::debug::SetCapture([&trace](std::string_view text) { trace += text; });
  ASSERT_TRUE(Write(f, "C1.MP4", MoviePlan()));
  ASSERT_TRUE(Write(f, "C4.MP4", MoviePlan(kLens2)));
  ASSERT_TRUE(Write(f, "C1.vr.MP4", MoviePlan(kLens2)));
  f.Touch("C9.MP4");
  ASSERT_EQ(f.list->handleFolderSelected(f.Folder()), 1);
  hlx::debug::SetCapture({});
  EXPECT_NE(trace.find("Clip list: " + f.File("C4.MP4") + " is left out: not supported (reasons "), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Clip list: " + f.File("C1.vr.MP4") + " is left out: an export of this program"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Clip list: " + f.File("C9.MP4") + " is left out"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(f.File("C1.MP4") + " is left out"), std::string::npos) << trace;
}

TEST_F(ClipListRescan, FolderThatEmptiesIsClosedWithMessage9) {
  Fixture f;
  Open(f);
  for (const char* clip : {"C1.MP4", "C2.MP4", "P1.JPG"}) fs::remove(f.File(clip));
  std::vector<VRFileSystemChange> batch = Batch(4, f.File("C1.MP4"));
  f.list->HandleFolderChanged(batch);
  EXPECT_TRUE(f.Shown().empty());
  EXPECT_TRUE(f.Shown(true).empty());
  EXPECT_EQ(f.messages, (std::vector<int>{9}));
  EXPECT_EQ(f.app->FolderSelectPath, u"");
}

// The clip library's watcher on the working folder, its batches handed to
// the controller as the category list pane does.
TEST_F(ClipListRescan, FolderWatcherDrivesTheLists) {
  Fixture f;
  Open(f);
  VRFileSystemWatcher watcher;
  watcher.SetCallback(
      [&](const std::vector<VRFileSystemChange>& batch, void*) {
        std::vector<VRFileSystemChange> changes = batch;
        f.list->HandleFolderChanged(changes);
      },
      nullptr);
  ASSERT_TRUE(watcher.SetWorkingFolder(f.Folder()));
  auto waitFor = [&](const Strings& movies) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (f.Shown() != movies && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f.Shown();
  };
  // A clip made beside the folder and moved in whole.
  ScopedTempFolder outside;
  ASSERT_TRUE(mi_clips::WriteClip(MoviePlan(), outside.Path() + "/C3.MP4"));
  fs::copy_file(outside.Path() + "/C3.MP4", f.File("C3.tmp"));
  fs::rename(f.File("C3.tmp"), f.File("C3.MP4"));
  EXPECT_EQ(waitFor({"C1.MP4", "C2.MP4", "C3.MP4"}), (Strings{"C1.MP4", "C2.MP4", "C3.MP4"}));
  fs::rename(f.File("C1.MP4"), f.File("C9.MP4"));
  EXPECT_EQ(waitFor({"C2.MP4", "C3.MP4", "C9.MP4"}), (Strings{"C2.MP4", "C3.MP4", "C9.MP4"}));
  fs::remove(f.File("C2.MP4"));
  EXPECT_EQ(waitFor({"C3.MP4", "C9.MP4"}), (Strings{"C3.MP4", "C9.MP4"}));
  EXPECT_EQ(f.Shown(true), (Strings{"P1.JPG"}));
  // The open folder renamed: the lists empty and no folder is open.
  fs::rename(f.Root(), f.Root() + "_renamed");
  EXPECT_EQ(waitFor({}), (Strings{}));
  EXPECT_EQ(f.app->FolderSelectPath, u"");
  EXPECT_TRUE(f.messages.empty());
  fs::rename(f.Root() + "_renamed", f.Root());
}

}  // namespace
}  // namespace cliplist_test
