#pragma once
// One frame's acquisition metadata as the frame reader fills it and the
// stabilisation parameter library stores it, 272 bytes a frame with no
// header, in its temporary ".dat" file; the motion merger reads that file.
// The layout is a file format: little-endian, fixed offsets.
#include <cstddef>
#include <cstdint>

namespace tu {

struct FrameMetadataRecord {
  std::int32_t frameNumber = -1;  // -1 in every record the frame reader writes
  std::int32_t exposureTimeNumerator = 0;
  std::int32_t exposureTimeDenominator = 0;
  std::uint8_t motionSampleInfo[3] = {};  // byte 0: samples per axis in gyroSamples
  std::uint8_t reserved15 = 0;
  std::uint16_t gyroSamples[63] = {};  // binary16, 21 samples of 3 axes, sample after sample
  std::uint16_t extraSamples[63] = {};
  std::uint8_t itemE222 = 0;
  std::uint8_t itemE20B = 0;
  std::uint8_t reserved270[2] = {};
};

inline constexpr std::size_t kFrameMetadataRecordSize = 272;
inline constexpr int kMaxGyroSamplesPerRecord = 21;

static_assert(sizeof(FrameMetadataRecord) == kFrameMetadataRecordSize);
static_assert(offsetof(FrameMetadataRecord, exposureTimeNumerator) == 4);
static_assert(offsetof(FrameMetadataRecord, exposureTimeDenominator) == 8);
static_assert(offsetof(FrameMetadataRecord, motionSampleInfo) == 12);
static_assert(offsetof(FrameMetadataRecord, gyroSamples) == 16);
static_assert(offsetof(FrameMetadataRecord, extraSamples) == 142);
static_assert(offsetof(FrameMetadataRecord, itemE222) == 268);
static_assert(offsetof(FrameMetadataRecord, itemE20B) == 269);

}  // namespace tu
