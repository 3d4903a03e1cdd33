// The colour-bar scene on the offscreen platform.
#include <gtest/gtest.h>

#include "app/playback/tests/surface/ColourBarScene.h"

using namespace hlx::playback::scene;

TEST(SurfaceChain, ColourBarsAreLetterboxedInTheBorderColour) {
  hlx::ui::VideoSurfaceWidget surface;
  surface.resize(kSurfaceWidth, kSurfaceHeight);
  surface.show();
  QApplication::processEvents();
  std::string why;
  ASSERT_TRUE(PlayColourBars(surface, &why)) << why;
  EXPECT_EQ(CheckLetterbox(surface.Picture()), "");
  EXPECT_EQ(CheckLetterbox(surface.grab().toImage().convertToFormat(QImage::Format_RGB32)), "");
}
