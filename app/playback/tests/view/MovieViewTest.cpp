// The movie view under the offscreen platform, bound to real models through
// a real poster, with recording fakes of the player and the still service:
// its layout at two screen scales, the decode division, the reactions to
// the fifteen notifications, the graph's completion, the stabilisation
// texts and the picker's clicks and mapping.
#include <QLabel>

#include <algorithm>
#include <functional>
#include <set>

#include "app/exportui/VROptraStabHelper.h"
#include "app/playback/tests/view/ViewFakes.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/VideoSurface.h"

namespace hlx::playback::viewtest {
namespace {

class MovieViewEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { VRSetResFolder(std::string(HLX_BIN_DIR) + "/res"); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MovieViewEnvironment);

// Waits on the GUI thread until `done` holds, at most `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
void Idle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- Layout at 1.0 and 1.5

struct ScaleRow {
  double scale;
  QRect frame;
  QRect left;
  QRect right;
  QRect bar;
  int textTop;
  // The fitted picture in the frame for 2:1, 16:9, 32:9, the square and 9:16.
  QRect fitted[5];
};

const ScaleRow kScales[] = {
    {1.0, {10, 10, 980, 580}, {9, 15, 10, 15}, {980, 15, 10, 15}, {0, 0, 1000, 2}, 2,
     {{0, 45, 980, 490}, {0, 14, 980, 551}, {0, 152, 980, 276}, {200, 0, 580, 580}, {327, 0, 326, 580}}},
    {1.5, {15, 15, 970, 570}, {14, 23, 15, 23}, {970, 23, 15, 23}, {0, 0, 1000, 3}, 3,
     {{0, 42, 970, 485}, {0, 12, 970, 546}, {0, 148, 970, 273}, {200, 0, 570, 570}, {324, 0, 321, 570}}},
};

class MovieViewScaled : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(MovieViewScaled, FrameLabelsStripTextAndEveryFitRule) {
  const ScaleRow& row = GetParam();
  ViewFixture f(row.scale);
  EXPECT_EQ(f.view->Frame()->geometry(), row.frame);
  EXPECT_EQ(f.view->LeftLabel()->geometry(), row.left);
  EXPECT_EQ(f.view->RightLabel()->geometry(), row.right);
  EXPECT_TRUE(f.view->RightLabel()->alignment() & Qt::AlignRight);
  EXPECT_EQ(f.view->ProgressBar()->geometry(), row.bar);
  EXPECT_TRUE(f.view->ProgressBar()->isHidden());
  EXPECT_TRUE(f.view->ProgressText()->isHidden());

  SettingModel& setting = *f.app->settingModel;
  f.Select(Clip(u"A001.MP4", 3840, 1920, 1));
  EXPECT_EQ(f.view->PictureControl()->geometry(), row.fitted[0]) << "2:1";
  EXPECT_EQ(f.view->Surface()->geometry(), QRect(QPoint(0, 0), row.fitted[0].size())) << "the surface fills it";
  f.Change(setting, setting.FormatOutput, true);
  EXPECT_EQ(f.view->PictureControl()->geometry(), row.fitted[1]) << "16:9";
  f.Change(setting, setting.Trimming, 0);
  EXPECT_EQ(f.view->PictureControl()->geometry(), row.fitted[2]) << "32:9";
  f.Change(setting, setting.FormatOutput, false);
  f.Select(Clip(u"A002.MP4", 3840, 2160, 3));
  EXPECT_EQ(f.view->PictureControl()->geometry(), row.fitted[3]) << "the 2D lens' square";
  f.Change(setting, setting.Trimming2D, 2);
  f.Change(setting, setting.FormatOutput2D, true);
  EXPECT_EQ(f.view->PictureControl()->geometry(), row.fitted[4]) << "9:16";

