// The 8-bit 4:2:0 and 4:2:2 entry points.
#include <cstddef>

#include "libs/lut/LutEntry.h"
#include "libs/lut/LutTables8.h"

using namespace hlx::lut;

namespace hlx::lut {

// Chooses one of three 8-bit pipelines: LUT first, then range tables, then plain. Each branch
// checks the tables it needs before touching core, so a missing one gives PNXLUT_E_NOT_READY. Core
// receives pointers, not copies, so the handle's tables must stay alive and unchanged while rows
// are converted.
uint32_t Core8ForHandle(const LutHandle& h, bool lut, RowCore& core) {
  const TableRefs& t = h.refs;
  if (lut) {
    if (!t.r || !t.g || !t.b || !t.tone[0] || !t.tone[1] || !t.tone[2]) return PNXLUT_E_NOT_READY;
    for (const int32_t* m : t.lutMatrix) {
      if (!m) return PNXLUT_E_NOT_READY;
    }
    core.id = CoreId::Lut8;
    core.rTable = t.r, core.gTable = t.g, core.bTable = t.b;
    for (int i = 0; i < 3; ++i) core.tone[i] = t.tone[i];
    for (int i = 0; i < 9; ++i) core.lutMatrix[i] = t.lutMatrix[i];
    return PNXLUT_S_OK;
  }
  if (h.rangeTablesInUse) {
    if (!t.rangeR || !t.rangeG || !t.rangeB || !t.rangeY) return PNXLUT_E_NOT_READY;
    core.id = CoreId::Range8;
    core.rTable = t.rangeR, core.gTable = t.rangeG, core.bTable = t.rangeB, core.yTable = t.rangeY;
    // Derived from the table pointer, so rTable has to be assigned first. The LUT branch leaves
    // form8 at its default.
    core.form8 = ArithmeticFormFor(core.rTable);
    return PNXLUT_S_OK;
  }
  if (!t.r || !t.g || !t.b) return PNXLUT_E_NOT_READY;
  core.id = CoreId::Plain8;
  core.rTable = t.r, core.gTable = t.g, core.bTable = t.b;
  core.form8 = ArithmeticFormFor(core.rTable);
  return PNXLUT_S_OK;
}

}  // namespace hlx::lut

namespace {

// What Prepare8 fills once per call and the row loops then reuse for each row.
struct Setup8 {
  RowCore core;
  RowPack pack;
};

// The checks every 8-bit entry point makes before it writes a pixel.
uint32_t Prepare8(void* handle, Setup8& s) {
  if (!handle) return PNXLUT_E_INVALIDARG;
  const LutHandle& h = *AsHandle(handle);
  if (h.rgbOrder != 1 && h.rgbOrder != 4 && h.rgbOrder != 5) return PNXLUT_E_UNSUPPORTED;
  // An enabled LUT is accepted only together with the log range setting; with any other setting
  // the call stops before the tables are looked at.
  if (h.lutEnabled && h.rangeConversion != PNXLUT_RANGE_LOG) return PNXLUT_E_NOT_READY;
  LayoutPack(h.rgbOrder, s.pack);
  s.pack.alpha = h.alpha;
  return Core8ForHandle(h, h.lutEnabled != 0, s.core);
}

// Nothing to convert: no rows or no complete pixel pair.
bool Empty(int32_t width, int32_t rows) { return rows < 1 || width < 2; }

// Drops an odd last column, for example 641 to 640, because two pixels share one chroma pair.
int PairPixels(int32_t width) { return (width / 2) * 2; }

// Lets callers fill a Planar420 from a null plane array; the resulting null pointers are rejected
// later in Convert420.
const void* Plane(const void* const* planes, int i) { return planes ? planes[i] : nullptr; }

struct Planar420 {
  const uint8_t* y;
  ptrdiff_t yPitch;
  const uint8_t* cb;
  const uint8_t* cr;
  int cStride;        // 1 for separate chroma planes, 2 for interleaved Cb, Cr
  ptrdiff_t cPitch;
};

// Each image row takes (3 C + N) / 4 of its own chroma row C and the
// neighbouring one N: the row below for odd frame rows, the row above for
// even ones, C itself at the frame's first and last rows. The chroma rows
// advance after every second row of the slice.
uint32_t Convert420(void* handle, const Planar420& in, int32_t width, int32_t rows, void* dst, int32_t dstPitch,
                    uint32_t firstRow, uint32_t frameHeight) {
  Setup8 s;
  // The order of the checks is visible to callers: a bad handle is reported even for an empty
  // image, while an empty image succeeds even with null planes.
  if (uint32_t status = Prepare8(handle, s)) return status;
  if (Empty(width, rows)) return PNXLUT_S_OK;
  if (!in.y || !in.cb || !in.cr || !dst) return PNXLUT_E_INVALIDARG;
  const KernelSet& k = ActiveKernels();
  const int pixels = PairPixels(width);
  const uint8_t* cb = in.cb;
  const uint8_t* cr = in.cr;
  RowSource src;
  src.cStride = in.cStride;
  src.interpTable = AsHandle(handle)->refs.interp;
  // In a 4-row frame converted at once, rows 0 to 3 use chroma rows 0, 0, 1, 1 as C and 0, 1, 0, 1
  // as N. The neighbour follows the frame row, but cb and cr advance with the slice row, so the
  // two agree when firstRow is even.
  for (int32_t i = 0; i < rows; ++i) {
    // Summed in 64 bits, so that neither this nor r + 1 below can wrap for a large firstRow.
    const uint64_t r = uint64_t(firstRow) + uint64_t(i);
    ptrdiff_t toFar = 0;
    if (r & 1) {
      toFar = r + 1 >= frameHeight ? 0 : in.cPitch;
    } else {
      // For a slice that starts further down, this points before the chroma pointer passed in.
      // With firstRow 2 the first row reads the chroma row above the slice, so that memory must be
      // readable, as must the row below a slice that ends before the frame does.
      toFar = r == 0 ? 0 : -in.cPitch;
    }
    src.y = in.y + ptrdiff_t(i) * in.yPitch;
    src.cb = cb;
    src.cr = cr;
    src.cbFar = cb + toFar;
    src.crFar = cr + toFar;
    k.convertRow(src, s.core, s.pack, pixels, static_cast<uint8_t*>(dst) + ptrdiff_t(i) * dstPitch);
    // Moves on after slice rows 1, 3, 5 and so on, once both luma rows of a chroma row are done.
    if (i & 1) {
      cb += in.cPitch;
      cr += in.cPitch;
    }
  }
  return PNXLUT_S_OK;
}

}  // namespace

