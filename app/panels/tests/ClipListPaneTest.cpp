// The clip list pane's structure and contents: the header band and tabs at
// two screen factors, tooltips, the header-drag width rule, the view and
// category tabs, and how the views follow the model messages.
#include "app/panels/tests/ClipListTestSupport.h"

#include "app/clips/VRClipThumbnailCell.h"
#include "app/clips/VRThumbnailThread.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/common/VRUIText.h"

#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

// Only the tab size and the right margin grow with the factor; the gaps do not. At 1.0 the tabs
// run from the right as 300 - 10 - 40 = 250, then 250 - 1 - 40 = 209, 209 - 10 - 40 = 159 and 159
// - 1 - 40 = 118. At 1.5 the same gaps of 1 and 10 pixels give 375, 314, 244 and 183.
TEST(ClipListPaneLayout, TabsAndViewsFollowTheHeaderBand) {
  struct Case {
    double scale;
    int width;
    QRect list, thumbnail, threeD, twoD;
    int viewsTop;
  };
  const Case cases[] = {
      {1.0, 300, {250, 6, 40, 28}, {209, 6, 40, 28}, {159, 6, 40, 28}, {118, 6, 40, 28}, 40},
      // 40 * 1.5 = 60 wide, 42 high at y (60 - 42) / 2 = 9; margin 15.
      {1.5, 450, {375, 9, 60, 42}, {314, 9, 60, 42}, {244, 9, 60, 42}, {183, 9, 60, 42}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    BoundPane pane(c.width, 400, c.scale);
    EXPECT_EQ(pane.pane->Tab(kVRIdTabList)->geometry(), c.list);
    EXPECT_EQ(pane.pane->Tab(kVRIdTabThumbnail)->geometry(), c.thumbnail);
    EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat3D)->geometry(), c.threeD);
    EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat2D)->geometry(), c.twoD);
    // Both views fill the same rectangle below the band, whichever of them is visible. At 1.5 that
    // is 400 - 60 = 340 pixels high. The casts give the two pointers a common type for the braced
    // list.
    for (QWidget* view : {static_cast<QWidget*>(pane.pane->CellView()), static_cast<QWidget*>(pane.pane->ListView())})
      EXPECT_EQ(view->geometry(), QRect(0, c.viewsTop, c.width, 400 - c.viewsTop));
    // 32 pixels at 1.0 and 48 at 1.5.
    EXPECT_EQ(pane.pane->ListView()->rowHeight, static_cast<int>(32 * c.scale));
  }
}

TEST(ClipListPaneLayout, StartsInTheThumbnailViewOfThe3DCategory) {
  BoundPane pane;
  // State 0 is the image set of a chosen tab and state 1 that of the tab not chosen. View and
  // category are separate pairs, so two of the four tabs have state 0 at once.
  EXPECT_EQ(pane.pane->Tab(kVRIdTabThumbnail)->ImageState(), 0u);
  EXPECT_EQ(pane.pane->Tab(kVRIdTabList)->ImageState(), 1u);
  EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat3D)->ImageState(), 0u);
  EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat2D)->ImageState(), 1u);
  EXPECT_TRUE(pane.pane->CellView()->isVisible());
  EXPECT_FALSE(pane.pane->ListView()->isVisible());
  // Each tab has both image sets (the generated tab images exist).
  for (std::int32_t id : {kVRIdTabThumbnail, kVRIdTabList, kVRIdTabFormat2D, kVRIdTabFormat3D})
    for (std::uint32_t key : {0u, 1u}) {
      const BaseButton::ImageSet* set = pane.pane->Tab(id)->Images(key);
      // A fatal check, because the next line dereferences the pointer.
      ASSERT_NE(set, nullptr) << id;
      EXPECT_FALSE((*set)[BaseButton::kImageNormal].isNull()) << id << " key " << key;
    }
  EXPECT_EQ(pane.pane->ListView()->ColumnCount(), 2);
  EXPECT_EQ(pane.pane->ListView()->iconColumn, 1);
  // Binding works in both directions: the controller knows its panel, and the model holds the
  // window id of the pane.
  EXPECT_EQ(pane.control->panel != nullptr, true);
  EXPECT_EQ(pane.lists().clipListPaneWindow, pane.pane->WindowId());
}

