// The view-control bar's set-up, layout and enabling through the real
// models and view controller: every control off after set-up, the enabling
// rules as one table of model steps, the thumb during a drag, and the
// layout at 96 dpi and at 1.5.
#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <set>

#include "app/panels/tests/ViewControlTestSupport.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRSlider.h"

namespace {

// The controls that the enabling rules switch. The time fields are not listed, so the sets
// compared below say nothing about them.
const std::int32_t kAllControls[] = {kVRIdPosition,   kVRIdVolume,  kVRIdMoveFront, kVRIdBackward, kVRIdPlay,
                                     kVRIdForward,    kVRIdMoveEnd, kVRIdLut,       kVRIdFullView, kVRIdMute,
                                     kVRIdResizeMenu, kVRIdIn,      kVRIdOut};

// Collects the ids of the enabled controls. Comparing whole sets catches a control that is wrongly
// on as well as one that is wrongly off, and an empty set means the bar is entirely off.
std::set<std::int32_t> Enabled(const BoundBar& b) {
  std::set<std::int32_t> on;
  for (std::int32_t id : kAllControls)
    if (b.bar->Control(id)->isEnabled()) on.insert(id);
  return on;
}

QString Text(const BoundBar& b, std::int32_t id) { return b.Control<QLabel>(id)->text(); }

TEST(ViewControlBar, AfterSetUpEverythingIsOffAndBothTimesAreZero) {
  BoundBar b;
  EXPECT_TRUE(b.bar->IsInitialized());
  EXPECT_TRUE(Enabled(b).empty());
  EXPECT_EQ(Text(b, kVRIdCurrentTime), QStringLiteral("00:00:00:00"));
  // The duration field shows a caption from the string resources, one space and the time; the
  // current time stands without a caption.
  EXPECT_EQ(Text(b, kVRIdDuration), QString::fromStdU16String(LoadResString(9302)) + QStringLiteral(" 00:00:00:00"));
  // If the caption could not be loaded, the comparison above would match an empty caption on both
  // sides, so the string itself is checked too.
  EXPECT_FALSE(LoadResString(9302).empty());
  EXPECT_EQ(b.bar->m_btnPlay->ImageState(), 0u);
  EXPECT_EQ(b.bar->m_sldVolume->GetPosition(), 0);
  // Both sliders on the bar's ground.
  EXPECT_EQ(b.bar->m_sldPosition->BackgroundColour(), QColor(48, 48, 48));
  EXPECT_EQ(b.bar->m_sldVolume->BackgroundColour(), QColor(48, 48, 48));
  EXPECT_EQ(b.bar->m_sldPosition->thumbFileNormal, u"SldDragbar_n.tif");
  EXPECT_EQ(b.bar->m_sldPosition->thumbFileDisabled, u"SldDragbar_g.tif");
  // Tool tips by the play state.
  EXPECT_EQ(b.bar->ToolTipTextFor(kVRIdPlay), LoadResString(9025));
  // Going to state 2 changes the play button's tip from string 9025 to 9026; the tip is asked for
  // again after the message.
  b.Notify(b.view(), b.view().VideoState, 2);
  EXPECT_EQ(b.bar->ToolTipTextFor(kVRIdPlay), LoadResString(9026));
  // A field without a tip answers with an empty text.
  EXPECT_TRUE(b.bar->ToolTipTextFor(kVRIdTimeCenter).empty());
}

// One row of the enabling table: steps are run on a freshly built bar, enabled is the complete set
// expected afterwards, and also holds further checks on the same bar.
struct EnableCase {
  const char* name;
  std::function<void(BoundBar&)> steps;
  std::set<std::int32_t> enabled;
  // Empty by default so that a row may leave it out; the loop tests it first, because calling an
  // empty std::function throws.
  std::function<void(BoundBar&)> also = nullptr;
};

// What a loaded movie enables by itself. Volume, mute and LUT are missing because they depend on
// further messages; the rows add or remove ids relative to this set.
const std::set<std::int32_t> kVideoReady = {kVRIdPosition, kVRIdMoveFront, kVRIdBackward,   kVRIdPlay, kVRIdForward,
                                            kVRIdMoveEnd,  kVRIdFullView,  kVRIdResizeMenu, kVRIdIn,   kVRIdOut};

// Takes the set by value, so the rows can derive from kVideoReady without changing it. An id
// already present is not added twice.
std::set<std::int32_t> Plus(std::set<std::int32_t> s, std::initializer_list<std::int32_t> more) {
  s.insert(more);
  return s;
}
// The counterpart of Plus, also on a copy; erasing an id that is not in the set does nothing.
std::set<std::int32_t> Minus(std::set<std::int32_t> s, std::initializer_list<std::int32_t> less) {
  for (std::int32_t id : less) s.erase(id);
  return s;
}

TEST(ViewControlBar, EnablingRules) {
  // Each row states its rule by the messages alone, and the set is compared after the last step,
  // so the order of the steps is part of the case.
  const EnableCase cases[] = {
      {"a movie being loaded",
       [](BoundBar& b) {
         // The clip is selected before RequireVideo goes up. While that flag is true the bar
         // counts as loading and keeps everything off, even though a movie is selected.
         b.SelectMovie(u"A.MP4");
         b.Notify(*b.app, b.app->RequireVideo, true);
       },
       {},
       [](BoundBar& b) { EXPECT_TRUE(b.bar->IsLoading()); }},
      {"a movie loaded", [](BoundBar& b) { b.LoadMovie(100); }, kVideoReady,
       [](BoundBar& b) { EXPECT_FALSE(b.bar->IsLoading()); }},
      {"image mode enables only full view",
       [](BoundBar& b) {
         // The still goes through its own loading, RequireImage up and down again; after that only
         // the full view applies, since a still has no transport, trim or sound.
         b.Notify(*b.app, b.app->CurrentMode, kVRImageMode);
         b.Notify(*b.app, b.app->RequireImage, true);
         b.Notify(*b.app, b.app->RequireImage, false);
       },
       {kVRIdFullView}},
      {"raw clip without quick development", [](BoundBar& b) { b.LoadMovie(100, u"A.KRX"); },
       Minus(kVideoReady, {kVRIdResizeMenu})},
      {"raw clip, quick development turned on",
       [](BoundBar& b) {
         // For a raw clip the resize menu depends on quick development, which is turned on here
         // after loading, so the bar has to work out its state again on that message.
         b.LoadMovie(100, u"A.KRX");
         b.Notify(*b.app->settingModel, b.app->settingModel->QuickDevelopment, true);
       },
       kVideoReady},
      {"raw clip with quick development, playing",
       [](BoundBar& b) {
         b.LoadMovie(100, u"A.KRX");
         b.Notify(*b.app->settingModel, b.app->settingModel->QuickDevelopment, true);
         // Playing takes the resize menu away even though quick development allows it; the other
         // video controls stay usable.
         b.Notify(b.view(), b.view().VideoState, 2);
       },
       Minus(kVideoReady, {kVRIdResizeMenu}), [](BoundBar& b) { EXPECT_EQ(b.bar->m_btnPlay->ImageState(), 1u); }},
      {"playing an MP4 turns the resize menu off, pausing on",
       [](BoundBar& b) {
         b.LoadMovie(100);
         b.Notify(b.view(), b.view().VideoState, 2);
         b.Notify(b.view(), b.view().VideoState, 1);
       },
       kVideoReady},
      {"audio",
       [](BoundBar& b) {
         b.LoadMovie(100);
         // The volume is assigned without a message. The slider has to pick up 64 when the audio
         // becomes valid.
         b.view().volume = 64;
         b.Notify(b.view(), b.view().AudioValid, true);
       },
       Plus(kVideoReady, {kVRIdVolume, kVRIdMute}),
       [](BoundBar& b) { EXPECT_EQ(b.bar->m_sldVolume->GetPosition(), 64); }},
      {"no audio device wins over the clip's audio",
       [](BoundBar& b) {
         b.LoadMovie(100);
         // The device message comes first, so the later message that the clip has audio must not
         // enable volume and mute. The button shows muted and the slider stands at 0.
         b.Notify(b.view(), b.view().DeviceAudioValid, false);
         b.Notify(b.view(), b.view().AudioValid, true);
       },
       kVideoReady,
       [](BoundBar& b) {
         EXPECT_EQ(b.bar->m_btnMute->ImageState(), 1u);
         EXPECT_EQ(b.bar->m_sldVolume->GetPosition(), 0);
       }},
      {"LUT support 0 enables the LUT button",
       [](BoundBar& b) {
         b.LoadMovie(100);
         // LUT support is a state number here and not a flag: 0 is the value that enables the
         // button.
         b.Notify(b.view(), b.view().LutSupport, 0);
       },
       Plus(kVideoReady, {kVRIdLut})},
      {"a new working mode turns everything off",
       [](BoundBar& b) {
         b.LoadMovie(100);
         b.Notify(b.view(), b.view().AudioValid, true);
         // The mode message turns everything off even when it names the video mode; the movie has
         // to be loaded anew.
         b.Notify(*b.app, b.app->CurrentMode, kVRVideoMode);
       },
       {}},
      {"a new folder turns everything off",
       [](BoundBar& b) {
         b.LoadMovie(100);
         b.Notify(*b.app, b.app->FolderSelectPath, std::u16string(u"/x"));
       },
       {}},
      {"nothing selected closes the movie",
       [](BoundBar& b) {
         b.LoadMovie(100);
         // A time other than zero is put in first, so that the return to "00:00:00:00" is visible.
         b.Notify(b.view(), b.view().TimeCurrent, std::u16string(u"00:00:01:00"));
         b.Notify(*b.app->categorizeListModel, b.app->categorizeListModel->fileSelectedIndex, -1);
       },
       {},
       [](BoundBar& b) {
         EXPECT_EQ(b.view().TimeCurrent, u"00:00:00:00");
         EXPECT_EQ(b.view().TimeDuration, u"00:00:00:00");
         // Closing is the last thing the player is asked to do, and the termination is reported
         // exactly once.
         EXPECT_EQ(b.player.calls.back(), "close(0)");
         EXPECT_EQ(b.terminated, 1);
       }},
  };
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bar for each row keeps the flags, trim points and recorded calls of one case out of
    // the next.
    BoundBar b;
    c.steps(b);
    EXPECT_EQ(Enabled(b), c.enabled);
    if (c.also) c.also(b);
  }
}

