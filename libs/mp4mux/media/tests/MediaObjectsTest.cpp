/*
 * Checks who owns a buffer, how large it is and who gives it back, for heap objects, wrappers and
 * device images. The heap tests compare geometry with a table and provoke refusals. The wrapper
 * test proves that a foreign buffer survives Release. The device tests use an allocator that keeps
 * its memory on the heap, counts the buffers returned by kind and records the last copy, so the
 * routing can be checked without hardware.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"

// Under the address sanitizer an impossible request must come back as null,
// the way the C library answers it, rather than end the test.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Needs a real buffer unless the size is 0; for an empty range all_of returns true.
bool AllZero(const HLXMemoryObject& object) {
  const auto* bytes = static_cast<const uint8_t*>(object.GetBuffer());
  return std::all_of(bytes, bytes + object.GetSize(), [](uint8_t b) { return b == 0; });
}

// One row of the geometry table: the request comes first, then the expected frame. The layout is a
// plain number so that rows can also use values without an enumerator, such as 3 and 55.
struct RGBCase {
  const char* name;
  uint32_t bytesPerPixel;
  uint32_t width, height;
  uint64_t stride;
  uint32_t layout;
  uint64_t frameWidth, frameHeight, frameStride;
  // False means the contents are not checked, since malloc leaves them unspecified; it does not
  // mean that they must be nonzero.
  bool cleared;
};

class HeapRGBGeometry : public testing::TestWithParam<RGBCase> {};

// Creates one image per table row and compares every public field with the expected frame.
TEST_P(HeapRGBGeometry, FrameStrideSizeAndClearing) {
  const RGBCase& c = GetParam();
  HLXStdLibMemoryAllocator allocator;
  HLXImageObject* image = nullptr;
  if (c.bytesPerPixel == 3) {
    image = allocator.CreateImageObject_RGB24(eMemoryType_Host, c.width, c.height, c.stride,
                                              EStereoscopicImageType(c.layout));
    // The cast fails for a null image as well as for the wrong class, so this one assertion also
    // guards the field reads below.
    ASSERT_NE(dynamic_cast<HLXImageObject_RGB24*>(image), nullptr);
    EXPECT_EQ(image->pixelFormat, eImagePixelFormat_RGB24);
  } else {
    image = allocator.CreateImageObject_RGB48(eMemoryType_Host, c.width, c.height, c.stride,
                                              EStereoscopicImageType(c.layout));
    ASSERT_NE(dynamic_cast<HLXImageObject_RGB48*>(image), nullptr);
    EXPECT_EQ(image->pixelFormat, eImagePixelFormat_RGB48);
  }
  ASSERT_NE(image->GetBuffer(), nullptr);
  EXPECT_EQ(image->width, c.frameWidth);
  EXPECT_EQ(image->height, c.frameHeight);
  EXPECT_EQ(image->stride, c.frameStride);
  // The size follows the stride, not the packed row: 1080 rows of 6000 bytes make 6480000,
  // although the pixels fill only 5760 bytes of each row.
  EXPECT_EQ(image->GetSize(), c.frameHeight * c.frameStride);
  EXPECT_EQ(image->layout, c.layout);
  EXPECT_EQ(image->GetAllocator(), &allocator);
  EXPECT_EQ(image->GetMemoryType(), eMemoryType_Host);
  // The creation calls for RGB take no matrix or range, so the constructor's defaults must still
  // be in place.
  EXPECT_EQ(image->colorMatrix, 0u);
  EXPECT_EQ(image->fullRange, 1);
  EXPECT_EQ(image->reserved[0], 0u);
  EXPECT_EQ(image->reserved[1], 0u);
  if (c.cleared) {
    EXPECT_TRUE(AllZero(*image));
  }
  image->Release();
}

// Rows with the same view show what the layout changes. A stride of 6000 is kept for layout 1, but
// layout 2 returns to the packed 1920 x 3 = 5760 and doubles the height to 2160. Layouts 3 and 55
// leave the view size alone yet still drop the stride and clear the buffer. The 6-byte rows use an
// odd width: 1921 x 6 = 11526.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HeapRGBGeometry,
    testing::Values(
        RGBCase{"Rgb24Packed", 3, 1920, 1080, 0, 1, 1920, 1080, 5760, false},
        RGBCase{"Rgb24TopBottom", 3, 1920, 1080, 0, 2, 1920, 2160, 5760, true},
        RGBCase{"Rgb24SideBySide", 3, 1920, 1080, 0, 101, 3840, 1080, 11520, true},
        RGBCase{"Rgb24OwnStride", 3, 1920, 1080, 6000, 1, 1920, 1080, 6000, false},
        RGBCase{"Rgb24TopBottomIgnoresStride", 3, 1920, 1080, 6000, 2, 1920, 2160, 5760, true},
        RGBCase{"Rgb24OtherLayoutKeepsView", 3, 640, 480, 7000, 3, 640, 480, 1920, true},
        RGBCase{"Rgb24UnknownLayout", 3, 7, 5, 0, 55, 7, 5, 21, true},
        RGBCase{"Rgb48Packed", 6, 1921, 3, 0, 1, 1921, 3, 11526, false},
        RGBCase{"Rgb48SideBySide", 6, 5, 2, 0, 101, 10, 2, 60, true},
        RGBCase{"Rgb48TopBottom", 6, 1, 1, 0, 2, 1, 2, 6, true}),
    [](const testing::TestParamInfo<RGBCase>& info) { return info.param.name; });

TEST(HeapAllocator, ServesHostMemoryOnly) {
  HLXStdLibMemoryAllocator allocator;
  // Values 1 and 2 are the named kinds other than host memory, and 7 has no name; all must be
  // refused in the same way.
  for (uint32_t kind : {1u, 2u, 7u}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(allocator.CreateMemoryObject(kind, 16), nullptr);
    // The four-argument form is inherited. It is visible on this class only through the using
    // declarations, because the overrides would otherwise hide it.
    EXPECT_EQ(allocator.CreateImageObject_RGB24(kind, 4, 4, 0), nullptr);
    EXPECT_EQ(allocator.CreateImageObject_RGB48(kind, 4, 4, 0, eStereoscopicImage_TopBottom),
              nullptr);
  }
  // No YCbCr kinds on the heap, whatever the memory kind.
  for (uint32_t kind : {0u, 2u}) {
    // Kind 0 is host memory, which the allocator does serve, so the refusal here comes from the
    // pixel format.
    EXPECT_EQ(allocator.CreateImageObject_NV12(kind, 16, 16, 0, uint16_t(1), uint8_t(0)), nullptr);
    EXPECT_EQ(allocator.CreateImageObject_YCbCr444_10(kind, 16, 16, 0, uint16_t(9), uint8_t(1)),
              nullptr);
  }
}

TEST(HeapAllocator, MemoryObjectHasItsBuffer) {
  HLXStdLibMemoryAllocator allocator;
  HLXMemoryObject* object = allocator.CreateMemoryObject(eMemoryType_Host, 4096);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->GetBuffer(), nullptr);
  EXPECT_EQ(object->GetSize(), 4096u);
  const HLXMemoryObject& constant = *object;
  // The const and non-const overloads must hand out the same pointer.
  EXPECT_EQ(constant.GetBuffer(), object->GetBuffer());
  std::memset(object->GetBuffer(), 0xAB, 4096);  // the whole buffer is ours
  object->Release();
}

// A request the heap cannot satisfy gives no object rather than an object
// that claims a size over a null buffer.
TEST(HeapAllocator, FailedAllocationGivesNoObject) {
  HLXStdLibMemoryAllocator allocator;
  // Just under 2^63 bytes fits the size field, so the request reaches malloc and fails there. The
  // half-made object must then be deleted, not returned.
  EXPECT_EQ(allocator.CreateMemoryObject(eMemoryType_Host, UINT64_MAX / 2), nullptr);
  // Here the geometry check already refuses: 0xFFFFFFFF rows of 3 x 0xFFFFFFFF bytes come to
  // nearly 3 x 2^64, so malloc is never called.
  EXPECT_EQ(allocator.CreateImageObject_RGB24(eMemoryType_Host, 0xFFFFFFFFu, 0xFFFFFFFFu, 0),
            nullptr);
  EXPECT_EQ(allocator.CreateImageObject_RGB48(eMemoryType_Host, 0xFFFFFFFFu, 0xFFFFFFFFu, 0,
                                              eStereoscopicImage_TopBottom),
            nullptr);
}

TEST(HeapAllocator, AllocateBufferReportsTheRuntimeError) {
  HLXStdLibMemoryAllocator allocator;
  // With a null allocator the constructor allocates nothing, so the probe only carries a size for
  // the direct AllocateBuffer call below.
  auto* probe = new HLXMemoryObject(nullptr, eMemoryType_Host, UINT64_MAX / 2, nullptr);
  // Starting at -1 shows that the call really wrote the error, as neither success nor ENOMEM has
  // that value.
  int32_t error = -1;
  EXPECT_EQ(allocator.AllocateBuffer(probe, &error), nullptr);
  EXPECT_EQ(error, ENOMEM);
  probe->Release();  // the wrapper goes; it owns no buffer
}

TEST(HeapAllocator, GeometryThatCannotBeHeldIsRefused) {
  HLXStdLibMemoryAllocator allocator;
  // A stride shorter than one row of pixels would let readers run past the end.
  EXPECT_EQ(allocator.CreateImageObject_RGB24(eMemoryType_Host, 100, 10, 299), nullptr);
  // One byte short of the 100 x 6 = 600 that a row needs, the closest stride that must fail.
  EXPECT_EQ(allocator.CreateImageObject_RGB48(eMemoryType_Host, 100, 10, 599), nullptr);
  // Frame height times stride beyond 64 bits.
  EXPECT_EQ(allocator.CreateImageObject_RGB24(eMemoryType_Host, 1, 0xFFFFFFFFu, UINT64_MAX / 2),
            nullptr);
  HLXRGBFrameGeometry frame;
  // The stride is long enough for a row, so only the product can fail: 4 x (2^63 - 1) does not fit
  // in 64 bits.
  EXPECT_FALSE(ComputeRGBFrameGeometry(1, 4, UINT64_MAX / 2, eStereoscopicImage_Single, 3, &frame));
  // Stride 0 asks for packed rows: 1 pixel of 3 bytes, times 4 rows, gives 12.
  EXPECT_TRUE(ComputeRGBFrameGeometry(1, 4, 0, eStereoscopicImage_Single, 3, &frame));
  EXPECT_EQ(frame.size, 12u);
}

TEST(HeapAllocator, ReleaseObjectIgnoresNull) {
  // Counts the buffers it frees: releasing null frees nothing, and the
  // allocator goes on serving and freeing afterwards.
  struct CountingAllocator : HLXStdLibMemoryAllocator {
    // FreeBuffer is virtual, so the call made by the object's destructor arrives here. The base
    // version must still run, or the buffer would leak.
    void FreeBuffer(HLXMemoryObject* object) override {
      ++freed;
      HLXStdLibMemoryAllocator::FreeBuffer(object);
    }
    int freed = 0;
  } allocator;
  allocator.ReleaseObject(nullptr);
  EXPECT_EQ(allocator.freed, 0);
  HLXMemoryObject* object = allocator.CreateMemoryObject(eMemoryType_Host, 64);
  ASSERT_NE(object, nullptr);
  allocator.ReleaseObject(object);
  // Exactly one: ReleaseObject deletes the object, and its destructor returns the buffer once.
  EXPECT_EQ(allocator.freed, 1);
}

// A wrapper around a buffer owned by someone else: Release frees only itself.
TEST(Wrapper, ReleaseLeavesTheBufferToItsOwner) {
  // The vector owns these 24 bytes, enough for 4 x 2 pixels of 3 bytes, and must outlive the
  // wrapper.
  std::vector<uint8_t> frame(4 * 2 * 3, 0x5A);
  auto* wrapper = new HLXImageObject_RGB24(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, 4,
                                           2, 12, frame.size(), eStereoscopicImage_Single,
                                           frame.data());
  EXPECT_EQ(wrapper->GetBuffer(), frame.data());
  EXPECT_EQ(wrapper->GetAllocator(), nullptr);
  // With no allocator the object deletes itself, and its destructor skips FreeBuffer.
  wrapper->Release();
  // Reading the bytes again after Release shows that they are intact; a freed buffer would also be
  // freed a second time by the vector.
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST(ColorMatrix, H273CodePoints) {
  EXPECT_EQ(ColorMatrixFromH273(1), eColorMatrix_BT709);
  EXPECT_EQ(ColorMatrixFromH273(9), eColorMatrix_BT2020);
  // Code 2 must give 0 although 2 is the library's own number for BT.2020: the input is an H.273
  // code, not a library number.
  for (uint16_t other : {0, 2, 5, 6, 10, 0xFFFF}) EXPECT_EQ(ColorMatrixFromH273(other), 0u);
}

// A device allocator that records what it was asked, standing in for the
// hardware encoder's allocator.
class RecordingDeviceAllocator : public HLXDeviceMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  // The tests request only the two YCbCr kinds from this allocator, so the other creation
  // operations return null.
  HLXMemoryObject* CreateMemoryObject(uint32_t, uint64_t) override { return nullptr; }
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t, uint32_t, uint32_t, uint64_t,
                                                EStereoscopicImageType) override {
    return nullptr;
  }
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t, uint32_t, uint32_t, uint64_t,
                                                EStereoscopicImageType) override {
    return nullptr;
  }
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t kind, uint32_t width,
                                                            uint32_t height, uint64_t,
                                                            EStereoscopicImageType layout,
                                                            uint32_t matrix,
                                                            uint8_t full) override {
    // The stride is one row of one plane, two bytes per sample, while the size covers three such
    // planes: 4 x 4 pixels give stride 8 and 96 bytes. The caller's stride is ignored.
    auto* image = new HLXImageObject_YCbCr444_10(this, kind, eImagePixelFormat_YCbCr444_10, width,
                                                 height, width * 2, height * width * 6, layout);
    image->origin = eImageBufferOrigin_Allocated;
    // Set after construction because the image constructor resets the matrix to 0 and the range to
    // 1.
    image->colorMatrix = matrix;
    image->fullRange = full;
    return image;
  }
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t kind, uint32_t width,
                                                    uint32_t height, uint64_t,
                                                    EStereoscopicImageType layout,
                                                    uint32_t matrix, uint8_t full) override {
    // A full-size luma plane and a half-size chroma plane: 4 x 4 pixels give 16 + 8 = 24 bytes.
    auto* image = new HLXImageObject_NVENC_NV12(this, kind, eImagePixelFormat_NV12, width, height,
                                                width, height * width * 3 / 2, layout);
    image->origin = eImageBufferOrigin_Allocated;
    image->colorMatrix = matrix;
    image->fullRange = full;
    return image;
  }
  HLXImageObject_YCbCr444_10* CreateSurfaceImage_YCbCr444_10(uint32_t, uint32_t, uint32_t,
                                                             uint64_t, EStereoscopicImageType,
                                                             uint32_t, uint8_t) override {
    return nullptr;
  }
  HLXImageObject_NVENC_NV12* CreateSurfaceImage_NV12(uint32_t, uint32_t, uint32_t, uint64_t,
                                                     EStereoscopicImageType, uint32_t,
                                                     uint8_t) override {
    return nullptr;
  }
  void ReleaseObject(HLXMemoryObject* object) override { delete object; }
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override {
    *error = 0;
    // This form of new throws on failure, so a null buffer never comes from here.
    return ::operator new(object->GetSize());
  }
  void FreeBuffer(HLXMemoryObject* object) override {
    // The kind must still be visible when the buffer comes back.
    if (dynamic_cast<HLXImageObject_NVENC_NV12*>(object) != nullptr) ++freedNV12;
    // An object that had already lost its concrete class would match neither cast and raise only
    // the total.
    if (dynamic_cast<HLXImageObject_YCbCr444_10*>(object) != nullptr) ++freed444;
    ++freedTotal;
    ::operator delete(object->GetBuffer());
  }
  bool CopyFromHostMemory(void* dst, const void* src, uint64_t size) override {
    // The device memory is ordinary heap here, so memcpy can play the part of a transfer.
    std::memcpy(dst, src, size);
    lastCall = "host->device";
    return true;
  }
  bool CopyFromDeviceMemory(void* dst, const void* src, uint64_t size) override {
    std::memcpy(dst, src, size);
    lastCall = "device->device";
    return true;
  }
  bool CopyToHostMemory(void* dst, const void* src, uint64_t size) override {
    std::memcpy(dst, src, size);
    lastCall = "device->host";
    return true;
  }

  int freedNV12 = 0, freed444 = 0, freedTotal = 0;
  // Names the direction of the last copy, so a test can tell which of the three operations was
  // reached, or that none was.
  std::string lastCall;
};

TEST(DeviceKinds, MatrixCodeFormsMapTheCodePoint) {
  RecordingDeviceAllocator allocator;
  // Covers both mapped codes and one unmapped: 9 gives 2, 1 gives 1 and 6 gives 0.
  struct {
    uint16_t code;
    uint32_t matrix;
  } const cases[] = {{9, 2}, {1, 1}, {6, 0}};
  for (const auto& c : cases) {
    HLXImageObject_NVENC_NV12* nv12 =
        allocator.CreateImageObject_NV12(eMemoryType_GPU, 16, 8, 0, c.code, uint8_t(0));
    ASSERT_NE(nv12, nullptr);
    EXPECT_EQ(nv12->colorMatrix, c.matrix) << c.code;
    EXPECT_EQ(nv12->fullRange, 0);
    EXPECT_EQ(nv12->layout, eStereoscopicImage_Single);
    nv12->Release();
    HLXImageObject_YCbCr444_10* yuv =
        allocator.CreateImageObject_YCbCr444_10(eMemoryType_GPU, 16, 8, 0, c.code, uint8_t(1));
    ASSERT_NE(yuv, nullptr);
    EXPECT_EQ(yuv->colorMatrix, c.matrix) << c.code;
    EXPECT_EQ(yuv->fullRange, 1);
    yuv->Release();
  }
}

TEST(DeviceKinds, BufferGoesBackOnceWithTheKindKnown) {
  RecordingDeviceAllocator allocator;
  // Creating and releasing at once leaves the destructors as the only source of FreeBuffer calls.
  allocator.CreateImageObject_NV12(eMemoryType_GPU, 4, 4, 0, uint16_t(1), uint8_t(0))->Release();
  allocator.CreateImageObject_YCbCr444_10(eMemoryType_GPU, 4, 4, 0, uint16_t(1), uint8_t(0))
      ->Release();
  EXPECT_EQ(allocator.freedNV12, 1);
  EXPECT_EQ(allocator.freed444, 1);
  // Two objects, two returns. If the base destructor also handed the buffers back, the total would
  // exceed the sum of the two kinds.
  EXPECT_EQ(allocator.freedTotal, 2);
}

TEST(DeviceKinds, CopiesGoThroughTheDeviceAllocator) {
  RecordingDeviceAllocator allocator;
  HLXImageObject_NVENC_NV12* image =
      allocator.CreateImageObject_NV12(eMemoryType_GPU, 4, 2, 0, uint16_t(1), uint8_t(0));
  // 12 bytes is the exact size of a 4 x 2 NV12 image, 4 x 2 x 3 / 2, so the first copy fills the
  // whole buffer.
  const uint8_t in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(image->CopyFromHostMemory(in, sizeof in));
  EXPECT_EQ(allocator.lastCall, "host->device");
  EXPECT_EQ(std::memcmp(image->GetBuffer(), in, sizeof in), 0);
  uint8_t out[12] = {};
  ASSERT_TRUE(image->CopyToHostMemory(out, sizeof out));
  EXPECT_EQ(allocator.lastCall, "device->host");
  EXPECT_EQ(std::memcmp(out, in, sizeof in), 0);
  // A copy may be shorter than the buffer; only the upper limit is checked.
  ASSERT_TRUE(image->CopyFromDeviceMemory(in, 4));
  EXPECT_EQ(allocator.lastCall, "device->device");
  // More than the buffer holds: refused without a call.
  allocator.lastCall.clear();
  // One byte over the 12 is refused before the allocator is asked, so neither array is read or
  // written past its end.
  EXPECT_FALSE(image->CopyFromHostMemory(in, 13));
  EXPECT_FALSE(image->CopyToHostMemory(out, 13));
  EXPECT_TRUE(allocator.lastCall.empty());
  image->Release();
}

TEST(DeviceKinds, CopiesNeedADeviceAllocatorAndABuffer) {
  uint8_t storage[24] = {};
  uint8_t src[24] = {};
  // A wrapper without an allocator cannot copy.
  auto* wrapper = new HLXImageObject_NVENC_NV12(nullptr, eMemoryType_GPU, eImagePixelFormat_NV12,
                                                4, 4, 4, 24, eStereoscopicImage_Single, storage);
  // The size matches and the buffer exists, so only the null allocator can cause the refusal.
  EXPECT_FALSE(wrapper->CopyFromHostMemory(src, 24));
  wrapper->Release();
  // Neither can an image over a heap allocator.
  HLXStdLibMemoryAllocator heap;
  // Constructed directly because the heap allocator's creation call returns null for this kind.
  // The buffer still comes from the heap through AllocateBuffer.
  auto* heapImage = new HLXImageObject_YCbCr444_10(&heap, eMemoryType_Host,
                                                   eImagePixelFormat_YCbCr444_10, 2, 2, 4, 24,
                                                   eStereoscopicImage_Single);
  ASSERT_NE(heapImage->GetBuffer(), nullptr);
  EXPECT_FALSE(heapImage->CopyFromHostMemory(src, 24));
  EXPECT_FALSE(heapImage->CopyToHostMemory(src, 24));
  heapImage->Release();
  // A device allocator whose object has no buffer cannot either.
  RecordingDeviceAllocator device;
  auto* empty = new HLXImageObject_NVENC_NV12(&device, eMemoryType_GPU, eImagePixelFormat_NV12, 4,
                                              4, 4, 24, eStereoscopicImage_Single, nullptr);
  // One byte lies within the stated size of 24 and the allocator is a device allocator, which
  // leaves the null buffer as the only reason to refuse.
  EXPECT_FALSE(empty->CopyFromDeviceMemory(src, 1));
  // The null buffer still passes through FreeBuffer, where operator delete ignores it.
  empty->Release();
}

}  // namespace
