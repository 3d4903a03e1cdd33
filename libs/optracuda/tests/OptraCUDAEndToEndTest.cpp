// The CUDA transform library as the transform library uses it: the
// transform library's objects (what libHLXOptraDLL.so is linked from) bind
// it by path from the binaries' folder and drive it through the transform
// interface, on the transform tests' 128 x 64 still of lens 1. Built twice: with the host device switched on
// (HLX_OPTRACUDA_HOST_DEVICE=1), where the GPU conversions must agree with
// the CPU's and fall back to it when the device fails; and without it,
// where this machine has no driver and everything runs on the CPU.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "libs/optra/dll/tests/OptraTestSupport.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

const std::string kLibrary = std::string(HLX_BIN_DIR) + "/libHLXOptraCUDADLL.so";

// The switch must be set before the library first asks for its call table.
const bool g_hostDevice = [] {
  if (HLX_OPTRACUDA_HOST_DEVICE) ::setenv(kHLXCudaHostDeviceSwitch, "1", 1);
  else ::unsetenv(kHLXCudaHostDeviceSwitch);
  ::unsetenv(kHLXCudaHostDeviceFailSwitch);
  return HLX_OPTRACUDA_HOST_DEVICE != 0;
}();

void Release(HLXMemoryObject* object) {
  if (object != nullptr) object->Release();
}
using Image = std::unique_ptr<HLXImageObject, decltype(&Release)>;

class OptraCUDAEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(hlx::text::Utf8ToUtf16(kLibrary).c_str()));
  }
  void TearDown() override { ::unsetenv(kHLXCudaHostDeviceFailSwitch); }

  FakeClipSource source = LensOneStill();
};

// An RGB24 frame: smooth ramps with a finer pattern on top.
std::vector<std::uint8_t> Frame(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> f(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &f[(std::size_t(y) * w + x) * 3];
      p[0] = std::uint8_t(x * 255 / w);
      p[1] = std::uint8_t(y * 255 / h);
      p[2] = std::uint8_t((x * 7 + y * 13) & 0xFF);
    }
  return f;
}

// The largest difference of two frames, byte by byte.
[[maybe_unused]] int MaxDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  int worst = 0;
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

#if HLX_OPTRACUDA_HOST_DEVICE