TEST(ClipListPaneLayout, TooltipsOnlyForTheFourTabs) {
  BoundPane pane;
  // A text number of 0 stands for an id without a tooltip, for which an empty string is expected.
  const std::pair<std::int32_t, std::uint32_t> cases[] = {
      {kVRIdTabThumbnail, 9757}, {kVRIdTabList, 9756}, {kVRIdTabFormat2D, 9949}, {kVRIdTabFormat3D, 9950},
      {kVRIdClipList, 0},        {kVRIdClipTitle, 0},  {0, 0}};
  for (const auto& [id, text] : cases) {
    const std::u16string expected = text ? LoadResString(text) : std::u16string();
    EXPECT_EQ(pane.pane->ToolTipTextFor(id), expected) << id;
    // Without this check, a string that fails to load would equal an empty tooltip and the
    // comparison above would still pass.
    if (text) {
      EXPECT_FALSE(expected.empty()) << text;
    }
  }
}

TEST(ClipListPaneLayout, HeaderDragStoresWidthsWithinThePane) {
  BoundPane pane;
  QHeaderView* header = pane.pane->ListView()->header();
  // Without a drag under way the widths are not taken.
  const std::vector<int> before = pane.pane->StoredColumnWidths();
  // The resize goes through the real header, so the stored widths stay as they were only because
  // OnHeaderBeginTrack has not been called.
  header->resizeSection(0, 100);
  EXPECT_EQ(pane.pane->StoredColumnWidths(), before);
  struct Case {
    int w0, w1;
    std::vector<int> stored;
  };
  // The stored pair may add up to at most 280, and column 1 gives way. 100 + 120 = 220 fits and is
  // kept; 100 + 200 is cut to 100 + 180; 200 + 150 is cut to 200 + 80.
  const Case cases[] = {{100, 120, {100, 120}}, {100, 200, {100, 180}}, {200, 150, {200, 80}}};
  for (const Case& c : cases) {
    pane.pane->OnHeaderBeginTrack();
    // Column 1 goes first, so that the resize of column 0 is made with the wanted width of column
    // 1 already in place. In the last case 150 still fits beside the old 100, and only widening
    // column 0 to 200 forces column 1 down to 80.
    header->resizeSection(1, c.w1);
    header->resizeSection(0, c.w0);
    EXPECT_EQ(pane.pane->StoredColumnWidths(), c.stored) << c.w0 << " + " << c.w1;
  }
  // A new size ends the drag.
  pane.pane->resize(320, 400);
  BoundPane::Deliver();
  EXPECT_FALSE(pane.pane->HeaderTracking());
}

TEST(ClipListPaneLayout, NarrowPaneNeverGivesANegativeColumn) {
  BoundPane pane(300, 400);
  // Column 0 alone is wider than the pane is about to be: 120 - 175 would be -55, so column 1 has
  // to stop at 0.
  pane.pane->ListView()->setColumnWidth(0, 175);
  pane.pane->resize(120, 400);
  BoundPane::Deliver();
  EXPECT_EQ(pane.pane->ListView()->columnWidth(1), 0);
  EXPECT_GE(pane.pane->StoredColumnWidths().at(1), 0);
  // The refill's rule: the remembered pane width less column 0.
  pane.app->settings.CategorizeListPaneWidth = 100;
  pane.ShowMovies(2);
  EXPECT_EQ(pane.pane->ListView()->columnWidth(1), 0);
  // The pane is still 120 wide here, so a column 1 measured from 400 shows that the remembered
  // width wins over the real one.
  pane.app->settings.CategorizeListPaneWidth = 400;
  pane.ShowMovies(3);
  EXPECT_EQ(pane.pane->ListView()->columnWidth(1), 400 - pane.pane->ListView()->columnWidth(0));
  // Nothing remembered yet: the pane's own width.
  pane.app->settings.CategorizeListPaneWidth = 0;
  // The width is changed from 120 to 300 so that the fallback is measured against the present size
  // of the pane.
  pane.pane->resize(300, 400);
  pane.ShowMovies(2);
  EXPECT_EQ(pane.pane->ListView()->columnWidth(1), 300 - pane.pane->ListView()->columnWidth(0));
}

