/*
 * Turns a clip's picture size, frame rate and codec into a bit rate, and that into byte counts for
 * the finished file and the temporary tracks. EstimateFileSize first widens the view to the coded
 * frame with GetStereoFrameSize, then picks a rate model: a percentage of the level maximum for
 * AVC, an interpolated table for 8-bit HEVC, and a level limit with a lower bound by pixel count
 * for 10-bit HEVC. The rate times the duration gives the video bytes, to which audio and a margin
 * are added. Byte counts too large for 64 bits stop at the largest value instead of wrapping.
 */
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"

#include <cmath>
#include <string>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLX_H264Stuffs.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/text/Text.h"

namespace {

// Rows are compared by pixel count, not by shape, and have to stand in falling order of it for the
// search in EstimateBaseBitRate to find the right pair.
struct BaseRate {
  uint32_t width;
  uint32_t height;
  float mbps;
};

// Typical rates by picture size; the closing row lets small pictures scale
// down towards nothing.
constexpr BaseRate kBaseRates[] = {
    {7680, 4320, 80.0f}, {3840, 2160, 35.0f}, {2560, 1440, 16.0f}, {1920, 1080, 8.0f},
    {1280, 720, 5.0f},   {854, 480, 2.5f},    {640, 360, 1.0f},    {0, 0, 0.0f},
};

// Multiplies in float, as EstimateBaseBitRate does for the requested size, so a picture of exactly
// a row's size compares equal to it.
float Pixels(const BaseRate& row) { return static_cast<float>(row.width) * static_cast<float>(row.height); }

// MaxBR of the codec library's HEVC level limits is in units of 1100 bit/s.
constexpr double kHEVCBitsPerMaxBRUnit = 1100.0;

}  // namespace

bool GetStereoFrameSize(uint32_t layout, uint32_t width, uint32_t height, uint32_t* frameWidth,
                        uint32_t* frameHeight) {
  // Doubling is done in 64 bits, so a side of 3,000,000,000 becomes 6,000,000,000 and is refused
  // below rather than wrapping to a small number.
  uint64_t w = width;
  uint64_t h = height;
  switch (layout) {
    case 1: case 3: case 4: case 5: case 6:
    case 100: case 102: case 103: case 104: case 105:
      break;
    case 2:
      h *= 2;
      break;
    case 101:
      w *= 2;
      break;
    default:
      *frameWidth = 0;
      *frameHeight = 0;
      return false;
  }
  if (w > UINT32_MAX || h > UINT32_MAX) {
    *frameWidth = 0;
    *frameHeight = 0;
    return false;
  }
  *frameWidth = static_cast<uint32_t>(w);
  *frameHeight = static_cast<uint32_t>(h);
  return true;
}

// Interpolates linearly between the two rows around the pixel count. 1600 x 900 is 1,440,000
// pixels, between 921,600 at 5 and 2,073,600 at 8 Mbit/s: 5 + 3 x 518,400 / 1,152,000 = 6.35. A
// picture larger than the first row continues the line of the first two rows upwards.
float EstimateBaseBitRate(uint32_t width, uint32_t height) {
  float pixels = static_cast<float>(width) * static_cast<float>(height);
  // The index stops at 6, so that i + 1 is at most 7, the closing row. An empty picture ends there
  // and gets 0.
  size_t i = 0;
  while (i < 6 && !(pixels > Pixels(kBaseRates[i + 1]))) ++i;
  const BaseRate& upper = kBaseRates[i];
  const BaseRate& lower = kBaseRates[i + 1];
  return lower.mbps + (upper.mbps - lower.mbps) / (Pixels(upper) - Pixels(lower)) * (pixels - Pixels(lower));
}

