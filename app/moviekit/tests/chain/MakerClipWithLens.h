#pragma once
// A clip of the maker that the optical transform can work on: an encoded
// clip made by ffmpeg (tests/support/movies) with the maker's metadata box
// appended, whose Exif carries the camera's stereo lens block.
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/movies/MakerClips.h"

namespace chaintest {

// The maker's metadata box: uuid 85c0b687-820f-11e0-8111-f4ce462b6a48.
inline constexpr std::uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// The clip's path, or empty with the reason in `error`.
inline std::string MakeClipWithLens(const hlx::testmovies::ClipSpec& shape, std::string* error) {
  const std::string path = hlx::testmovies::MakeClip(shape, error);
  if (path.empty()) return {};
  hlx::testjpeg::CameraStillOptions still;
  still.width = static_cast<std::uint32_t>(shape.width);
  still.height = static_cast<std::uint32_t>(shape.height);
  still.thumbnail = false;
  hlx::testjpeg::MakerMovieOptions maker;
  maker.qmt[2] = hlx::testjpeg::CameraExif(still).Tiff();
  hlx::testsupport::BoxWriter box;
  hlx::testsupport::WriteUuid(box, kMakerUuid, hlx::testjpeg::MakerBoxPayload(maker));
  const std::vector<std::uint8_t> bytes = box.Take();
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    if (error != nullptr) *error = "cannot append the maker box to " + path;
    return {};
  }
  return path;
}

}  // namespace chaintest