// Counts the posted messages of one number that reach it.
class MessageCounter final : public QObject {
 public:
  // The event type is shared by all posted messages, so this counts whatever is posted to the
  // object. The restriction to one message number comes from the model registration made for it.
  // Other events go on to QObject, and true marks the message as handled.
  bool event(QEvent* e) override {
    if (e->type() != hlx::ui::PostedMessageEvent::EventType()) return QObject::event(e);
    ++count;
    return true;
  }
  int count = 0;
};

TEST(ClipListPaneTabs, ViewTabsChangeTheModelOnlyWhenItDiffers) {
  BoundPane pane;
  MessageCounter counter;
  const hlx::ui::WindowId spy = pane.poster->Register(&counter);
  // The model finds the record of a field by the address of that field, and the record gives the
  // message number to listen for. A write to CategoryViewMode is therefore what raises the count.
  pane.lists().RegisterMonitorModel(spy, pane.lists().RecordOfMember(&pane.lists().CategoryViewMode)->message);
  pane.ShowMovies(5);
  pane.pane->SelectListRow(1);
  // The fixture's modifiers take the place of held keys. The Ctrl step adds row 3 to row 1, which
  // gives a selection of two to carry through the view changes; the modifiers are then reset so
  // that later steps are plain.
  pane.modifiers = Qt::ControlModifier;
  pane.pane->SelectListRow(3);
  pane.modifiers = Qt::NoModifier;
  // The tab of the view shown: no write, no message; the pane still
  // repaints and moves the focus.
  pane.pane->OnBnClickedThumbnailView();
  BoundPane::Deliver();
  EXPECT_EQ(counter.count, 0);
  pane.pane->OnBnClickedListView();
  BoundPane::Deliver();
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(pane.lists().CategoryViewMode, 1);
  EXPECT_TRUE(pane.pane->ListView()->isVisible());
  EXPECT_FALSE(pane.pane->CellView()->isVisible());
  EXPECT_EQ(pane.pane->Tab(kVRIdTabList)->ImageState(), 0u);
  EXPECT_EQ(pane.pane->Tab(kVRIdTabThumbnail)->ImageState(), 1u);
  // The list view shows the selection that was made while the thumbnail view was up.
  EXPECT_EQ(ListRows(*pane.pane->ListView()), (std::vector<std::int32_t>{1, 3}));
  // A second click on the same tab finds the mode already at 1, so the count stays at 1.
  pane.pane->OnBnClickedListView();
  BoundPane::Deliver();
  EXPECT_EQ(counter.count, 1);
  pane.pane->OnBnClickedThumbnailView();
  BoundPane::Deliver();
  EXPECT_EQ(counter.count, 2);
  EXPECT_TRUE(pane.pane->CellView()->isVisible());
  // The way back carries the selection into the grid as well: both cells are selected, and row 3,
  // the last one added, is the current cell.
  const CUSharedPtr<CUIndexSet> cells = pane.pane->CellView()->GetSelectedIndexes();
  ASSERT_TRUE(cells);
  EXPECT_TRUE(cells->ContainsIndex(1) && cells->ContainsIndex(3));
  EXPECT_EQ(pane.pane->CellView()->Engine()->selection->GetCurrentIndex(), 3);
  // The counter is declared after the pane and is destroyed before it, so the model and the poster
  // must both let go of it here.
  pane.lists().UnregisterMonitorAllModel(spy);
  pane.poster->Unregister(spy);
}

TEST(ClipListPaneTabs, FormatTabAlwaysCommitsAndSwitchesOnChange) {
  BoundPane pane;
  // 3D is already the category shown. The exact comparison below proves that the click commits and
  // does nothing else to the controller.
  pane.pane->OnBnClickedFormat3D();
  BoundPane::Deliver();
  EXPECT_EQ(pane.control->calls, (std::vector<std::string>{"commit"}));
  pane.control->calls.clear();
  pane.pane->OnBnClickedFormat2D();
  BoundPane::Deliver();
  EXPECT_TRUE(pane.lists().Is2DFormat);
  // The commit has to be the first call, ahead of the format change. Further calls may follow,
  // which is why the format call is searched for and not compared by position.
  EXPECT_EQ(pane.control->calls.front(), "commit");
  EXPECT_NE(std::find(pane.control->calls.begin(), pane.control->calls.end(), "format(2D)"), pane.control->calls.end());
  EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat2D)->ImageState(), 0u);
  EXPECT_EQ(pane.pane->Tab(kVRIdTabFormat3D)->ImageState(), 1u);
  EXPECT_NE(std::find(pane.log.begin(), pane.log.end(), "captions(0)"), pane.log.end());
}

