/*
 * Checks how the codec classes get their transform and what they do without one. The first test
 * registers local transforms whose makers succeed, fail or belong to another category, then lets
 * CreateEncoder choose among them. The second builds the implementations directly on a null
 * transform and expects each operation to report failure.
 */
#include <gtest/gtest.h>

#include <memory>

#include "libs/codec/HLXAACAudioDecoderImpl.h"
#include "libs/codec/HLXAACAudioEncoderImpl.h"
#include "libs/codec/HLXH264VideoEncoderImpl.h"
#include "libs/codec/tests/FakeTransform.h"

using namespace hlx::mf;
using codec_test::FakeTransform;

namespace {

// Registers transforms for the test's lifetime.
class Registration {
 public:
  // Keeps the id so that the destructor can withdraw the maker. Left registered, it would be
  // offered to later tests with references to locals that no longer exist.
  Registration(TransformCategory category, MFT_REGISTER_TYPE_INFO in, MFT_REGISTER_TYPE_INFO out, TransformMaker maker)
      : id_(RegisterLocalTransform(category, in, out, std::move(maker))) {}
  ~Registration() { UnregisterLocalTransform(id_); }

 private:
  std::uint64_t id_;
};

}  // namespace

TEST(CodecFactory, TakesTheFirstTransformThatCanBeMade) {
  // Declared before the registrations, whose makers capture these locals by reference, so the
  // makers are withdrawn first.
  FakeTransform* made = nullptr;
  int failedAttempts = 0;
  // Registered later means listed earlier: the failing one is tried first.
  Registration working(MFT_CATEGORY_VIDEO_ENCODER, {MFMediaType_Video, MFVideoFormat_NV12},
                       {MFMediaType_Video, MFVideoFormat_H264}, [&](std::unique_ptr<Transform>& t) {
                         // The unique_ptr owns the fake; made only observes it and is valid while
                         // the encoder lives.
                         made = new FakeTransform;
                         t.reset(made);
                         return S_OK;
                       });
  Registration failing(MFT_CATEGORY_VIDEO_ENCODER, {MFMediaType_Video, MFVideoFormat_NV12},
                       {MFMediaType_Video, MFVideoFormat_H264}, [&](std::unique_ptr<Transform>&) {
                         ++failedAttempts;
                         return E_FAIL;
                       });
  // Another category is not offered.
  Registration other(MFT_CATEGORY_AUDIO_ENCODER, {}, {}, [&](std::unique_ptr<Transform>&) {
    // Registered last and so listed first, it would be the first one tried if the category were
    // ignored.
    ADD_FAILURE() << "wrong category activated";
    return E_FAIL;
  });

  std::unique_ptr<HLXH264VideoEncoder> encoder(HLXH264VideoEncoder::CreateEncoder());
  ASSERT_TRUE(encoder);
  // The failing maker was tried once, and its error did not stop the search.
  EXPECT_EQ(failedAttempts, 1);
  ASSERT_NE(made, nullptr);
  HLXH264EncodeParam param;
  param.width = 64;
  param.height = 64;
  ASSERT_TRUE(encoder->Initialize(param, nullptr, nullptr));
  EXPECT_TRUE(made->outputType != nullptr);  // the encoder drives the transform it was given
}

TEST(CodecFactory, WithoutTransformEveryOperationFails) {
  HLXAACAudioDecoderImpl decoder(nullptr);
  std::uint8_t unit[8] = {};
  std::uint32_t written = 5;
  EXPECT_FALSE(decoder.Initialize(nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(decoder.DecodeAndFetch(0, unit, 8, unit, 8, &written));
  // The 5 must be replaced: the byte count is cleared even when the call fails.
  EXPECT_EQ(written, 0u);
  // Has no result to check; it only has to return with no transform present.
  decoder.Flush();

  HLXAACAudioEncoderImpl encoder(nullptr);
  HLXSampleEntryBlob blob{nullptr, 0};
  std::shared_ptr<MediaBuffer> buffer;
  EXPECT_FALSE(encoder.Initialize(HLXAACEncodeParam(), nullptr, nullptr));
  EXPECT_FALSE(encoder.GetSampleEntry(&blob));
  EXPECT_FALSE(encoder.Encode(nullptr));
  EXPECT_TRUE(Failed(encoder.CreateInputBuffer(16, buffer)));

  HLXH264VideoEncoderImpl video(nullptr);
  EXPECT_FALSE(video.Initialize(HLXH264EncodeParam(), nullptr, nullptr));
  EXPECT_FALSE(video.Encode(0, nullptr));
  EXPECT_TRUE(Failed(video.CreateInputBuffer(buffer)));
}
