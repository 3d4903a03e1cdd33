// The H.264 encoder opens on a thread of its own once streaming begins: the
// calls that follow at once, while it may still be opening, wait for it or
// end it cleanly, under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mf/MFTransform.h"
#include "platform/mf/tests/EncoderTypes.h"

using namespace hlx::mf;
using namespace hlx::mf::test;

namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;

std::unique_ptr<Transform> Streaming() {
  std::unique_ptr<Transform> t;
  if (CreateH264EncoderTransform(t) != S_OK) return {};
  const std::shared_ptr<MediaType> out = H264OutputType(kWidth, kHeight);
  const std::shared_ptr<MediaType> in = NV12InputTypeFor(*out);
  if (t->SetOutputType(0, out.get(), 0) != S_OK || t->SetInputType(0, in.get(), 0) != S_OK ||
      t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0) != S_OK)
    return {};
  return t;
}

struct Output {
  std::vector<std::uint8_t> bytes;
  std::int64_t time = 0;
};

// Takes every sample the encoder has ready into `outputs`.
void Pull(Transform& t, std::vector<Output>& outputs) {
  for (;;) {
    MFT_OUTPUT_DATA_BUFFER buffer{};
    std::uint32_t status = 0;
    if (t.ProcessOutput(0, 1, &buffer, &status) != S_OK || !buffer.pSample) return;
    std::shared_ptr<MediaBuffer> bytes;
    if (buffer.pSample->ConvertToContiguousBuffer(bytes) != S_OK) return;
    Output o;
    o.bytes.assign(bytes->Data(), bytes->Data() + bytes->CurrentLength());
    buffer.pSample->GetSampleTime(&o.time);
    outputs.push_back(std::move(o));
  }
}

// Drains the encoder: every sample it still gives.
void Drain(Transform& t, std::vector<Output>& outputs) {
  if (t.ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0) == S_OK) Pull(t, outputs);
}

}  // namespace

TEST(H264EncoderOpening, AnEncoderStillOpeningIsEndedByItsOwnerAndByAFlush) {
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<Transform> t = Streaming();
    ASSERT_TRUE(t);
    t.reset();  // at once, while the encoder may still be opening
  }
  std::unique_ptr<Transform> t = Streaming();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  // The next picture starts a stream of its own, with its parameter sets.
  ASSERT_EQ(t->ProcessInput(0, GreyPicture(kWidth, kHeight, 0).get(), 0), S_OK);
  std::vector<Output> outputs;
  Drain(*t, outputs);
  ASSERT_EQ(outputs.size(), 1u);
  ASSERT_GE(outputs[0].bytes.size(), 5u);
  EXPECT_EQ(outputs[0].bytes[4] & 0x1f, 7);  // a sequence parameter set first
}

TEST(H264EncoderOpening, PicturesGivenAtOnceAreEncodedInOrderAfterTheParameterSets) {
  std::unique_ptr<Transform> t = Streaming();
  ASSERT_TRUE(t);
  constexpr int kPictures = 5;
  constexpr std::int64_t kDuration = 400000;  // 25 a second, in 100 ns
  std::vector<Output> outputs;
  for (int i = 0; i < kPictures; ++i) {
    ASSERT_EQ(t->ProcessInput(0, GreyPicture(kWidth, kHeight, i * kDuration).get(), 0), S_OK) << i;
    Pull(*t, outputs);
  }
  Drain(*t, outputs);
  ASSERT_EQ(outputs.size(), std::size_t{kPictures});
  const std::vector<std::uint8_t> startCode = {0, 0, 0, 1};
  ASSERT_GE(outputs[0].bytes.size(), 5u);
  EXPECT_TRUE(std::equal(startCode.begin(), startCode.end(), outputs[0].bytes.begin()));
  EXPECT_EQ(outputs[0].bytes[4] & 0x1f, 7);
  for (int i = 1; i < kPictures; ++i) EXPECT_NE(outputs[i].bytes[4] & 0x1f, 7) << i;  // only once
  std::vector<std::int64_t> times;
  for (const Output& o : outputs) times.push_back(o.time);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}
