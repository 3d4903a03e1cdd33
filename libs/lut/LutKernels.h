#pragma once
// The pixel kernels: a row is converted in blocks, each in three stages
// (gather Y, Cb, Cr per pixel; run the colour core; pack the output).
// The same templates are compiled once portable, once with SSE4.1 and once
// with AVX2; every lane computes exactly what the portable code computes.
// The SSE4.1 and AVX2 kernels take 8-bit 4:2:0 and 4:2:2 rows of the plain
// and range cores in one pass instead, from the tables' arithmetic form
// where they have one (LutTables8.h), with the same bytes.
#include <cstdint>

#include "libs/lut/LutCurves.h"

namespace hlx::lut {

// Where the samples of one row are. Sample j of a plane is at base + j * stride.
struct RowSource {
  bool wide = false;          // 16-bit words instead of bytes
  const void* y = nullptr;
  int yStride = 1;
  const void* cb = nullptr;   // first pair's (or pixel's) Cb
  const void* cr = nullptr;
  int cStride = 1;
  bool chromaPerPixel = false;   // 4:4:4: every pixel has its own chroma
  // 8-bit 4:2:0: the neighbouring chroma row; chroma becomes (3 near + far) / 4.
  const uint8_t* cbFar = nullptr;
  const uint8_t* crFar = nullptr;
  const uint8_t* interpTable = nullptr;
  // 16-bit words: value = word >> shift, masked to 10 bits.
  int wordShift = 0;
  // Second pixel of a pair takes the average of its pair's and the next pair's chroma.
  bool averageChroma = false;
};

enum class CoreId : int {
  Plain8, Range8, Lut8,  // 8-bit table cores
  FullCoverage,          // one lookup in a full-coverage table
  A1, A2, A3, A4, B1, B2,
  C1, C2, C3, C3p, C4, C5, C6, C7, C8, C9, C10, C11,
  D1, D2, D3, E1, E2, E3, L1, L2,
};

// Output bits of a core.
int CoreBits(CoreId id);

struct ArithmeticForm8;

struct RowCore {
  CoreId id = CoreId::Plain8;
  // 8-bit tables.
  const uint8_t* rTable = nullptr;
  const uint8_t* bTable = nullptr;
  const int32_t* gTable = nullptr;
  const int32_t* yTable = nullptr;  // range cores
  // The R and B tables as arithmetic, where they have that form (plain and range cores).
  const ArithmeticForm8* form8 = nullptr;
  const uint8_t* tone[3] = {};
  const int32_t* lutMatrix[9] = {};
  const uint32_t* fullCoverage = nullptr;
  // Pipelines.
  const CurveTables* curves = nullptr;
  float gain = 1.0f;                 // E2, E3
  const uint16_t* hdrTable = nullptr;  // E1 key table, E2 mode-2 table, E3 mode-3 table
};

struct RowPack {
  int components = 3;     // 3 or 4
  int order[3] = {0, 1, 2};  // channel (0 R, 1 G, 2 B) of components 0..2
  bool words = false;     // 16-bit components instead of bytes
  int shiftLeft = 0;
  int shiftRight = 0;
  int32_t alpha = 0;      // fourth component
};

struct KernelSet {
  const char* name;
  // Converts `pixels` pixels of one row into dst.
  void (*convertRow)(const RowSource& src, const RowCore& core, const RowPack& pack, int pixels, uint8_t* dst);
  // Runs a core on prepared samples.
  void (*runCore)(const RowCore& core, const int32_t* y, const int32_t* cb, const int32_t* cr, int n,
                  int32_t* r, int32_t* g, int32_t* b);
};

enum class SimdLevel : int { Scalar = 0, Sse41 = 1, Avx2 = 2 };

// The kernels of the best level the processor offers (or the one forced).
const KernelSet& ActiveKernels();
const KernelSet& KernelsFor(SimdLevel level);
SimdLevel BestSimdLevel();
// Forces a level (tests and benchmarks); a level the processor lacks falls back to the best one.
void ForceSimdLevel(SimdLevel level);
void ClearForcedSimdLevel();

extern const KernelSet kScalarKernels;
extern const KernelSet kSse41Kernels;
extern const KernelSet kAvx2Kernels;

}  // namespace hlx::lut
