/*
 * Tests the NVENC memory allocator without a GPU, against a fake encoder whose device memory is
 * ordinary heap memory. The allocator asks the encoder for the surface pitch, for device buffers
 * and for copies; the fake records each request, and the tests compare those records with the
 * images that come back. Two kinds of image are kept apart: allocated ones, whose buffer goes back
 * to the encoder on Release, and surface images, which only borrow the encoder's input surface.
 * The fake must outlive the allocator and its images, so each test declares it first.
 */
#include "libs/mp4mux/tracks/HLXNVEncMemoryAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "libs/codec/HLXNVEncoder.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"

namespace {

// An encoder whose device is host memory: it counts what the allocator asks.
class FakeNVEncoder : public HLXNVEncoder {
 public:
  ~FakeNVEncoder() override {
    // Frees what a test left behind, for example when an ASSERT ended it before the images were
    // released.
    for (void* buffer : live) std::free(buffer);
  }
  // The session and encoding calls simply fail; only the surface, copy and buffer calls below do
  // any work for the allocator.
  bool Initialize(const HLXH264EncodeParam&, HLXH264VideoEncoder::OutputCallback, void*) override { return false; }
  bool Encode(std::int64_t, hlx::mf::Sample*) override { return false; }
  hlx::mf::HRESULT CreateInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>&) override { return hlx::mf::E_FAIL; }
  hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>&, std::int64_t,
                                     std::shared_ptr<hlx::mf::Sample>&) override {
    return hlx::mf::E_FAIL;
  }
  bool InitializeOnDevice(std::uint32_t, const HLXH264EncodeParam&, OutputCallback, void*) override { return false; }
  bool EncodeFrame(std::int64_t, const void*, std::uint64_t) override { return false; }
  void* AcquireInputSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) override {
    // The same surface is handed out whatever size is asked for; the size is only noted, so that
    // tests can check what the allocator requested.
    surfaceRequests.push_back({width, height});
    *pitch = surfacePitch;
    return surface.data();
  }
  bool SurfaceTransfer1(void* device, const void* host, std::uint64_t size) override {
    // Each of the three copies has its own counter, so a test can tell which direction the
    // allocator chose even though all of them are a memcpy here.
    ++hostToDevice;
    std::memcpy(device, host, size);
    return true;
  }
  bool SurfaceTransfer2(void* device, const void* source, std::uint64_t size) override {
    ++deviceToDevice;
    std::memcpy(device, source, size);
    return true;
  }
  bool SurfaceTransfer3(void* host, const void* device, std::uint64_t size) override {
    ++deviceToHost;
    std::memcpy(host, device, size);
    return true;
  }
  bool AllocateSurfaceBuffer(void** buffer, std::uint64_t size, std::uint64_t) override {
    // Noted before the refusal, so an empty list proves that the allocator never asked, not merely
    // that it was turned down.
    requested.push_back(size);
    if (failAllocations || size == 0) return false;
    *buffer = std::malloc(size);
    live.insert(*buffer);
    return *buffer != nullptr;
  }
  bool FreeSurfaceBuffer(void* buffer, std::uint64_t, std::uint64_t) override {
    freed.push_back(buffer);
    // A buffer stays in the live set from its allocation until it is freed, so an empty set at the
    // end of a test means that nothing leaked.
    live.erase(buffer);
    std::free(buffer);
    return true;
  }
  bool Drain(bool, std::int64_t) override { return false; }
  int Flush(std::int64_t, std::int64_t) override { return -1; }
  void Close() override {}
  void* QuerySurface(void*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t*) override { return nullptr; }

  uint32_t surfacePitch = 4096;
  // Room for 64 rows of 4096 bytes. Larger pictures are only measured in these tests; the copies
  // move 100 bytes at most.
  std::vector<uint8_t> surface = std::vector<uint8_t>(4096 * 64);
  std::vector<std::pair<uint32_t, uint32_t>> surfaceRequests;
  std::vector<uint64_t> requested;
  std::vector<void*> freed;
  std::set<void*> live;
  bool failAllocations = false;
  int hostToDevice = 0;
  int deviceToDevice = 0;
  int deviceToHost = 0;
};

const auto kSingle = static_cast<EStereoscopicImageType>(1);

TEST(NVEncAllocator, LearnsTheSurfacePitchOnCreation) {
  FakeNVEncoder encoder;
  HLXNVEncMemoryAllocator allocator(&encoder, 3840, 1920);
  // The constructor acquires the surface once, with the picture size it was given, and keeps the
  // pitch it learns for the images made later.
  EXPECT_EQ(allocator.GetSurfacePitch(), 4096u);
  ASSERT_EQ(encoder.surfaceRequests.size(), 1u);
  EXPECT_EQ(encoder.surfaceRequests[0], std::make_pair(3840u, 1920u));
  // UINT32_MAX stands for no image made yet.
  EXPECT_EQ(allocator.GetLastImageKind(), UINT32_MAX);
}

