// The clip list controller as the delegate of the real cell view engine:
// cell contents, the visible range in the request list, and selections made
// by clicks, with the side-cars they store, load and create and the clips
// they open on a recording player and still service.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/clips/VRClip.h"
#include "app/clips/VRClipThumbnailCell.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRResourceImages.h"
#include "app/shell/tests/cliplist/ClipListTestSupport.h"

namespace cliplist_test {
namespace {

using Indexes = std::vector<std::int32_t>;
using Strings = std::vector<std::string>;

MediaFileInfo Movie(const char* name, std::uint32_t frames = 250) {
  MediaFileInfo r = MediaFileInfo::MediaFileInfoFromPath(Utf8ToUtf16(name), 0, 1000, u"");
  r.isSupported = true;
  r.clipCategory = 1;
  r.frameCount = frames;
  r.frameRateNumerator = 30000;
  r.frameRateDenominator = 1001;
  r.width = 3840;
  r.stabStatus = 13;
  return r;
}

class ClipListSelection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { VRSetResFolder(std::string(HLX_BIN_DIR) + "/res"); }
  void SetUp() override {
    ASSERT_TRUE(f.list);
    f.app->FolderSelectPath = f.Folder();
    std::vector<MediaFileInfo> movies;
    for (const char* name : {"C1.MP4", "C2.MP4", "C3.MP4", "C4.MP4", "C5.KRX"}) movies.push_back(Movie(name));
    movies.back().mediaHeadValue = -12;
    f.lists().setMovieList(movies);
    f.lists().updateListMP4({});
    MediaFileInfo still = MediaFileInfo::MediaFileInfoFromPath(u"P1.JPG", 0, 10, u"");
    still.clipCategory = 2;
    f.lists().setStillList({still});
    f.lists().updateListJPEG({});
    f.list->RebuildClipArray();

    engine = CUICellViewInternal::Create();
    ASSERT_TRUE(engine);
    cell = VRClipThumbnailCell::Create();
    ASSERT_TRUE(cell) << "the clip cell needs the control images of build/bin/res";
    engine->templateCell = cell;
    engine->delegate = f.list;
    engine->tag = kVRClipCellViewTag;
    engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
    engine->columnSpacing = engine->rowSpacing = 4;
    Build(100);
  }
  // Four columns of 122 x 106 cells: cell i at x = 4 + (i % 4) * 126,
  // y = 4 + (i / 4) * 110; `height` units of it visible.
  void Build(float height) {
    engine->viewWidth = 508;
    engine->contentHeight = height;
    engine->ReloadData(static_cast<std::int32_t>(f.list->NumberOfCells(kVRClipCellViewTag, 0)));
    engine->LayoutGrid();
    engine->visibleRect = CUIRect{0, 0, 508, height};
    engine->UpdateVisibleIndexes();
  }
  static CUIPoint Inside(int i) { return CUIPoint{4 + (i % 4) * 126 + 20.0f, 4 + (i / 4) * 110 + 20.0f}; }
  void Click(int i, bool shift = false, bool ctrl = false) {
    engine->MouseDown(Inside(i), shift, ctrl);
    engine->MouseUp(Inside(i), shift, ctrl);
  }
  std::string SideCar(const std::string& clip) const { return f.File(clip + ".XML"); }
  std::u16string Value(const std::string& clip, std::u16string_view key) const {
    CUSharedPtr<VRAnalyzeClipMetaData> read = VRAnalyzeClipMetaData::Create();
    if (read->ReadFile(CUStringWin::CreateWithText(Utf8ToUtf16(SideCar(clip)))) != kSideCarSuccess) return u"(none)";
    CUSharedPtr<CUObject> value = read->GetValue(CUStringWin::CreateWithText(key));
    const auto* text = dynamic_cast<const CUStringWin*>(value.Get());
    return text ? std::u16string(text->View()) : u"(missing)";
  }
  // A change of the parallax switch waiting to be applied to side-cars.
  void ChangeParallax(bool on) {
    f.app->settingModel->ParallaxCorrection = on;
    f.app->settingModel->UserChangedFlags |= kVRChangedParallax;
  }

