/*
 * Checks the library's entry points: which devices count as supported, which clips qualify, and
 * how an upscaler is created, initialised and released. Most device tests replace the CUDA runtime
 * with a table of fake GPUs whose entries answer from two globals; a test sets them and TearDown
 * resets them. Creating an object only selects the device, and Initialize builds the pipelines, so
 * a device that cannot allocate shows up there. The clip tests use no device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/dlupscale/HLXDLUpscaleIF.h"
#include "libs/dlupscale/core/HLXDLUpscaleImpl.h"
#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/mediainfo/tables/HLXCameraLensInfo.h"

namespace {

using namespace HLXDLUpscaleDLL;

struct FakeGpu {
  int major, minor;
  bool propsFail;
};
// Globals, because the table holds plain function pointers and a lambda converts to one only when
// it captures nothing.
std::vector<FakeGpu> g_gpus;
bool g_countFails = false;

const HLXCudaRuntimeTable kFakeGpus = [] {
  HLXCudaRuntimeTable t{};
  t.getDeviceCount = [](int* n) {
    if (g_countFails) return int(kHLXCudaErrorNoDevice);
    *n = int(g_gpus.size());
    return 0;
  };
  t.getDeviceProperties = [](HLXCudaDeviceProps* p, int i) {
    if (i < 0 || i >= int(g_gpus.size())) return int(kHLXCudaErrorInvalidDevice);
    if (g_gpus[i].propsFail) return int(kHLXCudaErrorInvalidValue);
    std::memset(p, 0, sizeof *p);
    p->major = g_gpus[i].major;
    p->minor = g_gpus[i].minor;
    p->totalGlobalMem = 8000000000ULL;
    return 0;
  };
  t.selectDevice = [](int i) { return i >= 0 && i < int(g_gpus.size()) ? 0 : int(kHLXCudaErrorInvalidDevice); };
  return t;
}();

class Tables : public ::testing::Test {
 protected:
  void TearDown() override {
    HLXSetCudaRuntimeTable(nullptr);
    g_gpus.clear();
    g_countFails = false;
  }
};

TEST_F(Tables, IsSupportDeviceWantsCapability75) {
  struct Case {
    const char* name;
    std::vector<FakeGpu> gpus;
    bool countFails, supported;
  };
  // The limit is inclusive: 7.5 passes, 7.0 does not. Devices are tried in order and the first
  // good one settles the answer, while a failed property read ends the search with false. An
  // unreadable device therefore matters before a good one but not after it.
  const Case cases[] = {
      {"7.0 only", {{7, 0, false}}, false, false},
      {"8.6", {{8, 6, false}}, false, true},
      {"7.5 exactly", {{7, 5, false}}, false, true},
      {"old then new", {{6, 1, false}, {8, 9, false}}, false, true},
      {"unreadable before a good one", {{8, 6, true}, {8, 6, false}}, false, false},
      {"unreadable after a good one", {{8, 6, false}, {8, 6, true}}, false, true},
      {"none", {}, false, false},
      {"count fails", {{8, 6, false}}, true, false},
  };
  HLXSetCudaRuntimeTable(&kFakeGpus);
  for (const Case& c : cases) {
    g_gpus = c.gpus;
    g_countFails = c.countFails;
    EXPECT_EQ(IsSupportDevice(), c.supported) << c.name;
  }
}

TEST_F(Tables, CreateSelectsTheDeviceOnItsOwnThread) {
  HLXSetCudaRuntimeTable(&kFakeGpus);
  g_gpus = {{8, 6, false}};
  // With one fake GPU, 0 is the only valid index.
  EXPECT_EQ(CreateDLUpscaleIF(-1), nullptr);
  EXPECT_EQ(CreateDLUpscaleIF(1), nullptr);
  HLXDLUpscaleIF* up = CreateDLUpscaleIF(0);
  ASSERT_NE(up, nullptr);
  auto* impl = dynamic_cast<HLXDLUpscale_impl*>(up);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->device, 0);
  EXPECT_TRUE(impl->pipelines.empty());
  EXPECT_EQ(impl->parser, nullptr);
  ReleaseDLUpscaleIF(up);
  ReleaseDLUpscaleIF(nullptr);
}

TEST_F(Tables, InitializeFailsWhenTheDeviceCannotAllocate) {
  // The fake GPU selects but has no memory entry: building the stages fails.
  HLXSetCudaRuntimeTable(&kFakeGpus);
  g_gpus = {{8, 6, false}};
  HLXDLUpscaleIF* up = CreateDLUpscaleIF(0);
  ASSERT_NE(up, nullptr);
  // The failure comes back as false, not as an exception, and the object still has to be released.
  EXPECT_FALSE(up->Initialize(BasicCommonInfo(0x4D503420), BasicVideoInfo()));
  ReleaseDLUpscaleIF(up);
}

TEST_F(Tables, WithoutAGpuEverythingIsRefused) {
  // The default table of a machine without a driver, or a build without CUDA.
  int count = 0;
  // The host device switch provides a device without any GPU, so it is looked at first. A return
  // of 0 from getDeviceCount means success, and only then does the count mean anything.
  if (std::getenv(kHLXCudaHostDeviceSwitch) != nullptr ||
      (HLXActiveCudaRuntime().getDeviceCount(&count) == 0 && count > 0))
    GTEST_SKIP() << "this machine has a CUDA device";
  EXPECT_EQ(CreateDLUpscaleIF(0), nullptr);
  EXPECT_FALSE(IsSupportDevice());
  // The same refusals are wanted when the device query itself fails, not just when it finds
  // nothing.
  g_countFails = true;
  HLXSetCudaRuntimeTable(&kFakeGpus);
  EXPECT_EQ(CreateDLUpscaleIF(0), nullptr);
  EXPECT_FALSE(IsSupportDevice());
}

TEST_F(Tables, ReleaseIgnoresObjectsItDidNotMake) {
  // Release has to tell its own class from another that implements the same interface.
  struct Other : HLXDLUpscaleIF {
    bool Initialize(const BasicCommonInfo&, const BasicVideoInfo&) override { return true; }
    bool Upscale(const HLXImageObject*, const HLXMemoryObject*, HLXImageObject*) override { return true; }
  } other;
  ReleaseDLUpscaleIF(&other);  // not ours: left alone (freeing it would crash here)
}

// A 3840 x 2160 MP4 clip of a supported body and lens, no flags recorded.
struct Clip {
  BasicCommonInfo common{0x4D503420};
  BasicVideoInfo video;
  Clip() {
    common.modelId = kModelD;
    common.lensId = kLens1;
    video.streamIndex = 0;
    video.width = 3840;
    video.height = 2160;
    video.hasFlagsA = 1;
    // Bits 6 and 7 are set in this value, yet the unchanged clip qualifies: it marks flags that
    // were not recorded, so its bits must not be read as flags. A value of 0x40 does count and
    // disqualifies the clip.
    video.flagsA = 0x09FFFFFF;
    video.hasFlagsB = 1;
    video.flagsB = 0x0AFFFFFF;
  }
};

TEST(CanDLUpscale, QualifyingClips) {
  struct Case {
    const char* name;
    void (*change)(Clip&);
    bool qualifies;
  };
  // With hasFlagsA at 0 the value of flagsA is ignored, even 0x80. In flagsB the value 0x0A00FF3F
  // passes because bits 6 and 7 are clear, whatever the others hold.
  const Case cases[] = {
      {"as is", [](Clip&) {}, true},
      {"4096 wide", [](Clip& c) { c.video.width = 4096; }, true},
      {"lens 2 body", [](Clip& c) { c.common.modelId = kModelS; c.common.lensId = kLens2; }, true},
      {"lens 1 body with lens 2", [](Clip& c) { c.common.lensId = kLens2; }, false},
      {"unlisted body", [](Clip& c) { c.common.modelId = kModelA; }, false},
      {"lens 3", [](Clip& c) { c.common.modelId = kModelP; c.common.lensId = kLens3; }, false},
      {"lens 101", [](Clip& c) { c.common.lensId = kLens101; }, false},
      {"no video", [](Clip& c) { c.video.streamIndex = 0xFFFFFFFF; }, false},
      {"raw movie", [](Clip& c) { c.common.fileKind = 0x4B525820; }, false},
      {"still", [](Clip& c) { c.common.fileKind = 0x4A504547; }, false},
      {"1920x1080", [](Clip& c) { c.video.width = 1920; c.video.height = 1080; }, false},
      {"4096x2176", [](Clip& c) { c.video.width = 4096; c.video.height = 2176; }, false},
      {"flagsB bit 6", [](Clip& c) { c.video.flagsB = 0x40; }, false},
      {"flagsB bit 7", [](Clip& c) { c.video.flagsB = 0x80; }, false},
      {"flagsA bit 6", [](Clip& c) { c.video.flagsA = 0x40; }, false},
      {"flagsA bit 7 but absent", [](Clip& c) { c.video.flagsA = 0x80; c.video.hasFlagsA = 0; }, true},
      {"flagsB other bits", [](Clip& c) { c.video.flagsB = 0x0A00FF3F; }, true},
  };
  for (const Case& c : cases) {
    // A new clip for each case, so no change carries over into the next.
    Clip clip;
    c.change(clip);
    EXPECT_EQ(CanDLUpscale(clip.common, clip.video), c.qualifies) << c.name;
  }
}

TEST(CanDLUpscale, NineBodiesWithLensOneAndSixWithLensTwo) {
  const EModelID models[] = {kModelA, kModelB, kModelC, kModelD, kModelE, kModelF, kModelG, kModelH, kModelI, kModelJ,
                             kModelK, kModelL, kModelM, kModelN, kModelO, kModelP, kModelQ, kModelR, kModelS};
  int lens1 = 0, lens2 = 0;
  for (EModelID m : models) {
    Clip clip;
    clip.common.modelId = m;
    clip.common.lensId = kLens1;
    // Each result adds 0 or 1. The sums fix how many of the nineteen bodies qualify with each
    // lens, not which ones, so adding a body to a list means raising the total here.
    lens1 += CanDLUpscale(clip.common, clip.video);
    clip.common.lensId = kLens2;
    lens2 += CanDLUpscale(clip.common, clip.video);
  }
  EXPECT_EQ(lens1, 9);
  EXPECT_EQ(lens2, 6);
}

}  // namespace
