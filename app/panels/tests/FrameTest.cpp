// The frame of the settings content: the scroll step rules, the wheel,
// content heights, a layout while scrolled, the separators, the binding to
// the models, the commitment of a slider value, the timer dispatch and the
// Escape key.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "platform/debug/Debug.h"
#include "platform/ui/Poster.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps what is posted; delivers nothing.
class RecordingPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t, std::uintptr_t,
            hlx::ui::Payload) override {
    posts.emplace_back(target, message);
    return true;
  }
  bool PostTask(std::function<void()>) override { return false; }
  std::vector<std::pair<hlx::ui::WindowId, std::uint32_t>> posts;
};

void Wheel(QWidget* target, int delta) {
  QWheelEvent event(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

// The video page's extent at factor 1: its table gives 770 units, but its
// last separator is drawn at 790 and the extent reaches past the line's
// 2 units, so a person can scroll it into view.
constexpr int kVideoPage = 792;
constexpr int kLimit60 = kVideoPage - 60;    // a view leaving a scroll limit of 60
constexpr int kLimit400 = kVideoPage - 400;  // and one leaving 400

TEST(Scrolling, StepRules) {
  struct Case {
    int viewHeight;
    int start;
    int code;
    int position;
    int expected;
  };
  const Case cases[] = {
      {kLimit60, 0, kVRScrollLineDown, 0, 5},        // 60 / 20 = 3, raised to 5
      {kLimit60, 0, kVRScrollPageDown, 0, 6},        // 60 / 10
      {kLimit60, 57, kVRScrollLineDown, 0, 60},      // 3 short of the limit moves 3
      {kLimit60, 60, kVRScrollLineDown, 0, 60},      // at the limit nothing moves
      {kLimit60, 2, kVRScrollLineUp, 0, 0},          // up from 2 moves 2
      {kLimit60, 0, kVRScrollLineUp, 0, 0},
      {kLimit60, 30, kVRScrollPageUp, 0, 24},
      {kLimit60, 10, kVRScrollThumbTrack, 44, 44},
      {kLimit60, 10, kVRScrollThumbPosition, 3, 3},
      {kLimit60, 10, kVRScrollTop, 0, 10},           // top, bottom and end change nothing
      {kLimit60, 10, kVRScrollBottom, 0, 10},
      {kLimit60, 10, kVRScrollEnd, 0, 10},
      {kLimit400, 0, kVRScrollLineDown, 0, 20},      // limit 400: line 20, page 40
      {kLimit400, 100, kVRScrollPageUp, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewHeight << " " << c.start << " " << c.code);
    ContentAt at(1.0, 300, c.viewHeight);
    CDlgScrollable& content = *at.content;
    ASSERT_TRUE(content.m_bScrollBarShown);
    content.OnVScroll(kVRScrollThumbPosition, c.start);
    ASSERT_EQ(content.m_nScrollPos, c.start);
    content.OnVScroll(c.code, c.position);
    EXPECT_EQ(content.m_nScrollPos, c.expected);
    EXPECT_EQ(content.ScrollBar()->value(), c.expected);
    // The controls moved with the contents; the bar stayed at the edge.
    EXPECT_EQ(content.Control(9905)->y(), 20 - c.expected);
    EXPECT_EQ(content.ScrollBar()->y(), 0);
  }
}

TEST(Scrolling, TheBarsOwnActionsFollowTheRules) {
  ContentAt at(1.0, 300, kLimit60);
  CDlgScrollable& content = *at.content;
  content.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(content.m_nScrollPos, 5);
  content.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(content.m_nScrollPos, 11);
  EXPECT_EQ(content.ScrollBar()->value(), 11);
  content.ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(content.m_nScrollPos, 11);
  EXPECT_EQ(content.ScrollBar()->value(), 11);
}

TEST(Scrolling, TheWheelMovesOneLineWhateverItsDelta) {
  ContentAt at(1.0, 300, kLimit400);  // line 20
  CDlgScrollable& content = *at.content;
  Wheel(&content, -360);
  EXPECT_EQ(content.m_nScrollPos, 20);
  Wheel(&content, -120);
  EXPECT_EQ(content.m_nScrollPos, 40);
  Wheel(&content, 240);
  EXPECT_EQ(content.m_nScrollPos, 20);
}

TEST(Scrolling, WithoutABarNeitherTheWheelNorThePositionMoves) {
  ContentAt at(1.0, 300, 800);  // taller than the video page
  CDlgScrollable& content = *at.content;
  EXPECT_FALSE(content.m_bScrollBarShown);
  EXPECT_FALSE(content.ScrollBar()->isVisible());
  EXPECT_FALSE(content.ScrollBar()->isEnabled());
  Wheel(&content, -120);
  EXPECT_EQ(content.m_nScrollPos, 0);
  EXPECT_EQ(content.Control(9905)->y(), 20);
}

TEST(Scrolling, ALayoutWhileScrolledLeavesPositionZero) {
  ContentAt at(1.0, 300, 370);
  CDlgScrollable& content = *at.content;
  content.OnVScroll(kVRScrollThumbTrack, 130);
  ASSERT_EQ(content.Control(9905)->y(), 20 - 130);
  content.Layout();
  EXPECT_EQ(content.m_nScrollPos, 0);
  EXPECT_EQ(content.ScrollBar()->value(), 0);
  EXPECT_EQ(content.Control(9905)->y(), 20);
  // A reset that does not keep the contents brings the controls back.
  content.OnVScroll(kVRScrollThumbTrack, 50);
  content.ResetScroll(false);
  EXPECT_EQ(content.Control(9905)->y(), 20);
}

TEST(Frame, ContentHeightsByPageAndBlurMode2Rows) {
  AppModel app;
  ContentAt at(1.5, 300, 400);
  CDlgScrollable& content = *at.content;
  // The video page reaches 2 units past its last separator: 790 + 2 = 792
  // units without the second blur rows (its table gives 770), 899 + 2 = 901
  // with them (the table gives 890).
  EXPECT_EQ(content.ContentHeightPixels(), 1188);  // 792 at 1.5
  content.m_bShowBlurMode2 = true;
  EXPECT_EQ(content.ContentHeightPixels(), 1351);  // 901 at 1.5, truncated
  content.BindModels(&app, nullptr);
  app.settingModel->SettingMode = 1;
  EXPECT_EQ(content.ContentHeightPixels(), 1575);  // 1050
  content.UpdateScrollInfo();
  EXPECT_EQ(content.ScrollBar()->maximum(), 1575 - 400);
  EXPECT_EQ(content.ScrollBar()->pageStep(), 400);
  content.DetachModels();
}

TEST(Frame, SeparatorsOfEachPage) {
  ContentAt at(1.0, 200, 400);
  CDlgScrollable& content = *at.content;
  // 256 units are more than 200 pixels: the lines end at 236.
  auto lines = content.Separators();
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line.x1 - line.x0, 216);
  EXPECT_EQ(lines[0].y, content.Control(1042)->y() + 64 + 10);
  content.m_bShowBlurMode2 = true;
  EXPECT_EQ(content.Separators().size(), 6u);

  content.resize(300, 400);
  QCoreApplication::processEvents();
  lines = content.Separators();
  EXPECT_EQ(lines[0].x1, 270);  // the width less 30 units
  const QImage image = content.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(100, lines[0].y)), QColor(59, 59, 59));
  EXPECT_EQ(QColor(image.pixel(100, lines[0].y + 4)), QColor(64, 64, 64));

  AppModel app;
  content.BindModels(&app, nullptr);
  app.settingModel->SettingMode = 1;
  EXPECT_EQ(content.Separators().size(), 4u);
  content.m_bIs2DFormat = true;
  EXPECT_EQ(content.Separators().size(), 3u);  // no line below the ambient-light row
  content.DetachModels();
}

