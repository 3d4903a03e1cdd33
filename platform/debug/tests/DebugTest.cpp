/*
 * Checks that a capture sees texts of both encodings as UTF-8, and nothing after its removal.
 */
#include "platform/debug/Debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DebugSink, CaptureReceivesUtf8AndUtf16Texts) {
  std::vector<std::string> seen;
  hlx::debug::SetCapture([&](std::string_view t) { seen.emplace_back(t); });
  EXPECT_TRUE(hlx::debug::Enabled());
  hlx::debug::Output("CHalvista::InitInstance[1]");
  hlx::debug::Output(u"\u00E9");
  // The capture refers to the local seen, so it must go before the test ends.
  hlx::debug::SetCapture({});
  hlx::debug::Output("not captured");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "CHalvista::InitInstance[1]");
  EXPECT_EQ(seen[1], "\xC3\xA9");
}
