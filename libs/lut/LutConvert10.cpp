// The 10-bit 4:2:2 entry points and the choice of their colour pipeline.
#include <algorithm>
#include <cstddef>

#include "libs/lut/LutEntry.h"

using namespace hlx::lut;

namespace hlx::lut {
namespace {

// One accepted input description and its two pipelines. Where hasLutOff is false, lutOff is a
// filler that the lookup does not use, so a new row without a LUT-off pipeline must clear the
// flag.
struct PipelineRow {
  uint32_t matrix, gamut, gamma, range;
  CoreId lutOff;
  CoreId lutOn;
  bool hasLutOff;
};

// Input colour description to pipeline, for colour-space mode 0. The HDR
// view assist (BT.2020 full-range PQ) is chosen separately.
constexpr PipelineRow kPipelines[] = {
    {0, 1, 0, 3, CoreId::A3, CoreId::A3, true},   {0, 1, 1, 0, CoreId::A1, CoreId::B1, true},
    {0, 1, 4, 0, CoreId::A1, CoreId::C2, true},   {0, 1, 6, 0, CoreId::A1, CoreId::C6, false},
    {0, 1, 7, 0, CoreId::A1, CoreId::C9, false},  {0, 3, 4, 0, CoreId::C5, CoreId::C4, true},
    {0, 3, 6, 0, CoreId::A1, CoreId::C8, false},  {0, 3, 7, 0, CoreId::A1, CoreId::C11, false},
    {2, 2, 0, 3, CoreId::A4, CoreId::D3, true},   {2, 2, 1, 0, CoreId::C1, CoreId::B2, true},
    {2, 2, 2, 3, CoreId::A4, CoreId::D1, true},   {2, 2, 4, 0, CoreId::C3, CoreId::C3p, true},
    {2, 2, 5, 3, CoreId::A4, CoreId::D2, true},   {2, 2, 6, 0, CoreId::A1, CoreId::C7, false},
    {2, 2, 7, 0, CoreId::A1, CoreId::C10, false},
};

// Picks the view-assist pipeline from the HDR mode and key value. It reads core.curves, so the
// caller must set that first. The LUT switch plays no part here.
uint32_t HdrViewAssist(const LutHandle& h, RowCore& core) {
  const int key = HdrKeyIndex(h.hdr.value);
  if (key < 0) return PNXLUT_E_NO_PIPELINE;
  const CurveTables& t = *core.curves;
  switch (h.hdr.mode) {
    case 1:
      core.id = CoreId::E1;
      core.hdrTable = t.keyTables[key];
      return PNXLUT_S_OK;
    case 2:
      core.id = CoreId::E2;
      core.gain = kHdrGains[key];
      core.hdrTable = t.mode2Table;
      return PNXLUT_S_OK;
    case 3:
      // The last key, 769, has index 6 while mode 3 has six tables, 0 to 5. Without this check the
      // read would run past mode3Tables; modes 1 and 2 accept that key.
      if (key >= kMode3TableCount) return PNXLUT_E_NO_PIPELINE;
      core.id = CoreId::E3;
      core.gain = kHdrGains[key];
      core.hdrTable = t.mode3Tables[key];
      return PNXLUT_S_OK;
    default:
      return PNXLUT_E_NO_PIPELINE;
  }
}

}  // namespace

// Sets core.curves and core.id, plus the table and gain for the view assist. The comma expressions
// store the id and then return the status; on failure the id is not assigned, so core must not be
// used.
uint32_t Pipeline10ForHandle(const LutHandle& h, RowCore& core) {
  core.curves = &GetCurveTables();
  const PNXLutInputColorInfo& in = h.input;
  if (h.colorSpaceMode == COLOR_SPACE_CONVERTSION_ONLY) {
    if (in.matrix == MATRIX_BT709) return core.id = CoreId::A1, PNXLUT_S_OK;
    if (in.matrix == MATRIX_BT2020_non_constant) return core.id = CoreId::A2, PNXLUT_S_OK;
    return PNXLUT_E_NO_PIPELINE;
  }
  if (h.colorSpaceMode != COLOR_SPACE_SRGB_MATCHING) return PNXLUT_E_NO_PIPELINE;
  // Returns whatever the view assist decides, with no fallback to the table. This input therefore
  // needs HDR mode 1, 2 or 3, while the PQ and HLG rows below need mode 100.
  if (in.matrix == 2 && in.gamut == 2 && in.gamma == GAMMA_PQ && in.range == RANGE_FULL) return HdrViewAssist(h, core);
  for (const PipelineRow& row : kPipelines) {
    if (row.matrix != in.matrix || row.gamut != in.gamut || row.gamma != in.gamma || row.range != in.range) continue;
    if ((in.gamma == GAMMA_PQ || in.gamma == GAMMA_HLG) && h.hdr.mode != 100) return PNXLUT_E_NO_PIPELINE;
    if (h.lutEnabled) return core.id = row.lutOn, PNXLUT_S_OK;
    // For example, input {0, 1, 6, 0} matches a row but has a pipeline just for an enabled LUT, so
    // with the LUT off it is refused.
    if (!row.hasLutOff) return PNXLUT_E_NO_PIPELINE;
    return core.id = row.lutOff, PNXLUT_S_OK;
  }
  return PNXLUT_E_NO_PIPELINE;
}

}  // namespace hlx::lut

