// The raw-movie SDK binding and the reader's allocators against a recording
// SDK: loading by path, the missing entry point, the file version, the one
// initialisation, the process and the blocks of a context, the development
// calls, and what the two allocators make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libs/stabreader/HLXReaderImageObjects.h"
#include "libs/stabreader/KrxSdkBinding.h"
#include "libs/stabreader/tests/FakeKrxSdkState.h"
#include "platform/debug/Debug.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace {

std::string FakePath(const char* name) { return std::string(HLX_BIN_DIR "/lib") + name + ".so"; }
std::u16string Wide(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }

// Collects the debugger output while it lives.
class DebugTexts {
 public:
  DebugTexts() {
    // The capture holds this, so the object must stay where it was built. The destructor installs
    // an empty capture before texts is destroyed.
    hlx::debug::SetCapture([this](std::string_view text) { texts.emplace_back(text); });
  }
  ~DebugTexts() { hlx::debug::SetCapture({}); }
  // Counts texts, not occurrences: a text that holds the part twice adds one.
  int Count(const std::string& part) const {
    return int(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
  }
  std::vector<std::string> texts;
};

class KrxBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader under test opens the same path. Both must reach the one loaded module, or state
    // would not show the calls made through the loader.
    ASSERT_TRUE(stateModule.Open(FakePath("hlx_fake_krxsdk")));
    state = stateModule.Function<FakeKrxState* (*)()>("FakeKrxSdkState")();
    *state = FakeKrxState{};
  }
  // state points into this module, so the library has to stay open while a test reads it.
  hlx::dynlib::Library stateModule;
  FakeKrxState* state = nullptr;
};

TEST_F(KrxBinding, LoadsEveryEntryPointAndTheFileVersion) {
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk")));
  ASSERT_TRUE(loader.IsLoaded());
  EXPECT_EQ(loader.Version(), (std::vector<std::uint16_t>{3, 1, 4, 15}));
  for (const char* name : kKrxSdkEntryPoints) EXPECT_NE(loader.Find(name), nullptr) << name;
  EXPECT_EQ(loader.Find("KrxGetWBGain"), nullptr);  // not one of the reader's
}

TEST_F(KrxBinding, AnSdkWithoutDeviceDeallocateStaysUnloaded) {
  DebugTexts debug;
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk_nodealloc")));
  EXPECT_FALSE(loader.IsLoaded());
  // The count of all lookup errors is 1 as well, so the other entry points were found and the
  // failure comes from the one missing name.
  EXPECT_EQ(debug.Count("GetProcAddress"), 1);
  EXPECT_EQ(debug.Count("GetProcAddress(KrxDeviceDeallocate) Error"), 1);
  // A handle over it finds nothing and the SDK does not initialise.
  KrxSdkHandle handle(&loader);
  EXPECT_FALSE(InitializeKrxSdk(&handle));
  EXPECT_FALSE(InitializeKrxSdk(nullptr));
}

TEST_F(KrxBinding, AFileWithoutVersionStillLoads) {
  DebugTexts debug;
  // Only the constructor runs under the capture, so what the assertions print later cannot end up
  // in err.
  testing::internal::CaptureStderr();
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk_noversion")));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loader.IsLoaded());
  EXPECT_EQ(loader.Version(), (std::vector<std::uint16_t>{0, 0, 0, 0}));
  // The missing version is a trace line, never text on the user's terminal.
  EXPECT_EQ(debug.Count("GetFileVersionInfoSizeExW Error : 61"), 1);
  EXPECT_EQ(err, "");
}

TEST_F(KrxBinding, RelativeAndMissingPathsAreNotLoaded) {
  // Two relative paths, with and without a directory, then a file that is not there. All three
  // must give the same load error, exactly once each.
  for (const char* path : {"libhlx_fake_krxsdk.so", "bin/libhlx_fake_krxsdk.so", HLX_BIN_DIR "/libNoSuchSdk.so"}) {
    DebugTexts debug;
    KrxSdkLoader loader(Wide(path));
    EXPECT_FALSE(loader.IsLoaded()) << path;
    EXPECT_EQ(debug.Count("LoadLibraryW(KrxSdk) Error"), 1) << path;
  }
}