  // The progress text is sized to its text and centred 2 pixels down.
  f.app->settingModel->StabGeneratingPaths = {u"/clips/A002.MP4"};
  f.Change(setting, setting.BlurMode2, 3);
  const QRect text = f.view->ProgressText()->geometry();
  EXPECT_TRUE(f.view->ProgressText()->isVisibleTo(f.view.get()));
  EXPECT_EQ(text.top(), row.textTop);
  EXPECT_LE(std::abs(text.center().x() - 500), 1);
  EXPECT_EQ(text.width(), QFontMetrics(f.view->ProgressText()->font()).horizontalAdvance(QStringLiteral("T2")));
}

INSTANTIATE_TEST_SUITE_P(Scales, MovieViewScaled, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return info.param.scale == 1.0 ? "Dpi100" : "Dpi150"; });

// ---- Actual size and dragging

TEST(MovieView, ActualSizePlacesTheCentrePointAndDragsWithinTheEdges) {
  ViewFixture f;
  f.Select(Clip(u"A001.MP4", 3840, 1920));
  f.Change(*f.app, f.app->RequireVideo, false);  // dragging enabled
  ViewModel& view = *f.app->viewModel;
  f.Change(view, view.ZoomMode, 1);
  ASSERT_FALSE(f.view->FitMode());
  // It opens on the middle of the left eye (the picture's middle is the
  // seam between the eyes).
  EXPECT_EQ(f.view->CentrePoint(), QPoint(3840 / 4, 1920 / 2));
  EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(980 / 2 - 960, 580 / 2 - 960, 3840, 1920));
  EXPECT_TRUE(f.view->LeftLabel()->isHidden());

  f.Mouse(QEvent::MouseButtonPress, {500, 300});
  f.Mouse(QEvent::MouseMove, {600, 350});
  EXPECT_EQ(f.view->PictureControl()->pos(), QPoint(-370, -620));
  EXPECT_EQ(f.view->CentrePoint(), QPoint(490 + 370, 290 + 620));
  f.Mouse(QEvent::MouseMove, {6000, -9000});
  EXPECT_EQ(f.view->PictureControl()->pos(), QPoint(0, 580 - 1920)) << "no gap at either edge";
  f.Mouse(QEvent::MouseButtonRelease, {6000, -9000});
  f.Mouse(QEvent::MouseMove, {0, 0});
  EXPECT_EQ(f.view->PictureControl()->pos(), QPoint(0, 580 - 1920)) << "button up ends the drag";

  // A picture smaller than the frame stays centred.
  f.Select(Clip(u"B001.MP4", 400, 200));
  f.Change(view, view.ZoomMode, 2);
  EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(290, 190, 400, 200));
  f.Mouse(QEvent::MouseButtonPress, {500, 300});
  f.Mouse(QEvent::MouseMove, {700, 450});
  EXPECT_EQ(f.view->PictureControl()->pos(), QPoint(290, 190));
}

TEST(MovieView, SixThousandPixelStillIsShownAtItsExportSize) {
  ViewFixture f;
  f.Select(Clip(u"S001.JPG", 6000, 3000), kVRImageMode);
  EXPECT_EQ(f.view->NominalSize(), (VRViewSize{6144, 3072}));
  EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(0, 0, 980, 580)) << "image mode fills the frame";
}

// ---- Decode division

TEST(MovieView, Mp4DivisionFollowsTheViewWidthAndNeverReturnsToOne) {
  ViewFixture f;
  f.app->settingModel->Equirectangle = false;
  f.view->resize(2500, 600);
  Pump();
  f.Select(Clip(u"A001.MP4", 3840, 1920));
  ASSERT_EQ(f.view->Division(), 1u) << "wider than half the nominal width";
  f.player.calls.clear();
  struct Step {
    int width;
    std::uint32_t division;
    std::vector<std::string> calls;
  };
  const Step steps[] = {
      {1920, 2, {"setDivisionMode(2)", "SeekMovie(7)"}},  // exactly half
      {960, 4, {"setDivisionMode(4)", "SeekMovie(7)"}},   // a quarter
      {961, 2, {"setDivisionMode(2)", "SeekMovie(7)"}},
      {1921, 2, {}},  // wider than half keeps the division
      {3000, 2, {}},
  };
  for (const Step& step : steps) {
    f.view->resize(step.width, 600);
    Pump();
    std::vector<std::string> calls;
    for (const std::string& call : f.player.calls)
      if (call != "RepaintVideo" && call != "RepainMovie") calls.push_back(call);
    EXPECT_EQ(calls, step.calls) << step.width;
    EXPECT_EQ(f.view->Division(), step.division) << step.width;
    f.player.calls.clear();
  }
  // Not while playing.
  ViewModel& view = *f.app->viewModel;
  f.Change(view, view.VideoState, 2);
  f.view->resize(960, 600);
  Pump();
  EXPECT_EQ(f.view->Division(), 2u);
}