// The lowest separator of each page can be scrolled into the view and is
// drawn there, at every factor, with and without the second blur rows, 3D
// and 2D. On the video page that takes the bottom of the scroll range.
struct LowestLineCase {
  const char* name;
  double scale;
  bool development;
  bool blurMode2;
  bool twoD;
  int lowestUnits;  // the lowest line's place in the table, in units
};

void PrintTo(const LowestLineCase& c, std::ostream* os) { *os << c.name; }

class LowestSeparator : public testing::TestWithParam<LowestLineCase> {};

TEST_P(LowestSeparator, ShowsAtTheBottomOfTheScrollRange) {
  const LowestLineCase& c = GetParam();
  AppModel app;
  app.settingModel->SettingMode = c.development ? 1 : 0;
  ContentAt at(c.scale, static_cast<int>(300 * c.scale), 300);  // 300 units wide
  CDlgScrollable& content = *at.content;
  content.BindModels(&app, nullptr);
  content.m_bShowBlurMode2 = c.blurMode2;
  content.m_bIs2DFormat = c.twoD;
  content.ShowVideoPage(c.development ? kVRShowHide : kVRShowShow, 0);
  content.ShowDevelopmentPage(c.development ? kVRShowShow : kVRShowHide);
  content.Layout();
  content.UpdateScrollInfo();
  EXPECT_EQ(content.LowestSeparatorUnits(), c.lowestUnits);

  const auto lowestOf = [&content] {
    const auto lines = content.Separators();
    return *std::max_element(lines.begin(), lines.end(),
                             [](const auto& a, const auto& b) { return a.y < b.y; });
  };
  const int lineInContent = lowestOf().y;  // not scrolled yet
  // At factor 1 the walk of the table agrees with the placed controls.
  if (c.scale == 1.0) {
    EXPECT_EQ(lineInContent, c.lowestUnits);
  }

  // Scroll the line towards the middle of the view, as far as the range goes.
  ASSERT_TRUE(content.m_bScrollBarShown);
  const int target = std::clamp(lineInContent - content.height() / 2, 0, content.ScrollLimit());
  content.OnVScroll(kVRScrollThumbTrack, target);
  ASSERT_EQ(content.m_nScrollPos, target);
  ASSERT_EQ(content.ScrollBar()->value(), target);
  const CDlgScrollable::Separator lowest = lowestOf();
  // The pen covers the row above y and row y itself.
  EXPECT_GE(lowest.y - CDlgScrollable::kSeparatorWidth / 2, 0);
  ASSERT_LT(lowest.y, content.height());
  const QImage image = content.grab().toImage();
  EXPECT_EQ(QColor(image.pixel((lowest.x0 + lowest.x1) / 2, lowest.y)), QColor(59, 59, 59));
  content.DetachModels();
}

