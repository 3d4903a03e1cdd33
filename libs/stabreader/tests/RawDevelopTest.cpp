// A raw movie's frames developed by the raw-SDK stand-in through the binding
// into AYCbCr16 and linearised: each frame's luma is the grey the fixture
// encoded, on the SDK's 14-bit scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/foundation/HLXQueueThread.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/stabreader/KrxSdkBinding.h"
#include "libs/stabreader/LumaLinearisation.h"
#include "libs/stabreader/SplitterForParamCreator.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/krx/ReaderClips.h"

namespace {

namespace fs = std::filesystem;
namespace kx = hlx::testkrx;

// Walks the raw chain by hand: the splitter reads a frame with its metadata, developAYCbCr16 turns
// them into a four-channel picture, and createLinearY reduces that to float luma.
TEST(RawDevelop, FixtureFramesLineariseToTheirGrey) {
  KrxSdkLoader loader(fs::path(HLX_BIN_DIR "/libKrxSdk.so").u16string());
  // The loader reports one yes or no for the library. Opening it again by hand names the symbols
  // that are absent, and an empty list means the library itself did not open.
  if (!loader.IsLoaded()) {
    hlx::dynlib::Library sdk;
    std::string missing;
    if (sdk.Open(HLX_BIN_DIR "/libKrxSdk.so")) {
      for (const char* name : kKrxSdkEntryPoints)
        if (sdk.Symbol(name) == nullptr) missing += std::string(" ") + name;
    }
    GTEST_SKIP() << "the raw-SDK stand-in does not offer every entry point the reader binds:" << missing;
  }
  ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  const fs::path dir = fs::temp_directory_path() / ("stabreader_raw_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  kx::KrxClip clip;
  // Both tracks get three samples because readSample delivers a frame only together with its
  // metadata.
  clip.frames = clip.metadataSamples = 3;
  clip.greyLevels = {4096, 32768, 60000};
  const std::string path = (dir / "A001.KRX").string();
  ASSERT_TRUE(kx::WriteKrxClip(clip, path));
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(fs::path(path).u16string()));
  ASSERT_TRUE(splitter.openStreams());
  const BasicVideoInfo& video = splitter.VideoInfo();
  // The codec configuration is copied into a vector of its own, the form in which openContext
  // takes it.
  const std::vector<std::uint8_t> codec(video.buffer.data, video.buffer.data + video.buffer.size);

  KrxSdkHandle handle(&loader);
  ASSERT_TRUE(InitializeKrxSdk(&handle));
  KrxDevelopContext context;
  ASSERT_TRUE(openContext(&handle, context, clip.width, clip.height, splitter.HeaderBlob(), codec, false, 0));
  HLXStdLibMemoryAllocatorForVRStab heap;
  HLXQueueThread pool(4, 4);
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    SCOPED_TRACE(k);
    SampleInfo info;
    std::vector<std::uint8_t> sample, metadata;
    bool mismatch = false;
    ASSERT_TRUE(splitter.readSample(k, info, sample, metadata, mismatch));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(getOutputSize(context, metadata, w, h));
    ASSERT_EQ(w, clip.width);
    ASSERT_EQ(h, clip.height);
    // Four channels of 16 bits make 8 bytes a pixel, so a row takes w * 8 bytes; the float luma
    // below takes w * 4.
    HLXImageObject_AYCbCr16* developed = heap.CreateImageObject_AYCbCr16(0, w, h, std::uint64_t(w) * 8, kTransferRaw14);
    ASSERT_NE(developed, nullptr);
    ASSERT_TRUE(developAYCbCr16(context, sample, metadata, *developed));
    HLXImageObject_Luma<float>* luma = heap.CreateImageObject_Luma(0, w, h, std::uint64_t(w) * 4, kTransferRaw14);
    ASSERT_TRUE(createLinearY(pool, developed, luma));
    // Grey levels are 16-bit codes: 32768 / 65535 is about 0.5. The tolerance of 2 / 16383, about
    // 0.00012, allows two steps of the 14-bit scale.
    const float expected = clip.greyLevels[k] / 65535.0f;
    const auto* values = static_cast<const float*>(luma->GetBuffer());
    for (std::uint32_t i = 0; i < w * h; ++i) ASSERT_NEAR(values[i], expected, 2.0f / 16383) << i;
    // Both images are released by hand at the end of a pass, after the last use of values, which
    // points into the luma buffer.
    luma->Release();
    developed->Release();
  }
  fs::remove_all(dir);
}

}  // namespace