  Fixture f;
  std::shared_ptr<CUICellViewInternal> engine;
  std::shared_ptr<VRClipThumbnailCell> cell;
};

TEST_F(ClipListSelection, CellsAreFilledFromTheShownListOfTheMode) {
  EXPECT_EQ(f.list->NumberOfCells(0, 0), 5u);
  auto clip = [&](std::size_t i) { return dynamic_cast<VRClip*>(f.list->clipArray->ObjectAtIndex(i).Get()); };
  ASSERT_TRUE(clip(4));
  clip(4)->SetThumbnailKey(77);
  f.list->SetupCellForIndex(kVRClipCellViewTag, cell, 4);
  EXPECT_EQ(cell->GetFileKind(), kClipKindRawMovie);
  EXPECT_EQ(cell->GetName()->View(), u"C5.KRX");
  ASSERT_TRUE(cell->GetSecondText());
  EXPECT_EQ(cell->GetSecondText()->View(), u"-12");
  EXPECT_EQ(cell->GetThumbnailKey(), 77u);
  // Another tag, an index outside the list: the cell stays as it is.
  cell->ResetContent();
  f.list->SetupCellForIndex(1, cell, 0);
  f.list->SetupCellForIndex(kVRClipCellViewTag, cell, 5);
  f.list->SetupCellForIndex(kVRClipCellViewTag, cell, -1);
  EXPECT_EQ(cell->GetFileKind(), 0);
  EXPECT_FALSE(cell->GetName());
  // Image mode shows the stills; another mode nothing.
  f.app->CurrentMode = kVRImageMode;
  EXPECT_EQ(f.list->NumberOfCells(kVRClipCellViewTag, 0), 1u);
  f.list->SetupCellForIndex(kVRClipCellViewTag, cell, 0);
  EXPECT_EQ(cell->GetFileKind(), kClipKindJPEGStill);
  f.app->CurrentMode = 2;
  EXPECT_EQ(f.list->NumberOfCells(kVRClipCellViewTag, 0), 0u);
}

TEST_F(ClipListSelection, VisibleRangeGoesToTheRequestList) {
  // One row of four visible.
  EXPECT_EQ(f.list->requireList->GetFirstVisible(), 0);
  EXPECT_EQ(f.list->requireList->GetLastVisible(), engine->visibleIndexes->LastIndex());
  EXPECT_LT(f.list->requireList->GetLastVisible(), 4);
  engine->visibleRect = CUIRect{0, 115, 508, 100};  // the second row only
  engine->UpdateVisibleIndexes();
  EXPECT_EQ(f.list->requireList->GetFirstVisible(), 4);
  EXPECT_EQ(f.list->requireList->GetLastVisible(), 4);
  ASSERT_TRUE(f.list->requireList->GetVisibleClip(0));
  EXPECT_EQ(f.list->requireList->GetVisibleClip(0)->GetName()->View(), u"C5.KRX");
  f.list->VisibleIndexesDidChange(kVRClipCellViewTag, CUMutableIndexSet::Create());
  EXPECT_EQ(f.list->requireList->GetFirstVisible(), -1);
  EXPECT_EQ(f.list->requireList->GetLastVisible(), -1);
  f.list->VisibleIndexesDidChange(1, engine->visibleIndexes);  // another view's tag
  EXPECT_EQ(f.list->requireList->GetFirstVisible(), -1);
}

TEST_F(ClipListSelection, ClicksMoveTheCurrentClipAndItsSideCars) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::int32_t current;
    Indexes selection;
    Strings opened;  // the movies opened so far
  };
  const std::string c1 = f.File("C1.MP4"), c2 = f.File("C2.MP4"), c4 = f.File("C4.MP4");
  const Step steps[] = {
      {"click 0", [&] { Click(0); }, 0, {0}, {c1}},
      {"shift-click 2: the current clip stays", [&] { Click(2, true); }, 0, {0, 1, 2}, {c1}},
      {"click 3: the clicked cell", [&] { Click(3); }, 3, {3}, {c1, c4}},
      {"shift-click 1 from 3", [&] { Click(1, true); }, 3, {1, 2, 3}, {c1, c4}},
      {"ctrl-click 3 off: the lowest", [&] { Click(3, false, true); }, 1, {1, 2}, {c1, c4, c2}},
      {"click the current clip alone", [&] { Click(1); }, 1, {1}, {c1, c4, c2}},
      {"deselect all", [&] { f.list->SelectedIndexesDidChange(kVRClipCellViewTag, CUMutableIndexSet::Create()); },
       -1, {}, {c1, c4, c2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(f.lists().fileSelectedIndex, step.current);
    EXPECT_EQ(f.lists().selection, step.selection);
    EXPECT_EQ(f.playback.opened, step.opened);
  }
  EXPECT_EQ(f.list->anchorIndex, -1);
  EXPECT_EQ(f.picturesCleared, 3);
  // Every clip that was current or selected alongside one got a side-car.
  for (const char* clip : {"C1.MP4", "C2.MP4", "C3.MP4", "C4.MP4"}) EXPECT_TRUE(fs::exists(SideCar(clip))) << clip;
  EXPECT_FALSE(fs::exists(SideCar("C5.KRX")));
  EXPECT_TRUE(f.messages.empty());
}

TEST_F(ClipListSelection, ReselectingWritesSideCarsOnlyWhenTheSetChanged) {
  Click(0);
  Click(1, true);  // {0, 1}, 0 current
  ASSERT_EQ(f.lists().fileSelectedIndex, 0);
  ASSERT_TRUE(fs::exists(SideCar("C2.MP4")));
  // The same set again: nothing is applied, the change stays pending.
  ChangeParallax(false);
  CUSharedPtr<CUMutableIndexSet> same = CUMutableIndexSet::Create();
  same->AddIndex(0);
  same->AddIndex(1);
  f.list->SelectedIndexesDidChange(kVRClipCellViewTag, CUSharedPtr<CUIndexSet>(same));
  EXPECT_EQ(Value("C2.MP4", u"Status"), u"ON");
  EXPECT_NE(f.app->settingModel->UserChangedFlags & kVRChangedParallax, 0u);
  EXPECT_EQ(f.playback.opened.size(), 1u);  // nothing opened again
  // Clicking the current clip alone changes the set: the previous
  // selection takes the change.
  Click(0);
  EXPECT_EQ(f.lists().selection, (Indexes{0}));
  EXPECT_EQ(Value("C2.MP4", u"Status"), u"OFF");
  EXPECT_EQ(f.playback.opened.size(), 1u);
  // Deselecting stores the current clip's own settings.
  f.app->settingModel->PanValue = 42;
  f.list->SelectedIndexesDidChange(kVRClipCellViewTag, CUMutableIndexSet::Create());
  EXPECT_EQ(Value("C1.MP4", u"Pan"), u"42");
  EXPECT_EQ(f.lists().fileSelectedIndex, -1);
  EXPECT_TRUE(f.lists().selection.empty());
  EXPECT_EQ(f.lists().previousSelection, (Indexes{0}));
}

TEST_F(ClipListSelection, FrameCountMismatchIsRewrittenBeforeTheMovieOpens) {
  MediaFileInfo record = f.lists().listMP4[2];
  record.frameCount = 100;
  ASSERT_EQ(f.control->CreateDefaultSideCar(Utf8ToUtf16(SideCar("C3.MP4")), kVRMovieList, record), kSideCarSuccess);
  ASSERT_EQ(Value("C3.MP4", u"TotalFrames"), u"100");
  std::vector<std::size_t> openedAtMessage;
  f.control->showMessage = [&](int n) {
    f.messages.push_back(n);
    openedAtMessage.push_back(f.playback.opened.size());
    return 1;
  };
  Click(2);
  EXPECT_EQ(Value("C3.MP4", u"TotalFrames"), u"250");
  EXPECT_EQ(f.messages, (std::vector<int>{2}));
  EXPECT_EQ(openedAtMessage, (std::vector<std::size_t>{0}));
  EXPECT_EQ(f.playback.opened, (Strings{f.File("C3.MP4")}));
  // A matching side-car shows nothing.
  Click(0);
  Click(2);
  EXPECT_EQ(f.messages, (std::vector<int>{2}));
}

TEST_F(ClipListSelection, ImageModeOpensTheStill) {
  f.app->CurrentMode = kVRImageMode;
  Build(120);
  Click(0);
  EXPECT_EQ(f.stills.opened, (Strings{f.File("P1.JPG")}));
  EXPECT_TRUE(f.playback.opened.empty());
  EXPECT_TRUE(fs::exists(SideCar("P1.JPG")));
  // A movie's settings are never loaded from or stored into a still's
  // entry: the record of another mode has no side-car here.
  f.app->CurrentMode = kVRVideoMode;
  f.list->LoadSelectedClipSettings(9, true);
  EXPECT_FALSE(fs::exists(f.File(".XML")));
}

TEST_F(ClipListSelection, CommitStoresTheSelectionAndCountsTheMode) {
  Click(3);
  Click(0, false, true);  // {0, 3}, 3 current
  ChangeParallax(false);
  f.app->settingModel->PanValue = 9;
  f.list->CommitSelectionSettings();
  EXPECT_EQ(Value("C4.MP4", u"Pan"), u"9");      // the current clip, whole
  EXPECT_EQ(Value("C1.MP4", u"Status"), u"OFF");  // the others, by the change mask
  EXPECT_EQ(f.usage->modes, (std::vector<std::int32_t>{kVRVideoMode}));
}

// A side-car that is there but does not read is kept aside, the clip gets
// the defaults (its own trim, not the one of the clip shown before), the
// user is told once, and the next save goes into the new side-car.
TEST_F(ClipListSelection, SideCarThatDoesNotReadIsKeptAsideAndReplaced) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"over 1 MiB", "<VideoClip>" + std::string(1 << 20, ' ') + "</VideoClip>"},
      {"not well-formed", "<VideoClip><Status>ON</Sta"},
      {"another root", "<?xml version=\"1.0\"?><Other/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* clip : {"C1.MP4", "C2.MP4"}) fs::remove(SideCar(clip));
    fs::remove(SideCar("C2.MP4") + ".broken");
    f.list->SelectedIndexesDidChange(kVRClipCellViewTag, CUMutableIndexSet::Create());
    f.messages.clear();
    Click(0);
    f.app->viewModel->inFrame = 10;
    f.app->viewModel->outFrame = 100;  // the user trims C1
    std::ofstream(SideCar("C2.MP4"), std::ios::binary) << c.bytes;

    Click(1);
    EXPECT_EQ(f.app->viewModel->inFrame, 0);
    EXPECT_EQ(f.app->viewModel->outFrame, 249);
    EXPECT_EQ(f.messages, (std::vector<int>{2}));
    std::ifstream kept(SideCar("C2.MP4") + ".broken", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.bytes);
    EXPECT_EQ(Value("C2.MP4", u"TotalFrames"), u"250");

    f.app->settingModel->PanValue = 23;
    Click(0);
    EXPECT_EQ(Value("C2.MP4", u"Pan"), u"23");
    EXPECT_EQ(f.messages, (std::vector<int>{2}));
  }
  // A second broken side-car of the clip does not replace the first kept one.
  std::ofstream(SideCar("C2.MP4"), std::ios::binary) << "";
  Click(1);
  EXPECT_TRUE(fs::exists(SideCar("C2.MP4") + ".broken"));
  EXPECT_TRUE(fs::exists(SideCar("C2.MP4") + ".broken-2"));
}

