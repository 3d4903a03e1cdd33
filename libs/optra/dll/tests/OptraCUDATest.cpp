// The CUDA side of the transform library against the stand-in CUDA library:
// binding by absolute path, the choice of implementation, the registry
// switch, the GPU conversions and their fallback to the CPU, the size test,
// the device delivery and the GPU list.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "libs/optra/dll/HLXOptraDLL.h"
#include "libs/optra/dll/HLXOptraImpl_CUDA.h"
#include "libs/optra/dll/tests/FailingAllocations.h"
#include "libs/optra/dll/tests/OptraTestSupport.h"
#include "libs/optra/dll/tests/fake/FakeOptraCUDA.h"
#include "platform/debug/Debug.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

// The key below the user hive that holds the DisableOptraCUDA value.
constexpr const char* kProductKey = "SOFTWARE\\Tovin_Inc_IC\\Halvista";

// Settings of a private, empty user hive for the test.
class CUDATest : public ::testing::Test {
 protected:
  // mkdtemp fills in the pattern in place, so `home` takes the name only afterwards. TearDown
  // removes that folder with everything the test wrote to it.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "optra-cuda-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    ::setenv("HALVISTA_CONFIG_HOME", home.c_str(), 1);
    control = nullptr;
  }
  // The fake library stays loaded between tests, so its switches and counters are put back here;
  // otherwise a failCreate left on would reach the next test. `control` is null in a test that
  // never called Bind.
  void TearDown() override {
    if (control != nullptr) *control = FakeOptraCUDAControl{};
    // A test's capture may refer to variables of the test body, so it must not stay installed for
    // later tests.
    debug::SetCapture(nullptr);
    // With an error_code the removal reports failure through it instead of throwing out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // Binds the stand-in and returns its controls.
  FakeOptraCUDAControl& Bind() {
    // Succeeds both on the first binding and when an earlier test of the same process has already
    // bound the library.
    EXPECT_TRUE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(text::Utf8ToUtf16(HLX_FAKE_CUDA_PATH).c_str()));
    // RTLD_NOLOAD answers a handle only for a library already in the process. That proves the call
    // above loaded it, and it gives the same instance the transform library talks to, so the
    // controls reached through it are the ones in effect.
    void* handle = ::dlopen(HLX_FAKE_CUDA_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto get = reinterpret_cast<FakeOptraCUDAControlFunction>(::dlsym(handle, "FakeOptraCUDA_Control"));
    control = get();
    *control = FakeOptraCUDAControl{};
    // The reference points into the loaded library, so switches set through it act on objects made
    // before as well as after.
    return *control;
  }

  std::string home;
  // Set by Bind, and null until then.
  FakeOptraCUDAControl* control = nullptr;
};

// ---------------------------------------------------------------------------
// Binding and choice.

TEST_F(CUDATest, BindingByAbsolutePathOnly) {
  FakeClipSource source = LensOneStill();
  // The binding belongs to the process and outlives a test. This part therefore runs only while no
  // earlier test has bound the library; after one has, the test goes straight to Bind.
  if (!HLXOptraDLLStuffs::CanUseOptraCUDA()) {
    // Not bound yet: no CUDA object, and Create falls back to the CPU.
    EXPECT_EQ(HLXOptraDLL::CreateCUDA(kStillPath, 1, 1), nullptr);
    std::unique_ptr<HLXOptraIF> cpu(MakeOptraChosen(kStillPath, 1, 1, &source));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->IsCUDAImplementation(), 0);
    EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
    // A bare file name would leave the folder to the loader's search path, so it is refused. The
    // next two are an absolute path with no file behind it and no path at all.
    EXPECT_FALSE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(u"libHLXOptraCUDADLL.so"));
    EXPECT_FALSE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(u"/nowhere/libHLXOptraCUDADLL.so"));
    EXPECT_FALSE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(nullptr));
  }
  Bind();
  // The run-time of the same folder was loaded first, and a second call
  // binds nothing again.
  EXPECT_NE(::dlopen(HLX_FAKE_CUDART_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
  // True here means that a library is bound, not that this path was loaded.
  EXPECT_TRUE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(u"relative/is/never/loaded.so"));
  EXPECT_TRUE(HLXOptraDLLStuffs::CanUseOptraCUDA());
}

