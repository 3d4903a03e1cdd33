#pragma once
// Lookups on the camera tables that go beyond a plain search: the frame-rate
// class of a clip, the sensor area (AOV size) behind an image size, and the
// lens kind of a lens name.
#include <cstdint>
#include <optional>

#include "libs/mediainfo/tables/CameraLensTables.h"

namespace hlx::mediainfo {

// 0 unless the model is model L and the type is set; 1 for a still;
// otherwise 3, 4 or 5 for rates below 31, 61 and 121 frames per second, and
// 0 beyond (also for a zero scale).
std::uint32_t GetFrameRateClass(EModelID model, HLXCameraLensInfo::EImageType type, FrameRatePair frameRate);

// Model L with lens 1 or 101: the first frame-rate size row of the size and
// type whose class is "any" or the clip's class; type 5 falls back to 1.
std::optional<FrameRateSizeRow> FindFrameRateSizeRow(EModelID model, ELensID lens, std::uint32_t width,
                                                     std::uint32_t height, HLXCameraLensInfo::EImageType type,
                                                     FrameRatePair frameRate);

// The first image-size row of the pair's table for the size and type; type 5
// falls back to type 1, and lens 101 tries the exchanged size (a portrait
// image uses the landscape row, handed back exchanged so that it describes
// the image as asked).
std::optional<ImageSizeRow> FindImageSizeRow(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                                             HLXCameraLensInfo::EImageType type, bool exchanged = false);

// Both outputs 0 and false when no row answers.
bool LookUpAOVSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                   HLXCameraLensInfo::EImageType type, FrameRatePair frameRate, double& aovWidth, double& aovHeight);

// The lens kind whose name has the text's digest; kLensNone when the text is
// null, cannot be hashed or matches no lens.
ELensID LookUpLensID(const char* lensName);
// The model whose name (either of its names) has the text's digest.
EModelID LookUpModelID(const char* modelName);

}  // namespace hlx::mediainfo