TEST_F(ClipListSelection, SideCarThatCannotBeMadeShowsMessage3) {
  // A clip whose subfolder has gone: its default side-car cannot be made.
  std::vector<MediaFileInfo> movies = f.lists().listMP4;
  movies[1].subFolder = u"gone";
  f.lists().setMovieList(movies);
  f.lists().updateListMP4({});
  Click(1);
  // Once: the default settings it could not be given on the disk are held
  // for the session, so its frame count needs no second attempt.
  EXPECT_EQ(f.messages, (std::vector<int>{3}));
  EXPECT_EQ(f.playback.opened, (Strings{f.File("gone/C2.MP4")}));
}

// On a write-protected card the settings made for a clip are held for the
// session: selecting another clip and coming back finds them, not the
// defaults again.
TEST_F(ClipListSelection, SettingsThatCannotBeWrittenAreKeptForTheSession) {
  std::vector<MediaFileInfo> movies = f.lists().listMP4;
  for (int i : {0, 1}) movies[static_cast<std::size_t>(i)].subFolder = u"card";
  f.lists().setMovieList(movies);
  f.lists().updateListMP4({});
  Click(1);
  f.app->settingModel->PanValue = 23;
  Click(0);
  EXPECT_EQ(f.app->settingModel->PanValue, 0);
  Click(1);
  EXPECT_EQ(f.app->settingModel->PanValue, 23);
  EXPECT_FALSE(fs::exists(f.File("card")));
}

