#pragma once
// How much disk space an export will need: the MP4 file and the encoders'
// temporary files of one clip, from a bit-rate model. The HEVC part of the
// model is also the maximum bit rate the video track writers encode HEVC at.
#include <cstdint>

#include "libs/mp4mux/media/HLXMediaTypes.h"
#include "platform/hlx_export.h"

enum ECompressionID : uint32_t {
  eCompression_AVC = 0x61766331,   // 'avc1'
  eCompression_HEVC = 0x68766331,  // 'hvc1'
};

class HLX_EXPORT CMP4SizeCalculator {
 public:
  CMP4SizeCalculator(uint32_t width, uint32_t height, EStereoscopicImageType stereoType,
                     ECompressionID compression, uint32_t bitDepth, uint32_t frameRateNum,
                     uint32_t frameRateDen, uint32_t frameCount, uint32_t bitRateRatio,
                     bool hasAudio);
  CMP4SizeCalculator(const CMP4SizeCalculator&) = default;
  CMP4SizeCalculator& operator=(const CMP4SizeCalculator&) = default;
  virtual ~CMP4SizeCalculator();

  // Sizes in bytes for `frameCount` frames of the clip; false (both 0) when
  // the stereoscopic type, compression, bit depth or frame rate is not one
  // the model knows or no level is large enough.
  bool EstimateFileSize(uint32_t frameCount, uint64_t* fileSize, uint64_t* temporaryFileSize) const;
  // The same for the whole clip.
  bool EstimateFileSize(uint64_t* fileSize, uint64_t* temporaryFileSize) const;

  // The track writers' temporary folder into a buffer of `count` units with
  // its terminator; false (buffer untouched) when there is none or it does
  // not fit.
  static bool GetTemporaryFileLocation(char16_t* buffer, uint32_t count);

 private:
  uint32_t width_;
  uint32_t height_;
  EStereoscopicImageType stereoType_;
  ECompressionID compression_;
  uint32_t frameRateNum_;
  uint32_t frameRateDen_;
  uint32_t frameCount_;
  uint32_t bitRateRatio_;
  uint32_t bitDepth_;
  bool hasAudio_;
};

// The frame size of a view of width x height in a stereoscopic layout:
// layout 2 doubles the height, 101 the width; 1, 3 to 6, 100 and 102 to 105
// keep it. False (0 x 0) for any other layout.
bool GetStereoFrameSize(uint32_t layout, uint32_t width, uint32_t height, uint32_t* frameWidth,
                        uint32_t* frameHeight);

// The table rate of the 8-bit model in Mbit/s, interpolated by pixel count.
float EstimateBaseBitRate(uint32_t width, uint32_t height);
// The 8-bit HEVC rate in Mbit/s: the table rate raised for high frame rates,
// scaled so 7680 x 3840 at 30 fps is 100, and at most 200.
float EstimateHEVCBitRateMbps(uint32_t width, uint32_t height, float framesPerSecond);
// The HEVC maximum bit rate in bit/s for the frame size (both views), rate
// and bit depth; false when the rate is unusable or no level fits.
bool EstimateHEVCBitRate(uint32_t width, uint32_t height, uint32_t frameRateNum,
                         uint32_t frameRateDen, uint32_t bitDepth, uint64_t* bitsPerSecond);
