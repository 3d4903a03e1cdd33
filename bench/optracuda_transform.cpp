// One frame through the CUDA transform object: a 7680 x 3840 RGB24 frame
// from the allocator's pool to YCbCr 4:4:4 10-bit in modes 1 and 2, with
// its time split into upload, kernels and download; beside it the peer, a
// page-locked copy of the same bytes up and down. The goal: upload plus
// download within 1.3 times the peer's time.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/HLXOptraCUDAImpl.h"
#include "libs/optracuda/tests/OptraCUDATestSupport.h"

namespace {

using hlx::optracuda::test::FakeOwner;

// Times the transform and a plain copy over equal byte counts, so that their figures can be set
// side by side. Both cases take the mode as their argument and size their buffers through kInBytes
// and OutBytes. The transform case builds a fake owner, the object and two pool buffers once, then
// sums the object's own stage times over the loop. The copy case allocates through the runtime
// table and, once past the device check, frees its buffers on success and failure alike.
constexpr std::uint32_t kInW = 7680, kInH = 3840;
constexpr std::size_t kInBytes = std::size_t(kInW) * kInH * 3;

void ReleaseObject(HLXMemoryObject* object) {
  if (object != nullptr) object->Release();
}
using Held = std::unique_ptr<HLXMemoryObject, decltype(&ReleaseObject)>;

// The map rows of a mode: mode 2 stacks two halves of kInH / 2 rows.
std::uint32_t MapRows(std::uint32_t mode) { return mode == 2 ? kInH / 2 : kInH; }
// Three samples of two bytes for each pixel. Both modes come to 7680 * 2 * 3 * 3840 = 176,947,200
// bytes, as mode 2 counts 2 * 1920 rows.
std::size_t OutBytes(std::uint32_t mode) { return std::size_t(kInW) * 2 * 3 * (mode == 2 ? 2 * MapRows(mode) : kInH); }

void BM_TransformBufferToImage444(benchmark::State& state) {
  const auto mode = static_cast<std::uint32_t>(state.range(0));
  FakeOwner owner;
  owner.inWidth = kInW;
  owner.inHeight = kInH;
  owner.inCode = 0;
  owner.outCode = 7;
  owner.width = kInW;
  owner.height = MapRows(mode);
  owner.mode = mode;
  // The map is built at the owner's width and height, so in mode 2 it has 7680 x 1920 entries for
  // the one 7680 x 3840 input frame.
  owner.mapA = hlx::optracuda::test::MakeFullMap(kInW, MapRows(mode), kInW, kInH);
  HLXOptraCUDAImplEx object(&owner, 3, -1);
  if (!object.HasDevice()) {
    state.SkipWithError("no usable CUDA device");
    return;
  }
  HLXOptraCUDAMemoryAllocator* pool = object.GetCUDAAllocator();
  // Both buffers come from the object's pool. Declared after the object, they are released before
  // it is destroyed.
  Held input(pool->CreateMemoryObject(eMemoryType_Host, kInBytes), ReleaseObject);
  Held output(pool->CreateMemoryObject(eMemoryType_Host, OutBytes(mode)), ReleaseObject);
  if (!input || !output) {
    state.SkipWithError("no pool buffers");
    return;
  }
  const auto frame = hlx::optracuda::test::Pattern(kInBytes);
  std::memcpy(input->GetBuffer(), frame.data(), kInBytes);
  // The image is laid over the output buffer, with rows of 2 * 7680 = 15,360 bytes and 3840 rows
  // in either mode.
  HLXImageObject_YCbCr444_10 image(nullptr, eMemoryType_Host, eImagePixelFormat_YCbCr444_10, kInW,
                                   mode == 2 ? 2 * MapRows(mode) : kInH, 2ull * kInW, OutBytes(mode),
                                   eStereoscopicImage_Single, output->GetBuffer());
  image.colorMatrix = eColorMatrix_BT2020;
  image.fullRange = 0;
  double upload = 0, kernels = 0, download = 0;
  for (auto _ : state) {
    if (!object.TransformBufferToImage(input->GetBuffer(), &image, nullptr, nullptr)) {
      state.SkipWithError("transform failed");
      return;
    }
    // The timing is that of the last call, so it is read and added up after each transform.
    const OptraCUDATiming t = object.GetLastTiming();
    upload += t.uploadSeconds;
    kernels += t.kernelSeconds;
    download += t.downloadSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["upload_ms"] = 1e3 * upload / n;
  state.counters["kernels_ms"] = 1e3 * kernels / n;
  state.counters["download_ms"] = 1e3 * download / n;
  state.counters["up_plus_down_ms"] = 1e3 * (upload + download) / n;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kInBytes + OutBytes(mode)));
}

// The peer: the same bytes up and down between page-locked host memory and
// the device.
void BM_PinnedCopyOfTheSameBytes(benchmark::State& state) {
  const auto mode = static_cast<std::uint32_t>(state.range(0));
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  int count = 0;
  if (cuda.getDeviceCount(&count) != 0 || count < 1) {
    state.SkipWithError("no usable CUDA device");
    return;
  }
  void *hostIn = nullptr, *hostOut = nullptr, *deviceIn = nullptr, *deviceOut = nullptr;
  const std::size_t outBytes = OutBytes(mode);
  // The chain stops at the first failure, and the pointers not reached stay null, which the frees
  // at the end rely on.
  const bool ok = cuda.hostAlloc(&hostIn, kInBytes) == 0 && cuda.hostAlloc(&hostOut, outBytes) == 0 &&
                  cuda.allocate(&deviceIn, kInBytes) == 0 && cuda.allocate(&deviceOut, outBytes) == 0;
  if (ok) {
    std::memset(hostIn, 0x5A, kInBytes);
    cuda.fill(deviceOut, 0x21, outBytes);
    for (auto _ : state) {
      if (cuda.copy(deviceIn, hostIn, kInBytes, kHLXCopyHostToDevice) != 0 ||
          cuda.copy(hostOut, deviceOut, outBytes, kHLXCopyDeviceToHost) != 0) {
        // Leaves by break, not return, so that the buffers are still freed below.
        state.SkipWithError("copy failed");
        break;
      }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kInBytes + outBytes));
  } else {
    state.SkipWithError("no memory for the copies");
  }
  if (hostIn) cuda.freeHost(hostIn);
  if (hostOut) cuda.freeHost(hostOut);
  if (deviceIn) cuda.freeMemory(deviceIn);
  if (deviceOut) cuda.freeMemory(deviceOut);
}

// Real time is used because CPU time can leave out the waits for the device.
BENCHMARK(BM_TransformBufferToImage444)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PinnedCopyOfTheSameBytes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