// The shell's loading of a movie decides the LUT support; the bar's rule
// (the button usable exactly at 0) decides the button.
TEST(ViewControlBar, LutButtonFollowsTheLoadedClip) {
  struct Case {
    const char16_t* name;
    bool notBT709;
    bool enabled;
  };
  // The button follows the loaded clip's notBT709 mark: the raw clip and the BT.709 movie leave it
  // off, the third clip turns it on.
  for (const Case& c : {Case{u"A.KRX", false, false}, Case{u"B.MP4", false, false}, Case{u"C.MP4", true, true}}) {
    SCOPED_TRACE(testing::Message() << QString::fromStdU16String(c.name).toStdString());
    BoundBar b;
    b.LoadMovie(100, c.name);
    // The clip is selected again with its width and colour mark, so that the record read back from
    // the list below carries them.
    b.SelectMovie(c.name, 3840, c.notBT709);
    MediaFileInfo record = b.app->categorizeListModel->getMediaFileInfo(kVRVideoMode, 0);
    // The view controller is told directly that the movie is loaded, as the shell would do; its
    // messages reach the bar in the Deliver that follows.
    b.control->viewController->OnVideoLoaded(record);
    BoundBar::Deliver();
    EXPECT_EQ(b.bar->m_btnLut->isEnabled(), c.enabled);
  }
}

