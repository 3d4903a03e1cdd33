#pragma once
// The fixed tables of supported camera models and lenses: which (model,
// lens) pairs exist, which image sizes each pair records, and the physical
// sensor area behind each size (the AOV size). Every table is constant data,
// read-only for the life of the process and safe to read from any thread.
#include <cstdint>
#include <span>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"

namespace hlx::mediainfo {

struct ModelLensPair {
  EModelID model;
  ELensID lens;
};

// Sensor sizes are in nanometres (36,000,000 is 36 mm). A row with a zero
// sensor size never answers an AOV lookup.
struct ImageSizeRow {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t imageType;  // HLXCameraLensInfo::EImageType
  std::uint64_t sensorWidth;
  std::uint64_t sensorHeight;
};

// Frame-rate classes of the frame-rate size table.
enum FrameRateClass : std::uint32_t {
  kFrameRateClassNone = 0,
  kFrameRateClassStill = 1,
  kFrameRateClassAny = 2,
  kFrameRateClassUpTo30 = 3,
  kFrameRateClassUpTo60 = 4,
  kFrameRateClassUpTo120 = 5,
};

struct FrameRateSizeRow {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t imageType;
  std::uint32_t frameRateClass;
  std::uint64_t sensorWidth;
  std::uint64_t sensorHeight;
};

// The frame rate of a clip as a fraction: rate = rate / scale frames per
// second ("scale" first, as the callers hand it over). Both 0 for a still.
struct FrameRatePair {
  std::uint32_t scale = 0;
  std::uint32_t rate = 0;
};

// The model and lens support table.
std::span<const ModelLensPair> ModelLensSupportTable();
bool IsSupportedModel(EModelID model);
bool IsKnownLens(ELensID lens);
bool IsLens1SupportedByModel(EModelID model);
bool IsLens2SupportedByModel(EModelID model);

// The image-size table of a (model, lens) pair; empty when the pair has none
// (model L uses the frame-rate size table instead).
std::span<const ImageSizeRow> SelectImageSizeTable(EModelID model, ELensID lens);
// The frame-rate size table of model L.
std::span<const FrameRateSizeRow> FrameRateSizeTable();

// Whether the pair's table lists the size for the type (sensor sizes are not
// looked at); type 5 falls back to type 1.
bool HasImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                  HLXCameraLensInfo::EImageType type);
// The same over the frame-rate size table, for model L with lens 1 or 101:
// a row answers when its class is "any" or the class of the clip's rate.
bool HasFrameRateImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                           HLXCameraLensInfo::EImageType type, FrameRatePair frameRate);

}  // namespace hlx::mediainfo
