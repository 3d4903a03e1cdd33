#pragma once
// Constant curve tables of the 10-bit pipelines and the view assists. Every
// 16-bit table has one spare entry so that a vector gather of a 32-bit word
// at the last index stays inside the array.
#include <cstdint>

namespace hlx::lut {

inline constexpr int kHdrKeyCount = 7;
inline constexpr int kHdrKeys[kHdrKeyCount] = {613, 633, 688, 696, 721, 732, 769};
// 519.764 / key: scales a key's PQ code onto 100 cd/m^2.
inline constexpr float kHdrGains[kHdrKeyCount] = {0.847902f, 0.821113f, 0.755471f, 0.746788f,
                                                  0.720894f, 0.71006f,  0.675896f};
inline constexpr int kMode3TableCount = 6;  // key 769 has no mode-3 rendering

struct CurveTables {
  uint16_t lumaExpand[1024 + 1];    // video-range 10-bit luma to full range
  uint16_t chromaExpand[1024 + 1];  // video-range 10-bit chroma to full range
  uint16_t logView[16384 + 1];      // 14-bit log code to 12-bit BT.709 display (0..4055)
  uint16_t log1ToLinear[4096 + 1];
  uint16_t log3ToLinear[4096 + 1];
  uint16_t zlog2ToLinear[4096 + 1];
  uint16_t zlog3ToLinear[4096 + 1];
  uint16_t pqToLinear[1024 + 1];
  uint16_t hlgToLinear[1024 + 1];
  uint16_t gamma2020ToLinear[1024 + 1];
  uint16_t linearToLog1[16384 + 1];
  uint16_t linearToLog3[16384 + 1];
  uint16_t linearTo709Display[16384 + 1];
  uint16_t linearToHdrDisplay[16384 + 1];
  uint16_t linearToSdrDisplay[16384 + 1];
  // The three decoding tables above with the same values as floats, which
  // the HDR pipelines' matrix reads without a conversion: [0] PQ, [1] HLG,
  // [2] BT.2020 gamma.
  float hdrToLinearF[3][1024];
  // HDR view assist.
  float pqToLinearF[4096];
  uint16_t keyTables[kHdrKeyCount][16384 + 1];
  uint16_t mode2Table[16384 + 1];
  uint16_t mode3Tables[kMode3TableCount][16384 + 1];
};

// Built once on first use; never written afterwards.
const CurveTables& GetCurveTables();

// The expansion tables' entries in integer steps, which the AVX2 kernels
// compute lane by lane instead of looking up (v is a 10-bit sample). With
// w = max(v - 64, 0), the luma entry round(w * 1023 / 876) is
// w + floor((49 w + 146) / 292) and the chroma entry round(w * 1023 / 896) is
// floor((1023 w + 448) / 896), each clamped to 1023; the divisions by 292 and
// 896 are a shift by 2 or 7 and a division by 73 or 7 as a multiply and shift.
inline int32_t LumaExpandRule(int32_t v) {
  const int32_t w = v > 64 ? v - 64 : 0;
  const int32_t e = w + (((49 * w + 146) >> 2) * 28729 >> 21);
  return e < 1023 ? e : 1023;
}
inline int32_t ChromaExpandRule(int32_t v) {
  const int32_t w = v > 64 ? v - 64 : 0;
  const int32_t e = ((1023 * w + 448) >> 7) * 18725 >> 17;
  return e < 1023 ? e : 1023;
}

// The transfer functions the tables are made from (normalised 0..1 both
// ways unless noted). Exposed for the tests that check reference points.
double PqEotf(double code);      // SMPTE ST 2084: code to cd/m^2 / 10000
double HlgInverseOetf(double e); // BT.2100 HLG: signal to scene light 0..1
double HlgDisplayNits(double e); // HLG signal on a 1000 cd/m^2 display (OOTF gamma 1.2), cd/m^2

// Index in kHdrKeys, or -1.
int HdrKeyIndex(int key);

}  // namespace hlx::lut