namespace {

enum class Wide { X210, P210 };

// The packer: n pipeline bits to m output bits by a plain shift; alpha is
// the smaller of the format's maximum and the largest output value.
RowPack Pack10(const PNXLutOutputRgbFormat& f, int pipelineBits) {
  RowPack p;
  LayoutPack(f.layout, p);
  const int m = static_cast<int>(f.bitsPerComponent);
  p.words = f.componentType == COMPONENT_TYPE_U16;
  // At most one of the two shifts is nonzero. From 10 pipeline bits, 8 output bits shift right by
  // 2, and 16 shift left by 6, so 1023 becomes 65472, not 65535.
  p.shiftLeft = m > pipelineBits ? m - pipelineBits : 0;
  p.shiftRight = pipelineBits > m ? pipelineBits - m : 0;
  // Byte output caps the largest value at 255 whatever the bit count. The shift is defined because
  // Convert10 has already limited m to 1..16.
  const uint32_t largest = (1u << (p.words ? m : std::min(m, 8))) - 1;
  p.alpha = static_cast<int32_t>(std::min(f.maxValue, largest));
  return p;
}

uint32_t Convert10(Wide kind, void* handle, const void* const* planes, const int32_t* pitches, int32_t width,
                   int32_t rows, void* dst, int32_t dstPitch) {
  if (!handle) return PNXLUT_E_NOT_READY;
  const int planeCount = kind == Wide::X210 ? 3 : 2;
  // An empty size is an error here, unlike in the 8-bit entry points. A width of 1 passes, and the
  // pair rounding below then yields 0 pixels.
  if (!planes || !pitches || width < 1 || rows < 1 || !dst || dstPitch < 1) return PNXLUT_E_INVALIDARG;
  for (int i = 0; i < planeCount; ++i) {
    if (!planes[i]) return PNXLUT_E_INVALIDARG;
  }
  const LutHandle& h = *AsHandle(handle);
  RowCore core;
  if (uint32_t status = Pipeline10ForHandle(h, core)) return status;
  const PNXLutOutputRgbFormat& f = h.output;
  // Must come before Pack10, which shifts by the bit count.
  if (f.byteOrder != BYTE_ORDER_LE || f.bitsPerComponent < 1 || f.bitsPerComponent > 16) return PNXLUT_E_UNSUPPORTED;
  if (f.componentType > COMPONENT_TYPE_U16 || (f.layout != 1 && f.layout != 4 && f.layout != 5)) {
    return PNXLUT_E_UNSUPPORTED;
  }
  // Needs the pipeline chosen above, since its bit depth sets the shifts.
  const RowPack pack = Pack10(f, CoreBits(core.id));
  const KernelSet& k = ActiveKernels();
  // Chroma is shared by two pixels, so an odd last column is left unconverted: 641 becomes 640.
  const int pixels = (width / 2) * 2;
  RowSource src;
  src.wide = true;
  src.averageChroma = h.colorSpaceMode == COLOR_SPACE_CONVERTSION_ONLY && f.componentType == COMPONENT_TYPE_U16;
  for (int32_t i = 0; i < rows; ++i) {
    auto row = [&](int plane) {
      // Pitches count bytes, so the offset is applied before the cast to 16-bit samples. The
      // ptrdiff_t factor keeps a large row offset from overflowing 32 bits on 64-bit builds.
      return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(planes[plane]) + ptrdiff_t(i) * pitches[plane]);
    };
    src.y = row(0);
    if (kind == Wide::X210) {
      // Values in the low 10 bits; anything above is masked off.
      src.cb = row(1);
      src.cr = row(2);
      src.cStride = 1;
      src.wordShift = 0;
    } else {
      // Values in the high 10 bits; Cb, Cr interleaved.
      src.cb = row(1);
      // One 16-bit word after Cb; the stride of 2 then steps over the other component.
      src.cr = row(1) + 1;
      src.cStride = 2;
      // 16 - 10 = 6: a sample of 940 is stored as 60160, and the shift brings it back to 940.
      src.wordShift = 6;
    }
    k.convertRow(src, core, pack, pixels, static_cast<uint8_t*>(dst) + ptrdiff_t(i) * dstPitch);
  }
  return PNXLUT_S_OK;
}

}  // namespace

uint32_t PNXLut_X210toRGB(void* handle, const void* const* planes, const int32_t* pitches, int32_t width,
                          int32_t rows, void* dst, int32_t dstPitch) {
  return Shielded([&] { return Convert10(Wide::X210, handle, planes, pitches, width, rows, dst, dstPitch); });
}

// Takes two planes, so planes[2] and pitches[2] are not read and the arrays may hold just two
// entries.
uint32_t PNXLut_P210toRGB(void* handle, const void* const* planes, const int32_t* pitches, int32_t width,
                          int32_t rows, void* dst, int32_t dstPitch) {
  return Shielded([&] { return Convert10(Wide::P210, handle, planes, pitches, width, rows, dst, dstPitch); });
}