TEST(ViewControlBar, PositionMessageWhileDraggingLeavesTheThumb) {
  BoundBar b;
  b.LoadMovie(100);
  b.Notify(b.view(), b.view().SliderVidPosition, 30);
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 30);
  // A tracking notification starts the drag and its seek timer. The running timer is asserted
  // first, because the next check depends on a drag being under way.
  b.bar->HandlePositionSliderNotify(kVRSliderEventTracking);
  ASSERT_TRUE(b.bar->SeekTimer().IsRunning());
  // The model moves on to 70 while the thumb stays at 30 under the user's hand. After the release
  // the thumb follows again, and 71 instead of 70 makes that a new position.
  b.Notify(b.view(), b.view().SliderVidPosition, 70);
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 30);
  b.bar->HandlePositionSliderNotify(kVRSliderEventChanged);
  b.Notify(b.view(), b.view().SliderVidPosition, 71);
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 71);
}

// One expected rectangle in the bar's own pixels: left, top, width and height of the control with
// this id.
struct Geometry {
  std::int32_t id;
  int x, y, w, h;
};

void ExpectLayout(const BoundBar& b, std::initializer_list<Geometry> rows) {
  for (const Geometry& g : rows) {
    SCOPED_TRACE(g.id);
    // geometry() is relative to the parent widget, so the rows do not depend on where the window
    // stands. The whole rectangle is compared, and the trace names the control.
    const QRect r = b.bar->Control(g.id)->geometry();
    EXPECT_EQ(r, QRect(g.x, g.y, g.w, g.h));
  }
}

