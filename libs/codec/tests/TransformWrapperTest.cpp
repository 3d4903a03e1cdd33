/*
 * Checks how the Media Foundation encoder wrapper drives a transform and pairs outputs with
 * inputs, with a scripted FakeTransform doing the transform's part. A typical test scripts the
 * fake, calls BeginStreaming, feeds numbered frames and then passes a null sample to Process to
 * end the stream. Outputs come back through CollectPending, which gathers them in Collected for
 * comparison with the script. Sample times link the two sides: an output finds its input by time,
 * so scripted times must follow the same truncating formula as the wrapper's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/codec/HLXMediaFoundationTransform.h"
#include "libs/codec/tests/FakeTransform.h"
#include "platform/debug/Debug.h"

using namespace hlx::mf;
using codec_test::FakeTransform;
using codec_test::ScriptedOutput;

namespace {

// An encoder branch with no types of its own, at 30000/1001.
class TestEncoder : public HLXMediaFoundationEncoder {
 public:
  using HLXMediaFoundationEncoder::HLXMediaFoundationEncoder;
  HRESULT SetOutputType() override { return S_OK; }
  HRESULT SetInputType() override { return S_OK; }
  // Returns the live member, so a test can change params between calls and the next
  // CreateVideoSample sees the new rate.
  const HLXVideoParams* GetVideoParams() const override { return &params; }
  void RebaseOutputTimes() { rebaseOutputTimes_ = true; }
  HLXVideoParams params;
};

// What the callback saw. calls equals records.size() plus nullRecords, because each call adds to
// exactly one of them.
struct Collected {
  std::vector<HLXPendingFrame> records;
  int calls = 0;
  int nullRecords = 0;
};

// Copies the record, so the tests can read it after the callback has returned. A null frame is
// counted apart and adds nothing to records.
void CollectPending(Sample*, const HLXPendingFrame* frame, void* user) {
  auto* c = static_cast<Collected*>(user);
  ++c->calls;
  if (frame == nullptr) {
    ++c->nullRecords;
    return;
  }
  c->records.push_back(*frame);
}

// Time of frame n at 30000/1001 in 100 ns units, as the wrapper computes it.
std::int64_t FrameTime(std::int64_t n) { return n * 1001 * 10'000'000 / 30000; }

// Joins one fake, one encoder and one result set. The encoder takes ownership of the fake, and the
// raw pointer is kept only to script and inspect it. fake must stay declared before encoder, whose
// initialiser reads it.
struct Harness {
  FakeTransform* fake = new FakeTransform;
  TestEncoder encoder{std::unique_ptr<Transform>(fake)};
  Collected collected;

  // Feeds frames with the given numbers as samples at their own times.
  void Feed(const std::vector<std::int64_t>& frames) {
    for (std::int64_t n : frames) {
      std::shared_ptr<MediaBuffer> buffer;
      CreateMemoryBuffer(16, buffer);
      std::shared_ptr<Sample> sample;
      // A failed ASSERT leaves only Feed, not the calling test, which goes on with fewer frames
      // fed.
      ASSERT_EQ(encoder.CreateVideoSample(buffer, n, sample), S_OK);
      ASSERT_EQ(encoder.EncodeFrame(n, sample.get(), &CollectPending, &collected), S_OK);
    }
  }
};

}  // namespace

TEST(TransformWrapper, StreamIdentifiersComeFromTheTransformOrDefaultToZero) {
  // Covers both answers of the transform: its own identifiers 7 and 9, or none, where zero is used
  // for both streams.
  for (bool implemented : {false, true}) {
    Harness h;
    h.fake->streamIdsImplemented = implemented;
    ASSERT_EQ(h.encoder.Initialize(), S_OK);
    EXPECT_EQ(h.encoder.InputStreamId(), implemented ? 7u : 0u);
    EXPECT_EQ(h.encoder.OutputStreamId(), implemented ? 9u : 0u);
  }
}

TEST(TransformWrapper, ClientAllocatedOutputsHaveTheStatedSizeAndAlignment) {
  Harness h;
  // With no output flags set, the transform does not supply samples, so the wrapper has to
  // allocate a buffer for every output call.
  h.fake->outputFlags = 0;
  h.fake->outputSize = 4000;
  h.fake->outputAlignment = 64;
  h.fake->outputs = {{S_OK, 0}, {S_OK, 1}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  EXPECT_TRUE(h.encoder.ClientAllocatesOutput());
  // A null sample means end of stream; no frame was fed, so both outputs come from the drain
  // alone.
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  EXPECT_EQ(h.collected.calls, 2);
  ASSERT_EQ(h.fake->givenBufferSizes.size(), 3u);  // two outputs and the final "need more input"
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.fake->givenBufferSizes[i], 4000u);
    EXPECT_TRUE(h.fake->givenBufferAligned[i]);
  }
}

TEST(TransformWrapper, TransformThatProvidesSamplesGetsNone) {
  Harness h;
  h.fake->outputs = {{S_OK, 0}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  EXPECT_FALSE(h.encoder.ClientAllocatesOutput());
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  EXPECT_TRUE(h.fake->givenBufferSizes.empty());
  EXPECT_EQ(h.collected.calls, 1);
  EXPECT_EQ(h.collected.nullRecords, 1);  // nothing was pending
}

TEST(TransformWrapper, NeedMoreInputAtOnceIsSuccessWithoutCallback) {
  Harness h;
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  // The script is empty, so the transform accepts the frame and has nothing to return. The frame
  // stays pending, and the call still succeeds.
  h.Feed({0});
  EXPECT_EQ(h.collected.calls, 0);
  EXPECT_EQ(h.encoder.OutputCount(), 0u);
  EXPECT_EQ(h.encoder.PendingFrameCount(), 1u);
}

TEST(TransformWrapper, OutputsMatchTheirInputsInDecodingOrder) {
  Harness h;
  // Outputs come one input late, in the order I0 P2 B1 P3.
  h.fake->outputsPerInput = 1;
  h.fake->outputDelay = 2;
  // The times are exactly those CreateVideoSample gives the same frame numbers, which lets each
  // output find its input although the order differs.
  h.fake->outputs = {{S_OK, FrameTime(0)}, {S_OK, FrameTime(2)}, {S_OK, FrameTime(1)}, {S_OK, FrameTime(3)}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  h.Feed({0, 1, 2, 3});
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  ASSERT_EQ(h.collected.records.size(), 4u);
  const std::int64_t expected[] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.collected.records[i].frameNumber, expected[i]);
    // Record times count in units of 1/30000 s, not 100 ns: frame 2 gives 2 x 1001 = 2002.
    EXPECT_EQ(h.collected.records[i].frameTime, expected[i] * 1001);  // no shift without B pictures
    EXPECT_EQ(h.collected.records[i].frameRateNum, 30000u);
  }
  EXPECT_EQ(h.encoder.PendingFrameCount(), 0u);
}

struct RebaseCase {
  const char* name;
  std::int64_t firstFrame;   // number of the first picture fed
  std::int64_t outputShift;  // how far the transform's output times lie from the inputs'
};

class TransformWrapperRebase : public ::testing::TestWithParam<RebaseCase> {};

// With rebasing on, the first output is taken as the first picture fed, whatever its own time, and
// the others are placed relative to it. For ShiftedOutputs, the first time is -333667 and the
// second is 1001000 - 333667 = 667333; their distance, 1001000, is the time of frame 3. Record
// times then move up one frame, so frame 3 reports 4 x 1001 = 4004.
TEST_P(TransformWrapperRebase, FirstOutputSetsTheZeroPointAndTimesMoveOneFrame) {
  const RebaseCase& c = GetParam();
  Harness h;
  h.encoder.RebaseOutputTimes();
  const std::int64_t f = c.firstFrame;
  // Decoding order: the last picture comes out second, ahead of the two shown before it.
  const std::int64_t order[] = {f, f + 3, f + 1, f + 2};
  for (std::int64_t n : order) h.fake->outputs.push_back({S_OK, FrameTime(n) + c.outputShift});
  h.fake->outputsPerInput = 1;
  h.fake->outputDelay = 3;
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  h.Feed({f, f + 1, f + 2, f + 3});
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  ASSERT_EQ(h.collected.records.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.collected.records[i].frameNumber, order[i]);
    // Only the time moves; the frame number stays. LaterStart's first record has number 100 and
    // time 101 x 1001 = 101101, so rebasing does not pull the numbers to zero.
    EXPECT_EQ(h.collected.records[i].frameTime, (order[i] + 1) * 1001);
  }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransformWrapperRebase,
                         ::testing::Values(RebaseCase{"FromZero", 0, 0}, RebaseCase{"ShiftedOutputs", 0, -333667},
                                           RebaseCase{"LaterStart", 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frame 0 is pending at time 0, but the output says 123. The callback then gets a filled record of
// -1 and 0 values, unlike the null record passed when nothing is pending.
TEST(TransformWrapper, OutputWithoutMatchingInputGetsTheUnknownRecord) {
  Harness h;
  h.fake->outputs = {{S_OK, 123}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  h.Feed({0});
  ASSERT_EQ(h.collected.records.size(), 1u);
  EXPECT_EQ(h.collected.records[0].frameNumber, -1);
  EXPECT_EQ(h.collected.records[0].frameTime, -1);
  EXPECT_EQ(h.collected.records[0].frameRateDen, 0u);
  EXPECT_EQ(h.collected.records[0].frameRateNum, 0u);
}

TEST(TransformWrapper, OutputWithoutTimeIsDeliveredThenFails) {
  Harness h;
  h.fake->outputs = {{S_OK, 0, false}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  std::shared_ptr<MediaBuffer> buffer;
  CreateMemoryBuffer(16, buffer);
  std::shared_ptr<Sample> sample;
  h.encoder.CreateVideoSample(buffer, 0, sample);
  // Called directly because Feed asserts S_OK. The callback runs before the missing time is
  // reported, so the output is counted although the call fails.
  EXPECT_EQ(h.encoder.EncodeFrame(0, sample.get(), &CollectPending, &h.collected), MF_E_NO_SAMPLE_TIMESTAMP);
  EXPECT_EQ(h.collected.calls, 1);
}

TEST(TransformWrapper, SecondEndOfStreamOnlyCollects) {
  Harness h;
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  EXPECT_TRUE(h.encoder.IsDraining());
  // Scripted only after the first drain, so a repeated drain request would have an output to
  // deliver and calls would not stay 0.
  h.fake->outputs = {{S_OK, 0}};
  ASSERT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), S_OK);
  EXPECT_EQ(h.fake->drains, 1);
  EXPECT_EQ(h.collected.calls, 0);  // the transform was not asked to drain again

  // A flush ends the drained state and forgets pending pictures.
  h.Feed({5});
  EXPECT_EQ(h.encoder.Flush(), S_OK);
  EXPECT_FALSE(h.encoder.IsDraining());
  EXPECT_EQ(h.encoder.PendingFrameCount(), 0u);
}

TEST(TransformWrapper, OutputFailureIsReturnedAndWritten) {
  std::vector<std::string> texts;
  hlx::debug::SetCapture([&](std::string_view t) { texts.emplace_back(t); });
  Harness h;
  h.fake->outputs = {{E_FAIL, 0}};
  ASSERT_EQ(h.encoder.BeginStreaming(), S_OK);
  EXPECT_EQ(h.encoder.Process(nullptr, &CollectPending, &h.collected), E_FAIL);
  // Ends the capture before texts leaves scope, since the lambda holds it by reference.
  hlx::debug::SetCapture({});
  bool found = false;
  // E_FAIL is 0x80004005. The comparison is exact, including the space before the line break.
  for (const auto& t : texts) found |= t == "ProcessOutput : 0x80004005 \n";
  EXPECT_TRUE(found);
  EXPECT_EQ(h.collected.calls, 0);
}

TEST(TransformWrapper, SampleTimesFollowTheFrameRate) {
  Harness h;
  std::shared_ptr<MediaBuffer> buffer;
  CreateMemoryBuffer(16, buffer);
  std::shared_ptr<Sample> sample;
  // The time is worked out from the frame number, not by adding durations: 3 x 333666 would give
  // 1000998, two units short.
  ASSERT_EQ(h.encoder.CreateVideoSample(buffer, 3, sample), S_OK);
  std::int64_t time = 0, duration = 0;
  sample->GetSampleTime(&time);
  sample->GetSampleDuration(&duration);
  EXPECT_EQ(time, 1001000);    // 3 x 1001 x 10^7 / 30000
  EXPECT_EQ(duration, 333666); // 1001 x 10^7 / 30000, truncated
  EXPECT_EQ(h.encoder.CreateVideoSample(buffer, -1, sample), E_INVALIDARG);
  // The rate's numerator is the divisor in the time formula, so zero has to be refused.
  h.encoder.params.frameRateNum = 0;
  EXPECT_EQ(h.encoder.CreateVideoSample(buffer, 1, sample), E_INVALIDARG);
}
