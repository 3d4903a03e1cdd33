#pragma once
// A small scene as a dual-fisheye camera records it, for sample clips a
// person can look at: a tiled floor, a brick wall behind three balls that
// stand at different distances, and the sky. Each eye looks through an
// equidistant fisheye of 180 degrees from its own place (6.4 cm apart), so
// the two circles differ by the parallax of near and far things. The
// circles stand where the camera's lens block puts them
// (tests/support/fisheye): the left eye's circle on the right half.
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx::testdemo {

struct SceneMoment {
  double seconds = 0;  // the balls bounce and roll with time
  double turn = 0;     // the camera's turn to the right, in degrees
};

// The frame in 8-bit RGB rows packed (sRGB-like levels), black outside
// the circles; rendered on several threads.
std::vector<std::uint8_t> DemoFrameRgb8(std::uint32_t width, std::uint32_t height, const SceneMoment& moment);

// The frames of one movie, from 0 to lastSeconds with the camera turned by
// `turn`: FrameRgb8(seconds) is DemoFrameRgb8(width, height, {seconds,
// turn}) byte for byte, and made faster. The camera stands still while the
// balls move, so the pixels whose light no ball can reach in that time
// (their ray and the sun's ray from where it lands pass clear of every
// place the balls take) are traced once, here; each frame traces only the
// others, from rays worked out once; of those, a pixel whose ray lands on
// the wall or the floor clear of every ball changes only with a ball's
// shadow there, and gets one of its two levels worked out once. A time
// outside 0..lastSeconds gets the whole frame traced.
class DemoMovie {
 public:
  DemoMovie(std::uint32_t width, std::uint32_t height, double turn, double lastSeconds);
  ~DemoMovie();
  DemoMovie(const DemoMovie&) = delete;
  DemoMovie& operator=(const DemoMovie&) = delete;
  std::vector<std::uint8_t> FrameRgb8(double seconds) const;
  // The same frame into `rgb`, whose memory serves the next frame too.
  void FrameRgb8(double seconds, std::vector<std::uint8_t>& rgb) const;
  // The share of the pixels inside the circles that each frame traces.
  double MovingShare() const;

 private:
  struct Moving;
  std::uint32_t width_, height_;
  double turn_, last_;
  std::vector<std::uint8_t> levels_;  // the unchanging pixels' levels
  std::unique_ptr<const Moving> moving_;
};

// The same frame in linear 16-bit RGB, three words a pixel, as a raw
// movie's sensor sees it before development.
std::vector<std::uint16_t> DemoFrameRgb16(std::uint32_t width, std::uint32_t height, const SceneMoment& moment);

}  // namespace hlx::testdemo