TEST(MovieView, RawDivisionFollowsTheResizeMode) {
  ViewFixture f;
  f.Select(Clip(u"A001.KRX", 6144, 3072));
  f.player.calls.clear();
  ViewModel& view = *f.app->viewModel;
  const std::tuple<int, std::uint32_t, const char*> rows[] = {
      {1, 2, "SetDecodeLevelFilter(2,2)"}, {2, 4, "SetDecodeLevelFilter(4,4)"}, {0, 1, "SetDecodeLevelFilter(1,1)"}};
  for (const auto& [mode, division, call] : rows) {
    f.Change(view, view.ResizeMode, mode);
    EXPECT_EQ(f.view->Division(), division);
    ASSERT_GE(f.player.calls.size(), 2u);
    EXPECT_EQ(f.player.calls[0], call);
    EXPECT_EQ(f.player.calls[1], "SeekMovie(7)");
    f.player.calls.clear();
  }
  f.Change(view, view.ResizeMode, 0);
  EXPECT_TRUE(std::find(f.player.calls.begin(), f.player.calls.end(), "SeekMovie(7)") == f.player.calls.end())
      << "an unchanged division calls nothing";
}

// ---- The fifteen notifications

TEST(MovieView, ReactsToEachOfTheFifteenNotifications) {
  ViewFixture f;
  VRMiniMap miniMap;
  f.view->SetMiniMap(&miniMap);
  AppModel& app = *f.app;
  SettingModel& setting = *app.settingModel;
  ViewModel& view = *app.viewModel;
  CategorizeListModel& lists = *app.categorizeListModel;
  f.Select(Clip(u"A001.KRX", 3840, 1920));

  struct Row {
    std::uint32_t message;
    std::function<void()> change;
    std::function<void()> check;
  };
  const Row rows[] = {
      {33769, [&] { f.Change(app, app.CurrentMode, kVRImageMode); },
       [&] {
         EXPECT_EQ(f.view->PictureControl()->mode, CMyStatic::kPictureMode);
         EXPECT_TRUE(f.view->Surface()->isHidden());
         EXPECT_FALSE(f.view->DragEnabled());
       }},
      {33769, [&] { f.Change(app, app.CurrentMode, kVRVideoMode); },
       [&] {
         EXPECT_EQ(f.view->PictureControl()->mode, CMyStatic::kMovieMode);
         EXPECT_FALSE(f.view->Surface()->isHidden());
       }},
      {33772, [&] { f.Change(app, app.RequireImage, false); }, [&] { EXPECT_TRUE(f.view->DragEnabled()); }},
      {33772, [&] { miniMap.SetDisplayState(0); f.Change(app, app.RequireImage, true); },
       [&] { EXPECT_EQ(miniMap.DisplayState(), 1); }},
      {39778, [&] { f.Change(setting, setting.WBState, true); },
       [&] {
         EXPECT_TRUE(f.view->PickerOn());
         EXPECT_TRUE(f.view->TrackingThreadRunning());
         EXPECT_EQ(f.view->PickerArea(), f.PictureInView());
       }},
      {33773, [&] { f.Change(app, app.RequireVideo, false); },
       [&] {
         EXPECT_FALSE(f.view->PickerOn());
         EXPECT_TRUE(f.view->DragEnabled());
         EXPECT_TRUE(f.view->TrackingThreadRunning()) << "polls on until the picker is switched off";
       }},
      {39778, [&] { f.Change(setting, setting.WBState, false); },
       [&] { EXPECT_FALSE(f.view->TrackingThreadRunning()); }},
      {33774, [&] { f.Change(lists, lists.Is2DFormat, true); f.Change(view, view.ZoomMode, 0); },
       [&] { EXPECT_TRUE(f.view->LeftLabel()->isHidden()); }},
      {33774, [&] { f.Change(lists, lists.Is2DFormat, false); f.Change(view, view.ZoomMode, 0); },
       [&] { EXPECT_FALSE(f.view->LeftLabel()->isHidden()); }},
      {38769, [&] { f.Change(view, view.VideoState, 2); f.Change(view, view.ResizeMode, 2); },
       [&] { EXPECT_EQ(f.view->Division(), 1u) << "no division change while playing"; }},
      {38776, [&] { f.Change(view, view.VideoState, 1); f.Change(view, view.ResizeMode, 1); },
       [&] { EXPECT_EQ(f.view->Division(), 2u); }},
      {38785, [&] { f.Change(view, view.ZoomMode, 1); },
       [&] {
         EXPECT_FALSE(f.view->FitMode());
         EXPECT_EQ(f.view->PictureControl()->size(), QSize(3840, 1920));
         EXPECT_EQ(miniMap.DisplayState(), 0);
       }},
      {38785, [&] { f.Change(view, view.ZoomMode, 0); },
       [&] { EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(0, 45, 980, 490)); }},
      {39793, [&] { setting.StabGeneratingPaths = {u"/clips/A001.KRX"}; f.Change(setting, setting.BlurState, true); },
       [&] { EXPECT_TRUE(f.view->ProgressText()->isVisibleTo(f.view.get())); }},
      {39793, [&] { f.Change(setting, setting.BlurState, false); },
       [&] { EXPECT_TRUE(f.view->ProgressBar()->isHidden()); }},
      {39795, [&] { f.Change(setting, setting.BlurMode2, 3); },
       [&] { EXPECT_EQ(f.view->ProgressText()->text(), QStringLiteral("T2")); }},
      {40784, [&] { f.Change(setting, setting.FormatOutput, true); },
       [&] { EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(0, 14, 980, 551)); }},
      {40785, [&] { f.Change(setting, setting.Trimming, 0); },
       [&] { EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(0, 152, 980, 276)); }},
      {40794, [&] { f.Change(setting, setting.FormatOutput, false); f.Select(Clip(u"C001.MP4", 3840, 2160, 3));
                    f.Change(setting, setting.FormatOutput2D, true); },
       [&] { EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(0, 14, 980, 551)); }},
      {40793, [&] { f.Change(setting, setting.Trimming2D, 1); },
       [&] { EXPECT_EQ(f.view->PictureControl()->geometry(), QRect(103, 0, 773, 580)); }},
      {36771, [&] { setting.StabGeneratingPaths.clear(); f.Select(Clip(u"D001.MP4", 5760, 2880)); },
       [&] {
         EXPECT_EQ(f.view->NominalSize(), (VRViewSize{5760, 2880}));
         EXPECT_TRUE(f.view->ProgressText()->isHidden());
       }},
      {36771, [&] { f.Change(lists, lists.fileSelectedIndex, -1); },
       [&] {
         EXPECT_EQ(f.view->NominalSize(), VRViewSize{});
         EXPECT_FALSE(f.view->DragEnabled());
       }},
  };
  std::set<std::uint32_t> seen;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    row.change();
    row.check();
    seen.insert(row.message);
  }
  EXPECT_EQ(seen.size(), 15u);
  f.view->SetMiniMap(nullptr);
}

