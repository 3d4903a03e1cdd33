#pragma once
// A small scene as a dual-fisheye camera records it, for sample clips a
// person can look at: a tiled floor, a brick wall behind three balls that
// stand at different distances, and the sky. Each eye looks through an
// equidistant fisheye of 180 degrees from its own place (6.4 cm apart), so
// the two circles differ by the parallax of near and far things. The
// circles stand where the camera's lens block puts them
// (tests/support/fisheye): the left eye's circle on the right half.
#include <cstdint>
#include <vector>

namespace hlx::testdemo {

struct SceneMoment {
  double seconds = 0;  // the balls bounce and roll with time
  double turn = 0;     // the camera's turn to the right, in degrees
};

// The frame in 8-bit RGB rows packed (sRGB-like levels), black outside
// the circles; rendered on several threads.
std::vector<std::uint8_t> DemoFrameRgb8(std::uint32_t width, std::uint32_t height, const SceneMoment& moment);

// The same frame in linear 16-bit RGB, three words a pixel, as a raw
// movie's sensor sees it before development.
std::vector<std::uint16_t> DemoFrameRgb16(std::uint32_t width, std::uint32_t height, const SceneMoment& moment);

}  // namespace hlx::testdemo
