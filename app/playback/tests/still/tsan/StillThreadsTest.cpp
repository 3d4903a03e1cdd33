// The render and setting threads while settings change during renders and
// stills are replaced under them: every request ends, the last still is the
// last picture, and (under ThreadSanitizer) no access races.
#include <gtest/gtest.h>

#include "app/playback/tests/still/StillFakes.h"

namespace {

using namespace stilltest;

TEST(StillThreads, SettingsChangedDuringRendersAndReplacements) {
  Script script;
  script.inputWidth = 256;
  script.inputHeight = 128;
  RecordingScope scope(script);
  PosterScope poster;
  RecordingAgent agent;
  FixedWindow window(600);
  const std::u16string stills[] = {Still(256, 128), Still(256, 128, "B")};
  VRImageService service;
  service.SetWindow(&window);

  VRImageSetting setting;
  setting.requestedWidth = 30;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    setting.path = stills[round % 2];
    service.AddRenderTask(setting, &agent);
    // Changes that reach the still being rendered, the one shown, or none.
    for (int i = 0; i < 4; ++i) {
      service.SetImgTrimmingImageType(i % 2 == 0 ? 4 : 6);
      service.SetImgAutoHorizontalCorrectionTiltFlag(i % 2 == 0);
      service.SetLensMaskState(i % 2 != 0);
      service.RepaintImage(i % 2 == 0);
      service.SetImgFormatOutputChange(i % 2 == 0);
    }
    if (round % 3 == 0) agent.WaitForPictures(static_cast<std::size_t>(round / 3 + 1));
    if (round == kRounds / 2) service.ApplyChangeProcessor(VRImageProcessorValues{});
  }
  // The last still: its full render is the last picture that is not an
  // update's.
  const std::u16string last = Still(256, 128, "C");
  setting.path = last;
  service.AddRenderTask(setting, &agent);
  ASSERT_TRUE(WaitUntil([&] { return agent.HasFullPicture(Narrow(last)); }));
  service.SetImgTrimmingImageType(6);
  service.SetImgFormatOutputChange(true);
  service.TerminateRenderImage();
  for (const Picture& p : agent.Pictures()) EXPECT_TRUE(p.present) << p.code;
}

}  // namespace
