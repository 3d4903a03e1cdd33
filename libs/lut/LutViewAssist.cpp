// The log view assist's 4:4:4 entry point and the full-coverage tables.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "libs/lut/LutEntry.h"
#include "libs/lut/LutViewAssist.h"
#include "platform/sysinfo/WorkerCount.h"

using namespace hlx::lut;

namespace hlx::lut {
namespace {

constexpr size_t kFullCoverageEntries = size_t(1) << 24;  // every 8-bit (Y, Cb, Cr)
constexpr size_t kFullCoverageBytes = kFullCoverageEntries * sizeof(uint32_t);  // 64 MiB

// Guards g_fullCoverage. FullCoverageTable holds it for the whole fill, so a second caller waits
// for the finished table instead of computing the same one again.
std::mutex g_fullCoverageMutex;
uint32_t* g_fullCoverage[2] = {};  // L1, L2; kept until the library is unloaded

// Fills the entries of Y values [yBegin, yEnd): entry Y + Cr*256 + Cb*65536
// holds R, G, B of the rendering in bytes 0, 1, 2.
void FillStrip(CoreId id, int yBegin, int yEnd, uint32_t* table) {
  // Runs the row core on made-up rows of 256 pixels with Y and Cb constant and Cr equal to the
  // pixel's position, so the table holds exactly what that core computes.
  RowCore core;
  core.id = id;
  core.curves = &GetCurveTables();
  const KernelSet& k = ActiveKernels();
  alignas(32) int32_t y[256], cb[256], cr[256], r[256], g[256], b[256];
  for (int i = 0; i < 256; ++i) cr[i] = i;
  for (int yv = yBegin; yv < yEnd; ++yv) {
    std::fill(std::begin(y), std::end(y), yv);
    for (int cbv = 0; cbv < 256; ++cbv) {
      std::fill(std::begin(cb), std::end(cb), cbv);
      k.runCore(core, y, cb, cr, 256, r, g, b);
      // Y is the lowest byte of the index, so strips with different Y ranges write different
      // entries and the workers need no lock. For Y 16, Cb 128, Cr 3 the entry is 16 + 3 * 256 +
      // 128 * 65536 = 8389392.
      uint32_t* base = table + yv + size_t(cbv) * 65536;
      for (int crv = 0; crv < 256; ++crv) {
        // Each component has to lie in 0..255, or it would spill into its neighbour's byte. The
        // top byte stays 0.
        base[size_t(crv) * 256] = uint32_t(r[crv]) | uint32_t(g[crv]) << 8 | uint32_t(b[crv]) << 16;
      }
    }
  }
}

}  // namespace

void FillFullCoverage(CoreId id, uint32_t* table, const LutThreadStarter& start) {
  const StripPlan plan = PlanStrips(hlx::sysinfo::UsableProcessorCount());
  std::vector<std::thread> workers;
  // Room for every worker first: growing the list while workers run could
  // throw with them still joinable, which ends the process.
  try {
    workers.reserve(static_cast<size_t>(plan.workers));
  } catch (const std::bad_alloc&) {
    FillStrip(id, 0, 256, table);
    return;
  }
  for (int w = 0; w < plan.workers; ++w) {
    const int begin = plan.first[w];
    // The last strip runs to 256 and takes up the rounding of the strip size: with 6 workers the
    // starts are 0, 42, ..., 210, and the last strip covers 46 values.
    const int end = w + 1 < plan.workers ? plan.first[w + 1] : 256;
    try {
      // The bounds are captured by value because the worker can outlive this loop pass.
      workers.push_back(start([id, begin, end, table] { FillStrip(id, begin, end, table); }));
    } catch (...) {
      FillStrip(id, begin, end, table);  // no thread to be had: fill it here
    }
  }
  // The table is complete only once the last worker has ended, and the caller publishes it right
  // after this returns.
  for (auto& t : workers) t.join();
}

namespace {

std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

StripPlan PlanStrips(unsigned processors) {
  StripPlan plan = {};
  unsigned n = std::min(processors, 8u);
  // Below 4 processors (0 included) one worker does it all; otherwise the count is rounded down to
  // even: 5 gives 4, 7 gives 6, 8 and above give 8.
  n = n < 4 ? 1 : n & ~1u;
  plan.workers = static_cast<int>(n);
  const int strip = 256 / plan.workers;
  for (int w = 0; w < plan.workers; ++w) plan.first[w] = w * strip;
  return plan;
}

int LogRendering(const LutHandle& h) {
  const PNXLutInputColorInfo& in = h.input;
  // The range field is not consulted. The result also picks the slot in FullCoverageTable, which
  // subtracts 1, so 0 must not be passed on to it.
  if (in.matrix != MATRIX_BT601 || in.gamma != GAMMA_TOVINLOG) return 0;
  if (in.gamut == GAMUT_BT709) return 1;
  if (in.gamut == GAMUT_BT2020) return 2;
  return 0;
}

const uint32_t* FullCoverageTable(int rendering) {
  std::lock_guard<std::mutex> lock(g_fullCoverageMutex);
  uint32_t*& table = g_fullCoverage[rendering - 1];
  if (table) return table;
  // Memory from aligned_alloc goes back through free, and the owner releases it if the fill is
  // left by an exception. The size is a multiple of the 4096 alignment.
  std::unique_ptr<uint32_t, decltype(&std::free)> made(
      static_cast<uint32_t*>(std::aligned_alloc(4096, kFullCoverageBytes)), &std::free);
  if (!made) return nullptr;  // the next selection tries again
  FillFullCoverage(rendering == 1 ? CoreId::L1 : CoreId::L2, made.get(), StartThread);
  // Stored only after the fill, so a non-null slot means a finished table.
  table = made.release();
  return table;
}

}  // namespace hlx::lut

namespace {

bool EightBitLayout(const PNXLutOutputRgbFormat& f) {
  return f.bitsPerComponent == 8 && f.componentType == COMPONENT_TYPE_U8 &&
         (f.layout == 1 || f.layout == 4 || f.layout == 5);
}

}  // namespace

uint32_t PNXLut_YUV444_8_Packed_to_RGB(void* handle, const void* source, int32_t pitch, int32_t width, int32_t rows,
                                       void* dst, int32_t dstPitch) {
  if (!handle) return PNXLUT_E_NOT_READY;
  if (!source || pitch < 1 || width < 1 || rows < 1 || !dst || dstPitch < 1) return PNXLUT_E_INVALIDARG;
  const LutHandle& h = *AsHandle(handle);
  const PNXLutOutputRgbFormat& f = h.output;
  RowCore core;
  core.curves = &GetCurveTables();
  RowPack pack;
  // This comes before the mode checks, so a selected table serves 8-bit RGB output whatever the
  // mode; other formats fall through to the mode branches.
  if (h.fullCoverageRequested && h.refs.fullCoverage && f.bitsPerComponent == 8 &&
      f.componentType == COMPONENT_TYPE_U8 && f.layout == COLOR_RGB) {
    core.id = CoreId::FullCoverage;
    core.fullCoverage = h.refs.fullCoverage;
    LayoutPack(COLOR_RGB, pack);
  } else if (h.logViewAssistMode == 1) {
    if (!h.refs.lutMatrix[0]) return PNXLUT_E_NOT_READY;
    if (!EightBitLayout(f)) return PNXLUT_E_UNSUPPORTED;
    if (uint32_t status = Core8ForHandle(h, true, core)) return status;
    LayoutPack(f.layout, pack);
    pack.alpha = 0;
  } else if (h.logViewAssistMode == 2) {
    const int rendering = LogRendering(h);
    if (!rendering || h.colorSpaceMode != COLOR_SPACE_SRGB_MATCHING) return PNXLUT_E_NO_PIPELINE;
    if (!EightBitLayout(f)) return PNXLUT_E_UNSUPPORTED;
    core.id = rendering == 1 ? CoreId::L1 : CoreId::L2;
    LayoutPack(f.layout, pack);
    // Alpha has to fit a byte: a maxValue of 65535 gives 255, and 200 stays 200.
    pack.alpha = static_cast<int32_t>(std::min<uint32_t>(f.maxValue, 255));
  } else {
    return PNXLUT_E_INVALIDARG;
  }
  const KernelSet& k = ActiveKernels();
  RowSource src;
  // Y, Cb and Cr lie side by side in each pixel, so all three pointers advance by 3 bytes and no
  // chroma is shared between pixels.
  src.yStride = 3;
  src.cStride = 3;
  src.chromaPerPixel = true;
  for (int32_t i = 0; i < rows; ++i) {
    auto* row = static_cast<const uint8_t*>(source) + ptrdiff_t(i) * pitch;
    src.y = row;
    src.cb = row + 1;
    src.cr = row + 2;
    k.convertRow(src, core, pack, width, static_cast<uint8_t*>(dst) + ptrdiff_t(i) * dstPitch);
  }
  return PNXLUT_S_OK;
}
