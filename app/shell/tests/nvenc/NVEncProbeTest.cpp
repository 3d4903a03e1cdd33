// The movie export model's NVENC probe against the encoder host stand-in
// in the outside-library folder: without its software device, with it, and
// with no host at all. The multiplexer loads the host once per process, so
// the case without a host runs in a process of its own.
#include "app/shell/models/VRExportVideoModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/tests/ModelTestSupport.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"

namespace {

const std::string kHost = std::string(HLX_BIN_DIR) + "/libGpuEncBridge.so";

// What the host's own list says of the largest export picture at a depth.
bool HostHasUsableGpu(std::uint32_t bitDepth) {
  void* list = nullptr;
  if (!HLXVideoTrackWriterStuffs::GetNVEncoderList(8192, 4096, bitDepth, &list)) return false;
  bool usable = false;
  for (std::uint32_t i = 0; i < HLXVideoTrackWriterStuffs::GetNVEncoderCount(list); ++i) {
    HLXVideoTrackWriterStuffs::GPUInfo info{};
    if (HLXVideoTrackWriterStuffs::GetNVEncoderGPUInfo(list, i, &info) && info.usable != 0) usable = true;
  }
  HLXVideoTrackWriterStuffs::FreeNVEncoderList(list);
  return usable;
}

TEST(NVEncProbe, FlagsAreWhatTheHostReportsWithAndWithoutItsSoftwareDevice) {
  if (!std::filesystem::exists(kHost)) GTEST_SKIP() << "no encoder host at " << kHost;
  ScopedOutsideFolder folder(HLX_BIN_DIR);

  unsetenv("HALVISTA_GPUENC_SOFTWARE");
  const VRExportVideoModel plain(nullptr);
  EXPECT_FALSE(plain.CanUseNVEncHEVC420) << "the host drives no real GPU here";
  EXPECT_FALSE(plain.CanUseNVEncHEVC444);

  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  const VRExportVideoModel software(nullptr);
  EXPECT_TRUE(software.CanUseNVEncHEVC420) << "the software device encodes 8-bit HEVC";
  EXPECT_EQ(software.CanUseNVEncHEVC420, HostHasUsableGpu(8));
  EXPECT_EQ(software.CanUseNVEncHEVC444, HostHasUsableGpu(10));
  EXPECT_FALSE(CanUseNVEncoder(0));
  EXPECT_FALSE(CanUseNVEncoder(3));
  unsetenv("HALVISTA_GPUENC_SOFTWARE");

  // Probed once: the host now reports no device, the model keeps its answer.
  EXPECT_FALSE(HostHasUsableGpu(8));
  EXPECT_TRUE(software.CanUseNVEncHEVC420);
}

// Exits with 0 when both flags are false.
int ProbeWithoutHost() {
  ScopedTempFolder empty;
  ScopedOutsideFolder folder(empty.Path());
  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  const VRExportVideoModel model(nullptr);
  return (model.CanUseNVEncHEVC420 ? 1 : 0) | (model.CanUseNVEncHEVC444 ? 2 : 0);
}

TEST(NVEncProbe, WithoutTheHostBothFlagsAreFalse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ProbeWithoutHost()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