TEST(ViewControlBar, LayoutAt96Dpi) {
  constexpr int W = 900;
  BoundBar b(1.0, W);
  // The time texts and the buttons form a centred block 438 pixels wide. At W = 900 it begins at
  // (900 - 438) / 2 = 231, which puts the play button at 231 + 112 = 343. The slider row and the
  // end pieces hang on the bar's edges instead.
  const int xc = (W - 438) / 2;
  ExpectLayout(b, {
                      {kVRIdTimeLeft, 10, 20, 6, 25},
                      {kVRIdTimeCenter, 16, 20, W - 146, 25},
                      {kVRIdTimeRight, W - 130, 20, 4, 25},
                      {kVRIdCurrentTime, xc, 20, 150, 22},
                      {kVRIdDuration, xc + 153, 20, 170, 25},
                      {kVRIdPosition, 2, 57, W - 120, 24},
                      {kVRIdMute, W - 116, 60, 25, 25},
                      {kVRIdVolume, W - 91, 57, 89, 24},
                      {kVRIdMoveFront, xc, 100, 56, 34},
                      {kVRIdBackward, xc + 56, 100, 56, 34},
                      {kVRIdPlay, xc + 112, 100, 98, 34},
                      {kVRIdForward, xc + 210, 100, 56, 34},
                      {kVRIdMoveEnd, xc + 266, 100, 56, 34},
                      {kVRIdIn, xc, 140, 26, 26},
                      {kVRIdOut, xc + 34, 140, 26, 26},
                      {kVRIdLut, xc + 162, 140, 48, 28},
                      {kVRIdResizeMenu, xc + 218, 140, 48, 28},
                      {kVRIdFullView, xc + 274, 140, 48, 28},
                  });
  EXPECT_EQ(b.bar->SmallFont().pixelSize(), 16);
  // 24 pixels, or smaller where the face is too wide for the field.
  EXPECT_LE(b.bar->LargeFont().pixelSize(), 24);
  EXPECT_GE(b.bar->LargeFont().pixelSize(), 18);
  EXPECT_EQ(b.bar->LargeFont().weight(), 600);
  EXPECT_EQ(b.bar->m_txtCurrentTime->font(), b.bar->LargeFont());
  EXPECT_EQ(b.bar->m_btnPlay->font().pixelSize(), 16);
  EXPECT_EQ(b.bar->m_btnResizeMenu->iconPoint, QPoint(1, 6));
}

