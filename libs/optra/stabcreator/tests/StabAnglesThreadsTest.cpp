// The stabilisation data of a clip read by the transform's pointer thread
// while the UI thread switches the variant, the mode and the switch: run
// under ThreadSanitizer, a plain shared member between them is a report.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libs/optra/stabcreator/HLXStabImpl2.h"

namespace {

using hlx::optra::HLXStabImpl2;

TEST(StabAnglesThreads, TheVariantModeAndSwitchAreReadWhileTheyChange) {
  HLXStabImpl2 stab(u"/nonexistent/clip.MP4");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    double angles[3];
    std::int64_t seen = 0;
    while (!done.load()) {
      seen += stab.GetVariant() + stab.GetMode() + stab.IsEnabled();
      stab.GetStabAngles(2, 0, angles);
    }
    EXPECT_GE(seen, 0);
  });
  for (int round = 0; round < 2000; ++round) {
    stab.PrepareVariant(1 + round % 2);
    stab.SetMode(2);
    stab.SetEnabled(1);
  }
  done = true;
  reader.join();
  EXPECT_EQ(stab.GetVariant(), 2);
}

}  // namespace