const LowestLineCase kLowestLineCases[] = {
    // The stabilisation radios' line, below the video table's 770 units.
    {"Video3D_1x", 1.0, false, false, false, 790},
    {"Video3D_1_25x", 1.25, false, false, false, 790},
    {"Video3D_1_5x", 1.5, false, false, false, 790},
    {"Video3D_2x", 2.0, false, false, false, 790},
    // The second blur rows move it 109 units down, below 890.
    {"Video3DBlurMode2_1x", 1.0, false, true, false, 899},
    {"Video3DBlurMode2_1_5x", 1.5, false, true, false, 899},
    {"Video3DBlurMode2_2x", 2.0, false, true, false, 899},
    // 2D lifts the rows under the format buttons by 28 units.
    {"Video2D_1x", 1.0, false, false, true, 762},
    {"Video2D_1_5x", 1.5, false, false, true, 762},
    {"Video2DBlurMode2_1_5x", 1.5, false, true, true, 871},
    // The development page's lowest line stands well inside its 1050 units.
    {"Development3D_1x", 1.0, true, false, false, 605},
    {"Development3D_1_5x", 1.5, true, false, false, 605},
    {"Development2D_1x", 1.0, true, false, true, 483},
    {"Development2D_1_5x", 1.5, true, false, true, 483},
};

INSTANTIATE_TEST_SUITE_P(Frame, LowestSeparator, testing::ValuesIn(kLowestLineCases),
                         [](const testing::TestParamInfo<LowestLineCase>& info) { return info.param.name; });

TEST(Frame, BindsToTheFourModelsThroughThePoster) {
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  {
    AppModel app;
    ContentAt at(1.0, 300, 400);
    CDlgScrollable& content = *at.content;
    RecordingSettingController controller;
    content.BindModels(&app, &controller);
    const hlx::ui::WindowId id = content.WindowId();
    ASSERT_NE(id, hlx::ui::kNoWindow);
    EXPECT_EQ(content.m_pSettingModel, app.settingModel.get());
    for (std::uint32_t message : {39777u, 38769u, 33769u, 33774u}) {
      const auto list = message == 39777u   ? app.settingModel->Observers(message)
                        : message == 38769u ? app.viewModel->Observers(message)
                        : message == 33769u ? app.Observers(message)
                                            : app.categorizeListModel->Observers(message);
      EXPECT_EQ(list, std::vector<hlx::ui::WindowId>({id})) << message;
    }
    content.DetachModels();
    EXPECT_TRUE(app.settingModel->Observers(39777).empty());
    EXPECT_TRUE(app.categorizeListModel->Observers(33774).empty());
  }
  hlx::ui::SetMessagePoster(nullptr);
}

