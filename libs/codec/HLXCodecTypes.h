#pragma once
// Records that cross the codec library's boundary: the encode parameters
// the multiplexer fills, the per-picture record the video encoders hand
// back, and the sample-entry block the AAC encoder builds.
#include <cstdint>

#include "platform/hlx_export.h"

// PCM input of the AAC encoder.
class HLX_EXPORT HLXAACEncodeParam {
 public:
  HLXAACEncodeParam();
  HLXAACEncodeParam(const HLXAACEncodeParam&) = default;
  HLXAACEncodeParam(HLXAACEncodeParam&&) = default;
  HLXAACEncodeParam& operator=(const HLXAACEncodeParam&) = default;
  HLXAACEncodeParam& operator=(HLXAACEncodeParam&&) = default;

  std::uint32_t bitsPerSample;
  std::uint32_t sampleRate;
  std::uint32_t channels;

 private:
  void initWithDefaultValue();
};

// Video encode parameters, fields in the order callers fill them.
class HLX_EXPORT HLXH264EncodeParam {
 public:
  HLXH264EncodeParam();
  HLXH264EncodeParam(const HLXH264EncodeParam&) = default;
  HLXH264EncodeParam(HLXH264EncodeParam&&) = default;
  HLXH264EncodeParam& operator=(const HLXH264EncodeParam&) = default;
  HLXH264EncodeParam& operator=(HLXH264EncodeParam&&) = default;

  // True when every picture is a key picture.
  bool isAllI() const;

  std::uint32_t width;                   // coded picture width in pixels
  std::uint32_t height;                  // coded picture height in pixels
  std::uint32_t layout;                  // 1 one plain picture; other values cut pictures into slices
  std::uint32_t frameRateNum;            // also the time scale of the frame times
  std::uint32_t frameRateDen;
  std::uint32_t codec;                   // 1 H.264, 2 HEVC
  std::uint32_t reserved1;
  std::uint32_t reserved2;
  std::uint32_t profile;                 // 0 Baseline, 1 Main, 2 High, other: none set
  std::uint32_t gopSize;                 // distance between key pictures
  std::uint32_t bFrames;                 // B pictures between reference pictures
  std::uint8_t cabac;
  std::uint8_t colorPrimaries;           // ISO/IEC 23091-2 code points
  std::uint8_t transferCharacteristics;
  std::uint8_t matrixCoefficients;
  std::uint8_t fullRange;                // 1 full-range samples, 0 video range
  std::uint32_t averageRatio;            // average bit rate in percent of the level's maximum
  std::uint32_t bitDepth;                // 8 or 10
  std::uint32_t nvencMode;
  std::uint32_t nvencModeValue;

 private:
  void initWithDefaultValue();
};

// Handed to the video encoders' output callbacks with each picture.
struct HLXEncodedFrameInfo {
  std::int64_t frameNumber;    // the number given with the input picture
  std::int64_t time;           // presentation time in units of 1/frameRateNum seconds
  std::uint32_t frameRateDen;
  std::uint32_t frameRateNum;
  std::int32_t pictureType;    // -1 when unknown
};

// A block from the C heap (malloc) and its size; the receiver frees data
// with free().
struct HLXSampleEntryBlob {
  void* data;
  std::uint64_t size;
};
