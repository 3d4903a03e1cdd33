// A movie's frames, made with the pixels no ball can reach traced once and
// the others from rays and shadow levels worked out once, are the frames
// traced whole, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/demo/DemoScene.h"

namespace {

using hlx::testdemo::DemoFrameRgb8;
using hlx::testdemo::DemoMovie;
using hlx::testdemo::SceneMoment;

struct MovieCase {
  std::uint32_t width, height;
  double turn, last;
};

TEST(DemoMovie, EveryFrameIsTheWholeTracedFrame) {
  // The sample movies' turns and length at smaller sizes, one of them odd.
  const MovieCase cases[] = {{480, 270, 0, 2.97}, {480, 270, 50, 2.97}, {333, 187, -30, 1.2}};
  for (const MovieCase& c : cases) {
    const DemoMovie movie(c.width, c.height, c.turn, c.last);
    // Some pixels are traced once, some for every frame.
    EXPECT_GT(movie.MovingShare(), 0.0) << c.turn;
    EXPECT_LT(movie.MovingShare(), 0.6) << c.turn;
    // Past its time the frame is traced whole.
    const double past = c.last + 0.5;
    EXPECT_EQ(movie.FrameRgb8(past), DemoFrameRgb8(c.width, c.height, SceneMoment{past, c.turn}));
    // One buffer drawn into frame after frame, first holding that frame,
    // whose still pixels are not the movie's.
    std::vector<std::uint8_t> reused;
    movie.FrameRgb8(past, reused);
    const int steps = 12;
    for (int k = 0; k <= steps; ++k) {
      const double seconds = c.last * k / steps;
      const std::vector<std::uint8_t> traced = DemoFrameRgb8(c.width, c.height, SceneMoment{seconds, c.turn});
      ASSERT_EQ(movie.FrameRgb8(seconds), traced) << c.width << "x" << c.height << " turn " << c.turn << " at "
                                                  << seconds << " s";
      movie.FrameRgb8(seconds, reused);
      ASSERT_EQ(reused, traced) << "drawn into the buffer: " << c.width << "x" << c.height << " turn " << c.turn
                                << " at " << seconds << " s";
    }
  }
}

}  // namespace