TEST_F(OptraCUDAEndToEnd, GPUConversionsAgreeWithTheCPUAndFallBackToIt) {
  ASSERT_TRUE(HLXOptraDLLStuffs::CanUseOptraCUDA());
  EXPECT_GT(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
  std::unique_ptr<HLXOptraIF> cpu = MakeObject(source, false);
  // Three pool buffers on device 0, as the program asks on a small machine.
  std::unique_ptr<HLXOptraIF> gpu(MakeOptraCUDA(kStillPath, nullptr, 3, 2, 2, 0, true, true, true, &source));
  ASSERT_TRUE(cpu && gpu);
  ASSERT_EQ(gpu->IsCUDAImplementation(), 1);
  ASSERT_TRUE(KitSetUp(*cpu, 0));
  ASSERT_TRUE(KitSetUp(*gpu, 0));
  std::uint32_t w = 0, h = 0, stride = 0;
  gpu->GetInputImageInfo(w, h, stride);
  const std::uint32_t ow = w, oh = w / 2;
  const std::size_t outBytes = std::size_t(ow) * oh * 3;
  const auto frame = Frame(w, h);
  std::vector<std::uint8_t> want(outBytes), got(outBytes);
  ASSERT_TRUE(cpu->ConvertBufferWithLayout(frame.data(), want.data(), eStereoscopicImage_Single, -1));

  // Buffer to buffer.
  ASSERT_TRUE(gpu->ConvertBufferWithLayout(frame.data(), got.data(), eStereoscopicImage_Single, -1));
  EXPECT_LE(MaxDifference(got.data(), want.data(), outBytes), 1);

  // Through the library's own allocator: a pool frame in, pool and device
  // frames out.
  HLXMemoryAllocator* allocator = gpu->GetMemoryAllocator();
  ASSERT_NE(allocator, nullptr);
  Image in(allocator->CreateImageObject_RGB24(eMemoryType_Host, w, h, 0), Release);
  Image out(allocator->CreateImageObject_RGB24(eMemoryType_Host, ow, oh, 0), Release);
  Image onDevice(allocator->CreateImageObject_RGB24(eMemoryType_GPU, ow, oh, 0), Release);
  ASSERT_TRUE(in && out && onDevice);
  std::memcpy(in->GetBuffer(), frame.data(), frame.size());
  ASSERT_TRUE(gpu->ConvertBufferToImage(frame.data(), out.get(), -1));
  EXPECT_LE(MaxDifference(static_cast<const std::uint8_t*>(out->GetBuffer()), want.data(), outBytes), 1);
  std::memset(out->GetBuffer(), 0, outBytes);
  ASSERT_TRUE(gpu->ConvertImage(in.get(), out.get(), -1));
  EXPECT_LE(MaxDifference(static_cast<const std::uint8_t*>(out->GetBuffer()), want.data(), outBytes), 1);
  // Only the GPU delivers RGB into device memory (the host device's device
  // memory is host memory, so the test reads it directly).
  ASSERT_TRUE(gpu->ConvertImage(in.get(), onDevice.get(), -1));
  EXPECT_LE(MaxDifference(static_cast<const std::uint8_t*>(onDevice->GetBuffer()), want.data(), outBytes), 1);

  // The device fails a step: the CPU converts instead, and what only the
  // GPU can do fails.
  for (const char* step : {"launch", "copy"}) {
    SCOPED_TRACE(step);
    ::setenv(kHLXCudaHostDeviceFailSwitch, step, 1);
    std::vector<std::uint8_t> fallback(outBytes, 0xAB);
    ASSERT_TRUE(gpu->ConvertBufferWithLayout(frame.data(), fallback.data(), eStereoscopicImage_Single, -1));
    EXPECT_EQ(fallback, want);
    std::memset(out->GetBuffer(), 0xAB, outBytes);
    ASSERT_TRUE(gpu->ConvertBufferToImage(frame.data(), out.get(), -1));
    EXPECT_EQ(std::memcmp(out->GetBuffer(), want.data(), outBytes), 0);
    EXPECT_FALSE(gpu->ConvertImage(in.get(), onDevice.get(), -1));
    ::unsetenv(kHLXCudaHostDeviceFailSwitch);
  }
  // And the device is used again once it works.
  std::memset(onDevice->GetBuffer(), 0, outBytes);
  ASSERT_TRUE(gpu->ConvertImage(in.get(), onDevice.get(), -1));
  EXPECT_LE(MaxDifference(static_cast<const std::uint8_t*>(onDevice->GetBuffer()), want.data(), outBytes), 1);
}

#else

TEST_F(OptraCUDAEndToEnd, WithoutADriverTheCPUConverts) {
  // A machine with a real device answers otherwise.
  void* library = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  using CopyList = bool (*)(void**);
  auto copyList = reinterpret_cast<CopyList>(::dlsym(library, "CopyOptraCUDAGPUList"));
  ASSERT_NE(copyList, nullptr);
  void* list = nullptr;
  if (copyList(&list)) {
    auto count = reinterpret_cast<std::uint32_t (*)(const void*)>(::dlsym(library, "GetOptraCUDAGPUCount"));
    auto release = reinterpret_cast<void (*)(void*)>(::dlsym(library, "FreeOptraCUDAGPUList"));
    const std::uint32_t devices = count(list);
    release(list);
    if (devices > 0) GTEST_SKIP() << "this machine has a CUDA device";
  }
  EXPECT_FALSE(HLXOptraDLLStuffs::CanUseOptraCUDA());
  EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
  EXPECT_EQ(MakeOptraCUDA(kStillPath, nullptr, 3, 1, 1, -1, false, false, true, &source), nullptr);
  std::unique_ptr<HLXOptraIF> chosen(MakeOptraChosen(kStillPath, 2, 2, &source));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->IsCUDAImplementation(), 0);
  ASSERT_TRUE(KitSetUp(*chosen, 0));
  std::uint32_t w = 0, h = 0, stride = 0;
  chosen->GetInputImageInfo(w, h, stride);
  const auto frame = Frame(w, h);
  std::vector<std::uint8_t> out(std::size_t(w) * (w / 2) * 3);
  EXPECT_TRUE(chosen->ConvertBufferWithLayout(frame.data(), out.data(), eStereoscopicImage_Single, -1));
}

#endif

}  // namespace
}  // namespace hlx::optra::test