// ---------------------------------------------------------------- contents

TEST(ClipListPaneContents, RowsCarryTheShownEntriesIcons) {
  BoundPane pane;
  std::vector<MediaFileInfo> movies = Movies(3);
  // Each clip differs from the default in its own way, so a key stored for the wrong row would
  // show. The status 13 becomes the key of row 1 while rows without one get -1; the raw clip of
  // category 2 gets file type key 1 and lens key 2.
  movies[1].stabStatus = 13;
  movies[2].kind = kClipKindRawMovie;
  movies[2].clipCategory = 2;
  pane.lists().setMovieList(movies);
  pane.lists().updateListMP4({});
  BoundPane::Deliver();
  // A reference to the live view, so the checks after the second fill see the new contents.
  const BaseListView& list = *pane.pane->ListView();
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.CellText(2, 0), QStringLiteral("CLIP_0002.MP4"));
  EXPECT_EQ(list.vrStatusKeys, (std::vector<int>{-1, 13, -1}));
  EXPECT_EQ(list.fileTypeKeys, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(list.lensTypeKeys, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(pane.pane->CellView()->Engine()->CellCount(), 3);
  // Filling the list selects nothing.
  EXPECT_EQ(pane.pane->LastIndex(), -1);
  // A refill of fewer clips leaves no row of the old list.
  pane.ShowMovies(1);
  EXPECT_EQ(list.RowCount(), 1);
  // The key lists must shrink together with the rows, as they hold one entry for each row.
  EXPECT_EQ(list.vrStatusKeys.size(), 1u);
}

TEST(ClipListPaneContents, EmptyListKeepsThePrototypeCellAndReloads) {
  BoundPane pane;
  pane.ShowMovies(4);
  auto prototype = std::dynamic_pointer_cast<VRClipThumbnailCell>(pane.pane->CellView()->Engine()->templateCell);
  ASSERT_TRUE(prototype);
  EXPECT_EQ(pane.pane->CellView()->Engine()->leftInset, 4);
  // 9 serves as a marker: a refill that set up the grid again would bring back the 4 checked
  // above.
  pane.pane->CellView()->Engine()->leftInset = 9;
  // The grid has already asked its delegate during the first fill, so the check is for an increase
  // over this number. It shows that an empty list still makes the grid reload.
  const int asked = pane.control->delegate->asked;
  // Emptied so that the two entries looked for below can only come from the empty refill.
  pane.log.clear();
  pane.ShowMovies(0);
  EXPECT_EQ(pane.pane->CellView()->Engine()->templateCell, prototype);
  EXPECT_EQ(pane.pane->CellView()->Engine()->leftInset, 9);  // insets untouched too
  EXPECT_GT(pane.control->delegate->asked, asked);
  EXPECT_EQ(pane.pane->CellView()->Engine()->CellCount(), 0);
  EXPECT_EQ(pane.pane->ListView()->RowCount(), 0);
  EXPECT_NE(std::find(pane.log.begin(), pane.log.end(), "clearPicture"), pane.log.end());
  EXPECT_NE(std::find(pane.log.begin(), pane.log.end(), "resetTime"), pane.log.end());
}

TEST(ClipListPaneContents, TheOtherModesListIsIgnored) {
  BoundPane pane;
  pane.ShowMovies(2);
  // Image mode: a new movie list changes nothing.
  pane.app->CurrentMode = kVRImageMode;
  pane.lists().setMovieList(Movies(5));
  pane.lists().updateListMP4({});
  BoundPane::Deliver();
  EXPECT_EQ(pane.pane->ListView()->RowCount(), 2);
  // Video mode: a new still list neither.
  pane.app->CurrentMode = kVRVideoMode;
  pane.lists().listJPEG = Movies(7);
  pane.lists().NotifyDataChanged(&pane.lists().listJPEG);
  BoundPane::Deliver();
  EXPECT_EQ(pane.pane->ListView()->RowCount(), 2);
}

TEST(ClipListPaneContents, ModeSwitchClearsTheSelectionBeforeRefilling) {
  BoundPane pane;
  pane.ShowMovies(3);
  pane.pane->SelectListRow(2);
  ASSERT_EQ(pane.lists().fileSelectedIndex, 2);
  // The still list is assigned without a notification, so the four rows at the end must come from
  // the mode switch itself.
  pane.lists().listJPEG = Movies(4, 1, u"STILL_");
  pane.control->calls.clear();
  pane.Notify(*pane.app, pane.app->CurrentMode, kVRImageMode);
  EXPECT_TRUE(pane.lists().selection.empty());
  // The old selection is moved to previousSelection and not just dropped, while the model, the
  // list view and the grid all end up with nothing selected.
  EXPECT_EQ(pane.lists().previousSelection, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(pane.lists().fileSelectedIndex, -1);
  EXPECT_TRUE(pane.pane->ListView()->selectedRows.empty());
  EXPECT_EQ(pane.pane->CellView()->Engine()->selection->GetCurrentIndex(), -1);
  // The exact comparison also rules out a select, store or apply call for the clip that was
  // selected before the switch.
  EXPECT_EQ(pane.control->calls, (std::vector<std::string>{"rebuild"}));
  EXPECT_EQ(pane.pane->ListView()->RowCount(), 4);
}

TEST(ClipListPaneContents, Message53OncePerRun) {
  BoundPane pane;
  pane.ShowMovies(2);
  EXPECT_TRUE(pane.messages.empty());  // the 3D category shows none
  // The 2D list is filled while 3D is still shown, and it needs entries: the next test shows that
  // an empty 2D list brings no message.
  pane.lists().setMovieList2D(Movies(3, kVRClipCategory2D));
  pane.pane->OnBnClickedFormat2D();
  BoundPane::Deliver();
  EXPECT_EQ(pane.messages, (std::vector<int>{53}));
  pane.pane->OnBnClickedFormat3D();
  BoundPane::Deliver();
  pane.pane->OnBnClickedFormat2D();
  BoundPane::Deliver();
  // Besides the second visit to the 2D tab, a mode notification must not repeat the message
  // either.
  pane.Notify(*pane.app, pane.app->CurrentMode, kVRVideoMode);
  EXPECT_EQ(pane.messages, (std::vector<int>{53}));
  EXPECT_TRUE(pane.pane->Message53Shown());
}

TEST(ClipListPaneContents, EmptyTwoDListShowsNoMessage53) {
  BoundPane pane;
  pane.ShowMovies(2);
  // No 2D list was set, so the switch shows an empty view although the 3D category has two clips.
  pane.pane->OnBnClickedFormat2D();
  BoundPane::Deliver();
  EXPECT_TRUE(pane.messages.empty());
  EXPECT_EQ(pane.pane->ListView()->RowCount(), 0);
}

TEST(ClipListPaneContents, TwoDSwitchFollowsTheSettingsPage) {
  struct Case {
    std::int32_t settingMode;
    bool formatButtonsShown;
  };
  // Setting mode 0 is the video page, where the format controls appear in 2D. With mode 1 the same
  // switch must leave them hidden.
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.settingMode);
    BoundPane pane;
    ContentAt content(1.0, 300, 900);
    pane.content = content.content.get();
    content.content->show();
    // Set before the notification, because the outcome of the switch depends on it.
    pane.app->settingModel->SettingMode = c.settingMode;
    pane.Notify(pane.lists(), pane.lists().Is2DFormat, true);
    CDlgScrollable& page = *content.content;
    EXPECT_TRUE(page.m_bIs2DFormat);
    for (std::int32_t id : {9938, 9980}) {
      // isVisibleTo asks about the control relative to the page, so the answer does not depend on
      // whether the page itself is on screen.
      EXPECT_EQ(page.Control(id)->isVisibleTo(&page), c.formatButtonsShown) << id;
      // Shown does not mean usable: both controls are disabled in either setting mode.
      EXPECT_FALSE(page.Control(id)->isEnabled()) << id;
    }
    for (std::int32_t id : {9305, 9635, 9636}) EXPECT_EQ(page.Control(id)->isVisibleTo(&page), c.formatButtonsShown) << id;
    for (std::int32_t id : {1041, 1042, 1236}) EXPECT_FALSE(page.Control(id)->isVisibleTo(&page)) << id;
    for (std::int32_t id : {9927, 9929, 9702, 1038, 1039}) EXPECT_FALSE(page.Control(id)->isEnabled()) << id;
    // Back to 3D: the 3D rows return, the disabled ones stay disabled.
    pane.Notify(pane.lists(), pane.lists().Is2DFormat, false);
    EXPECT_FALSE(page.m_bIs2DFormat);
    for (std::int32_t id : {1041, 1042, 1236}) EXPECT_TRUE(page.Control(id)->isVisibleTo(&page)) << id;
    for (std::int32_t id : {9938, 9980, 9981}) EXPECT_FALSE(page.Control(id)->isVisibleTo(&page)) << id;
    EXPECT_FALSE(page.Control(9702)->isEnabled());
    // The parallax check box's label comes back with the box on the video
    // page.
    EXPECT_EQ(page.Control(9305)->isVisibleTo(&page), c.settingMode == 0);
  }
}

