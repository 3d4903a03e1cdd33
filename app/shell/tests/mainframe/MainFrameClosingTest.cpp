// Closing the main frame: the consent while clips are being stabilised,
// the side-cars, the settings file, the lock, and a stabilisation worker
// that never stops.
#include <QElapsedTimer>

#include "app/shell/frame/VRMainFrameSplitters.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"
#include "platform/registry/Registry.h"

using namespace mainframe_test;
using hlx::registry::Hive;

namespace {

// Looks only for the key's existence, so it tells whether a save took place and nothing about the
// values saved.
bool SettingsWritten() {
  return hlx::registry::KeyExists(Hive::CurrentUser, VRRegistry::kUserKey);
}

}  // namespace

// An answer of 1 declines. ShowClips(1, ...) makes sub/b.MP4 the current clip, so the job being
// generated belongs to the clip on show.
TEST(MainFrameClosing, DecliningTheStopKeepsTheWindowAndSavesNothing) {
  FrameWorld world;
  world.ShowClips(1, {0, 1});
  world.model->settingModel->StabGeneratingPaths = {u"/work/clips/sub/b.MP4"};
  world.log.messageAnswer = 1;
  EXPECT_FALSE(world.frame->CloseFrame());
  EXPECT_FALSE(world.frame->IsClosed());
  EXPECT_EQ(world.log.messages, std::vector<int>{kVRMsgStopStabBeforeClose});
  // FrameWorld clears the log after creation, so an empty list proves that the question came
  // before any cancel, store or lock release.
  EXPECT_TRUE(world.log.events.empty());
  EXPECT_FALSE(SettingsWritten());
}

TEST(MainFrameClosing, AcceptingStopsTheClipsThenSavesSideCarsSettingsAndLetsTheLockGo) {
  FrameWorld world;
  world.ShowClips(1, {0, 1});
  world.model->settingModel->StabGeneratingPaths = {u"/work/clips/sub/b.MP4", u"/work/clips/c.MP4"};
  world.model->settingModel->BlurState = true;
  world.log.messageAnswer = 0;
  EXPECT_TRUE(world.frame->CloseFrame());
  // The current clip (no parameters yet) has its switch off and its job
  // cancelled; the other clip is cancelled too.
  EXPECT_FALSE(world.model->settingModel->BlurState);
  // One vector holds the calls to all neighbours, so this pins their order as well as their
  // presence. The 1 in "store(1)" is the current clip's list index, and only that clip also has
  // its open request cancelled.
  EXPECT_EQ(world.log.events,
            (std::vector<std::string>{"open.cancel(/work/clips/sub/b.MP4)", "stab.cancel(/work/clips/sub/b.MP4)",
                                      "stab.cancel(/work/clips/c.MP4)", "store(1)", "player.close",
                                      "lock.release", "export.window(none)"}));
  EXPECT_TRUE(SettingsWritten());
  EXPECT_TRUE(world.frame->IsClosed());
}

class ClosingScales : public ::testing::TestWithParam<double> {};

TEST_P(ClosingScales, TheSettingsFileHoldsThePlacementAndWidthsIn96DpiUnits) {
  const double s = GetParam();
  // Creation is put off so that the scaled desktop is in place before the frame exists.
  FrameWorld world(s, false);
  world.desktops = {QRect(0, 0, static_cast<int>(1920 * s), static_cast<int>(1080 * s))};
  world.Create();
  world.services->Registry().SetScaleSource(ScreenScaleSource());
  world.frame->show();
  Deliver();
  world.model->FolderSelectPath = u"/media/card";
  EXPECT_TRUE(world.frame->CloseFrame());

  const auto placement = hlx::registry::GetBinary(Hive::CurrentUser, VRRegistry::kUserKey, "MainWindowPos");
  ASSERT_TRUE(placement.has_value());
  // FromBytes gets a bare pointer without a size, so the size has to be settled before the bytes
  // are read.
  ASSERT_EQ(placement->size(), 44u);
  const VRWindowPlacement read = VRWindowPlacement::FromBytes(placement->data());
  EXPECT_EQ(read.length, 44u);
  EXPECT_EQ(read.showCmd, 1u);
  const QRect geometry = world.frame->geometry();
  // The cast drops the fraction: a width of 1557 pixels at scale 1.5 is expected as 1038.
  EXPECT_EQ(read.right - read.left, static_cast<int>(geometry.width() / s));
  EXPECT_EQ(read.bottom - read.top, static_cast<int>(geometry.height() / s));
  auto dword = [](const char* name) {
    // A missing value reads as 0, which fails the comparisons below instead of stopping the test.
    return hlx::registry::GetDword(Hive::CurrentUser, VRRegistry::kUserKey, name).value_or(0);
  };
  // The same figures are expected at both scales: at 1.5, a stored 272 stands for 408 screen
  // pixels.
  EXPECT_EQ(dword("SettingPaneWidth"), 272u);
  EXPECT_EQ(dword("CategorizeListPaneWidth"), 288u);
  EXPECT_EQ(dword("MetaDataPaneHeight"), 300u);
  EXPECT_EQ(hlx::registry::GetString(Hive::CurrentUser, VRRegistry::kUserKey, "WorkingFolderPath").value_or(u""),
            u"/media/card");
}

// Test names may hold only letters, digits and underscores, so 1.5 becomes "Scale150".
INSTANTIATE_TEST_SUITE_P(Scales, ClosingScales, ::testing::Values(1.0, 1.5),
                         [](const auto& info) { return "Scale" + std::to_string(static_cast<int>(info.param * 100)); });

TEST(MainFrameClosing, AStabilisationWorkerThatNeverStopsDoesNotHoldTheWindow) {
  FrameWorld world;
  world.stab.current = u"/work/clips/a.MP4";
  world.stab.neverStops = true;
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(world.frame->CloseFrame());
  // The bound is 300 ms in this world; the wait is in 20 ms slices.
  EXPECT_LT(timer.elapsed(), 2000);
  // The lower bound shows that the close did wait for the worker; more than one wait shows that it
  // did so in slices.
  EXPECT_GE(timer.elapsed(), 300);
  EXPECT_GT(world.stab.waits, 1);
  EXPECT_EQ(world.log.events.front(), "stab.cancel(/work/clips/a.MP4)");
  // The last event of a normal close still arrives, so running out of time does not cut the
  // sequence short.
  EXPECT_EQ(world.log.events.back(), "export.window(none)");
}

TEST(MainFrameClosing, TheCloseEventRunsTheSameSequence) {
  FrameWorld world;
  world.frame->show();
  Deliver();
  world.model->settingModel->StabGeneratingPaths = {u"/x.MP4"};
  world.log.messageAnswer = 1;
  // close() returns false when the close event is refused. The same frame is then closed again,
  // which shows that a refusal leaves nothing behind that blocks a later close.
  EXPECT_FALSE(world.frame->close());
  EXPECT_TRUE(world.frame->isVisible());
  world.log.messageAnswer = 0;
  EXPECT_TRUE(world.frame->close());
  EXPECT_TRUE(world.frame->IsClosed());
}
