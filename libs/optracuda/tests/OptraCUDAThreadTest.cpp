// Objects converting on several threads at once share the device buffers
// of their device: each conversion must still see only its own frame and
// map.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/HLXOptraCUDAImpl.h"
#include "libs/optracuda/tests/OptraCUDATestSupport.h"

namespace hlx::optracuda::test {
namespace {

constexpr std::uint32_t kInW = 40, kInH = 24, kW = 32, kH = 16;

TEST(CUDAObjectThreads, ConcurrentObjectsKeepTheirOwnFramesAndMaps) {
  HLXSetCudaRuntimeTable(&HLXHostCudaRuntime());
  constexpr int kObjects = 3, kRounds = 15;
  // A fixed array keeps each owner's address stable for the object that receives it, and being
  // declared first it outlives the objects.
  FakeOwner owners[kObjects];
  std::vector<std::unique_ptr<HLXOptraCUDAImplEx>> objects;
  std::vector<std::vector<std::uint8_t>> frames, wanted;
  const std::size_t outBytes = std::size_t(kW) * kH * 3;
  for (int i = 0; i < kObjects; ++i) {
    FakeOwner& o = owners[i];
    o.inWidth = kInW;
    o.inHeight = kInH;
    o.width = kW;
    o.height = kH;
    // Shifts of 0, 2 and 4 pixels, together with different frame seeds, make a mixed-up map or
    // frame show in the output bytes.
    o.mapA = MakeFullMap(kW, kH, kInW, kInH, 2.0 * i);
    objects.push_back(std::make_unique<HLXOptraCUDAImplEx>(&o, 0, -1));
    frames.push_back(Pattern(std::size_t(kInW) * kInH * 3, unsigned(i) + 1));
    // Alone first: what each object's frame must come out as.
    TestImage<> out(0, kW, kH, 3 * kW, outBytes);
    ASSERT_TRUE(objects.back()->TransformBufferToImage(frames.back().data(), out.get(), nullptr, nullptr));
    wanted.push_back(out.bytes);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. Each thread uses its own
  // object and image, and only reads the shared frames and wanted results.
  for (int i = 0; i < kObjects; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        // A fresh zeroed image each round keeps an earlier correct result from hiding a conversion
        // that wrote nothing.
        TestImage<> out(0, kW, kH, 3 * kW, outBytes);
        const bool ok = round % 2 == 0
                            ? objects[i]->TransformBufferToImage(frames[i].data(), out.get(), nullptr, nullptr)
                            : objects[i]->OpticalTransformImage(frames[i].data(), out.get()->GetBuffer(), 1, nullptr);
        if (!ok || out.bytes != wanted[i]) ++mismatches;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Destroys the objects while the runtime table they worked with is still installed.
  objects.clear();
  HLXSetCudaRuntimeTable(nullptr);
}

}  // namespace
}  // namespace hlx::optracuda::test