TEST_F(CUDATest, CreateChoosesTheGPUWhenUsable) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  std::unique_ptr<HLXOptraIF> t(MakeOptraChosen(kStillPath, 2, 1, &source));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->IsCUDAImplementation(), 1);
  // The form without a device number goes through create2, and with no host buffers of its own;
  // DeviceFormsNeedADevice covers create3.
  EXPECT_EQ(c.create2Calls, 1);
  EXPECT_EQ(c.lastHostBuffers, 0u);
  // Starts at 5 so that the 0 below must have been written by the call.
  std::int32_t device = 5;
  EXPECT_TRUE(t->GetCUDADeviceIndex(device));
  EXPECT_EQ(device, 0);
  t.reset();
  // Destroying the transform object must give its CUDA object back exactly once.
  EXPECT_EQ(c.frees, 1);
  EXPECT_EQ(c.liveObjects, 0);
}

// Only a DWORD other than 0 turns the GPU off: the number 1 does, while a missing value, the
// number 0 and the text "1" leave it on.
TEST_F(CUDATest, RegistrySwitchTurnsTheGPUOff) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  struct Case {
    const char* name;
    std::function<void()> set;
    bool usable;
  } const cases[] = {
      {"no value", [] {}, true},
      {"DWORD 0", [] { registry::SetDword(registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA", 0); }, true},
      {"text 1", [] { registry::SetString(registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA", u"1"); }, true},
      {"DWORD 1", [] { registry::SetDword(registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA", 1); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts without the value, so what the case before it wrote can't decide the
    // result.
    registry::DeleteValue(registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA");
    k.set();
    EXPECT_EQ(HLXOptraDLLStuffs::CanUseOptraCUDA(), k.usable);
    std::unique_ptr<HLXOptraIF> t(MakeOptraChosen(kStillPath, 1, 1, &source));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->IsCUDAImplementation(), k.usable ? 1 : 0);
    // Asking for CUDA outright gives no object when the GPU is switched off, whereas
    // MakeOptraChosen above still gives a CPU object.
    std::unique_ptr<HLXOptraIF> gpu(MakeOptraCUDA(kStillPath, nullptr, 3, 1, 1, -1, false, false, true, &source));
    EXPECT_EQ(gpu != nullptr, k.usable);
  }
  // With the registry value gone, the library's own answer is enough to make CUDA unusable.
  c.usable = false;
  registry::DeleteValue(registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA");
  EXPECT_FALSE(HLXOptraDLLStuffs::CanUseOptraCUDA());
}

TEST_F(CUDATest, DeviceFormsNeedADevice) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  // The 4 is the number of host buffers and the 1 before the flags is the device; both must arrive
  // unchanged in create3.
  std::unique_ptr<HLXOptraIF> t(MakeOptraCUDA(kStillPath, nullptr, 4, 1, 1, 1, true, true, true, &source));
  ASSERT_TRUE(t);
  EXPECT_EQ(c.create3Calls, 1);
  EXPECT_EQ(c.lastDevice, 1);
  EXPECT_EQ(c.lastHostBuffers, 4u);
  t.reset();
  c.hasDevice = false;
  // The same request as above, now without a device, gives no object at all and no CPU object in
  // its place.
  EXPECT_EQ(MakeOptraCUDA(kStillPath, nullptr, 4, 1, 1, 1, true, true, true, &source), nullptr);
  c.hasDevice = true;
  // A CUDA object that could not be made leaves the object without a device.
  c.failCreate = true;
  EXPECT_EQ(MakeOptraCUDA(kStillPath, nullptr, 4, 1, 1, 0, true, true, true, &source), nullptr);
  // Neither the object released above nor the two refused requests may leave a CUDA object behind.
  EXPECT_EQ(c.liveObjects, 0);
}

TEST_F(CUDATest, DefaultHostBuffersFollowThePhysicalMemory) {
  // Reads the machine's memory size first, because the getter and the default count below are
  // compared through it.
  ReadOptraTotalPhysicalMemory();
  EXPECT_GT(GetOptraTotalPhysicalMemory(), 0u);
  EXPECT_EQ(DefaultHostBufferCount(), HostBufferCountFor(GetOptraTotalPhysicalMemory()));
  // Four buffers only above 8 GiB: exactly 8 GiB still gets three.
  EXPECT_EQ(HostBufferCountFor(8589934592ull), 3u);
  // One byte past 8 GiB is enough for the fourth buffer.
  EXPECT_EQ(HostBufferCountFor(8589934592ull + 1), 4u);
  // A size of 0 gets the smaller count.
  EXPECT_EQ(HostBufferCountFor(0), 3u);
}

TEST_F(CUDATest, GPUMemoryOfTheDeviceThatWouldBeUsed) {
  FakeOptraCUDAControl& c = Bind();
  c.gpuCount = 2;
  c.gpus[0].totalMemory = 1000;
  c.gpus[1].totalMemory = 2000;
  // Marking the second device usable selects its 2000 bytes. Once the mark is cleared, the answer
  // is the first device's 1000.
  c.gpus[1].usable = 1;
  EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 2000u);
  c.gpus[1].usable = 0;
  EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 1000u);
  // An empty list gives 0, as does a list that can't be read.
  c.gpuCount = 0;
  EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
  c.failList = true;
  EXPECT_EQ(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
}

// ---------------------------------------------------------------------------
// Conversions.

TEST_F(CUDATest, CUDAInputFormats) {
  Bind();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, true);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->SetInputPixelFormat(3, 0, 0));             // v210 through the CPU form
  // Of the packed forms tried, 3 is refused and 2 accepted. For YCbCr, sub-format 7 is accepted
  // with format 0 as well as 1, while 5 and 4 are refused.
  EXPECT_FALSE(t->SetInputPixelFormatPacked(3, 1));
  EXPECT_TRUE(t->SetInputPixelFormatPacked(2, 1));
  EXPECT_FALSE(t->SetInputPixelFormatYCbCr(1, 5, 1, 1));
  EXPECT_FALSE(t->SetInputPixelFormatYCbCr(0, 4, 1, 1));
  EXPECT_TRUE(t->SetInputPixelFormatYCbCr(0, 7, 9, 0));
  // The getters show the three numbers of the accepted call: format 0, sub-format 7 and matrix 9.
  EXPECT_EQ(t->GetInputPixelFormat(), 0u);
  EXPECT_EQ(t->GetInputPixelSubFormat(), 7u);
  EXPECT_EQ(dynamic_cast<HLXOptraImpl*>(t.get())->GetInputYCbCrMatrix(), 9);
  EXPECT_TRUE(t->SetInputPixelFormatYCbCr(1, 7, 1, 1));
  EXPECT_EQ(t->GetInputPixelFormat(), 1u);
}

TEST_F(CUDATest, NV12IsConvertedOnTheGPU) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, true);
  ASSERT_TRUE(KitSetUp(*t, 5, true));
  // The set-up ends with one upload to the GPU, before any frame is converted.
  EXPECT_EQ(c.uploads, 1);
  // Y, Cb and Cr of the left eye, then of the right.
  const EyeColours colours{{180, 90, 160}, {60, 200, 100}};
  const auto frame = MakeEyeFrame(5, kFrameWidth, kFrameHeight, kFrameWidth, colours);
  HostImage src(eImagePixelFormat_NV12, kFrameWidth, kFrameHeight, kFrameWidth, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  HostImage dst(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, 3 * kFrameWidth * kFrameHeight);
  ASSERT_TRUE(t->ConvertImage(src.get(), dst.get(), -1));
  EXPECT_EQ(c.plainTransforms, 1);
  // BT.709 full range; the output's left half shows the frame's right half.
  for (int eye = 0; eye < 2; ++eye) {
    const std::uint32_t* yc = eye == 0 ? colours.right : colours.left;
    // Traced for the right eye, 60, 200, 100: cb is 72 and cr is -28, so red is about 15.9, green
    // 59.6 and blue 193.6. A difference of 1 is allowed for rounding.
    const double Y = yc[0], cb = yc[1] - 128.0, cr = yc[2] - 128.0;
    const double want[3] = {Y + 1.5748 * cr, Y - 0.1873 * cb - 0.4681 * cr, Y + 1.8556 * cb};
    const auto px = ReadOutputPixel(0, dst.bytes.data(), 3 * kFrameWidth, eye == 0 ? 32 : 96, 32);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], std::clamp(want[k], 0.0, 255.0), 1.0) << eye << " " << k;
  }
  // The GPU refuses: nothing else can convert NV12, so no success is reported.
  c.failTransform = true;
  EXPECT_FALSE(t->ConvertImage(src.get(), dst.get(), -1));
}

TEST_F(CUDATest, AGPUFailureFallsBackToTheCPUOnce) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  auto gpu = MakeObject(source, true);
  // A twin without CUDA gives the reference picture that the fallback must equal byte for byte.
  auto cpu = MakeObject(source, false);
  ASSERT_TRUE(KitSetUp(*gpu, 0));
  ASSERT_TRUE(KitSetUp(*cpu, 0));
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  // The fill of 0xAB keeps an untouched buffer from passing as a converted one.
  std::vector<std::uint8_t> fromCPU(3 * kFrameWidth * kFrameHeight), fromFallback(fromCPU.size(), 0xAB);
  ASSERT_TRUE(cpu->ConvertBufferWithLayout(frame.data(), fromCPU.data(), eStereoscopicImage_Single, -1));

  std::vector<std::string> messages;
  // Collects the debug text so that the failure message can be counted. The comparison below is
  // exact, including the blank and the line end.
  debug::SetCapture([&](std::string_view text) { messages.emplace_back(text); });
  c.failTransform = true;
  ASSERT_TRUE(gpu->ConvertBufferWithLayout(frame.data(), fromFallback.data(), eStereoscopicImage_Single, -1));
  EXPECT_EQ(fromFallback, fromCPU);
  // Counted before the image objects are converted, since each of those frames is refused by the
  // GPU too.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "m_pOptraCUDA->OpticalTransformImage return false \n"), 1);

  // Image objects take the same road.
  HostImage src(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  HostImage dst(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, fromCPU.size());
  ASSERT_TRUE(gpu->ConvertImage(src.get(), dst.get(), -1));
  EXPECT_EQ(dst.bytes, fromCPU);
  HostImage dst2(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, fromCPU.size());
  ASSERT_TRUE(gpu->ConvertBufferToImage(frame.data(), dst2.get(), -1));
  EXPECT_EQ(dst2.bytes, fromCPU);

  // With the GPU working the GPU result comes back, and the CPU is not asked.
  c.failTransform = false;
  HostImage dst3(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, fromCPU.size());
  // Compared by difference, because the counter may already hold the earlier frames.
  const int before = c.transforms;
  ASSERT_TRUE(gpu->ConvertImage(src.get(), dst3.get(), -1));
  EXPECT_EQ(c.transforms, before + 1);
}

TEST_F(CUDATest, TooLargeFramesAreConvertedOnTheCPU) {
  FakeOptraCUDAControl& c = Bind();
  {
    // An input wider than 8192 pixels (a still of known size).
    FakeClipSource wide(kLens1, 8200, 4100);
    wide.metadata = DefaultRecordFor(wide);
    auto t = MakeObject(wide, true);
    ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
    ASSERT_TRUE(t->SetOutputImageInfo(3, 64, 32, 0, eStereoscopicImage_Single));
    // The decision is already known from the sizes, before the parameters are applied.
    EXPECT_TRUE(dynamic_cast<HLXOptraImpl_CUDA*>(t.get())->CPUConvertsForSize());
    ASSERT_TRUE(t->ApplyParameters());
    EXPECT_EQ(c.uploads, 0);
    // Without the size check the GPU takes it.
    dynamic_cast<HLXOptraImpl*>(t.get())->SetCUDASizeCheck(0);
    // Changing the check uploads nothing by itself; the parameters have to be applied again for
    // the GPU to receive them.
    ASSERT_TRUE(t->ApplyParameters());
    EXPECT_EQ(c.uploads, 1);
  }
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, true);
  auto* impl = dynamic_cast<HLXOptraImpl_CUDA*>(t.get());
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  // The limit isn't a plain pixel count: 4097 x 4097 goes to the CPU, though it has about half the
  // pixels of the 8192 x 4096 that the GPU takes. The pair 4096 and 4097 with layout 101 marks the
  // boundary, and 8192 x 8193 shows that height counts as well as width.
  struct Case {
    std::uint32_t kind, width, height, layout;
    bool cpu;
  } const cases[] = {
      {3, 16384, 8192, 1, true}, {3, 8192, 4096, 1, false}, {2, 4097, 4097, 101, true}, {2, 4096, 4096, 101, false},
      {4, 8192, 8193, 1, true},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(t->SetOutputImageInfo(k.kind, k.width, k.height, 0, EStereoscopicImageType(k.layout)));
    EXPECT_EQ(impl->CPUConvertsForSize(), k.cpu) << k.width << "x" << k.height;
  }
  // The largest one: no map upload, the CPU converts.
  ASSERT_TRUE(t->SetOutputImageInfo(3, 16384, 8192, 0, eStereoscopicImage_Single));
  impl->SetMapsEnabled(0);
  // The block above has already caused an upload, so the count is compared with its present value
  // and not with 0.
  const int uploads = c.uploads;
  EXPECT_TRUE(t->ApplyParameters());
  EXPECT_EQ(c.uploads, uploads);
}

TEST_F(CUDATest, DeviceDeliveryRebuildsItsConverterForANewSize) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, true);
  ASSERT_TRUE(KitSetUp(*t, 0));
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  HostImage src(eImagePixelFormat_RGB24, kFrameWidth, kFrameHeight, 3 * kFrameWidth, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  // The GPU refuses the transform, so the CPU converts for the device.
  c.failTransform = true;
  // The second round halves both sides. A converter kept from the first round would have the wrong
  // size for it.
  for (std::uint32_t scale : {1u, 2u}) {
    const std::uint32_t w = kFrameWidth / scale, h = kFrameHeight / scale;
    // The image is labelled as GPU memory but backed by ordinary bytes, which is why the test can
    // read the delivered luma directly. NV12 takes one byte per pixel for luma and half as much
    // again for chroma.
    HostImage dst(eImagePixelFormat_NV12, w, h, w, std::uint64_t(w) * h * 3 / 2, eStereoscopicImage_Single,
                  eMemoryType_GPU);
    dst.get()->colorMatrix = eColorMatrix_BT709;
    const int copies = c.copies;
    ASSERT_TRUE(t->ConvertImage(src.get(), dst.get(), -1)) << w;
    // One delivered frame is one copy to the device.
    EXPECT_EQ(c.copies, copies + 1);
    if (scale == 1) {
      // Full-range BT.709 luma of the frame's right half, in the left eye.
      const double Y = 0.2126 * 20 + 0.7152 * 60 + 0.0722 * 220;
      EXPECT_NEAR(dst.bytes[std::size_t(32) * w + 32], Y, 1.5);
    }
  }
  // A destination of another kind, or an unknown matrix, is refused.
  HostImage odd(eImagePixelFormat_YCbCr444_10, kFrameWidth, kFrameHeight, 2 * kFrameWidth,
                6ull * kFrameWidth * kFrameHeight, eStereoscopicImage_Single, eMemoryType_GPU);
  EXPECT_FALSE(t->ConvertImage(src.get(), odd.get(), -1));
  // Differs from the accepted full-size destination only in that its colour matrix is not set.
  HostImage noMatrix(eImagePixelFormat_NV12, kFrameWidth, kFrameHeight, kFrameWidth,
                     std::uint64_t(kFrameWidth) * kFrameHeight * 3 / 2, eStereoscopicImage_Single, eMemoryType_GPU);
  EXPECT_FALSE(t->ConvertImage(src.get(), noMatrix.get(), -1));
  // Out of memory for the frame's RGB buffer is a failed frame, not an
  // exception out of the library.
  {
    HostImage dst(eImagePixelFormat_NV12, kFrameWidth, kFrameHeight, kFrameWidth,
                  std::uint64_t(kFrameWidth) * kFrameHeight * 3 / 2, eStereoscopicImage_Single, eMemoryType_GPU);
    dst.get()->colorMatrix = eColorMatrix_BT709;
    // The threshold is exactly one RGB frame, three bytes per pixel, so smaller allocations still
    // succeed. The refusal ends with this block.
    ScopedFailingAllocations outOfMemory(std::size_t(kFrameWidth) * kFrameHeight * 3);
    // Starts as true, so the false expected below must come from the call itself.
    bool converted = true;
    EXPECT_NO_THROW(converted = t->ConvertImage(src.get(), dst.get(), -1));
    EXPECT_FALSE(converted);
    // Shows that an allocation really was refused and that the frame didn't fail for some other
    // reason.
    EXPECT_GT(outOfMemory.Refused(), 0u);
  }
  // A failed copy to the device is a failed frame.
  c.failCopy = true;
  // The same kind of destination was accepted in the loop above, which leaves the failing copy as
  // the reason for the refusal.
  HostImage dst(eImagePixelFormat_NV12, kFrameWidth, kFrameHeight, kFrameWidth,
                std::uint64_t(kFrameWidth) * kFrameHeight * 3 / 2, eStereoscopicImage_Single, eMemoryType_GPU);
  dst.get()->colorMatrix = eColorMatrix_BT709;
  EXPECT_FALSE(t->ConvertImage(src.get(), dst.get(), -1));
}

