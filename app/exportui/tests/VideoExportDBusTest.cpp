// The movie export's keep-awake hold against a screen-saver service of the
// test's own on a private session bus (dbus-run-session): one Inhibit when
// an export starts, its cookie given back at each of the four ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/exportui/tests/VideoExportRig.h"
#include "platform/ui/tests/FakeScreenSaver.h"

namespace exporttest {
namespace {

TEST(VideoExportDBus, OneInhibitPerExportReleasedAtEachEnd) {
  if (std::getenv("HLX_KEEPAWAKE_PRIVATE_BUS") == nullptr) GTEST_SKIP() << "needs its own session bus (dbus-run-session)";
  hlx::ui::testing::FakeScreenSaver service;
  ASSERT_TRUE(service.Start());
  Rig rig;
  hlx::ui::SetKeepAwakeBackend(nullptr);  // the D-Bus backend instead of the rig's recorder
  rig.AddClip(ClipRecord(u"A001.MP4"));
  rig.AddClip(ClipRecord(u"A002.MP4"));
  rig.SelectAll();
  rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
  const std::function<void()> ends[] = {
      [&] { rig.Controller().HandleExportFinished(); },
      [&] { rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 2.0); },
      [&] { rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 10, 3, 0); },
      [&] {
        // The cancel button: the hold goes at once, the dialogs at the stop.
        rig.Controller().HandleCancelExportNotify();
        rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 10, 3, 0);
      },
  };
  std::vector<std::string> expected;
  quint32 cookie = 40;
  for (const auto& end : ends) {
    ASSERT_TRUE(rig.Controller().HanderExportVideo());
    end();
    rig.DeliverMainWindowMessages();
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    ++cookie;
    expected.push_back("Inhibit Halvista -> " + std::to_string(cookie));
    expected.push_back("UnInhibit " + std::to_string(cookie));
  }
  EXPECT_EQ(service.Calls(), expected);
}

}  // namespace
}  // namespace exporttest
