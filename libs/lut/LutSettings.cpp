// Handle creation, the settings operations and the table selection.
#include <new>

#include "libs/lut/LutEntry.h"
#include "libs/lut/LutTables8.h"

using namespace hlx::lut;

namespace hlx::lut {

// Keeps the settings of a handle and derives from them the tables its conversions use. A setter
// checks its arguments and stores the value; those for the matrices, the range, the log view
// assist and the LUT switches then call SelectTables, which points refs at the matching tables.
// The store has to come first, since SelectTables reads only the handle. Some settings overwrite
// others, so the order of calls counts: the log view assist replaces the range conversion, and an
// input description can replace the matrices.
void SelectTables(LutHandle& h) {
  const Tables8& t = GetTables8();
  TableRefs& refs = h.refs;
  for (auto& tone : refs.tone) tone = t.tone;
  // lutMatrix is set only for the log range, and the range tables further down only while
  // rangeTablesInUse is 1. Otherwise they keep their earlier values, so the flag tells whether the
  // range tables are current.
  if (h.rangeConversion == PNXLUT_RANGE_LOG) {
    for (int i = 0; i < 9; ++i) refs.lutMatrix[i] = t.lutMatrix[i];
    h.rangeTablesInUse = 1;
  } else {
    h.rangeTablesInUse = h.rangeConversion == PNXLUT_RANGE_VIDEO ? 1 : 0;
  }
  // An index outside the tables falls back to matrix 0.
  const uint32_t m = h.matrixYuvToRgb < kMatrixCount ? h.matrixYuvToRgb : 0;
  refs.r = t.plain[m].r;
  refs.g = t.plain[m].g;
  refs.b = t.plain[m].b;
  if (h.rangeTablesInUse) {
    // Index 0 is the log range and 1 the video range; rangeG depends on the matrix alone.
    const RangeTables8& range = t.range[m][h.rangeConversion == PNXLUT_RANGE_LOG ? 0 : 1];
    refs.rangeR = range.r;
    refs.rangeB = range.b;
    refs.rangeY = range.y;
    refs.rangeG = t.rangeG[m];
  }
  refs.interp = t.interp;
  // Full coverage: only the log view assist's second rendering into 8-bit
  // R, G, B has a table.
  refs.fullCoverage = nullptr;
  const PNXLutOutputRgbFormat& f = h.output;
  if (h.fullCoverageRequested && h.logViewAssistMode == 2 && h.colorSpaceMode == COLOR_SPACE_SRGB_MATCHING &&
      f.bitsPerComponent == 8 && f.componentType == COMPONENT_TYPE_U8 && f.layout == COLOR_RGB) {
    // A rendering of 0 leaves fullCoverage null, as set above.
    if (int rendering = LogRendering(h)) refs.fullCoverage = FullCoverageTable(rendering);
  }
}

}  // namespace hlx::lut

namespace {

bool ValidOrder(uint32_t order) { return order == 1 || order == 2 || order == 4 || order == 5; }
// BT.709, BT.601 and BT.2020 have 8-bit tables.
bool ValidMatrix(uint32_t m) { return m < kMatrixCount; }

// Order 2 is stored as 5, so rgbOrder becomes 1, 4 or 5 for a valid order.
void ApplyOrder(LutHandle& h, uint32_t order) {
  h.rgbOrder = order == 2 ? 5 : order;
  h.alpha = 0;
}

}  // namespace

uint32_t PNXLut_Init(void** handle) {
  if (!handle) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    auto* h = new (std::nothrow) LutHandle();
    if (!h) return PNXLUT_E_NOT_READY;
    // The tables are chosen before the caller gets the handle, and its pointer stays untouched if
    // the allocation fails.
    SelectTables(*h);
    *handle = h;
    return PNXLUT_S_OK;
  });
}

// The handle must be neither used nor released again afterwards.
uint32_t PNXLut_Release(void* handle) {
  delete AsHandle(handle);
  return PNXLUT_S_OK;
}

// A refused order leaves rgbOrder and alpha as they were; an accepted one also resets alpha to 0.
uint32_t PNXLut_SetRgbOrder(void* handle, uint32_t order) {
  if (!ValidOrder(order) || !handle) return PNXLUT_E_INVALIDARG;
  ApplyOrder(*AsHandle(handle), order);
  return PNXLUT_S_OK;
}

uint32_t PNXLut_SetMatrixRGBtoYUV(void* handle, uint32_t matrix) {
  if (!ValidMatrix(matrix) || !handle) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    AsHandle(handle)->matrixRgbToYuv = matrix;
    SelectTables(*AsHandle(handle));
    return PNXLUT_S_OK;
  });
}

