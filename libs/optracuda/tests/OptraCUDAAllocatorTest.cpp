// The CUDA transform object's allocator on the host device: the pool and
// its waits, the heap fallbacks, the memory kinds and the image geometry.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/HLXOptraCUDAMemoryAllocator.h"

namespace {

// Bytes in one pool buffer. Requests of 100 and 1000 bytes fit in it, and 4097 is the smallest
// that does not.
constexpr std::size_t kSmallBuffer = 4096;

class CUDAAllocator : public ::testing::Test {
 protected:
  // The runtime table is a process-wide pointer. The last test points it at a table on its own
  // stack, so TearDown has to clear it before another test runs.
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

// Releases a memory object at the end of a scope.
struct Releaser {
  void operator()(HLXMemoryObject* object) const {
    if (object != nullptr) object->Release();
  }
};
using Held = std::unique_ptr<HLXMemoryObject, Releaser>;

TEST_F(CUDAAllocator, TheFourthFrameOfAPoolOfThreeWaitsForARelease) {
  HLXOptraCUDAMemoryAllocator pool(3, -1, kSmallBuffer);
  ASSERT_TRUE(pool.HasPool());
  // Declared after the pool, so that on any exit the frames give their buffers back while the pool
  // still exists.
  Held frames[3];
  for (Held& f : frames) {
    f.reset(pool.CreateMemoryObject(eMemoryType_Host, 1000));
    ASSERT_TRUE(f && f->GetBuffer());
  }
  EXPECT_EQ(pool.GetFreePoolBufferCount(), 0u);
  // The request blocks until a buffer is free, so it needs its own thread.
  auto fourth = std::async(std::launch::async, [&] { return Held(pool.CreateMemoryObject(eMemoryType_Host, 1000)); });
  // This has to stay an EXPECT. An early return would destroy the future first, which joins the
  // thread while all three buffers are still lent, and the test would hang.
  EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Read before the reset, because the object is gone afterwards. The waiting request must get
  // this same buffer, the only free one.
  void* returned = frames[1]->GetBuffer();
  frames[1].reset();
  Held got = fourth.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->GetBuffer(), returned);
}

TEST_F(CUDAAllocator, APoolOfOneLendsItsBufferThenTheHeap) {
  HLXOptraCUDAMemoryAllocator pool(1, -1, kSmallBuffer);
  Held first(pool.CreateMemoryObject(eMemoryType_Host, 100));
  Held second(pool.CreateMemoryObject(eMemoryType_Host, 100));
  ASSERT_TRUE(first && second);
  // With a single buffer the second request does not wait as it would in the pool of three; it
  // gets different memory at once.
  EXPECT_NE(first->GetBuffer(), second->GetBuffer());
  EXPECT_EQ(pool.GetFreePoolBufferCount(), 0u);
  second.reset();  // a heap buffer: freed, not put on the list
  EXPECT_EQ(pool.GetFreePoolBufferCount(), 0u);
  first.reset();
  EXPECT_EQ(pool.GetFreePoolBufferCount(), 1u);
}

TEST_F(CUDAAllocator, PoolFailuresAreImmediate) {
  // The outcome expected for one request. SIZE_MAX / 2 + 1 is half the range of size_t, so for two
  // buffers count times size wraps to 0, and an unchecked product would look like a tiny region.
  struct Case {
    const char* name;
    std::size_t count, bufferBytes;
    std::uint64_t size;
    bool buffer;
    std::int32_t error;
  } const cases[] = {
      {"larger than a pool buffer", 3, kSmallBuffer, kSmallBuffer + 1, false, -2},
      {"larger than the single buffer", 1, kSmallBuffer, kSmallBuffer + 1, false, -2},
      {"no pool: the heap", 0, kSmallBuffer, kSmallBuffer + 1, true, 0},
      // A region that cannot be reserved: one buffer falls back to the
      // heap, more have nothing to wait for.
      {"unreservable region, one buffer", 1, SIZE_MAX / 2 + 1, 100, true, 0},
      {"unreservable region, two buffers", 2, SIZE_MAX / 2 + 1, 100, false, ENOMEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HLXOptraCUDAMemoryAllocator pool(c.count, -1, c.bufferBytes);
    HLXMemoryObject probe(nullptr, eMemoryType_Host, c.size, nullptr);
    // 99 is no expected result, so the rows wanting 0 also prove that success writes the error
    // code.
    std::int32_t error = 99;
    void* buffer = pool.AllocateBuffer(&probe, &error);
    EXPECT_EQ(buffer != nullptr, c.buffer);
    EXPECT_EQ(error, c.error);
    if (buffer != nullptr) {
      // FreeBuffer takes an object, not a pointer, and the probe holds no buffer. A second object
      // therefore carries the buffer back.
      HLXMemoryObject lent(nullptr, eMemoryType_Host, c.size, buffer);
      pool.FreeBuffer(&lent);
    }
    EXPECT_EQ(Held(pool.CreateMemoryObject(eMemoryType_Host, c.size)) != nullptr, c.buffer);
  }
}

TEST_F(CUDAAllocator, ImagesOfEachKindAndLayout) {
  HLXOptraCUDAMemoryAllocator pool(1, -1, 1 << 20);
  // Each request is for a 64 x 32 view. Top-bottom doubles the height and side-by-side the width,
  // while layout 5 changes neither. Stride 0 means tight rows, 64 x 3 = 192; a given 256 is kept,
  // but the side-by-side row's 999 gives way to 128 x 6 = 768.
  struct Case {
    std::uint32_t kind;
    bool rgb48;
    EStereoscopicImageType layout;
    std::uint64_t stride;
    std::uint64_t width, height, wantStride;
  } const cases[] = {
      {eMemoryType_Host, false, eStereoscopicImage_Single, 0, 64, 32, 192},
      {eMemoryType_Host, false, eStereoscopicImage_Single, 256, 64, 32, 256},
      {eMemoryType_HostPinned, false, eStereoscopicImage_TopBottom, 0, 64, 64, 192},
      {eMemoryType_GPU, true, eStereoscopicImage_SideBySide, 999, 128, 32, 768},
      {eMemoryType_Host, true, EStereoscopicImageType(5), 0, 64, 32, 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.layout));
    HLXImageObject* made = c.rgb48 ? static_cast<HLXImageObject*>(pool.CreateImageObject_RGB48(c.kind, 64, 32, c.stride, c.layout))
                                   : pool.CreateImageObject_RGB24(c.kind, 64, 32, c.stride, c.layout);
    // Takes ownership before the assertion, so an early return still releases the image.
    Held image(made);
    ASSERT_TRUE(made && made->GetBuffer());
    EXPECT_EQ(made->GetMemoryType(), c.kind);
    EXPECT_EQ(made->width, c.width);
    EXPECT_EQ(made->height, c.height);
    EXPECT_EQ(made->stride, c.wantStride);
    EXPECT_EQ(made->GetSize(), c.wantStride * c.height);
    EXPECT_EQ(made->pixelFormat, c.rgb48 ? eImagePixelFormat_RGB48 : eImagePixelFormat_RGB24);
    EXPECT_EQ(made->fullRange, 1);
  }
  // A refusal is a null pointer, not an object without a buffer. The GPU kind that works for RGB
  // above is refused for both YCbCr formats.
  EXPECT_EQ(pool.CreateImageObject_RGB24(3, 64, 32, 0), nullptr);
  EXPECT_EQ(pool.CreateImageObject_RGB24(eMemoryType_Host, 64, 32, 10), nullptr);  // shorter than a row
  EXPECT_EQ(pool.CreateImageObject_YCbCr444_10(eMemoryType_GPU, 64, 32, 0, 1, 1), nullptr);
  EXPECT_EQ(pool.CreateImageObject_NV12(eMemoryType_GPU, 64, 32, 0, 1, 1), nullptr);
}

TEST_F(CUDAAllocator, OnlyTwoViewLayoutsAreCleared) {
  HLXOptraCUDAMemoryAllocator pool(1, -1, 1 << 16);
  // Tells whether creation left the previous frame's bytes alone, then fills the image with 0xAB
  // for the next call. The image is released on return, which frees the buffer for that call.
  auto dirty = [&](EStereoscopicImageType layout) {
    Held image(pool.CreateImageObject_RGB24(eMemoryType_Host, 16, 8, 0, layout));
    EXPECT_TRUE(image);
    const auto* bytes = static_cast<const std::uint8_t*>(image->GetBuffer());
    const bool untouched = bytes[0] == 0xAB;
    std::memset(image->GetBuffer(), 0xAB, image->GetSize());
    return untouched;
  };
  // Only primes the buffer: what it held before is unknown, so the answer is dropped.
  dirty(eStereoscopicImage_Single);
  // The one pool buffer comes back each time, as the last frame left it.
  EXPECT_TRUE(dirty(eStereoscopicImage_Single));
  EXPECT_FALSE(dirty(eStereoscopicImage_TopBottom));
  EXPECT_FALSE(dirty(eStereoscopicImage_SideBySide));
}

TEST_F(CUDAAllocator, PinnedCopiesOfImagesOnly) {
  HLXOptraCUDAMemoryAllocator pool(0);
  Held image(pool.CreateImageObject_RGB24(eMemoryType_GPU, 8, 4, 0));
  ASSERT_TRUE(image);
  std::memset(image->GetBuffer(), 0x3C, image->GetSize());  // host device: device memory is host memory
  std::uint64_t stride = 0;
  void* copy = pool.CopyImageToPinnedHost(image.get(), &stride);
  ASSERT_NE(copy, nullptr);
  // 8 pixels x 3 bytes give rows of 24, and 4 rows make 96 bytes, so index 95 below is the last
  // byte of the copy.
  EXPECT_EQ(stride, 24u);
  EXPECT_EQ(static_cast<std::uint8_t*>(copy)[95], 0x3C);
  pool.FreePinnedHost(copy);
  // The same 96 bytes of device memory, but not an image, so only the kind of object can be the
  // reason for the refusal.
  Held plain(pool.CreateMemoryObject(eMemoryType_GPU, 96));
  ASSERT_TRUE(plain);
  EXPECT_EQ(pool.CopyImageToPinnedHost(plain.get(), &stride), nullptr);
  EXPECT_EQ(pool.CopyImageToPinnedHost(nullptr, &stride), nullptr);
}

TEST_F(CUDAAllocator, DeviceFailuresGiveNoObject) {
  // A copy of the working table with its two allocation calls replaced; everything else still
  // succeeds.
  HLXCudaRuntimeTable failing = HLXHostCudaRuntime();
  failing.allocate = [](void**, std::size_t) { return int(kHLXCudaErrorMemoryAllocation); };
  failing.hostAlloc = [](void**, std::size_t) { return int(kHLXCudaErrorMemoryAllocation); };
  HLXSetCudaRuntimeTable(&failing);
  HLXOptraCUDAMemoryAllocator pool(0);
  for (std::uint32_t kind : {eMemoryType_HostPinned, eMemoryType_GPU}) {
    HLXMemoryObject probe(nullptr, kind, 64, nullptr);
    std::int32_t error = 0;
    EXPECT_EQ(pool.AllocateBuffer(&probe, &error), nullptr);
    // The device's own error code comes through unchanged, unlike the -2 for an oversized pool
    // request.
    EXPECT_EQ(error, kHLXCudaErrorMemoryAllocation);
    EXPECT_EQ(pool.CreateMemoryObject(kind, 64), nullptr);
  }
}

}  // namespace
