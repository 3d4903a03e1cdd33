/*
 * Checks how a 32-bit frame reaches the screen: which source pixel lands where, and what fills the
 * rest. One test goes the whole way, presenting from a worker thread, pumping events on the GUI
 * thread until the widget has a picture, then grabbing it. The table test calls the composing
 * function directly on a small image, with neither widget nor event loop. The last test follows
 * the client size through a resize.
 */
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/VideoSurface.h"

using namespace hlx::ui;
namespace ds = hlx::dshow;

namespace {

// Eight bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

// Rows are packed without padding, so the pitch is width * 4 bytes. At width 256 a bar is 32
// pixels: x = 31 gives 31 * 8 / 256 = 0 and x = 32 gives 1.
std::vector<std::uint32_t> ColourBars(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = kBars[x * 8 / width];
  return pixels;
}

// Drops the alpha byte, so that pixels compare with plain 0xRRGGBB values.
std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// Gives up after 200 rounds of at least 2 ms without telling the caller, who has to check the
// outcome. The last call handles events posted while the condition became true.
void PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  QApplication::processEvents();
}

TEST(VideoSurface, ComposesLetterboxedBarsFromAnotherThread) {
  VideoSurfaceWidget widget;
  widget.resize(400, 300);
  widget.show();
  QApplication::processEvents();
  ds::SIZE size;
  ASSERT_TRUE(widget.GetClientSize(&size));
  EXPECT_EQ(size.cx, 400);
  EXPECT_EQ(size.cy, 300);

  const auto bars = ColourBars(256, 128);
  // The frame only points at `bars`, which has to outlive the worker's call.
  ds::SurfaceFrame frame{reinterpret_cast<const ds::BYTE*>(bars.data()), 256 * 4, 256, 128};
  std::thread worker([&] {
    // The 2:1 picture fills the width of 400 and so is 200 high; centred in 300 rows it leaves 50
    // above and 50 below.
    EXPECT_EQ(widget.Present(&frame, ds::RECT{0, 0, 256, 128}, ds::RECT{0, 50, 400, 250}, 0xFF242424u), ds::S_OK);
  });
  // This thread handles no events while it waits, so Present has to return without the GUI
  // thread's help or the test would hang here.
  worker.join();
  PumpUntil([&] { return !widget.Picture().isNull(); });

  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(400, 300));
  for (const QImage* image : {&shown}) {
    // Rows 49 and 250 are the border rows next to the picture: the rectangle's bottom, 250, is
    // already outside it.
    EXPECT_EQ(Rgb(*image, 200, 10), 0x242424u);
    EXPECT_EQ(Rgb(*image, 200, 49), 0x242424u);
    EXPECT_EQ(Rgb(*image, 200, 250), 0x242424u);
    EXPECT_EQ(Rgb(*image, 5, 290), 0x242424u);
    for (int bar = 0; bar < 8; ++bar) {
      SCOPED_TRACE(bar);
      // Each bar is 50 pixels wide on the surface; look at its middle and
      // at the first and last picture rows.
      EXPECT_EQ(Rgb(*image, bar * 50 + 25, 150), kBars[bar]);
      EXPECT_EQ(Rgb(*image, bar * 50 + 25, 50), kBars[bar]);
      EXPECT_EQ(Rgb(*image, bar * 50 + 25, 249), kBars[bar]);
    }
  }
}

TEST(VideoSurface, NearestCopyTable) {
  // A 4 x 2 frame of distinct pixels.
  const std::uint32_t pixels[8] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000011, 0x000012, 0x000013, 0x000014};
  // The pitch is in bytes: 4 pixels of 4 bytes make 16.
  ds::SurfaceFrame frame{reinterpret_cast<const ds::BYTE*>(pixels), 16, 4, 2};
  struct Case {
    const char* name;
    ds::RECT source, destination;
    std::vector<std::uint32_t> row0;  // first target row, 8 pixels
  };
  const std::uint32_t B = 0x777777;
  // Each target pixel takes the source pixel under its centre. Doubled, x = 3 has its centre at
  // 3.5, which is 1.75 in the source: column 1, value 2. Halved, x = 0 maps to 1.0 in both
  // directions: column 1 of row 1, value 0x12. A destination past the edge is cut off, not
  // squeezed, and an empty source leaves only the background.
  const Case cases[] = {
      {"same size at an offset", {0, 0, 4, 2}, {2, 0, 6, 2}, {B, B, 1, 2, 3, 4, B, B}},
      {"doubled", {0, 0, 4, 2}, {0, 0, 8, 4}, {1, 1, 2, 2, 3, 3, 4, 4}},
      // the centre of target row 0 lies on source row 1
      {"halved", {0, 0, 4, 2}, {0, 0, 2, 1}, {0x12, 0x14, B, B, B, B, B, B}},
      {"source part", {2, 0, 4, 2}, {0, 0, 4, 2}, {3, 3, 4, 4, B, B, B, B}},
      {"destination past the edge", {0, 0, 4, 2}, {6, 0, 10, 2}, {B, B, B, B, B, B, 1, 2}},
      {"empty source", {0, 0, 0, 2}, {0, 0, 4, 2}, {B, B, B, B, B, B, B, B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image starts uninitialised, so the background expected in `row0` must come from the call
    // itself.
    QImage target(8, 4, QImage::Format_RGB32);
    ComposeSurfacePicture(target, &frame, c.source, c.destination, 0xFF777777u);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Rgb(target, x, 0), c.row0[x]) << x;
  }
  QImage target(8, 4, QImage::Format_RGB32);
  // Without a frame the whole target takes the background colour.
  ComposeSurfacePicture(target, nullptr, ds::RECT{}, ds::RECT{}, 0xFF242424u);
  EXPECT_EQ(Rgb(target, 3, 3), 0x242424u);
}

TEST(VideoSurface, AResizeChangesTheClientSize) {
  VideoSurfaceWidget widget;
  widget.resize(320, 200);
  widget.show();
  QApplication::processEvents();
  widget.resize(160, 90);
  QApplication::processEvents();
  ds::SIZE size;
  ASSERT_TRUE(widget.GetClientSize(&size));
  EXPECT_EQ(size.cx, 160);
  EXPECT_EQ(size.cy, 90);
  // A null result pointer is refused with false.
  EXPECT_FALSE(widget.GetClientSize(nullptr));
}

}  // namespace
