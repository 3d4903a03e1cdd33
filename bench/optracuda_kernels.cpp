// Remap kernel time against a device-to-device copy of the bytes it moves.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "libs/optracuda/kernels/HLXRemapKernels.h"

namespace {

using hlx::remap::Args;
using hlx::remap::Family;

// Remaps a synthetic frame on the GPU in two launcher modes and sets the byte rate beside that of
// plain device copies. A DeviceFrame allocates and fills the device buffers before the timed loop
// and frees them when it goes out of scope; its ok flag has to be checked before the buffers are
// used. Results are given in bytes per second, because mode 2 reads half as much map and so counts
// fewer bytes than mode 1 or the copy.
constexpr int kInW = 7680, kInH = 3840;

struct DeviceFrame {
  void* input = nullptr;
  void* map = nullptr;
  void* output = nullptr;
  void* copyTarget = nullptr;
  std::size_t inBytes = 0, mapBytes = 0, outBytes = 0;
  bool ok = false;

  // mapH map rows of kInW columns; mode 2 places them in 2 x mapH rows.
  DeviceFrame(int mapH, int frameRows) {
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
    int count = 0;
    // An early return leaves ok false, and the destructor still releases whatever had been
    // allocated by then.
    if (cuda.getDeviceCount(&count) != 0 || count < 1) return;
    inBytes = static_cast<std::size_t>(kInW) * kInH * 3;
    mapBytes = static_cast<std::size_t>(kInW) * mapH * 3 * sizeof(double);
    // Two bytes for each of three samples per pixel: 7680 * 2 * 3840 * 3 = 176947200, the same
    // figure as kInW * kInH * 6 in the byte counts.
    outBytes = static_cast<std::size_t>(kInW) * 2 * frameRows * 3;
    if (cuda.allocate(&input, inBytes) || cuda.allocate(&map, mapBytes) || cuda.allocate(&output, outBytes) ||
        cuda.allocate(&copyTarget, inBytes + mapBytes + outBytes))
      return;
    std::vector<std::uint8_t> rgb(inBytes);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    // A gentle warp: every entry inside the input, none on a pixel centre.
    std::vector<double> m(static_cast<std::size_t>(kInW) * mapH * 3);
    for (int y = 0; y < mapH; ++y)
      for (int x = 0; x < kInW; ++x) {
        double* e = &m[3 * (static_cast<std::size_t>(y) * kInW + x)];
        // The scaling keeps the last entries inside the input: x = 7679 gives about 7678.30, where
        // the last column is 7679. With 1920 map rows, y advances by almost two input rows per
        // step and ends near 3836.70.
        e[0] = 0.3 + x * (kInW - 1.0) / kInW;
        e[1] = 0.7 + y * (kInH - 2.0) / mapH;
        e[2] = 1.0;
      }
    ok = cuda.copy(input, rgb.data(), inBytes, kHLXCopyHostToDevice) == 0 &&
         cuda.copy(map, m.data(), mapBytes, kHLXCopyHostToDevice) == 0;
  }
  ~DeviceFrame() {
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
    for (void* p : {input, map, output, copyTarget})
      if (p) cuda.freeMemory(p);
  }
};

void RunKernel(benchmark::State& state, unsigned mode) {
  // Mode 2 gets 1920 map rows for 3840 output rows, so the map halves while the output buffer
  // keeps its size.
  const int mapH = mode == 2 ? kInH / 2 : kInH;
  DeviceFrame f(mapH, kInH);
  if (!f.ok) {
    state.SkipWithError("no usable CUDA device");
    return;
  }
  Args a;
  a.input = f.input;
  a.map = static_cast<const double*>(f.map);
  a.output = f.output;
  a.inWidth = kInW;
  a.inHeight = kInH;
  a.inStride = 3 * kInW;
  a.width = kInW;
  a.height = mapH;
  a.outStride = 2 * kInW;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  for (auto _ : state) {
    // A CUDA kernel launch returns before the kernel has finished; without synchronize the loop
    // would time little more than the queueing.
    if (hlx::remap::RunLauncher(Family::RGB24to444, mode, false, a) != 0 || cuda.synchronize() != 0) {
      state.SkipWithError("launch failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.inBytes + f.mapBytes + std::size_t(kInW) * kInH * 6));
}

void BM_RemapRGB24to444Mode1(benchmark::State& state) { RunKernel(state, 1); }
void BM_RemapRGB24to444Mode2(benchmark::State& state) { RunKernel(state, 2); }

// The peer: one device-to-device copy of input, map and 4:4:4 output bytes.
void BM_DeviceCopyOfTheSameBytes(benchmark::State& state) {
  DeviceFrame f(kInH, kInH);
  if (!f.ok) {
    state.SkipWithError("no usable CUDA device");
    return;
  }
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const std::size_t bytes = f.inBytes + f.mapBytes + std::size_t(kInW) * kInH * 6;
  // Source: the three device buffers are not contiguous; copy from the
  // largest one as many bytes as the kernel moves, in pieces that fit.
  for (auto _ : state) {
    std::size_t left = bytes;
    while (left > 0) {
      // The total is 973209600 bytes, so one pass copies 707788800 and then 265420800. Each piece
      // starts again at the beginning of both buffers, which is why n must not exceed mapBytes.
      const std::size_t n = left < f.mapBytes ? left : f.mapBytes;
      if (cuda.copy(f.copyTarget, f.map, n, kHLXCopyDeviceToDevice) != 0) {
        state.SkipWithError("copy failed");
        return;
      }
      left -= n;
    }
    // Device-to-device copies may still be running when the call returns, so this wait brings
    // their work into the measured time.
    cuda.synchronize();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_RemapRGB24to444Mode1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RemapRGB24to444Mode2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DeviceCopyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
