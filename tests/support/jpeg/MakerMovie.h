#pragma once
// Movies of the maker for metadata tests: an MP4 or a raw movie with one
// video track and the maker's metadata box (uuid 85c0b687-820f-11e0-8111-
// f4ce462b6a48) carrying a small Exif JPEG (QZTH/QZDA), TIFF streams (QMT1
// to QMT4) and a thumbnail (THMB).
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/jpeg/JpegBuilder.h"

namespace hlx::testjpeg {

struct MakerMovieOptions {
    bool raw = false;                // major brand "qrx " instead of "mp42"
    bool boxInsideMovie = false;     // the maker box inside moov instead of after it
    std::uint32_t width = 3840, height = 1920;
    std::optional<std::vector<std::uint8_t>> qzdaJpeg;        // the QZDA payload
    std::optional<std::vector<std::uint8_t>> qmt[4];          // TIFF streams of QMT1..QMT4
    std::optional<std::vector<std::uint8_t>> thumbnailJpeg;   // THMB
};

// The payload of the maker's box: its child boxes.
std::vector<std::uint8_t> MakerBoxPayload(const MakerMovieOptions& options);
std::vector<std::uint8_t> BuildMakerMovie(const MakerMovieOptions& options);

}  // namespace hlx::testjpeg