TEST(ClipListPaneContents, TheParallaxLabelReturnsWithItsBoxWhenNoSelectionChangeShowsIt) {
  // A clip was selected before the 2D switch: the selection's end hid the
  // label in 2D; back in 3D nothing is selected, so no selection change
  // shows it again.
  BoundPane pane;
  ContentAt content(1.0, 300, 900);
  pane.content = content.content.get();
  content.content->show();
  CDlgScrollable& page = *content.content;
  pane.Notify(pane.lists(), pane.lists().Is2DFormat, true);
  // Hidden by hand to put the label in the state that the end of a selection leaves behind.
  page.Control(9305)->hide();
  // Assigned without Notify, so no selection message is sent that could show the label and hide
  // the effect of the format switch.
  pane.lists().fileSelectedIndex = -1;
  pane.Notify(pane.lists(), pane.lists().Is2DFormat, false);
  EXPECT_TRUE(page.Control(1236)->isVisibleTo(&page));
  EXPECT_TRUE(page.Control(9305)->isVisibleTo(&page)) << "the check box without its label";
}

TEST(ClipListPaneContents, SelectedIndexAndWaitingClipDriveTheExportFlags) {
  BoundPane pane;
  pane.ShowMovies(3);
  // An index of 0 or more names a clip waiting to be opened. The pane selects it once and sets the
  // field back to -1, which means that none is waiting.
  pane.Notify(pane.lists(), pane.lists().IndexWaitforLoading, 2);
  EXPECT_EQ(pane.control->calls, (std::vector<std::string>{"select(2)"}));
  EXPECT_EQ(pane.lists().IndexWaitforLoading, -1);
  EXPECT_TRUE(pane.lists().ExportEnabled);
  EXPECT_EQ(pane.pane->ContextExportEnabled(), 1);
  // -1 from anyone: nothing but the trace.
  pane.control->calls.clear();
  pane.Notify(pane.lists(), pane.lists().IndexWaitforLoading, -1);
  EXPECT_TRUE(pane.control->calls.empty());
  // Losing the current clip turns off both export flags, the one in the model and the one the pane
  // keeps for its context menu.
  pane.Notify(pane.lists(), pane.lists().fileSelectedIndex, -1);
  EXPECT_FALSE(pane.lists().ExportEnabled);
  EXPECT_EQ(pane.pane->ContextExportEnabled(), 0);
}

