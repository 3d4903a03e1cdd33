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
  // HDR view assist.
  float pqToLinearF[4096];
  uint16_t keyTables[kHdrKeyCount][16384 + 1];
  uint16_t mode2Table[16384 + 1];
  uint16_t mode3Tables[kMode3TableCount][16384 + 1];
};

// Built once on first use; never written afterwards.
const CurveTables& GetCurveTables();

// The transfer functions the tables are made from (normalised 0..1 both
// ways unless noted). Exposed for the tests that check reference points.
double PqEotf(double code);      // SMPTE ST 2084: code to cd/m^2 / 10000
double HlgInverseOetf(double e); // BT.2100 HLG: signal to scene light 0..1
double HlgDisplayNits(double e); // HLG signal on a 1000 cd/m^2 display (OOTF gamma 1.2), cd/m^2

// Index in kHdrKeys, or -1.
int HdrKeyIndex(int key);

}  // namespace hlx::lut
