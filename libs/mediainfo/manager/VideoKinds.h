#pragma once
// Classifications of a clip's video record that more than one deliverable
// judges by: the video format class (chroma format and bit depth), which the
// manager reports as a property and the processing kit's pixel converter
// picks its conversion by, and the transfer kind the support check applies,
// which reads the camera's gamma tag for PQ and HLG clips that carry no
// colour description of their own.
#include <cstdint>

#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace hlx::mediainfo {

enum VideoFormatClass : std::int32_t {
  kVideoFormatUnknown = 0,
  kVideoFormat420x8 = 1,   // 4:2:0, 8 bits: the ordinary clip, decoded as NV12
  kVideoFormat422x10 = 2,  // 4:2:2, 10 bits: decoded as X210
  kVideoFormat420x10 = 3,  // 4:2:0, 10 bits
};

inline VideoFormatClass GetVideoFormatClass(const BasicVideoInfo& video) {
  if (video.chromaFormat == 1 && video.bitDepthLumaMinus8 == 0) return kVideoFormat420x8;
  if (video.chromaFormat == 2 && video.bitDepthLumaMinus8 == 2) return kVideoFormat422x10;
  if (video.chromaFormat == 1 && video.bitDepthLumaMinus8 == 2) return kVideoFormat420x10;
  return kVideoFormatUnknown;
}

// Transfer kinds as BasicVideoInfo::GetTransferKind numbers them.
inline constexpr int kTransferKindPQ = 2;
inline constexpr int kTransferKindHLG = 6;

// The transfer kind the support checks judge by: the same rule as every
// other reader of the record.
inline int GetSupportTransferKind(const BasicVideoInfo& video) { return video.GetTransferKind(); }

}  // namespace hlx::mediainfo