TEST(ClipListPaneContents, RedrawFlagMarksTheSelectionAfterARefill) {
  BoundPane pane;
  // The selection is in the model before there are any rows. The refill marks rows 2 and 0 in that
  // order and then clears the flag, so the request is used up.
  pane.lists().selection = {2, 0};
  pane.lists().ReDrawSelectedFiles = true;
  pane.ShowMovies(3);
  EXPECT_FALSE(pane.lists().ReDrawSelectedFiles);
  EXPECT_EQ(ListRows(*pane.pane->ListView()), (std::vector<std::int32_t>{2, 0}));
}

TEST(ClipListPaneBinding, TheProgramsClipListControllerServesTheGrid) {
  UseBuiltResources();
  auto poster = std::make_shared<hlx::ui::Poster>();
  // The block destroys the models, controls and panes before the thumbnail thread is waited for
  // and the poster is withdrawn below.
  hlx::ui::SetMessagePoster(poster);
  {
    AppModel app;
    VRServiceManager services;
    VRAppControlNeighbours neighbours;
    // The factory puts the real clip list controller in the place where the other tests use a
    // recording one.
    neighbours.makeClipList = [](VRAppControl& owner) -> std::shared_ptr<VRClipListControl> {
      return VRCategorizeListController::Create(&owner);
    };
    VRAppControl control(&app, &services, std::move(neighbours));
    auto clips = std::dynamic_pointer_cast<VRCategorizeListController>(control.categorizeListController);
    ASSERT_TRUE(clips);
    {
      VRCategoryListPanel pane;
      pane.resize(300, 400);
      pane.AttachModels(&control);
      // The cast converts to the interface the grid holds, so that both sides of the comparison
      // point to the same part of the object.
      EXPECT_EQ(pane.CellView()->Engine()->delegate.lock().get(), static_cast<CUICellViewDelegateIF*>(clips.get()));
      EXPECT_NE(clips->panel, nullptr);
      app.categorizeListModel->setMovieList(Movies(3));
      app.categorizeListModel->updateListMP4({});
      BoundPane::Deliver();
      EXPECT_EQ(pane.CellView()->Engine()->CellCount(), 3);
      EXPECT_EQ(pane.ListView()->RowCount(), 3);
      // The pane detaches while it still exists, which leaves the controller without a pointer to
      // a destroyed panel.
      pane.DetachModels();
      EXPECT_EQ(clips->panel, nullptr);
    }
    // No clip list controller: the grid has no delegate and the pane goes
    // on without one.
    VRAppControl bare(&app, &services, VRAppControlNeighbours{});
    VRCategoryListPanel pane;
    pane.AttachModels(&bare);
    EXPECT_FALSE(pane.CellView()->Engine()->delegate.lock());
    app.categorizeListModel->setMovieList(Movies(2));
    app.categorizeListModel->updateListMP4({});
    BoundPane::Deliver();
    // Rows are built from the model, so both appear; cells come from the delegate, so the grid
    // stays empty. Selecting a row still reaches the model.
    EXPECT_EQ(pane.ListView()->RowCount(), 2);
    EXPECT_EQ(pane.CellView()->Engine()->CellCount(), 0);
    pane.SelectListRow(1);
    EXPECT_EQ(app.categorizeListModel->selection, (std::vector<std::int32_t>{1}));
  }
  // Work left on the thumbnail thread is given time to finish while the poster is still set.
  // GetInstance may return null, in which case there is nothing to wait for.
  if (CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::GetInstance()) thread->WaitUntilIdle(60000);
  hlx::ui::SetMessagePoster(nullptr);
}

