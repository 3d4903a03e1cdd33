/*
 * Checks the image arrays and the two stages around the network on the host device. The first
 * stage turns a small planar RGB patch into a doubled luma, its chroma and the model's input; the
 * second mixes that bicubic luma with the model's by a weight for each pixel and returns to RGB.
 * No network runs: the model output is an array the tests supply, so the effect of a stage switch
 * can be read from the weights and the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>

#include "libs/dlupscale/core/DLImageArray.h"
#include "libs/dlupscale/core/HLXDLStages.h"
#include "libs/dlupscale/kernels/HLXDLKernelMath.h"

namespace {

class StagesOnHostDevice : public ::testing::Test {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

TEST_F(StagesOnHostDevice, ArraysCopyOnlyBetweenEqualSizes) {
  auto three = MakeDLImageArray<std::uint16_t>(3, 4, 2);
  auto one = MakeDLImageArray<std::uint16_t>(1, 4, 2);
  auto device = MakeDLImageArray<std::uint16_t, DLImageArrayCUDA>(3, 4, 2);
  for (int i = 0; i < 24; ++i) three->GetData()[i] = std::uint16_t(i + 1);
  // Fill writes bytes, so 0xAB reads back as 0xABAB in 16-bit samples. The copy that follows, 24
  // samples into 8, is skipped silently: no error and no partial copy.
  one->Fill(0xAB);
  one->CopyFrom(*three);  // three planes into one: nothing happens
  for (int i = 0; i < 8; ++i) EXPECT_EQ(one->GetData()[i], 0xABAB);

  device->CopyFrom(*three);  // host to device
  auto back = MakeDLImageArray<std::uint16_t>(3, 4, 2);
  back->CopyFrom(*device);  // device to host, by the device array
  EXPECT_TRUE(std::equal(back->GetData(), back->GetData() + 24, three->GetData()));
  // The arguments are plane, column, row: (2, 3, 1) is index 2 * 8 + 1 * 4 + 3 = 23, which holds
  // 24.
  EXPECT_EQ(back->Get(2, 3, 1), 24);
  back->Set(1, 0, 1, 7);
  EXPECT_EQ(back->GetData()[4 + 8], 7);  // plane 1, row 1, column 0
}

TEST_F(StagesOnHostDevice, DeviceArraysRefuseSampleAccess) {
  auto device = MakeDLImageArray<float, DLImageArrayCUDA>(1, 2, 2);
  try {
    device->Get(0, 0, 0);
    FAIL();
  } catch (const HLXDLError& e) {
    EXPECT_NE(std::string(e.what()).find("not yet implemented"), std::string::npos) << e.what();
  }
  EXPECT_THROW(device->Set(0, 0, 0, 1.0f), HLXDLError);
}

TEST(DeviceArrays, AFailedAllocationRaises) {
  HLXCudaRuntimeTable table{};
  // The other entries stay null, so a failing allocation may call nothing but these two.
  table.allocate = [](void**, std::size_t) { return int(kHLXCudaErrorMemoryAllocation); };
  table.errorString = [](int) { return "out of memory"; };
  HLXSetCudaRuntimeTable(&table);
  EXPECT_THROW((MakeDLImageArray<float, DLImageArrayCUDA>(1, 16, 16)), HLXDLError);
  HLXSetCudaRuntimeTable(nullptr);
}

// A small tile through both stages, with a model output of our choosing.
struct StageRun {
  HLXDLPreProcessCUDA pre;
  HLXDLPostProcessCUDA post;
  DLImageArrayPtr<std::uint16_t> patch;
  DLImageArrayPtr<std::uint16_t> model;
  static constexpr int kW = 24, kH = 18;

  // The stages allocate through the runtime table, so a StageRun can be made only once SetUp has
  // set it. The fixed seed gives each run the same patch.
  StageRun() {
    pre.Initialize(kW, kH, 2 * kW, 2 * kH);
    post.Initialize(2 * kW, 2 * kH);
    patch = MakeDLImageArray<std::uint16_t>(3, kW, kH);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> u(0, 255);
    for (std::size_t i = 0; i < patch->Count(); ++i) patch->GetData()[i] = std::uint16_t(u(random));
    model = MakeDLImageArray<std::uint16_t>(1, 2 * kW, 2 * kH);
  }

  void Run() {
    // The second stage reads the luma and chroma that this call leaves in the first stage's
    // arrays, so the order is fixed.
    pre.Process(patch, 8, false, true);
    post.Process(pre.GetLuma(), pre.GetChroma(), model, 8, false, true);
  }
  // The luma of output pixel i, from its three samples (BT.709).
  float OutputLuma(std::size_t i) const {
    const std::size_t plane = std::size_t(4) * kW * kH;
    const std::uint16_t* o = post.output->data;
    return (0.2126f * o[i] + 0.7152f * o[i + plane] + 0.0722f * o[i + 2 * plane]) / 255;
  }
};

TEST_F(StagesOnHostDevice, WithEveryStageOffTheOutputLumaIsTheClampedModelLuma) {
  StageRun r;
  r.post.params.highlightOn = r.post.params.contrastOn = r.post.params.amplitudeOn = false;
  std::mt19937 random(9);
  std::uniform_real_distribution<float> u(-0.3f, 1.3f);
  for (std::size_t i = 0; i < r.model->Count(); ++i) r.model->GetData()[i] = hlxdl::FloatToHalf(u(random));
  r.Run();
  const std::uint16_t* in = r.model->GetData();
  for (std::size_t i = 0; i < r.model->Count(); ++i) {
    // The stored half is the reference, not the random number, so rounding to half adds no error.
    // Inputs from -0.3 to 1.3 exercise both clamps.
    const float expected = std::clamp(hlxdl::HalfToFloat(in[i]), 0.0f, 1.0f);
    // Chroma can push samples past the code range; judge only pixels that stay in it.
    const std::size_t plane = r.model->Count();
    const std::uint16_t* o = r.post.output->data;
    if (o[i] == 0 || o[i] == 255 || o[i + plane] == 0 || o[i + plane] == 255 || o[i + 2 * plane] == 0 ||
        o[i + 2 * plane] == 255)
      continue;
    ASSERT_NEAR(r.OutputLuma(i), expected, 2.0f / 255) << i;
  }
  // The weight is the share of the bicubic luma: 0 takes the model's luma alone, 1 keeps the
  // bicubic.
  for (std::size_t i = 0; i < r.post.weight->Count(); ++i) ASSERT_EQ(r.post.weight->data[i], 0.0f);
}

TEST_F(StagesOnHostDevice, OnlyTheHighlightStageNeverWeighsMoreThanItsCeiling) {
  StageRun r;
  HLXDLPostParams& p = r.post.params;
  p.highlightOn = true;
  p.contrastOn = p.amplitudeOn = false;
  p.highlightLow = 0.1f;
  p.highlightHigh = 0.6f;
  p.highlightLowLevel = 0.0f;
  p.highlightHighLevel = 1.0f;
  r.Run();
  float most = 0;
  for (std::size_t i = 0; i < r.post.weight->Count(); ++i) most = std::max(most, r.post.weight->data[i]);
  // highlightHighLevel is 1.0 above, so the 0.7 limit is not a level set here but one the stage
  // keeps itself.
  EXPECT_LE(most, 0.7f);
  EXPECT_GT(most, 0.0f);  // the stage did run
}

TEST_F(StagesOnHostDevice, TheUpscaleParametersKeepTheBicubicLumaWhereTheModelBarelyMovedIt) {
  StageRun r;
  r.post.params = HLXDLUpscalePostParams();
  // Called directly and not through Run, because the model output below is made from this luma
  // before the second stage may read it.
  r.pre.Process(r.patch, 8, false, true);
  // The model output: the bicubic luma, shifted far in the left half only.
  const float* luma = r.pre.GetLuma()->data;  // host device memory is host memory
  const int w = 2 * StageRun::kW;
  for (std::size_t i = 0; i < r.model->Count(); ++i) {
    const bool left = int(i % w) < w / 2;
    // A luma of 0.2 becomes 0.95, and 0.9 becomes 1.5, which clamps to 1. Close to 1 the clamp
    // leaves almost no shift, hence the 0.99 limit in the check below.
    r.model->GetData()[i] = hlxdl::FloatToHalf(left ? std::clamp(luma[i] + 0.25f, 0.0f, 1.0f) + 0.5f : luma[i]);
  }
  r.post.Process(r.pre.GetLuma(), r.pre.GetChroma(), r.model, 8, false, true);
  for (std::size_t i = 0; i < r.model->Count(); ++i) {
    const bool left = int(i % w) < w / 2;
    const float wgt = r.post.weight->data[i];
    if (left && luma[i] < 0.99f) {
      EXPECT_EQ(wgt, 0.1f) << i;
    } else if (!left) {
      EXPECT_EQ(wgt, 1.0f) << i;
    }
  }
}

}  // namespace

namespace {

TEST_F(StagesOnHostDevice, TheHostImplementationsGiveTheBitsOfTheDeviceStages) {
  StageRun r;
  HLXDLPostParams every;
  every.highlightOn = every.contrastOn = every.amplitudeOn = true;
  every.highlightHighLevel = 1.0f;
  r.post.params = every;
  // These 1728 halves are all different and lie between 0.125 and just under 1.5, so model values
  // above 1 are covered too.
  for (std::size_t i = 0; i < r.model->Count(); ++i) r.model->GetData()[i] = std::uint16_t(0x3000 + (i * 37) % 0x0E00);
  r.Run();

  const int w = 2 * StageRun::kW, h = 2 * StageRun::kH;
  auto luma = MakeDLImageArray<float>(1, w, h);
  auto chroma = MakeDLImageArray<float>(2, w, h);
  auto modelInput = MakeDLImageArray<std::uint16_t>(1, w, h);
  r.pre.ProcessOnHost(r.patch, 8, false, true, *luma, *chroma, *modelInput);
  // Bytes are compared because a float comparison would take 0 and -0 for equal.
  EXPECT_EQ(std::memcmp(luma->data, r.pre.luma->data, luma->Bytes()), 0);
  EXPECT_EQ(std::memcmp(chroma->data, r.pre.chroma->data, chroma->Bytes()), 0);
  EXPECT_EQ(std::memcmp(modelInput->data, r.pre.modelInput->data, modelInput->Bytes()), 0);

  HLXDLPostProcess host;
  host.Initialize(w, h);
  host.params = every;
  host.Process(luma, chroma, r.model, 8, false, true);
  EXPECT_EQ(std::memcmp(host.GetOutput()->data, r.post.GetOutput()->data, host.GetOutput()->Bytes()), 0);
  EXPECT_EQ(std::memcmp(host.weight->data, r.post.weight->data, host.weight->Bytes()), 0);
  // Device arrays are refused by the host stage.
  EXPECT_THROW(host.Process(r.pre.GetLuma(), r.pre.GetChroma(), r.model, 8, false, true), HLXDLError);
}

}  // namespace