uint32_t PNXLut_NV12toRGB(void* handle, const void* const* planes, int32_t pitch, int32_t width, int32_t rows,
                          void* dst, int32_t dstPitch, uint32_t firstRow, uint32_t frameHeight) {
  auto* uv = static_cast<const uint8_t*>(Plane(planes, 1));
  // Both planes share one pitch. Cr sits one byte after Cb; a null chroma plane stays null, since
  // adding 1 would hide it from the check in Convert420.
  Planar420 in = {static_cast<const uint8_t*>(Plane(planes, 0)), pitch, uv, uv ? uv + 1 : nullptr, 2, pitch};
  return Convert420(handle, in, width, rows, dst, dstPitch, firstRow, frameHeight);
}

uint32_t PNXLut_YUV420_8_BiPlanar_to_RGB(void* handle, const void* const* planes, const int32_t* pitches,
                                         int32_t width, int32_t rows, void* dst, int32_t dstPitch,
                                         uint32_t firstRow, uint32_t frameHeight) {
  Planar420 in = {};
  // Without pitches the description stays zeroed, so its null luma pointer makes Convert420 return
  // PNXLUT_E_INVALIDARG, after the handle and empty-size checks.
  if (pitches) {
    auto* uv = static_cast<const uint8_t*>(Plane(planes, 1));
    in = {static_cast<const uint8_t*>(Plane(planes, 0)), pitches[0], uv, uv ? uv + 1 : nullptr, 2, pitches[1]};
  }
  return Convert420(handle, in, width, rows, dst, dstPitch, firstRow, frameHeight);
}

uint32_t PNXLut_YV12toRGB(void* handle, const void* const* planes, int32_t pitch, int32_t width, int32_t rows,
                          void* dst, int32_t dstPitch, uint32_t firstRow, uint32_t frameHeight) {
  // Plane 1 is Cr, plane 2 Cb; chroma rows are half the luma pitch apart.
  Planar420 in = {static_cast<const uint8_t*>(Plane(planes, 0)), pitch, static_cast<const uint8_t*>(Plane(planes, 2)),
                  static_cast<const uint8_t*>(Plane(planes, 1)), 1, pitch / 2};
  return Convert420(handle, in, width, rows, dst, dstPitch, firstRow, frameHeight);
}

// Chroma has a row for each luma row here, so no neighbouring row is blended in and the call needs
// no frame position. A slice can start at any row.
uint32_t PNXLut_YUV422toRGB(void* handle, const void* const* planes, const int32_t* pitches, int32_t width,
                            int32_t rows, void* dst, int32_t dstPitch) {
  Setup8 s;
  if (uint32_t status = Prepare8(handle, s)) return status;
  if (Empty(width, rows)) return PNXLUT_S_OK;
  if (!planes || !pitches || !planes[0] || !planes[1] || !planes[2] || !dst) return PNXLUT_E_INVALIDARG;
  const KernelSet& k = ActiveKernels();
  RowSource src;
  // Just the three row pointers change; the strides stay at RowSource's defaults.
  for (int32_t i = 0; i < rows; ++i) {
    src.y = static_cast<const uint8_t*>(planes[0]) + ptrdiff_t(i) * pitches[0];
    src.cb = static_cast<const uint8_t*>(planes[1]) + ptrdiff_t(i) * pitches[1];
    src.cr = static_cast<const uint8_t*>(planes[2]) + ptrdiff_t(i) * pitches[2];
    k.convertRow(src, s.core, s.pack, PairPixels(width), static_cast<uint8_t*>(dst) + ptrdiff_t(i) * dstPitch);
  }
  return PNXLUT_S_OK;
}

uint32_t PNXLut_YUY2toRGB(void* handle, const void* source, int32_t pitch, int32_t width, int32_t rows, void* dst,
                          int32_t dstPitch) {
  Setup8 s;
  if (uint32_t status = Prepare8(handle, s)) return status;
  if (Empty(width, rows)) return PNXLUT_S_OK;
  if (!source || !dst) return PNXLUT_E_INVALIDARG;
  const KernelSet& k = ActiveKernels();
  RowSource src;
  // Four bytes carry two pixels: pixels 2 and 3 have luma at bytes 4 and 6, Cb at 5 and Cr at 7.
  src.yStride = 2;  // Y0 Cb Y1 Cr
  src.cStride = 4;
  for (int32_t i = 0; i < rows; ++i) {
    // The pitch counts bytes, and the product is formed as ptrdiff_t so that it is not limited to
    // 32 bits on 64-bit builds.
    auto* row = static_cast<const uint8_t*>(source) + ptrdiff_t(i) * pitch;
    src.y = row;
    src.cb = row + 1;
    src.cr = row + 3;
    k.convertRow(src, s.core, s.pack, PairPixels(width), static_cast<uint8_t*>(dst) + ptrdiff_t(i) * dstPitch);
  }
  return PNXLUT_S_OK;
}
