// The preview count over clips the information manager's clip writer makes
// at test time (ffmpeg encodes the streams): what the manager reads is what
// the maps count.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/usage/tests/UsageTestSupport.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

namespace {

TEST(ClipFacts, MoviePreviewThroughTheInformationManager) {
  if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  // The start-up bindings bind the metadata core beside the program.
  ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  UsageFixture f;
  const std::string path = f.folder.Path() + "/CLIP0001.MP4";
  mi_clips::ClipPlan plan;  // 3840x2160 H.264, 30000/1001, 12 frames, AAC audio
  ASSERT_TRUE(mi_clips::WriteClip(plan, path));

  VRUsageClipFacts facts;
  ASSERT_TRUE(ReadUsageClipFacts(hlx::text::Utf8ToUtf16(path), true, facts));
  EXPECT_FALSE(facts.cameraName.empty());
  EXPECT_FALSE(facts.lensName.empty());
  EXPECT_TRUE(facts.hasLensMetadata);
  EXPECT_EQ(facts.width, 3840u);
  EXPECT_EQ(facts.height, 2160u);
  EXPECT_EQ(facts.rate, 30000u);
  EXPECT_EQ(facts.scale, 1001u);
  EXPECT_EQ(facts.frameCount, 12u);
  EXPECT_FALSE(ReadUsageClipFacts(u"/no/such/clip.MP4", true, facts));

  ASSERT_TRUE(StartQuietly(f));
  f.usage->CountClipPreview(hlx::text::Utf8ToUtf16(path), 1);
  f.usage->CollectReportValues();
  EXPECT_EQ(f.record().MostVideoSize, u"3840x2160");
  EXPECT_EQ(f.record().MostVideoFps, u"29.97fps");
  EXPECT_EQ(f.record().MostVideoTime, u"0");  // 12 frames
  EXPECT_EQ(f.record().MostCodec, u"H.264");
  EXPECT_EQ(f.record().MostAudioType, u"AAC");
  EXPECT_EQ(f.record().MostCameraName, facts.cameraName);
  EXPECT_EQ(f.record().NoLensMetaClipNum, 0);
}

}  // namespace