// This is the direction that picks the plain and range tables in SelectTables.
uint32_t PNXLut_SetMatrixYUVtoRGB(void* handle, uint32_t matrix) {
  if (!ValidMatrix(matrix) || !handle) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    AsHandle(handle)->matrixYuvToRgb = matrix;
    SelectTables(*AsHandle(handle));
    return PNXLUT_S_OK;
  });
}

// A bad matrix is refused by the first call, before either direction changes.
uint32_t PNXLut_SetMatrix(void* handle, uint32_t matrix) {
  uint32_t status = PNXLut_SetMatrixRGBtoYUV(handle, matrix);
  if (status != PNXLUT_S_OK) return status;
  return PNXLut_SetMatrixYUVtoRGB(handle, matrix);
}

uint32_t PNXLut_SetInputColorInfo(void* handle, const PNXLutInputColorInfo* info) {
  if (!handle) return PNXLUT_E_NOT_READY;
  if (!info) return PNXLUT_E_INVALIDARG;
  LutHandle& h = *AsHandle(handle);
  h.input = *info;
  // Plain material takes its matrix from the description; BT.2020 always
  // does, since the callers never set that matrix themselves.
  if ((info->gamut == 0 && info->gamma == 0) || info->matrix == MATRIX_BT2020_non_constant) {
    (void)PNXLut_SetMatrix(handle, info->matrix);
  }
  // The status of PNXLut_SetMatrix isn't passed on: with an unsupported matrix the handle keeps
  // its earlier matrices and the call still succeeds.
  return PNXLUT_S_OK;
}

uint32_t PNXLut_SetOutputRgbFormat(void* handle, const PNXLutOutputRgbFormat* format, uint32_t colorSpaceMode) {
  if (!handle) return PNXLUT_E_NOT_READY;
  if (!format || format->byteOrder != BYTE_ORDER_LE || format->bitsPerComponent < 1 ||
      format->bitsPerComponent > 16) {
    return PNXLUT_E_INVALIDARG;
  }
  LutHandle& h = *AsHandle(handle);
  h.output = *format;
  h.colorSpaceMode = colorSpaceMode;
  if (format->componentType == COMPONENT_TYPE_U8 && colorSpaceMode == COLOR_SPACE_SRGB_MATCHING) {
    // A layout such as 3 raises no error: rgbOrder stays as it was, while alpha still goes back to
    // 0.
    if (ValidOrder(format->layout)) h.rgbOrder = format->layout == 2 ? 5 : format->layout;
    h.alpha = 0;
  }
  return PNXLUT_S_OK;
}

uint32_t PNXLut_SetRangeConversion(void* handle, uint32_t range) {
  if ((range != PNXLUT_RANGE_NONE && range != PNXLUT_RANGE_LOG && range != PNXLUT_RANGE_VIDEO) || !handle) {
    return PNXLUT_E_INVALIDARG;
  }
  return Shielded([&]() -> uint32_t {
    AsHandle(handle)->rangeConversion = range;
    SelectTables(*AsHandle(handle));
    return PNXLUT_S_OK;
  });
}

uint32_t PNXLut_SetHDRViewAssistInfo(void* handle, const PNXLutHDRViewAssistInfo* info) {
  if (!handle) return PNXLUT_E_NOT_READY;
  // Mode 100 is accepted with any value; the other modes need at least 1.
  if (!info || (info->mode != 100 && info->value < 1)) return PNXLUT_E_INVALIDARG;
  AsHandle(handle)->hdr = *info;
  return PNXLUT_S_OK;
}

uint32_t PNXLut_SetTovinLOGViewAssistInfo(void* handle, uint32_t mode) {
  if (!handle) return PNXLUT_E_NOT_READY;
  LutHandle& h = *AsHandle(handle);
  // The mode is kept even when it is refused on the next line; range and tables then stay as they
  // were.
  h.logViewAssistMode = mode;
  if (mode != 1 && mode != 2) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    // Replaces what PNXLut_SetRangeConversion stored; a later call there replaces this in turn.
    h.rangeConversion = mode == 1 ? PNXLUT_RANGE_LOG : PNXLUT_RANGE_NONE;
    SelectTables(h);
    return PNXLUT_S_OK;
  });
}

// Only a request: SelectTables looks for a table just in log view assist mode 2 with sRGB-matching
// 8-bit COLOR_RGB output.
uint32_t PNXLut_SetFullCoverageLut(void* handle, uint8_t enable) {
  if (!handle) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    AsHandle(handle)->fullCoverageRequested = enable;
    SelectTables(*AsHandle(handle));
    return PNXLUT_S_OK;
  });
}

uint32_t PNXLut_EnableLut(void* handle, uint8_t enable) {
  if (!handle) return PNXLUT_E_INVALIDARG;
  return Shielded([&]() -> uint32_t {
    AsHandle(handle)->lutEnabled = enable;
    SelectTables(*AsHandle(handle));
    return PNXLUT_S_OK;
  });
}
