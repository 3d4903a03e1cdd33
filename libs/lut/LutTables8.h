#pragma once
// Constant tables of the 8-bit path, shared by every handle. Byte tables
// carry a few bytes of padding so that vector gathers of 32-bit words at
// any valid index stay inside the array.
#include <cstdint>

namespace hlx::lut {

inline constexpr int kMatrixCount = 3;  // 0 BT.709, 1 BT.601, 2 BT.2020

struct MatrixTables8 {
  uint8_t r[65536 + 4];       // Y*256 + Cr
  uint8_t b[65536 + 4];       // Y*256 + Cb
  int32_t g[65536];           // Cb*256 + Cr: chroma part of green in 1/10000
};

struct RangeTables8 {
  uint8_t r[65536 + 4];
  uint8_t b[65536 + 4];
  int32_t y[256];             // expanded luma in 1/10000
};

struct Tables8 {
  MatrixTables8 plain[kMatrixCount];
  RangeTables8 range[kMatrixCount][2];  // [matrix][0: code 2, 1: code 3]
  int32_t rangeG[kMatrixCount][65536];  // the same for codes 2 and 3
  uint8_t interp[65536 + 4];            // near*256 + far
  uint8_t tone[256 + 4];
  int32_t lutMatrix[9][256];            // [output*3 + input][value]
};

// Built once on first use; never written afterwards.
const Tables8& GetTables8();

// The 1/10000 rounding: green sum in 1/10000 to an 8-bit value.
inline int32_t Round10000(int32_t s) {
  if (s < 1) return 0;
  if (s >= 2550000) return 255;
  int32_t q = s / 10000;
  int32_t r = s - q * 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) return q + 1;
  return q;
}

}  // namespace hlx::lut