// The two frame rate steps multiply: 60 fps gets 1.5 times the table rate, anything above 60 gets
// 2.25 times, and exactly 30 is unchanged. The table gives about 73.3 for the reference size, so
// the final scale is about 1.36, and 1920 x 1080 at 30 fps goes from 8 to about 10.9 Mbit/s.
float EstimateHEVCBitRateMbps(uint32_t width, uint32_t height, float framesPerSecond) {
  float base = EstimateBaseBitRate(width, height);
  float rate = base;
  if (framesPerSecond > 30.0f) rate *= 1.5f;
  if (framesPerSecond > 60.0f) rate *= 1.5f;
  // 7680 x 3840 at up to 30 frames per second is the 100 Mbit/s reference.
  float reference = EstimateBaseBitRate(7680, 3840);
  rate *= 100.0f / reference;
  float final = rate < 200.0f ? rate : 200.0f;
  DebugPrint("baseBR=%f, finalBR=%f \n", static_cast<double>(base), static_cast<double>(final));
  return final;
}

// Depth 8 takes the table model, any other depth the level model. Go by the return value: a zero
// frame rate or an empty 8-bit picture returns false without writing the output, while a failed
// level lookup sets it to 0.
bool EstimateHEVCBitRate(uint32_t width, uint32_t height, uint32_t frameRateNum, uint32_t frameRateDen,
                         uint32_t bitDepth, uint64_t* bitsPerSecond) {
  if (frameRateNum == 0 || frameRateDen == 0) return false;
  if (bitDepth == 8) {
    float fps = static_cast<float>(frameRateNum) / static_cast<float>(frameRateDen);
    float mbps = EstimateHEVCBitRateMbps(width, height, fps);
    if (!(mbps > 0.0f)) return false;
    *bitsPerSecond = static_cast<uint64_t>(mbps * 1000000.0f);
    return true;
  }
  uint64_t pixels = uint64_t{width} * height;
  // 1 Gbit/s (2 above 30 frames per second) at 8192 x 4096, in proportion below.
  double ceiling = frameRateNum / frameRateDen <= 30 ? 1000000000.0 : 2000000000.0;
  // 2^-25 is one over 8192 x 4096. A 4096 x 2048 picture has a quarter of those pixels and so gets
  // at least 250 Mbit/s at 30 fps.
  auto floorRate = static_cast<uint64_t>(ceiling * (static_cast<double>(pixels) * std::ldexp(1.0, -25)));
  uint64_t highTier = 0;
  if (!HLX_H264HEVCStuffs::GetHEVCMaxBitRate(width, height, frameRateNum, frameRateDen, nullptr, &highTier,
                                             nullptr, nullptr)) {
    *bitsPerSecond = 0;
    return false;
  }
  // The High-tier MaxBR at 5500 / 2 bit/s per unit, of which 55 percent.
  const double maxBR = static_cast<double>(highTier) / kHEVCBitsPerMaxBRUnit;
  // With a High-tier limit of 110,000,000 bit/s, maxBR is 100,000 units and the result 100,000 x
  // 2750 x 0.55 = 151,250,000. The larger of this and floorRate is returned.
  auto levelRate = static_cast<uint64_t>((maxBR * 5500.0 / 2.0) * 0.55);
  *bitsPerSecond = levelRate > floorRate ? levelRate : floorRate;
  return true;
}

CMP4SizeCalculator::CMP4SizeCalculator(uint32_t width, uint32_t height, EStereoscopicImageType stereoType,
                                       ECompressionID compression, uint32_t bitDepth, uint32_t frameRateNum,
                                       uint32_t frameRateDen, uint32_t frameCount, uint32_t bitRateRatio,
                                       bool hasAudio)
    : width_(width),
      height_(height),
      stereoType_(stereoType),
      compression_(compression),
      frameRateNum_(frameRateNum),
      frameRateDen_(frameRateDen),
      frameCount_(frameCount),
      bitRateRatio_(bitRateRatio),
      bitDepth_(bitDepth),
      hasAudio_(hasAudio) {}

CMP4SizeCalculator::~CMP4SizeCalculator() = default;

namespace {

// A byte count from the model: sizes beyond 64 bits (rates and lengths no
// real clip has) read as the largest count.
uint64_t SaturatedBytes(double bytes) {
  // Written as a negated comparison so that NaN gives 0 too.
  if (!(bytes > 0.0)) return 0;
  // Must come before the cast, since converting a double that does not fit in 64 bits is
  // undefined.
  if (bytes >= 18446744073709551616.0) return UINT64_MAX;  // 2^64
  return static_cast<uint64_t>(bytes);
}

// Multiplies before dividing to keep the fraction: 3 gives 450 / 100 = 4. The limit protects the
// product by 150, so counts above about 1.2e17 already read as the largest one.
uint64_t OneAndAHalf(uint64_t bytes) { return bytes > UINT64_MAX / 150 ? UINT64_MAX : bytes * 150 / 100; }

}  // namespace