// ---- The still

TEST(MovieViewStill, ABlueGreenRedStillIsShownOnlyInImageMode) {
  ViewFixture f;
  f.Select(Clip(u"S001.JPG", 4000, 2000), kVRImageMode);
  auto image = std::make_unique<VRRenderedImage>();
  image->width = 2;
  image->height = 1;
  image->pixels = {0, 0, 255, 255, 0, 0};  // red, then blue
  f.poster->Post(f.view->Window(), kVRMsgRenderedImage, 0, 0, hlx::ui::Payload(std::move(image)));
  Pump();
  ASSERT_TRUE(f.view->PicturePresent());
  EXPECT_EQ(f.view->Still().pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(f.view->Still().pixelColor(1, 0), QColor(0, 0, 255));

  f.Change(*f.app, f.app->CurrentMode, kVRVideoMode);
  EXPECT_FALSE(f.view->PicturePresent());
  f.poster->Post(f.view->Window(), kVRMsgRenderedImage, 0, 0, hlx::ui::Payload::Make<VRRenderedImage>());
  Pump();
  EXPECT_FALSE(f.view->PicturePresent()) << "a still that comes in video mode is dropped";
}

// ---- Graph events

TEST(MovieView, EachCompletionEventPostsOnePauseComplete) {
  ViewFixture f;
  WindowCounter panel;
  const hlx::ui::WindowId panelWindow = f.poster->Register(&panel);
  f.view->SetViewControlWindow(panelWindow);
  f.player.events.queued = {1, 14, 1, 1};  // completion, a state change, completion twice
  // The graph tells the picture window, which hands it on to the view.
  f.poster->Post(f.view->PictureWindow(), kVRMsgMediaEvent2, 0, 0);
  Pump(5);
  EXPECT_EQ(panel.messages, (std::vector<std::uint32_t>{kVRMsgPauseComplete, kVRMsgPauseComplete, kVRMsgPauseComplete}));
  EXPECT_EQ(f.player.events.freed, 4);

  f.player.graph = false;
  f.player.events.queued = {1};
  f.poster->Post(f.view->PictureWindow(), kVRMsgMediaEvent2, 0, 0);
  Pump(5);
  EXPECT_EQ(panel.messages.size(), 3u) << "without a graph nothing is fetched";
  f.poster->Unregister(panelWindow);
}

// ---- Stabilisation

TEST(MovieView, StabilisationWaitingAndProgressTexts) {
  ViewFixture f;
  f.Select(Clip(u"A001.MP4", 3840, 1920));
  SettingModel& setting = *f.app->settingModel;
  setting.StabGeneratingPaths = {u"/clips/A001.MP4"};

  f.working = u"/clips/OTHER.MP4";
  f.Change(setting, setting.BlurMode2, 3);
  EXPECT_EQ(f.view->ProgressText()->text(), QStringLiteral("T2")) << "waiting for another clip's analysis";
  EXPECT_TRUE(f.view->ProgressBar()->isVisibleTo(f.view.get()));

  f.view->HandleStabProgress(2, 40);
  EXPECT_EQ(f.view->ProgressText()->text(), QStringLiteral("T2")) << "another clip's progress is ignored";

  f.working = u"/clips/A001.MP4";
  f.view->HandleStabProgress(2, 42);
  EXPECT_EQ(f.view->ProgressText()->text(), QStringLiteral("Analysing 42%"));
  EXPECT_EQ(f.view->ProgressBar()->Percentage(), 42);
  StabParamProgressInfo record;
  record.state = 2;
  record.progress = 43;
  f.view->HandleStabParamGenerated(record);
  EXPECT_EQ(f.view->ProgressText()->text(), QStringLiteral("Analysing 43%"));

  for (int ended : {3, 4, 5}) {
    f.view->HandleStabProgress(2, 50);
    f.view->HandleStabProgress(ended, 0);
    EXPECT_TRUE(f.view->ProgressBar()->isHidden()) << ended;
    EXPECT_TRUE(f.view->ProgressText()->text().isEmpty()) << ended;
  }
  setting.StabGeneratingPaths.clear();
  f.Change(setting, setting.BlurMode2, 2);
  EXPECT_TRUE(f.view->ProgressText()->isHidden()) << "not queued";
}

// ---- Picker: clicks and the mapping chain (the timing is in tsan/)

class MovieViewPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    f.player.optraWidth = 3840;
    f.player.optraHeight = 1920;
    f.Select(Clip(u"A001.KRX", 3840, 1920));
    SettingModel& setting = *f.app->settingModel;
    f.Change(setting, setting.WBState, true);
    picture = f.PictureInView();
  }
  // Waits past the settling time; true when one more conversion came.
  bool Converted(std::size_t before, int ms = 1500) {
    const bool came = WaitFor([&] { return f.player.Conversions().size() > before; }, ms);
    Idle(150);
    return came;
  }

  ViewFixture f;
  QRect picture;
};