TEST(NVEncAllocator, DeviceImagesTakeTheirFrameFromTheLayout) {
  struct Case {
    uint32_t layout, width, height;
    bool nv12;
    uint64_t frameWidth, frameHeight, size;
  } cases[] = {
      {1, 3840, 1920, true, 3840, 1920, 1920ull * 4096 * 3 / 2},
      {2, 3840, 1920, true, 3840, 3840, 3840ull * 4096 * 3 / 2},
      {101, 3840, 1920, false, 7680, 1920, 1920ull * 4096 * 3},
      {104, 1920, 960, false, 1920, 960, 960ull * 4096 * 3},
  };
  for (const Case& c : cases) {
    FakeNVEncoder encoder;
    HLXNVEncMemoryAllocator allocator(&encoder, c.width, c.height);
    const auto layout = static_cast<EStereoscopicImageType>(c.layout);
    // The cast gives both branches of the conditional the same pointer type. The 123 is a stride
    // that the allocator must ignore in favour of the surface pitch.
    HLXImageObjectYCbCrDevice* image =
        c.nv12 ? static_cast<HLXImageObjectYCbCrDevice*>(
                     allocator.CreateImageObject_NV12(eMemoryType_GPU, c.width, c.height, 123, layout, 2, 0))
               : allocator.CreateImageObject_YCbCr444_10(eMemoryType_GPU, c.width, c.height, 123, layout, 2, 0);
    ASSERT_NE(image, nullptr) << c.layout;
    EXPECT_EQ(image->width, c.frameWidth);
    EXPECT_EQ(image->height, c.frameHeight);
    EXPECT_EQ(image->stride, 4096u);  // the caller's stride is not used
    EXPECT_EQ(image->GetSize(), c.size);
    EXPECT_EQ(image->pixelFormat, c.nv12 ? eImagePixelFormat_NV12 : eImagePixelFormat_YCbCr444_10);
    EXPECT_EQ(image->origin, eImageBufferOrigin_Allocated);
    EXPECT_EQ(image->colorMatrix, 2u);
    EXPECT_EQ(image->fullRange, 0);
    EXPECT_EQ(allocator.GetLastImageKind(), c.nv12 ? 5u : 7u);
    ASSERT_EQ(encoder.requested.size(), 1u);
    EXPECT_EQ(encoder.requested[0], c.size);
    // Release drops the only reference, which must return the device buffer to the encoder exactly
    // once.
    image->Release();
    EXPECT_EQ(encoder.freed.size(), 1u);
  }
}

TEST(NVEncAllocator, RefusesWhatItCannotMake) {
  FakeNVEncoder encoder;
  HLXNVEncMemoryAllocator allocator(&encoder, 64, 64);
  // Plain memory objects and RGB images are refused even for GPU memory, and the YCbCr images
  // below for host and pinned memory.
  EXPECT_EQ(allocator.CreateMemoryObject(eMemoryType_GPU, 100), nullptr);
  EXPECT_EQ(allocator.CreateImageObject_RGB24(eMemoryType_GPU, 64, 64, 0, kSingle), nullptr);
  EXPECT_EQ(allocator.CreateImageObject_RGB48(eMemoryType_GPU, 64, 64, 0, kSingle), nullptr);
  EXPECT_EQ(allocator.CreateImageObject_NV12(eMemoryType_Host, 64, 64, 0, kSingle, 1, 1), nullptr);
  EXPECT_EQ(allocator.GetLastImageKind(), 5u);  // set before the memory kind is looked at
  EXPECT_EQ(allocator.CreateImageObject_YCbCr444_10(eMemoryType_HostPinned, 64, 64, 0, kSingle, 1, 1), nullptr);
  EXPECT_EQ(allocator.CreateSurfaceImage_NV12(eMemoryType_Host, 64, 64, 0, kSingle, 1, 1), nullptr);
  // Layout 7 has no frame: nothing to ask the device for, and no image.
  EXPECT_EQ(allocator.CreateImageObject_NV12(eMemoryType_GPU, 64, 64, 0, static_cast<EStereoscopicImageType>(7), 1, 1),
            nullptr);
  // All the refusals so far were decided by the allocator itself. The next one passes its checks
  // and fails in the encoder.
  EXPECT_TRUE(encoder.requested.empty());
  encoder.failAllocations = true;
  EXPECT_EQ(allocator.CreateImageObject_NV12(eMemoryType_GPU, 64, 64, 0, kSingle, 1, 1), nullptr);
  // No buffer was obtained, so none may be given back.
  EXPECT_TRUE(encoder.freed.empty());
}