TEST_F(CUDATest, DeviceDeliveryWithYCbCrInputLeavesNoRGBDescriptors) {
  FakeOptraCUDAControl& c = Bind();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, true);
  // The object is set up for NV12 input, while the image converted below describes itself as
  // RGB24.
  ASSERT_TRUE(KitSetUp(*t, 5, true));
  c.failTransform = true;
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  HostImage src(eImagePixelFormat_RGB24, kFrameWidth, kFrameHeight, 3 * kFrameWidth, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  HostImage dst(eImagePixelFormat_NV12, kFrameWidth, kFrameHeight, kFrameWidth,
                std::uint64_t(kFrameWidth) * kFrameHeight * 3 / 2, eStereoscopicImage_Single, eMemoryType_GPU);
  dst.get()->colorMatrix = eColorMatrix_BT709;
  // This frame goes through the CPU as RGB although the object's own input is NV12, so an RGB
  // description is in use during the call. It must not outlast it.
  ASSERT_TRUE(t->ConvertImage(src.get(), dst.get(), -1));
  // An NV12 buffer the GPU refuses is not read as RGB by the CPU.
  std::vector<std::uint8_t> nv12(std::size_t(kFrameWidth) * kFrameHeight * 3 / 2), out(frame.size());
  // A raw buffer carries no description, so the object's set-up decides how it is read. Taken as
  // RGB, it would be read for three bytes per pixel where it holds one and a half, well past its
  // end.
  EXPECT_FALSE(t->ConvertBufferWithLayout(nv12.data(), out.data(), eStereoscopicImage_Single, -1));
}

}  // namespace
}  // namespace hlx::optra::test