TEST_F(MovieViewPicker, MapsViewToTransformedToSourceToCapture) {
  EXPECT_EQ(f.view->TransformedSize(), (VRViewSize{3840, 1920}));
  EXPECT_EQ(f.view->PictureRect(), picture);
  // A quarter into the picture: (960, 480) of the transformed picture, the
  // fake transform doubles it, the fake developer adds 100.
  const QPoint at(picture.left() + picture.width() / 4, picture.top() + picture.height() / 4);
  f.Click(at);
  ASSERT_TRUE(Converted(0));
  const Conversion c = f.player.Conversions().back();
  EXPECT_NEAR(c.x, 960.0, 3840.0 / picture.width());
  EXPECT_NEAR(c.y, 480.0, 1920.0 / picture.height());
  const SettingModel& setting = *f.app->settingModel;
  const auto expectedX = static_cast<std::int32_t>(c.x * 2) + 100;
  const auto expectedY = static_cast<std::int32_t>(c.y * 2) + 100;
  EXPECT_EQ(setting.WBXValue, expectedX);
  EXPECT_EQ(setting.WBYValue, expectedY);
  EXPECT_EQ(setting.whiteBalancePick, 7);
  ASSERT_EQ(f.player.wbPoints.size(), 1u);
  EXPECT_EQ(f.player.wbPoints[0], std::make_tuple(std::int64_t{7}, expectedX, expectedY));
}

