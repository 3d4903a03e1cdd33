// The host forms of the remap kernels, the kernel table and the launchers.
#include <cstddef>

#include "libs/optracuda/kernels/HLXRemapKernels.h"

namespace hlx::remap {
namespace {

// Runs the threads of global columns [x0, x1) and rows [y0, y1): the same
// thread body and guards as the device kernel.
template <auto Thread>
void Host(const void* args, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
  // HostForm passes the arguments as an untyped pointer so that one function pointer type fits
  // each thread body in the table; the pointer must therefore come from a live Args, as it does in
  // Launch.
  const Args& a = *static_cast<const Args*>(args);
  // The grid is rounded up to whole blocks, so these ranges can run past the map. A width of 100
  // gives 4 blocks or 128 columns, and threads 100 to 127 return at the body's own guard without
  // writing.
  for (unsigned y = y0; y < y1; ++y)
    for (unsigned x = x0; x < x1; ++x) Thread(a, x, y);
}

// Whether a thread body reads a mini map: the fourth template argument of
// the pixel body, the second of the block body, never the pair body.
template <auto... A>
struct IsMiniMap;
// The primary template has no definition, so a thread body whose template arguments match none of
// these forms stops the build instead of getting a wrong mini-map flag.
template <auto In, auto Out, auto P, bool Mini, bool Nan>
struct IsMiniMap<In, Out, P, Mini, Nan> {
  static constexpr bool kValue = Mini;
};
template <auto P, bool Mini>
struct IsMiniMap<P, Mini> {
  static constexpr bool kValue = Mini;
};
template <auto In>
struct IsMiniMap<In> {
  static constexpr bool kValue = false;
};

// The same argument list gives both the mini-map flag and the instantiated body, so the two cannot
// disagree within an entry.
#define HLX_REMAP_KERNEL(name, shape, fn, ...) \
  {#name, Shape::shape, IsMiniMap<__VA_ARGS__>::kValue, &Host<&fn<__VA_ARGS__>>},
// The Kernel enum is generated from this same list, which makes an entry's position equal to its
// enum value; Info relies on that.
const KernelInfo kKernels[] = {
#include "libs/optracuda/kernels/HLXRemapKernelList.h"
};
#undef HLX_REMAP_KERNEL
// Compares the number of entries only; their order rests on both expansions reading one list.
static_assert(sizeof kKernels / sizeof kKernels[0] == static_cast<std::size_t>(Kernel::Count));

constexpr unsigned kBlockX = 32, kBlockY = 8;

// Division rounding up: 33 threads at 32 per block give (33 + 31) / 32 = 2, and 0 threads give 0.
// The sum is 64-bit, so sizes near the int limit do not overflow.
unsigned Blocks(long long threads, unsigned per) {
  return static_cast<unsigned>((threads + per - 1) / per);
}

}  // namespace

// The index is not checked: k must be a real kernel, below Count.
const KernelInfo& Info(Kernel k) { return kKernels[static_cast<int>(k)]; }

void GridOf(Shape shape, int width, int height, unsigned& gridX, unsigned& gridY) {
  const long long w = width, h = height;
  switch (shape) {
    case Shape::Pixel:
      gridX = Blocks(w, kBlockX);
      gridY = Blocks(h, kBlockY);
      break;
    case Shape::Pair:  // a packed pair needs both pixels; an odd last pixel has none
      // With a width of 65 this gives 32 pairs and one block; rounding the pair count up would add
      // a second block whose threads all return.
      gridX = Blocks(w / 2, kBlockX);
      gridY = Blocks(h, kBlockY);
      break;
    case Shape::Block:
      gridX = Blocks((w + 1) / 2, kBlockX);
      gridY = Blocks((h + 1) / 2, kBlockY);
      break;
    case Shape::BlockHalf:
      gridX = Blocks((w + 1) / 2, kBlockX);
      // Each thread takes map rows 4by and 4by + 2, so a height of 5 needs (5 + 3) / 4 = 2 thread
      // rows, the second one for row 4.
      gridY = Blocks((h + 3) / 4, kBlockY);
      break;
  }
}

int Launch(Kernel k, const Args& args) {
  const KernelInfo& info = Info(k);
  // Step matters only to mini maps, where MiniEntry divides by it; full-map callers may leave it
  // at its default of 0. An empty input size passes, but negative sizes do not.
  if (args.input == nullptr || args.map == nullptr || args.output == nullptr || args.width < 1 ||
      args.height < 1 || args.inWidth < 0 || args.inHeight < 0 || (info.miniMap && args.step == 0))
    return kHLXCudaErrorInvalidValue;
  HLXCudaLaunch launch{};
  GridOf(info.shape, args.width, args.height, launch.gridX, launch.gridY);
  launch.blockX = kBlockX;
  launch.blockY = kBlockY;
  launch.args = &args;
  launch.host = info.host;
  launch.device = DeviceFormOf(k);
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const int queued = cuda.launch(launch);
  // The last error is read even when the launch call itself reported a failure, and it takes
  // precedence; the launch's own code is returned only when no last error is set.
  const int last = cuda.getLastError();
  return last != kHLXCudaSuccess ? last : queued;
}

bool ChooseKernel(Family family, unsigned mode, bool miniMap, Kernel& out) {
  // Rows: family; columns: plain, top-bottom, half height, 2D 360, and the
  // mini-map forms of the first three.
  static constexpr Kernel kTable[5][7] = {
      {Kernel::BicubicRGB24, Kernel::BicubicRGB24_VR360TopBottom, Kernel::BicubicRGB24_VR360TopBottom_HalfHeight,
       Kernel::BicubicRGB24_2D360, Kernel::BicubicRGB24_minimap, Kernel::BicubicRGB24_VR360TopBottom_minimap,
       Kernel::BicubicRGB24_VR360TopBottom_HalfHeight_minimap},
      {Kernel::BicubicRGB48, Kernel::BicubicRGB48_VR360TopBottom, Kernel::BicubicRGB48_VR360TopBottom_HalfHeight,
       Kernel::BicubicRGB48_2D360, Kernel::BicubicRGB48_minimap, Kernel::BicubicRGB48_VR360TopBottom_minimap,
       Kernel::BicubicRGB48_VR360TopBottom_HalfHeight_minimap},
      {Kernel::BicubicRGB24toYCbCr444_10, Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom,
       Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom_HalfHeight, Kernel::BicubicRGB24toYCbCr444_10_2D360,
       Kernel::BicubicRGB24toYCbCr444_10_minimap, Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom_minimap,
       Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom_HalfHeight_minimap},
      {Kernel::BicubicRGB48toYCbCr444_10, Kernel::BicubicRGB48toYCbCr444_10_VR360TopBottom,
       Kernel::BicubicRGB48toYCbCr444_10_VR360TopBottom_HalfHeight, Kernel::BicubicRGB48toYCbCr444_10_2D360,
       Kernel::BicubicRGB48toYCbCr444_10_minimap, Kernel::BicubicRGB48toYCbCr444_10_VR360TopBottom_minimap,
       Kernel::BicubicRGB48toYCbCr444_10_VR360TopBottom_HalfHeight_minimap},
      {Kernel::BicubicRGB24toNV12, Kernel::BicubicRGB24toNV12_VR360TopBottom,
       Kernel::BicubicRGB24toNV12_VR360TopBottom_HalfHeight, Kernel::BicubicRGB24toNV12_2D360,
       Kernel::BicubicRGB24toNV12_minimap, Kernel::BicubicRGB24toNV12_VR360TopBottom_minimap,
       Kernel::BicubicRGB24toNV12_VR360TopBottom_HalfHeight_minimap},
  };
  int column;
  switch (mode) {
    case 1: case 4: case 5: case 6: column = 0; break;
    // These modes share the plain kernel with modes 1, 4, 5 and 6, but only for a full map.
    case 100: case 102: case 103: case 104: case 105: column = miniMap ? -1 : 0; break;
    case 2: column = 1; break;
    case 3: column = 2; break;
    case 101: column = miniMap ? -1 : 3; break;
    default: column = -1; break;
  }
  // On failure out is left unassigned, so callers must test the result before using it.
  if (column < 0) return false;
  // Moves to the mini-map half of the row: mode 3 has column 2, and 2 + 4 = 6 is the half-height
  // mini-map kernel.
  if (miniMap && column < 3) column += 4;
  // Family values serve as row numbers, so the enum and the rows must keep the same order.
  out = kTable[static_cast<int>(family)][column];
  return true;
}

int RunLauncher(Family family, unsigned mode, bool miniMap, const Args& args) {
  Kernel k;
  // The mode is settled before the fill, so an unsupported one leaves the output untouched.
  if (!ChooseKernel(family, mode, miniMap, k)) return kHLXCudaErrorInvalidValue;
  const bool rgb = family == Family::RGB24 || family == Family::RGB48;
  // These placements leave part of the frame unwritten: at mode 2 and width 1920, both halves land
  // in columns 480 to 1439. A null output or a bad height skips the fill and is rejected by
  // Launch.
  if (rgb && (mode == 2 || mode == 3 || mode == 101) && args.output != nullptr && args.height > 0 &&
      args.outStride > 0) {
    // Mode 2 stacks two full-height halves, as FrameRows does: a height of 1080 with a stride of
    // 5760 clears 2160 x 5760 = 12,441,600 bytes. The fill has to precede the launch or it would
    // erase the picture.
    const std::size_t rows = static_cast<std::size_t>(args.height) * (mode == 2 ? 2 : 1);
    const int cleared = HLXActiveCudaRuntime().fill(args.output, 0, rows * static_cast<std::size_t>(args.outStride));
    if (cleared != kHLXCudaSuccess) return cleared;
  }
  return Launch(k, args);
}

}  // namespace hlx::remap
