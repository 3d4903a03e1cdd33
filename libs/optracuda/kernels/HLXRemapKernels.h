#pragma once
// The remap kernels and their launchers. Every launch goes through the CUDA
// call table: on a GPU the kernel's device form runs, on the host device its
// host form walks the same grid of 32 x 8 blocks with the same guards.
#include <cstdint>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/kernels/HLXRemapMath.h"

namespace hlx::remap {

enum class Kernel : int {
#define HLX_REMAP_KERNEL(name, shape, ...) name,
#include "libs/optracuda/kernels/HLXRemapKernelList.h"
#undef HLX_REMAP_KERNEL
  Count
};

// How a kernel's threads cover the map: one per pixel, per pixel pair of a
// row, per 2 x 2 block, or per 2 x 2 block of every second row pair.
enum class Shape : int { Pixel, Pair, Block, BlockHalf };

using HostForm = void (*)(const void* args, unsigned x0, unsigned x1, unsigned y0, unsigned y1);
using DeviceForm = int (*)(const HLXCudaLaunch& launch);

struct KernelInfo {
  const char* name;
  Shape shape;
  bool miniMap;
  HostForm host;
};

const KernelInfo& Info(Kernel k);
// The nvcc-built launcher of a kernel; null when the build has no CUDA.
DeviceForm DeviceFormOf(Kernel k);

// The grid of 32 x 8 blocks for a kernel over a width x height map. Odd
// sizes round up, so the last column and row of blocks are covered.
void GridOf(Shape shape, int width, int height, unsigned& gridX, unsigned& gridY);

// Queues one kernel through the active call table and returns the
// runtime's last error after queuing (or the launch's own failure).
// Arguments that no kernel can run with (no map, no output, a size below 1,
// a mini map with step 0) give "invalid argument" without a launch.
int Launch(Kernel k, const Args& args);

// The launcher families, chosen by input and output format.
enum class Family : int { RGB24, RGB48, RGB24to444, RGB48to444, RGB24toNV12 };

// The kernel of a family for an output mode (1 to 6, 100 to 105) and map
// kind. False when the family has none: a mini map in modes 100 and 102 to
// 105 and any mode outside the table.
bool ChooseKernel(Family family, unsigned mode, bool miniMap, Kernel& out);

// A mode-dependent launcher: chooses the kernel, clears the output frame
// first where the RGB launchers do (modes 2, 3 and 101; mini maps 2 and 3),
// and launches. A mode with no kernel reports "invalid argument": a launcher
// that launches nothing must not pass for one that wrote a frame.
int RunLauncher(Family family, unsigned mode, bool miniMap, const Args& args);

}  // namespace hlx::remap