TEST_F(KrxBinding, TheSdkInitialisesOnce) {
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk")));
  KrxSdkHandle handle(&loader);
  // Any non-zero result would do as a refusal. It must not be remembered: the second call has to
  // reach the SDK again, and only after a success does the handle answer by itself.
  state->initialiseResult = 6;
  EXPECT_FALSE(InitializeKrxSdk(&handle));
  state->initialiseResult = 0;
  EXPECT_TRUE(InitializeKrxSdk(&handle));
  EXPECT_TRUE(InitializeKrxSdk(&handle));
  EXPECT_EQ(state->initialiseCalls, 2);  // the refused call, then one success
}

TEST_F(KrxBinding, ProcessOnTheCpuOrOnADevice) {
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk")));
  KrxSdkHandle handle(&loader);
  const struct {
    bool gpu;
    std::uint32_t device;
    unsigned mode, mask, onDevice;
  } cases[] = {{false, 5, 1, 0, 0}, {true, 2, 2, 4, 1}, {true, 0, 2, 1, 1}};
  for (const auto& c : cases) {
    // Built inside the loop so that each round ends its context and releases its process; the
    // three releases counted after the loop depend on this.
    KrxDevelopContext context;
    ASSERT_TRUE(openContext(&handle, context, 640, 320, {1, 2, 3}, {4, 5}, c.gpu, c.device));
    EXPECT_EQ(std::vector<unsigned>(state->createArgs, state->createArgs + 5),
              (std::vector<unsigned>{0x00010002, c.mode, c.mask, 3, 4}));
    EXPECT_EQ(context.onDevice, c.onDevice);
    ASSERT_NE(context.allocator, nullptr);
    EXPECT_EQ(context.allocator->DeviceNumber(), c.gpu ? c.device : 0u);
    // The blocks as the SDK reads them.
    const std::vector<std::uint32_t> develop(context.developParams.begin(), context.developParams.end());
    // Equal to the size of the block in bytes: 28 words of 4 bytes. The image block below has 16
    // words and so starts with 64.
    EXPECT_EQ(develop[0], 112u);
    EXPECT_EQ(develop[1], 0x00040102u);
    EXPECT_EQ(develop[11], 5u);   // +44 output code
    EXPECT_EQ(develop[17], 2u);   // +68
    EXPECT_EQ(develop[18], 1u);   // +72
    EXPECT_EQ(context.imageInfo[0], 64u);
    EXPECT_EQ(context.imageInfo[7], 640u);  // +28 width
    EXPECT_EQ(context.imageInfo[8], 320u);  // +32 height
    EXPECT_EQ(context.imageInfo[13], 0x00020001u);
    EXPECT_EQ(context.imageInfo[15], 1u);
  }
  EXPECT_EQ(state->releaseCalls, 3);
}

