// The settings follow the GUI layer's screen factors.
#include "app/shell/common/VRRegistry.h"
#include "platform/ui/Dpi.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/tests/TempFolder.h"
#include "platform/registry/Registry.h"

namespace {

TEST(ScreenScaleSource, PaneWidthsFollowTheScreensFactor) {
  hlx::fs::test_support::TempFolder temp;
  ::setenv("HALVISTA_CONFIG_HOME", temp.path().c_str(), 1);
  // The stored width is free of any screen factor: 200 becomes 300 pixels on a screen with factor
  // 1.5.
  ASSERT_TRUE(hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey,
                                      "CategorizeListPaneWidth", 200));
  const hlx::ui::ScopedDpi dpi(1.5);
  VRRegistry r;
  r.SetScaleSource(ScreenScaleSource());
  r.Load();
  EXPECT_EQ(r.m_data.CategorizeListPaneWidth, 300);
  {
    // The inner factor replaces 1.5 until the block ends. The 300 pixels loaded are divided by
    // 2.0, so 150 is stored; a factor remembered from loading would have given 200 again.
    const hlx::ui::ScopedDpi twice(2.0);  // asked again at saving
    r.Save();
  }
  EXPECT_EQ(hlx::registry::GetDword(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey, "CategorizeListPaneWidth"),
            150u);
  ::unsetenv("HALVISTA_CONFIG_HOME");
}

}  // namespace