TEST_F(MovieViewPicker, IgnoresClicksOutsideAndPressesReleasedOutside) {
  f.Click(QPoint(picture.left() - 5, picture.center().y()));
  f.Mouse(QEvent::MouseButtonPress, picture.center());
  f.Mouse(QEvent::MouseButtonRelease, QPoint(picture.center().x(), picture.bottom() + 5));
  f.Mouse(QEvent::MouseButtonPress, QPoint(5, 5));
  f.Mouse(QEvent::MouseButtonRelease, picture.center());
  Idle(300);
  EXPECT_TRUE(f.player.Conversions().empty());
}

TEST_F(MovieViewPicker, ThePointHandledLastIsNotHandledAgain) {
  const QPoint at = picture.center();
  f.Click(at);
  ASSERT_TRUE(Converted(0));
  f.Click(at);
  EXPECT_FALSE(Converted(1, 400));
  f.Click(at + QPoint(3, 0));
  EXPECT_TRUE(Converted(1));
}

TEST_F(MovieViewPicker, AnMp4ClipLeavesTheCapturePointAtZero) {
  f.player.hasDeveloper = false;
  SettingModel& setting = *f.app->settingModel;
  setting.WBXValue = 55;
  setting.WBYValue = 66;
  f.Click(picture.center());
  ASSERT_TRUE(Converted(0));
  EXPECT_EQ(setting.WBXValue, 0);
  EXPECT_EQ(setting.WBYValue, 0);
  ASSERT_EQ(f.player.wbPoints.size(), 1u);
  EXPECT_EQ(f.player.wbPoints[0], std::make_tuple(std::int64_t{7}, 0, 0));
}

TEST_F(MovieViewPicker, CursorsAreOurImagesWithTheirHotSpots) {
  for (bool pressed : {false, true}) {
    const QCursor* cursor = f.view->PickerCursor(pressed);
    ASSERT_NE(cursor, nullptr) << pressed;
    EXPECT_EQ(cursor->hotSpot(), QPoint(2, 29));
    EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32));
  }
  f.Mouse(QEvent::MouseMove, picture.center());
  EXPECT_EQ(f.view->cursor().hotSpot(), QPoint(2, 29));
  f.Mouse(QEvent::MouseMove, QPoint(2, 2));
  EXPECT_EQ(f.view->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace hlx::playback::viewtest