TEST(ClipListPaneFactory, MakesAnUnboundPaneWithoutAController) {
  UseBuiltResources();
  QWidget parent;
  // The parent owns the new pane and deletes it when the test ends.
  QWidget* made = VRMakeCategoryListPanel(nullptr, &parent);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent(), &parent);
  EXPECT_NE(VRPaneAs<VRCategoryListPaneIF>(made), nullptr);
  // Events without models are ignored, not a crash.
  auto* pane = static_cast<VRCategoryListPanel*>(made);
  // These calls have no expectations after them: the test passes if each returns with no models
  // attached.
  pane->HandleThumbnailCreated(u"/x/A.MP4", 1);
  pane->SelectListRow(0);
  pane->SelectAllRows();
  pane->HandleStabParam(2, 50);
}

}  // namespace

TEST(ClipListPaneContents, TheSettingsContentIsFoundAmongOtherWidgets) {
  ContentAt content(1.0, 300, 900);
  QWidget window;
  new QWidget(&window);  // a widget before it, as the frame's panes are
  auto* other = new QWidget(&window);
  new QWidget(other);
  // The content now lies two levels below the window and behind other widgets, so looking only at
  // direct children, or only at the first child, would not find it.
  content.content->setParent(other);
  EXPECT_EQ(FindSettingsContent(&window), content.content.get());
  // Besides setting up the case without a match, this takes the content out of the window's
  // ownership. The window is destroyed first and would otherwise delete a widget that the smart
  // pointer in content still owns.
  content.content->setParent(nullptr);
  EXPECT_EQ(FindSettingsContent(&window), nullptr);
  EXPECT_EQ(FindSettingsContent(nullptr), nullptr);
}
