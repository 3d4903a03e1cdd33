// A recording LUT library: the twelve functions the frame reader binds, each
// noting its call and arguments in one text.
#include <cstdint>
#include <string>

#include "libs/lut/PNXLUTUtil.h"

namespace {
// One text serves the whole library, whichever handle is used, so a test must clear it between
// cases or the last case's calls stay in front.
std::string g_calls;
int g_handle = 0;
void Note(const std::string& line) { g_calls += line + "\n"; }
std::string N(std::uint32_t v) { return std::to_string(v); }
}  // namespace

// The pointer leads into g_calls and holds only until the next Note or clear; copy the text to
// keep it longer.
HLX_EXTERN_C const char* FakeLutCalls() { return g_calls.c_str(); }
HLX_EXTERN_C void FakeLutClear() { g_calls.clear(); }

// Hands out the same non-null address every time, so two converters cannot be told apart by their
// handles.
uint32_t PNXLut_Init(void** handle) {
  *handle = &g_handle;
  Note("Init");
  return 0;
}
uint32_t PNXLut_Release(void*) {
  Note("Release");
  return 0;
}
uint32_t PNXLut_SetRgbOrder(void*, uint32_t order) {
  Note("SetRgbOrder " + N(order));
  return 0;
}
uint32_t PNXLut_SetMatrixYUVtoRGB(void*, uint32_t matrix) {
  Note("SetMatrixYUVtoRGB " + N(matrix));
  return 0;
}
uint32_t PNXLut_SetRangeConversion(void*, uint32_t range) {
  Note("SetRangeConversion " + N(range));
  return 0;
}
uint32_t PNXLut_SetInputColorInfo(void*, const PNXLutInputColorInfo* i) {
  // Written as matrix, gamut, gamma, range: "2 2 5 0" is matrix 2, gamut 2, gamma 5, range 0.
  Note("SetInputColorInfo " + N(i->matrix) + " " + N(i->gamut) + " " + N(i->gamma) + " " + N(i->range));
  return 0;
}
uint32_t PNXLut_SetOutputRgbFormat(void*, const PNXLutOutputRgbFormat* f, uint32_t mode) {
  Note("SetOutputRgbFormat " + N(f->layout) + " " + N(f->componentType) + " " + N(f->byteOrder) + " " +
       N(f->bitsPerComponent) + " " + N(f->maxValue) + " " + N(mode));
  return 0;
}
uint32_t PNXLut_SetFullCoverageLut(void*, uint8_t) {
  Note("SetFullCoverageLut");
  return 0;
}
uint32_t PNXLut_EnableLut(void*, uint8_t enable) {
  Note("EnableLut " + N(enable));
  return 0;
}
uint32_t PNXLut_SetHDRViewAssistInfo(void*, const PNXLutHDRViewAssistInfo* a) {
  Note("SetHDRViewAssistInfo " + std::to_string(a->mode) + " " + std::to_string(a->value));
  return 0;
}
// Like the conversion below, it notes nothing and leaves the destination as it was, so this
// library serves set-up tests only.
uint32_t PNXLut_NV12toRGB(void*, const void* const*, int32_t, int32_t, int32_t, void*, int32_t, uint32_t, uint32_t) {
  return 0;
}
uint32_t PNXLut_X210toRGB(void*, const void* const*, const int32_t*, int32_t, int32_t, void*, int32_t) { return 0; }