TEST(ViewControlBar, LayoutAtOneAndAHalf) {
  // The width stays 900 while the measures grow. The centred block is 438 * 1.5 = 657 wide and
  // begins at (900 - 657) / 2 = 121.5, truncated to 121. A field height of 25 * 1.5 = 37.5 is
  // rounded to 38.
  BoundBar b(1.5, 900);
  // Worked by hand from the rounding rules (R: + 0.5 truncated, T:
  // truncated) at W = 900.
  ExpectLayout(b, {
                      {kVRIdTimeLeft, 15, 30, 9, 38},
                      {kVRIdTimeCenter, 24, 30, 681, 38},
                      {kVRIdTimeRight, 705, 30, 6, 38},
                      {kVRIdCurrentTime, 121, 30, 225, 35},
                      {kVRIdDuration, 350, 30, 255, 38},
                      {kVRIdPosition, 3, 85, 720, 36},
                      {kVRIdMute, 726, 90, 38, 38},
                      {kVRIdVolume, 764, 85, 134, 36},
                      {kVRIdMoveFront, 121, 150, 84, 51},
                      {kVRIdBackward, 205, 150, 84, 51},
                      {kVRIdPlay, 289, 150, 147, 51},
                      {kVRIdForward, 436, 150, 84, 51},
                      {kVRIdMoveEnd, 520, 150, 84, 51},
                      {kVRIdIn, 121, 210, 39, 39},
                      {kVRIdOut, 172, 210, 39, 39},
                      {kVRIdLut, 364, 210, 72, 42},
                      {kVRIdResizeMenu, 448, 210, 72, 42},
                      {kVRIdFullView, 532, 210, 72, 42},
                  });
  EXPECT_EQ(b.bar->SmallFont().pixelSize(), 24);
  // The bounds of the large font are those of the 96 dpi test times 1.5: 24 becomes 36 and 18
  // becomes 27.
  EXPECT_LE(b.bar->LargeFont().pixelSize(), 36);
  EXPECT_GE(b.bar->LargeFont().pixelSize(), 27);
  // The weight grows with the factor as well, 600 * 1.5 = 900, so it differs from the 96 dpi test.
  EXPECT_EQ(b.bar->LargeFont().weight(), 900);
  // The icon's left offset 1 * 1.5 is truncated back to 1, while its top offset grows from 6 to 9.
  EXPECT_EQ(b.bar->m_btnResizeMenu->iconPoint, QPoint(1, 9));
}

// The longest time code and the duration text stay inside their fields at
// both factors and the first start's width, so neither is cut off nor runs
// into the other.
TEST(ViewControlBar, TimeTextsFitTheirFields) {
  for (const double scale : {1.0, 1.5}) {
    // The bar's width grows with the factor, 464 at 1.0 and 696 at 1.5, so both runs are equally
    // tight.
    BoundBar b(scale, int(464 * scale));
    const QLabel* current = b.bar->m_txtCurrentTime;
    const QLabel* duration = b.bar->m_txtDuration;
    const int time = QFontMetrics(current->font()).horizontalAdvance(QStringLiteral("00:00:00:00"));
    // Two pixels of the field are kept in reserve for the current time. The text's advance is
    // measured in the label's own font, since the layout may have chosen a smaller size.
    EXPECT_LE(time, current->width() - 2) << scale;
    EXPECT_LE(current->x() + time, duration->x()) << scale;
    // The real text is measured with its caption, whose length depends on the string resources.
    const int durationText = QFontMetrics(duration->font()).horizontalAdvance(duration->text());
    EXPECT_LE(durationText, duration->width()) << scale << " " << duration->text().toStdString();
  }
}

TEST(ViewControlBar, EmptyOrMinimisedSizesDoNotLayOutAgain) {
  BoundBar b(1.0, 900);
  // The play button stands for the whole layout: its rectangle from the 900 pixel bar must survive
  // each of the three sizes that follow.
  const QRect play = b.bar->m_btnPlay->geometry();
  b.bar->resize(0, 180);
  // Delivered after each resize, so that a layout waiting in the event queue would have happened
  // before the comparison.
  BoundBar::Deliver();
  EXPECT_EQ(b.bar->m_btnPlay->geometry(), play);
  b.bar->resize(700, 0);
  BoundBar::Deliver();
  EXPECT_EQ(b.bar->m_btnPlay->geometry(), play);
  // Here the size of 500 is usable in itself; it is the minimised state that holds the layout
  // back.
  b.bar->setWindowState(Qt::WindowMinimized);
  b.bar->resize(500, 180);
  BoundBar::Deliver();
  EXPECT_EQ(b.bar->m_btnPlay->geometry(), play);
  b.bar->setWindowState(Qt::WindowNoState);
  b.bar->resize(600, 180);
  BoundBar::Deliver();
  // With the normal state and a real size the layout runs again: (600 - 438) / 2 + 112 = 193.
  EXPECT_EQ(b.bar->m_btnPlay->geometry().x(), (600 - 438) / 2 + 112);
}

}  // namespace
