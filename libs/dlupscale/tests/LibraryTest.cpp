// The library as the program links it, on the host device with the real
// network: one full frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "libs/dlupscale/HLXDLUpscaleIF.h"
#include "libs/dlupscale/tests/UpscaleTestSupport.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace {

using namespace hlx::testsupport;

class HostDevice : public ::testing::Environment {
 public:
  // Before the library's first CUDA call, which reads the switch.
  void SetUp() override { setenv("HALVISTA_CUDA_HOST_DEVICE", "1", 1); }
};
const auto* const g_hostDevice = ::testing::AddGlobalTestEnvironment(new HostDevice);

TEST(Library, UpscalesAFrameOnTheHostDevice) {
  using namespace HLXDLUpscaleDLL;
  EXPECT_TRUE(IsSupportDevice());
  EXPECT_EQ(CreateDLUpscaleIF(1), nullptr);  // the host device is device 0 only
  HLXDLUpscaleIF* up = CreateDLUpscaleIF(0);
  ASSERT_NE(up, nullptr);
  ASSERT_TRUE(up->Initialize(BasicCommonInfo(0x4D503420), BasicVideoInfo()));

  hlx::dltest::Frame source(eImagePixelFormat_RGB48, 3840, 2160);
  hlx::dltest::FillPattern(source);
  hlx::dltest::Frame destination(eImagePixelFormat_RGB48, 7680, 4320);
  std::fill(destination.bytes.begin(), destination.bytes.end(), 0xFF);
  auto metadata = hlx::dltest::CameraUnitBlock({KlvItem(0x811E, BE32(800))});
  ASSERT_TRUE(up->Upscale(source.image.get(), metadata.object.get(), destination.image.get()));

  // The frame was written (the pattern has no white) and follows the source:
  // a doubled pixel stays near its source pixel.
  std::size_t untouched = 0;
  for (std::size_t i = 0; i + 1 < destination.bytes.size(); i += 2)
    untouched += destination.bytes[i] == 0xFF && destination.bytes[i + 1] == 0xFF;
  EXPECT_EQ(untouched, 0u);
  for (std::uint64_t y : {0u, 1000u, 2159u})
    for (std::uint64_t x : {0u, 1919u, 3839u})
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(double(destination.Get(2 * x, 2 * y, c)), double(source.Get(x, y, c)), 0.05 * 65535)
            << x << "," << y;
  ReleaseDLUpscaleIF(up);
}

}  // namespace