TEST_F(KrxBinding, DevelopmentPassesThePackAndTheOutputKind) {
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk")));
  KrxSdkHandle handle(&loader);
  KrxDevelopContext context;
  ASSERT_TRUE(openContext(&handle, context, 8, 4, std::vector<std::uint8_t>(40, 1), std::vector<std::uint8_t>(96, 2),
                          false, 0));
  std::uint32_t w = 0, h = 0;
  // The three lengths differ, so a mixed-up pack entry shows. 40 and 96 were given to openContext,
  // while these 17 bytes arrive with the call.
  const std::vector<std::uint8_t> metadata(17, 3), video(64, 4);
  ASSERT_TRUE(getOutputSize(context, metadata, w, h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(std::vector<int>(state->packKinds, state->packKinds + 3), (std::vector<int>{1, 2, 0x10001}));
  EXPECT_EQ(std::vector<unsigned>(state->packLengths, state->packLengths + 3), (std::vector<unsigned>{40, 96, 17}));

  HLXStdLibMemoryAllocatorForVRStab heap;
  HLXImageObject_AYCbCr16* ay = heap.CreateImageObject_AYCbCr16(0, 8, 4, 8 * 8, kTransferRaw14);
  ASSERT_TRUE(developAYCbCr16(context, video, metadata, *ay));
  // The third argument is the stride of the target: 8 pixels of 8 bytes make 64 here, and 8 pixels
  // of 3 bytes make 24 for the RGB frame below.
  EXPECT_EQ(std::vector<unsigned>(state->imageArgs, state->imageArgs + 4), (std::vector<unsigned>{16, 4, 64, 20}));
  ay->Release();

  // The first argument picks the memory: 2 is device memory and 0, used further down, is host
  // memory. Word 14 of the image block follows it with 2 and 1.
  HLXImageObject_RGB24* rgb = context.allocator->CreateImageObject_RGB24(2, 8, 4, 24, eStereoscopicImage_Single);
  context.rgbFormat = 2;
  ASSERT_TRUE(developRGB24(context, video, metadata, *rgb));
  EXPECT_EQ(std::vector<unsigned>(state->imageArgs, state->imageArgs + 4), (std::vector<unsigned>{8, 3, 24, 2}));
  EXPECT_EQ(state->imageBlock[14], 2u);  // +56: the target is device memory
  // The buffer goes back through the allocator that made it, so the image must be released while
  // context still lives.
  rgb->Release();

  // A refusal is reported with the SDK's text.
  DebugTexts debug;
  state->imageResult = 3;
  HLXImageObject_RGB24* host = context.allocator->CreateImageObject_RGB24(0, 8, 4, 24, eStereoscopicImage_Single);
  EXPECT_FALSE(developRGB24(context, video, metadata, *host));
  // The refused call did reach the SDK: its image block was recorded, now with the word for host
  // memory.
  EXPECT_EQ(state->imageBlock[14], 1u);
  EXPECT_EQ(debug.Count("KrxGetImage Error ; krxErr=0x00000003, buf=fake refusal"), 1);
  host->Release();
}

TEST_F(KrxBinding, SdkAllocatorBuffers) {
  KrxSdkLoader loader(Wide(FakePath("hlx_fake_krxsdk")));
  KrxSdkHandle handle(&loader);
  // Only the address matters; it stands in for a process and is compared with what the SDK
  // receives.
  int process = 0;
  HLXKrxSdkMemoryAllocatorEx cpu(&handle, 0, &process);
  // Host memory of a layout other than 1 is cleared; device memory is not.
  HLXImageObject_RGB24* host = cpu.CreateImageObject_RGB24(0, 4, 6, 16, eStereoscopicImage_TopBottom);
  ASSERT_NE(host, nullptr);
  // 6 rows of 16 bytes. Four RGB24 pixels need just 12, so the caller's stride counts and not the
  // width.
  EXPECT_EQ(state->allocateArgs[0], 96u);  // height x the given stride
  EXPECT_EQ(state->allocateArgs[1], 2u);
  EXPECT_EQ(state->allocateArgs[2], 0u);  // on the CPU: device 0
  EXPECT_EQ(state->allocateProcess, &process);
  const auto* h = static_cast<const std::uint8_t*>(host->GetBuffer());
  EXPECT_TRUE(std::all_of(h, h + 96, [](std::uint8_t b) { return b == 0; }));
  HLXImageObject_RGB24* device = cpu.CreateImageObject_RGB24(2, 4, 6, 16, eStereoscopicImage_TopBottom);
  const auto* d = static_cast<const std::uint8_t*>(device->GetBuffer());
  // 0x77 is what the SDK's block held on arrival, which shows that the allocator wrote nothing.
  // Reading it directly works because the recording SDK's device memory is ordinary memory.
  EXPECT_TRUE(std::all_of(d, d + 96, [](std::uint8_t b) { return b == 0x77; }));
  host->Release();
  device->Release();
  // One for each image: releasing the last reference returns the buffer to the SDK, for host and
  // device memory alike.
  EXPECT_EQ(state->deviceDeallocateCalls, 2);

  // A size beyond 32 bits gets no buffer and never reaches the SDK.
  const int before = state->deviceAllocateCalls;
  // 70000 rows of 420000 bytes are 29,400,000,000, far above 4,294,967,295. The image object is
  // still made, so a caller has to check GetBuffer and not just the object, and must release it.
  HLXImageObject_RGB48* huge = cpu.CreateImageObject_RGB48(0, 70000, 70000, 420000, eStereoscopicImage_Single);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->GetBuffer(), nullptr);
  EXPECT_EQ(state->deviceAllocateCalls, before);
  {
    // The low 32 bits of this size are all 0, so a size cut to 32 bits would ask the SDK for 0
    // bytes instead of being refused.
    HLXMemoryObject probe(nullptr, 0, 1ull << 33, nullptr);
    std::int32_t error = 0;
    EXPECT_EQ(cpu.AllocateBuffer(&probe, &error), nullptr);
    EXPECT_EQ(error, HLXKrxSdkMemoryAllocatorEx::kSizeBeyond32Bits);
  }
  huge->Release();
  // The SDK's refusal lands in the error word.
  state->allocateResult = 5;
  // 64 bytes pass the size check, so this request reaches the SDK and its result 5 comes back
  // unchanged.
  HLXMemoryObject probe(nullptr, 0, 64, nullptr);
  std::int32_t error = 0;
  EXPECT_EQ(cpu.AllocateBuffer(&probe, &error), nullptr);
  EXPECT_EQ(error, 5);
  // Here no object is returned at all, unlike huge above, which was an object without a buffer.
  EXPECT_EQ(cpu.CreateMemoryObject(0, 64), nullptr);
  EXPECT_EQ(cpu.CreateImageObject_NV12(0, 4, 4, 4, eStereoscopicImage_Single, 1, 1), nullptr);
}

TEST(ReaderAllocator, LumaAndAYCbCr16OnTheHeapOnly) {
  HLXStdLibMemoryAllocatorForVRStab heap;
  // Memory kinds 1 and 2 are refused with no object; the calls below succeed with kind 0.
  EXPECT_EQ(heap.CreateImageObject_Luma(1, 8, 8, 32, 1), nullptr);
  EXPECT_EQ(heap.CreateImageObject_AYCbCr16(2, 8, 8, 64, -1), nullptr);
  // Ten floats take 40 bytes and the stride pads them to 48, so three rows make the 144 bytes
  // checked below.
  HLXImageObject_Luma<float>* luma = heap.CreateImageObject_Luma(0, 10, 3, 48, 6);
  ASSERT_NE(luma, nullptr);
  EXPECT_EQ(luma->pixelFormat, 5u);
  EXPECT_EQ(luma->GetSize(), 144u);
  EXPECT_EQ(luma->layout, eStereoscopicImage_Single);
  EXPECT_EQ(luma->transferKind, 6);
  EXPECT_EQ(luma->fullRange, 1);
  EXPECT_NE(luma->GetBuffer(), nullptr);
  luma->Release();
  HLXImageObject_AYCbCr16* ay = heap.CreateImageObject_AYCbCr16(0, 10, 3, 80, -1);
  ASSERT_NE(ay, nullptr);
  EXPECT_EQ(ay->pixelFormat, 6u);
  // Three rows of 80 bytes, each holding 10 pixels of four 16-bit words.
  EXPECT_EQ(ay->GetSize(), 240u);
  ay->Release();
  // The allocator makes no plain memory, RGB or encoder kinds.
  EXPECT_EQ(heap.CreateMemoryObject(0, 16), nullptr);
  EXPECT_EQ(heap.CreateImageObject_RGB24(0, 4, 4, 12), nullptr);
  EXPECT_EQ(heap.CreateImageObject_YCbCr444_10(0, 4, 4, 8, 1, 1), nullptr);
  // A failed heap block: no buffer, errno in the word.
  HLXMemoryObject probe(nullptr, 0, ~0ull >> 1, nullptr);
  // Starts at 0, so a non-zero value afterwards can only come from the failed request for 2^63 - 1
  // bytes.
  std::int32_t error = 0;
  EXPECT_EQ(heap.AllocateBuffer(&probe, &error), nullptr);
  EXPECT_NE(error, 0);
}

}  // namespace
