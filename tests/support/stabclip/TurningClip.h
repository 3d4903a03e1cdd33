#pragma once
// A maker's clip the stabiliser accepts and can measure: a dual-fisheye
// camera inside a textured sphere that shakes a little about all three axes
// from frame to frame, each frame traced through the lens the clip's own lens block
// gives (the transform's lens record read into the stabilisation core's
// lens model), encoded by Debian's ffmpeg and closed by the maker's boxes.
#include <filesystem>
#include <string>

#include "libs/stabcore/LensModel.h"
#include "tests/support/movies/MakerClips.h"

namespace hlx::teststab {

// The smallest clip the stabiliser works on: the smallest frame the
// camera's tables accept, no timed metadata (the image-only mode), and more
// than ten seconds (a clip is stabilised only then) out of 31 frames at
// three frames a second, the lowest rate whose correction window spans
// more than the frame itself. Supported by the information manager, with
// a lens block a lens model images through.
testmovies::ClipShape StabilisableShape();
// The same at 24 frames a second, the lowest rate the MP4 writer takes, so
// it can be exported too: 241 frames.
testmovies::ClipShape ExportableStabilisableShape();

// The clip of `shape` at `path` whose frames are the turning camera seen
// through `lens`; the path, or an empty string with the reason in `error`.
std::string MakeTurningClip(const testmovies::ClipShape& shape, const gorvin::STEREO_FISHEYE_T& lens,
                            const std::filesystem::path& path, std::string* error);

}  // namespace hlx::teststab
