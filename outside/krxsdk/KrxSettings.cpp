// The settings a development reads from the program's two records.
#include <algorithm>
#include <bit>
#include <cmath>

#include "outside/krxsdk/KrxDevelop.h"

namespace krx {

// Reals travel as the bit patterns of floats in 32-bit words, so they are bit-cast, not converted.
// Click words become signed: 0xFFFFFFFF reads as -1.
DevelopSettings ReadSettings(const std::uint32_t* develop, const std::uint32_t* decode) {
  DevelopSettings s;
  s.whiteBalance = develop[kDevWhiteBalance];
  s.clickX = std::int32_t(develop[kDevClickX]);
  s.clickY = std::int32_t(develop[kDevClickY]);
  s.kelvin = develop[kDevKelvin];
  s.shift = std::bit_cast<float>(develop[kDevShift]);
  s.gamma = develop[kDevGamma];
  s.colourSpace = develop[kDevColourSpace];
  s.result.red = std::bit_cast<float>(develop[kDevResult]);
  s.result.green = std::bit_cast<float>(develop[kDevResult + 1]);
  s.result.blue = std::bit_cast<float>(develop[kDevResult + 2]);
  s.result.mark = develop[kDevResult + 3];
  s.reduction = decode[kDecodeReduction] == 0 ? 1 : decode[kDecodeReduction];
  s.exposure = std::bit_cast<float>(develop[kDevExposure]);
  s.isoSetting = develop[kDevIsoSetting];
  s.isoSpeed = develop[kDevIsoSpeed];
  s.sharpness = develop[kDevSharpness];
  s.fineness = develop[kDevFineness];
  s.threshold = develop[kDevThreshold];
  s.noise = develop[kDevNoise];
  return s;
}

float ExposureGain(const DevelopSettings& settings, std::uint32_t recordedIso) {
  // A NaN or an infinity counts as 0 EV, since clamping would let a NaN through. The range bounds
  // this factor to 1/64 up to 64.
  const float ev = std::isfinite(settings.exposure) ? std::clamp(settings.exposure, -6.0f, 6.0f) : 0.0f;
  float gain = std::exp2(ev);
  // This ratio multiplies in after the clamp, so it may pass 64. A chosen 800 against a recorded
  // 400 doubles the gain.
  if (settings.isoSetting == 2 && settings.isoSpeed > 0 && recordedIso > 0)
    gain *= float(double(settings.isoSpeed) / double(recordedIso));
  return gain;
}

}  // namespace krx