TEST_F(ClipListSelection, SideCarsThatCannotBeWrittenAreToldOncePerSelection) {
  // A write-protected card: no side-car can be made or written (the clips'
  // subfolder is not there to write into).
  std::vector<MediaFileInfo> movies = f.lists().listMP4;
  for (int i : {0, 1, 2}) movies[static_cast<std::size_t>(i)].subFolder = u"card";
  f.lists().setMovieList(movies);
  f.lists().updateListMP4({});
  struct Step {
    const char* what;
    std::function<void()> act;
    std::size_t told;  // message 3 so far
  };
  const Step steps[] = {
      {"the first clip", [&] { Click(0); }, 1},
      // Leaving the first clip, opening the second, its frame count and the
      // first one's side-car as one of the selection all fail: one message.
      {"another clip", [&] { Click(1); }, 2},
      {"a range with the current clip in it", [&] { Click(2, true); }, 2},
      {"a third clip alone", [&] { Click(2); }, 3},
      {"nothing selected: the clip left", [&] { f.list->SelectedIndexesDidChange(kVRClipCellViewTag, CUMutableIndexSet::Create()); }, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(static_cast<std::size_t>(std::count(f.messages.begin(), f.messages.end(), 3)), step.told);
  }
  EXPECT_EQ(f.messages.size(), static_cast<std::size_t>(std::count(f.messages.begin(), f.messages.end(), 3)));
}

}  // namespace
}  // namespace cliplist_test
