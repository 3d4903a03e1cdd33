/*
 * Turns an image size into the sensor area behind it, and a lens or model name into its code.
 * LookUpAOVSize asks the frame-rate size table first and the image-size tables second; a pair
 * served by the first has no table in the second, so the two never compete. The row searches
 * return copies, so an exchanged row can be altered while the tables stay constant. Names are
 * hashed and compared by digest, and code 0 means no match.
 */
#include "libs/mediainfo/tables/AOVSize.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mediainfo/tables/InformationHelpers.h"

namespace hlx::mediainfo {

namespace {

using T = HLXCameraLensInfo;

bool HasSensorSize(std::uint64_t width, std::uint64_t height) { return width != 0 && height != 0; }

std::optional<FrameRateSizeRow> SearchFrameRateRows(std::uint32_t width, std::uint32_t height, std::uint32_t type,
                                                    std::uint32_t frameRateClass) {
  for (const FrameRateSizeRow& row : FrameRateSizeTable()) {
    if (row.width != width || row.height != height || row.imageType != type) continue;
    // A row of class "any" matches even class 0, so a 6912x4608 movie is found with a zero scale.
    if (row.frameRateClass != kFrameRateClassAny && row.frameRateClass != frameRateClass) continue;
    if (HasSensorSize(row.sensorWidth, row.sensorHeight)) return row;
  }
  return std::nullopt;
}

template <typename Row>
std::uint32_t IdOfDigest(const Row* rows, const std::uint8_t (&digest)[32]) {
  // The row with id 0 ends the table; without one the loop would run past the array.
  for (const Row* row = rows; row->id != 0; ++row)
    if (std::memcmp(row->digest, digest, sizeof digest) == 0) return row->id;
  return 0;
}

}  // namespace

std::uint32_t GetFrameRateClass(EModelID model, HLXCameraLensInfo::EImageType type, FrameRatePair frameRate) {
  if (model != kModelL || type == T::kImageTypeNone) return kFrameRateClassNone;
  // Tested before the scale, because a still carries the pair 0/0 and would otherwise get class 0.
  if (type == T::kImageTypeStill) return kFrameRateClassStill;
  if (frameRate.scale == 0) return kFrameRateClassNone;
  const double rate = static_cast<double>(frameRate.rate) / static_cast<double>(frameRate.scale);
  // 30000/1001 is about 29.97 and gives class 3; 60000/1001 is about 59.94 and gives class 4. A
  // rate of 0 passes all three tests and ends as class 0.
  if (rate > 0.0 && rate < 31.0) return kFrameRateClassUpTo30;
  if (rate >= 31.0 && rate < 61.0) return kFrameRateClassUpTo60;
  if (rate >= 61.0 && rate < 121.0) return kFrameRateClassUpTo120;
  return kFrameRateClassNone;
}

std::optional<FrameRateSizeRow> FindFrameRateSizeRow(EModelID model, ELensID lens, std::uint32_t width,
                                                     std::uint32_t height, HLXCameraLensInfo::EImageType type,
                                                     FrameRatePair frameRate) {
  if (width == 0 || height == 0) return std::nullopt;
  if (model != kModelL || (lens != kLens1 && lens != kLens101)) return std::nullopt;
  if (auto row = SearchFrameRateRows(width, height, type, GetFrameRateClass(model, type, frameRate))) return row;
  if (type != T::kImageTypeMovieShared) return std::nullopt;
  // The frame-rate table has no type-5 rows, so a shared movie gets its row from this second
  // search.
  return SearchFrameRateRows(width, height, T::kImageTypeMovie,
                             GetFrameRateClass(model, T::kImageTypeMovie, frameRate));
}

std::optional<ImageSizeRow> FindImageSizeRow(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                                             HLXCameraLensInfo::EImageType type, bool exchanged) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::span<const ImageSizeRow> table = SelectImageSizeTable(model, lens);
  if (table.empty()) return std::nullopt;
  for (const ImageSizeRow& row : table)
    if (row.width == width && row.height == height && row.imageType == type &&
        HasSensorSize(row.sensorWidth, row.sensorHeight))
      return row;
  if (type == T::kImageTypeMovieShared) {
    if (auto row = FindImageSizeRow(model, lens, width, height, T::kImageTypeMovie, false)) return row;
  }
  // The flag ends the recursion: a search that is already exchanged doesn't exchange again.
  if (lens != kLens101 || exchanged) return std::nullopt;
  auto row = FindImageSizeRow(model, lens, height, width, type, true);
  // This retry drops the asked type, so the row handed back can be of type movie.
  if (!row) row = FindImageSizeRow(model, lens, height, width, T::kImageTypeMovie, true);
  if (!row) return std::nullopt;
  // For model D with lens 101, a 2160x3840 movie finds the 3840x2160 row and returns 20,244,000 by
  // 36,000,000 nm.
  std::swap(row->width, row->height);
  std::swap(row->sensorWidth, row->sensorHeight);
  return row;
}

bool LookUpAOVSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                   HLXCameraLensInfo::EImageType type, FrameRatePair frameRate, double& aovWidth, double& aovHeight) {
  aovWidth = 0.0;
  aovHeight = 0.0;
  if (auto row = FindFrameRateSizeRow(model, lens, width, height, type, frameRate)) {
    aovWidth = static_cast<double>(row->sensorWidth);
    aovHeight = static_cast<double>(row->sensorHeight);
    return true;
  }
  if (auto row = FindImageSizeRow(model, lens, width, height, type)) {
    aovWidth = static_cast<double>(row->sensorWidth);
    aovHeight = static_cast<double>(row->sensorHeight);
    return true;
  }
  return false;
}

ELensID LookUpLensID(const char* lensName) {
  std::uint8_t digest[32];
  // The digest is filled only on success, so it must not be compared after a failure.
  if (!ComputeSha256(lensName, digest)) return kLensNone;
  return static_cast<ELensID>(IdOfDigest(kCameraLensNames, digest));
}

EModelID LookUpModelID(const char* modelName) {
  std::uint8_t digest[32];
  if (!ComputeSha256(modelName, digest)) return kModelNone;
  return static_cast<EModelID>(IdOfDigest(kCameraModelNames, digest));
}

}  // namespace hlx::mediainfo