bool CMP4SizeCalculator::EstimateFileSize(uint64_t* fileSize, uint64_t* temporaryFileSize) const {
  return EstimateFileSize(frameCount_, fileSize, temporaryFileSize);
}

// Both outputs are cleared before the first check, which is what makes every failure return 0
// sizes.
bool CMP4SizeCalculator::EstimateFileSize(uint32_t frameCount, uint64_t* fileSize,
                                          uint64_t* temporaryFileSize) const {
  *fileSize = 0;
  *temporaryFileSize = 0;
  if (frameRateNum_ == 0 || frameRateDen_ == 0) return false;
  uint32_t w = 0;
  uint32_t h = 0;
  // A layout the model does not know has no frame size to estimate for.
  if (!GetStereoFrameSize(stereoType_, width_, height_, &w, &h)) return false;

  double bitsPerSecond = 0.0;
  if (compression_ == eCompression_AVC) {
    uint64_t maxBitRate = 0;
    if (!HLX_H264Stuffs::GetMaxBitRate(w, h, frameRateNum_, frameRateDen_, &maxBitRate)) return false;
    // The ratio is a percentage: 50 with a level maximum of 20,000,000 gives 10,000,000 bit/s.
    bitsPerSecond = static_cast<double>(bitRateRatio_) * static_cast<double>(maxBitRate) / 100.0;
  } else if (compression_ == eCompression_HEVC && bitDepth_ == 10) {
    uint64_t rate = 0;
    if (!EstimateHEVCBitRate(w, h, frameRateNum_, frameRateDen_, 10, &rate)) return false;
    bitsPerSecond = static_cast<double>(rate);
  } else if (compression_ == eCompression_HEVC && bitDepth_ == 8) {
    float fps = static_cast<float>(frameRateNum_) / static_cast<float>(frameRateDen_);
    double mbps = EstimateHEVCBitRateMbps(w, h, fps);
    if (!(mbps > 0.0)) return false;
    bitsPerSecond = mbps * 1000000.0;
  } else {
    // Reached by HEVC at depths other than 8 and 10, and by unknown codecs.
    return false;
  }

  double bytesPerSecond = bitsPerSecond * 0.125;
  // The file and the temporary tracks hold the same requested frames.
  double seconds = static_cast<double>(uint64_t{frameCount} * frameRateDen_) / frameRateNum_;
  // 300 frames at 30/1 last 10 seconds. At 10 Mbit/s that is 12,500,000 video bytes, and
  // 18,750,000 for the temporary tracks after the margin.
  const uint64_t videoBytes = SaturatedBytes(seconds * bytesPerSecond);
  // 32,000 bytes per second is 256 kbit/s. Audio counts towards the file only, not the temporary
  // tracks: in the example above it adds 320,000 bytes, making the file 19,230,000.
  const uint64_t audioBytes = hasAudio_ ? SaturatedBytes(seconds * 32000.0) : 0;
  // Half as much again for the container and for the encoders overshooting.
  const uint64_t both = audioBytes > UINT64_MAX - videoBytes ? UINT64_MAX : videoBytes + audioBytes;
  *fileSize = OneAndAHalf(both);
  *temporaryFileSize = OneAndAHalf(videoBytes);
  return true;
}

bool CMP4SizeCalculator::GetTemporaryFileLocation(char16_t* buffer, uint32_t count) {
  std::string folder;
  if (buffer == nullptr || !MakeTemporaryFolder(folder)) return false;
  std::u16string wide = hlx::text::Utf8ToUtf16(folder);
  // Equal lengths fail as well, because the terminator needs one more unit. Checking before the
  // copy keeps the buffer untouched on failure.
  if (wide.size() >= count) return false;
  return hlx::text::CopyBounded(buffer, count, wide);
}
