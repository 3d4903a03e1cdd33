#pragma once
// A still the image service rendered for the movie view: rows of width x 3
// bytes in blue, green, red order (the layout of the view's bitmap). It
// travels with message 40803 and belongs to whoever holds it last.
#include <cstdint>
#include <string>
#include <vector>

struct VRRenderedImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::u16string path;
  bool fromSettingUpdate = false;  // re-rendered for a changed setting
};

// The movie view's message carrying a rendered still (wParam the image,
// lParam the movie view's window).
inline constexpr std::uint32_t kVRMsgRenderedImage = 40803;
