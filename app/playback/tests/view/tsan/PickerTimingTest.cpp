// The picker's pointer-tracking thread against the GUI thread: a click
// settles for 100 ms before it is converted, a later click within that time
// replaces it, and the conversion runs on the GUI thread.
#include <QElapsedTimer>

#include "app/playback/tests/view/ViewFakes.h"
#include "app/ui/VRResourceImages.h"

namespace hlx::playback::viewtest {
namespace {

using Clock = std::chrono::steady_clock;


class PickerTiming : public ::testing::Test {
 protected:
  // The GUI thread's loop: its events and the picker's hand-overs.
  void RunFor(std::chrono::milliseconds span) {
    const Clock::time_point end = Clock::now() + span;
    while (Clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      f.tasks.Run();
    }
  }

  void SetUp() override {
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    f.player.optraWidth = 3840;
    f.player.optraHeight = 1920;
    f.Select(Clip(u"A001.KRX", 3840, 1920));
    SettingModel& setting = *f.app->settingModel;
    f.Change(setting, setting.WBState, true);
    picture = f.PictureInView();
  }
  ViewFixture f{1.0, QSize(1000, 600), true};
  QRect picture;
};

TEST_F(PickerTiming, TwoClicks50msApartGiveOneConversionOfTheSecond100msLater) {
  const std::thread::id gui = std::this_thread::get_id();
  f.Click(picture.topLeft() + QPoint(100, 100));
  RunFor(std::chrono::milliseconds(50));
  const QPoint second = picture.topLeft() + QPoint(490, 245);
  f.Click(second);
  const Clock::time_point secondAt = Clock::now();
  RunFor(std::chrono::milliseconds(600));

  const std::vector<Conversion> conversions = f.player.Conversions();
  ASSERT_EQ(conversions.size(), 1u);
  const Conversion& c = conversions[0];
  EXPECT_NEAR(c.x, 490.0 * 3840 / picture.width(), 1e-6) << "the second point";
  EXPECT_NEAR(c.y, 245.0 * 1920 / picture.height(), 1e-6);
  // Ten polls of at least 10 ms each; the upper bound only catches a point
  // that never settles, so it is loose for loaded machines.
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(c.at - secondAt).count();
  EXPECT_GE(after, 100);
  EXPECT_LT(after, 500);
  EXPECT_EQ(c.thread, gui) << "handled on the GUI thread";
  EXPECT_EQ(f.player.wbPoints.size(), 1u);
}

TEST_F(PickerTiming, SwitchingThePickerOffAndOnRestartsTheThreadCleanly) {
  SettingModel& setting = *f.app->settingModel;
  for (int i = 0; i < 5; ++i) {
    f.Change(setting, setting.WBState, false);
    f.Change(setting, setting.WBState, true);
    ASSERT_TRUE(f.view->TrackingThreadRunning());
  }
  f.Click(picture.center());
  RunFor(std::chrono::milliseconds(300));
  EXPECT_EQ(f.player.Conversions().size(), 1u);
  // The view goes while its thread polls and a click waits to settle.
  f.Click(picture.center() + QPoint(5, 5));
  f.view.reset();
  RunFor(std::chrono::milliseconds(150));
  EXPECT_EQ(f.player.Conversions().size(), 1u);
}

}  // namespace
}  // namespace hlx::playback::viewtest