TEST(NVEncAllocator, AllocateBufferReportsWhyItFailed) {
  FakeNVEncoder encoder;
  HLXNVEncMemoryAllocator allocator(&encoder, 64, 64);
  HLXMemoryObject host(nullptr, eMemoryType_Host, 16, nullptr);
  // Collects the debug output from here on, so that the message of the refused host request can be
  // looked for.
  tracks_test::DebugCapture capture;
  int32_t error = 0;
  EXPECT_EQ(allocator.AllocateBuffer(&host, &error), nullptr);
  // The two failures have their own codes: -1 for a memory kind that is not supported, -10 when
  // the encoder could not provide the buffer. Success sets the code back to 0.
  EXPECT_EQ(error, -1);
  EXPECT_NE(capture.Text().find("Not eMemoryType_GPU is Not Supported\n"), std::string::npos);
  HLXMemoryObject device(nullptr, eMemoryType_GPU, 16, nullptr);
  encoder.failAllocations = true;
  EXPECT_EQ(allocator.AllocateBuffer(&device, &error), nullptr);
  EXPECT_EQ(error, -10);
  encoder.failAllocations = false;
  void* buffer = allocator.AllocateBuffer(&device, &error);
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(error, 0);
  // No image owns this buffer, so the test returns it by hand; the fake ignores the two zeros.
  encoder.FreeSurfaceBuffer(buffer, 0, 0);
}

TEST(NVEncAllocator, EachImageReturnsItsOwnBufferWhateverWasMadeLast) {
  FakeNVEncoder encoder;
  HLXNVEncMemoryAllocator allocator(&encoder, 64, 64);
  auto* deep = allocator.CreateImageObject_YCbCr444_10(eMemoryType_GPU, 64, 64, 0, kSingle, 1, 1);
  auto* nv12 = allocator.CreateImageObject_NV12(eMemoryType_GPU, 64, 64, 0, kSingle, 1, 1);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(nv12, nullptr);
  // The NV12 image was made last, so the remembered kind is 5 while the 4:4:4 image of kind 7 is
  // released first. A release that went by the last kind, not by the image's own record, would be
  // caught here.
  EXPECT_EQ(allocator.GetLastImageKind(), 5u);
  // The addresses are taken now because the images must not be touched after their Release.
  void* deepBuffer = deep->GetBuffer();
  void* nv12Buffer = nv12->GetBuffer();
  deep->Release();
  ASSERT_EQ(encoder.freed.size(), 1u);
  EXPECT_EQ(encoder.freed[0], deepBuffer);
  nv12->Release();
  ASSERT_EQ(encoder.freed.size(), 2u);
  EXPECT_EQ(encoder.freed[1], nv12Buffer);
  EXPECT_TRUE(encoder.live.empty());
}

TEST(NVEncAllocator, SurfaceImagesAreTheEncodersAndCopyThroughIt) {
  FakeNVEncoder encoder;
  // Has to be set before the allocator is constructed, since the pitch is read there.
  encoder.surfacePitch = 256;
  HLXNVEncMemoryAllocator allocator(&encoder, 160, 64);
  auto* surface = allocator.CreateSurfaceImage_NV12(eMemoryType_GPU, 160, 32, 0,
                                                    static_cast<EStereoscopicImageType>(2), 1, 0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetBuffer(), encoder.surface.data());
  EXPECT_EQ(surface->origin, eImageBufferOrigin_EncoderSurface);
  // Layout 2 stacks two pictures of 32 rows into a frame of 64, so the size is 64 * 256 * 3 / 2 =
  // 24576 bytes.
  EXPECT_EQ(surface->height, 64u);
  EXPECT_EQ(surface->stride, 256u);
  EXPECT_EQ(surface->GetSize(), 64u * 256 * 3 / 2);
  // The surface is requested with the picture's 32 rows, not the frame's 64. The last entry is
  // looked at because the constructor made a request of its own.
  EXPECT_EQ(encoder.surfaceRequests.back(), std::make_pair(160u, 32u));
  std::vector<uint8_t> bytes(100, 7);
  EXPECT_TRUE(surface->CopyFromHostMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(encoder.hostToDevice, 1);
  std::vector<uint8_t> back(100, 0);
  EXPECT_TRUE(surface->CopyToHostMemory(back.data(), back.size()));
  // The bytes went to the surface and back through the encoder's copy calls, so equality shows
  // that both directions use the same memory.
  EXPECT_EQ(back, bytes);
  auto* deep = allocator.CreateSurfaceImage_YCbCr444_10(eMemoryType_GPU, 160, 64, 0, kSingle, 1, 0);
  ASSERT_NE(deep, nullptr);
  // Three full planes of 64 rows at the pitch of 256 make 49152 bytes.
  EXPECT_EQ(deep->GetSize(), 64u * 256 * 3);
  EXPECT_TRUE(deep->CopyFromDeviceMemory(surface->GetBuffer(), 64));
  EXPECT_EQ(encoder.deviceToDevice, 1);
  surface->Release();
  deep->Release();
  // The surface belongs to the encoder, so releasing its images must not free anything.
  EXPECT_TRUE(encoder.freed.empty());
}

}  // namespace