TEST(Frame, ASliderReleaseCommitsTheValue) {
  auto poster = std::make_shared<RecordingPoster>();
  hlx::ui::SetMessagePoster(poster);
  AppModel app;
  RecordingSettingController controller;
  ContentAt at(1.0, 300, 400);
  CDlgScrollable& content = *at.content;
  content.BindModels(&app, &controller);
  constexpr hlx::ui::WindowId kObserver = 42;
  app.settingModel->RegisterMonitorModel(kObserver, 39774);  // PanValue
  app.settingModel->RegisterMonitorModel(kObserver, 39775);  // TitlValue

  // A drag notification changes nothing.
  content.CommitSliderValue(1202, 4, 150);
  EXPECT_EQ(app.settingModel->PanValue, 0);
  EXPECT_TRUE(controller.calls.empty());
  EXPECT_EQ(app.collectionModel->UI_PanNum, 0);

  content.CommitSliderValue(1202, kVRSliderEndTracking, 150);
  EXPECT_EQ(app.settingModel->PanValue, -50);
  EXPECT_EQ(controller.calls, (std::vector<RecordingSettingController::Call>{{"SetManualHorizontalCorrection", 0, 0}}));
  EXPECT_EQ(app.collectionModel->UI_PanNum, 1);
  EXPECT_EQ(poster->posts, (std::vector<std::pair<hlx::ui::WindowId, std::uint32_t>>{{kObserver, 39774}}));

  // An unchanged tilt is not notified, but applied and counted.
  content.CommitSliderValue(1200, kVRSliderEndTracking, 200);
  EXPECT_EQ(poster->posts.size(), 1u);
  EXPECT_EQ(controller.calls.size(), 2u);
  EXPECT_EQ(app.collectionModel->UI_TiltNum, 1);
  content.CommitSliderValue(1204, kVRSliderEndTracking, 400);
  EXPECT_EQ(app.settingModel->RollValue, 200);
  EXPECT_EQ(app.collectionModel->UI_RollNum, 1);

  // The development page hands the slider to the controller alone.
  app.settingModel->SettingMode = 1;
  controller.calls.clear();
  content.CommitSliderValue(9501, kVRSliderEndTracking, 77);
  content.CommitSliderValue(9501, 4, 78);
  EXPECT_EQ(controller.calls, (std::vector<RecordingSettingController::Call>{{"HandleSliderEndDrag", 9501, 77}}));
  content.DetachModels();
  hlx::ui::SetMessagePoster(nullptr);
}

TEST(Frame, TimerMessagesEndInTheTrace) {
  std::vector<std::string> traces;
  hlx::debug::SetCapture([&](std::string_view text) { traces.emplace_back(text); });
  ContentAt at(1.0, 300, 400);
  at.content->OnTimer(5);
  hlx::debug::SetCapture({});
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], "BaseTimer<class CDlgScrollable>::OnTimerTrigered[5]\n");
}

TEST(Frame, EscapeLeavesTheContentShown) {
  UseBuiltResources();
  QDialog pane;
  auto* content = new CDlgScrollable(&pane);
  pane.resize(300, 400);
  content->resize(300, 400);
  pane.show();
  content->show();
  QCoreApplication::processEvents();
  QWidget* focus = content->Control(9702);
  focus->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(focus, &press);
  QCoreApplication::processEvents();
  EXPECT_TRUE(content->isVisible());
  EXPECT_TRUE(pane.isVisible());
}

TEST(Frame, TheFirstSetUpShowsTheVideoPage) {
  ContentAt at(1.0, 300, 400);
  CDlgScrollable& content = *at.content;
  EXPECT_TRUE(content.m_bInitialized);
  EXPECT_TRUE(content.Control(9306)->isVisible());
  EXPECT_FALSE(content.Control(9613)->isVisible());
  EXPECT_FALSE(content.Control(9746)->isVisible()) << "no BlurMode2 rows";
  EXPECT_FALSE(content.Control(9938)->isVisible()) << "3D variant";
}

}  // namespace
