// Qt's warnings reach the debug trace, not the terminal.
#include "platform/ui/MessageTrace.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/debug/Debug.h"

namespace hlx::ui {
namespace {

TEST(MessageTrace, QtWarningsGoToTheDebugTraceAndNotToTheTerminal) {
  std::string traced;
  // Pieces are appended, so the exact comparison at the end also notices a second message.
  hlx::debug::SetCapture([&](std::string_view text) { traced += text; });
  RouteQtMessagesToDebugTrace();
  ::testing::internal::CaptureStderr();
  qWarning("Unable to detect a launcher for '%s'", "file:///nowhere");
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  // Both hooks are undone before the checks: null restores Qt's default handler, and the capture
  // refers to a local string.
  qInstallMessageHandler(nullptr);
  hlx::debug::SetCapture({});
  EXPECT_EQ(terminal, "");
  EXPECT_EQ(traced, "Qt warning: Unable to detect a launcher for 'file:///nowhere'");
}

}  // namespace
}  // namespace hlx::ui
