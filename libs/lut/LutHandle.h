#pragma once
// The conversion handle behind the opaque pointer of the PNXLut_ functions.
#include <cstdint>

#include "libs/lut/PNXLUTUtil.h"

namespace hlx::lut {

struct TableRefs {
  const uint8_t* tone[3] = {};
  const uint8_t* r = nullptr;  // plain tables of the YCbCr-to-RGB matrix
  const int32_t* g = nullptr;
  const uint8_t* b = nullptr;
  const uint8_t* rangeR = nullptr;  // range tables of matrix and range conversion
  const int32_t* rangeG = nullptr;
  const int32_t* rangeY = nullptr;
  const uint8_t* rangeB = nullptr;
  const int32_t* lutMatrix[9] = {};  // set once range conversion 2 is chosen, never cleared
  const uint8_t* interp = nullptr;
  const uint32_t* fullCoverage = nullptr;
};

struct LutHandle {
  uint32_t rgbOrder = 1;
  uint8_t alpha = 0;
  uint8_t lutEnabled = 0;
  uint8_t rangeTablesInUse = 0;
  uint32_t rangeConversion = 0;
  uint32_t matrixYuvToRgb = 0;
  uint32_t matrixRgbToYuv = 0;
  uint8_t fullCoverageRequested = 0;
  TableRefs refs;
  PNXLutInputColorInfo input = {};
  PNXLutOutputRgbFormat output = {};
  PNXLutHDRViewAssistInfo hdr = {};
  uint32_t logViewAssistMode = 0;
  uint32_t colorSpaceMode = 0;
};

// Points the handle's table references at the tables its settings need.
void SelectTables(LutHandle& h);

// Which log view-assist rendering a handle's settings ask for, for the
// full-coverage choice and the 4:4:4 entry point: 1 (L1), 2 (L2) or 0.
int LogRendering(const LutHandle& h);

// The full-coverage table of rendering L1 (1) or L2 (2), made on first
// need; null when it cannot be allocated.
const uint32_t* FullCoverageTable(int rendering);

// Worker plan of a full-coverage fill for a processor count: the first Y
// value of each strip (the last strip ends at 256).
struct StripPlan {
  int workers;
  int first[8];
};
StripPlan PlanStrips(unsigned processors);

}  // namespace hlx::lut
