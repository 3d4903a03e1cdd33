// The decoder task over the scripted library: the property queue, the end
// flush, skip, reset and drain, the failures that stop the chain, the
// output-kind rules and the dropping of late input.
#include <gtest/gtest.h>

#include <atomic>

#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/tests/decode/DecodeChain.h"
#include "app/moviekit/tests/decode/FakeMcDec.h"

namespace {

using decodetest::Picture;
using decodetest::RecordingSink;
using decodetest::StatedUpstream;
using decodetest::WaitUntil;

// Marks for one Push; designated initialisers let a test name just the one it sets. The size is in
// bytes, and 0 makes an empty sample.
struct Flags {
  bool end = false;
  bool skip = false;
  bool reset = false;
  std::int32_t size = 40;
};

class DecoderTask : public ::testing::Test {
 protected:
  // FailuresStopTheChain also calls this by hand, so every piece of state must be set afresh here.
  // The script, the log and the entry points are process-wide and would otherwise carry over from
  // the test before.
  void SetUp() override {
    fakemcdec::Reset();
    MCDecoderSetEntryPoints(fakemcdec::CreateAvc, fakemcdec::CreateHevc);
    failures = 0;
    task = FBCMovieKitMovieDecoderTask::Create(false, false, 2);
    ASSERT_TRUE(task);
    task->SetCallback(
        [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &failures);
    upstream = CUSharedPtr<StatedUpstream>(new StatedUpstream(kOutputH264, 16, 8));
    ASSERT_EQ(task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream)), ResultSuccess);
    // 16 * 8 * 3 / 2 = 192 bytes, just one NV12 picture of the scripted 16x8. A picture in largeOn
    // is 32x16 and would need 768.
    sink = CUSharedPtr<RecordingSink>(new RecordingSink(16 * 8 * 3 / 2, 4, false));
  }
  void TearDown() override {
    // gtest runs TearDown even when a fatal check ended SetUp early, so the task may be null.
    if (task) {
      task->SetDownstream({});
      task->Terminate();
    }
    task.Reset();
    // Cleared last, once the task has been terminated and let go.
    MCDecoderSetEntryPoints(nullptr, nullptr);
  }
  // Kept out of SetUp so that a test can change the script, or queue samples, before decoding can
  // start. Tests write the script without taking the library's lock, so it must be complete before
  // the first sample is decoded.
  void Connect() { ASSERT_EQ(task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess); }
  // Hands the task one compressed sample for frame `index`.
  void Push(std::int64_t index, Flags flags = {}) {
    // A failed ASSERT in here leaves Push but not the test that called it.
    CUSharedPtr<FBCMovieKitMediaSample> sample = task->GetInputSample();
    ASSERT_TRUE(sample);
    sample->SetSize(flags.size);
    std::memset(sample->GetData(), 0x11, static_cast<std::size_t>(flags.size));
    sample->frameIndex = index;
    sample->outputFormat = kOutputH264;
    sample->width = 16;
    sample->height = 8;
    // Differs from the frame index, so a test can tell the two properties apart: frame 0 carries
    // 100, frame 3 carries 103.
    sample->timecode = static_cast<std::int32_t>(100 + index);
    // One frame lasts 1001 ticks of a 30000 clock, so frame 2 runs from 2002 to 3003.
    sample->SetTimeStamps(FBCMovieKitTimeStamp::Create(index * 1001, 30000),
                          FBCMovieKitTimeStamp::Create((index + 1) * 1001, 30000));
    sample->end = flags.end;
    sample->skip = flags.skip;
    sample->reset = flags.reset;
    ASSERT_EQ(task->ReceiveSample(CUSharedPtr<CUObject>(sample)), ResultSuccess);
  }
  // Both conditions are needed, as a sample taken off the queue may still be in work. Settled does
  // not mean that every picture is out: the library may still hold some back, with their
  // properties waiting in the task.
  bool Settled() {
    return WaitUntil([&] { return task->QueuedCount() == 0 && task->IsIdle(); });
  }
  std::vector<std::int64_t> Indexes() {
    std::vector<std::int64_t> out;
    for (const Picture& p : sink->Pictures()) out.push_back(p.frameIndex);
    return out;
  }

  CUSharedPtr<FBCMovieKitMovieDecoderTask> task;
  CUSharedPtr<StatedUpstream> upstream;
  // The test's own reference, so the pictures can still be read after the task's downstream is
  // taken away.
  CUSharedPtr<RecordingSink> sink;
  // The callback holds this address, so the task must be terminated before the fixture goes.
  // Atomic because the task works while the test thread waits.
  std::atomic<int> failures{0};
};

TEST_F(DecoderTask, HeldBackPicturesTakeTheOldestPropertiesAndTheEndFlushes) {
  fakemcdec::TheScript().delay = 3;
  Connect();
  for (int i = 0; i < 3; ++i) Push(i);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(task->GetPropertyQueueCount(), 3u);
  // With a delay of 3, picture 1 comes out at feed 4. It must take the properties of sample 0, the
  // oldest waiting, not those of the sample just fed.
  Push(3);
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() == 1; }));
  const Picture first = sink->Pictures()[0];
  EXPECT_EQ(first.frameIndex, 0);
  EXPECT_EQ(first.start, 0);
  EXPECT_EQ(first.end, 1001);
  EXPECT_EQ(first.timecode, 100);
  EXPECT_EQ(first.outputFormat, static_cast<std::int32_t>(kOutputNV12));
  EXPECT_EQ(first.size, 16 * 8 * 3 / 2);
  EXPECT_EQ(first.bytes[0], 1);  // the first feed's picture
  Push(4);
  // Feeds 5 and 6 let out pictures 2 and 3; the flush after them gives 4, 5 and 6.
  Push(5, {.end = true});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Indexes(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  // Feed numbers start at 1 and frame indexes at 0, so tag n beside index n - 1 shows that each
  // picture got its own sample's properties.
  std::vector<int> tags;
  for (const Picture& p : sink->Pictures()) tags.push_back(p.bytes[0]);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(task->GetPropertyQueueCount(), 0u);
  EXPECT_EQ(task->GetState(), Idle);
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DecoderTask, SkipDecodesWithoutDeliveringAndResetReopens) {
  fakemcdec::TheScript().delay = 1;
  Connect();
  Push(0);
  Push(1, {.skip = true});
  // Feed 2 let out picture 1 for frame 0. Feed 3 now lets out picture 2, which belongs to the
  // skipped frame 1: its properties are used up, but nothing is delivered. The reset must then
  // flush picture 3 for frame 2 before closing.
  Push(2, {.reset = true});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Indexes(), (std::vector<std::int64_t>{0, 2}));
  EXPECT_FALSE(task->IsDecoderOpen());
  EXPECT_EQ(fakemcdec::TheLog().released, 1);
  Push(3, {.end = true});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Indexes(), (std::vector<std::int64_t>{0, 2, 3}));
  EXPECT_EQ(fakemcdec::TheLog().created, 2);
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DecoderTask, ResetWithNothingHeldStillCloses) {
  Connect();
  // With no delay the picture comes out at its own feed, so the closing must not depend on a held
  // picture.
  Push(0, {.reset = true});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Indexes(), (std::vector<std::int64_t>{0}));
  EXPECT_FALSE(task->IsDecoderOpen());
  EXPECT_EQ(fakemcdec::TheLog().released, 1);
}

TEST_F(DecoderTask, DrainEmptiesBothQueuesAndCloses) {
  fakemcdec::TheScript().delay = 5;
  Push(0);  // queued while there is no downstream
  Connect();
  Push(1);
  Push(2);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(task->GetPropertyQueueCount(), 3u);
  // Without a downstream the next sample stays queued, so the drain meets one queued sample and
  // three sets of properties still waiting for pictures.
  task->SetDownstream({});
  Push(3);
  task->RequestDrain();
  task->Resume();
  task->WaitDrained();
  EXPECT_EQ(task->QueuedCount(), 0u);
  EXPECT_EQ(task->GetPropertyQueueCount(), 0u);
  EXPECT_FALSE(task->IsDecoderOpen());
  EXPECT_EQ(fakemcdec::TheLog().released, 1);
  // Drained samples are dropped, not delivered, and that does not count as a failure.
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DecoderTask, FailuresStopTheChain) {
  // Each case fails at its last sample; a sample handed over later would
  // resume the task, so none is.
  struct Case {
    const char* name;
    std::function<void()> script;
    Flags flags;
    // Also fixes the expected output: feed 2 fails in the two-sample cases, so one picture is
    // delivered before it.
    int samples;
  } cases[] = {
      {"error bit", [] { fakemcdec::TheScript().errorOn = {2}; }, {}, 2},
      {"picture too large", [] { fakemcdec::TheScript().largeOn = {2}; }, {}, 2},
      {"nothing consumed", [] { fakemcdec::TheScript().consumeNothing = true; }, {}, 1},
      {"no library", [] { MCDecoderSetEntryPoints(nullptr, nullptr); }, {}, 1},
      {"no stream", [] { fakemcdec::TheScript().refuseCreate = true; }, {}, 1},
      {"empty sample", [] {}, {.size = 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest prepares the fixture once per test, so each case swaps in a new task by hand.
    TearDown();
    SetUp();
    // Must follow SetUp, which would undo the script and put the entry points back.
    c.script();
    Connect();
    for (int i = 0; i < c.samples; ++i) Push(i, c.flags);
    ASSERT_TRUE(WaitUntil([&] { return task->GetState() == Stopped; }));
    EXPECT_EQ(failures.load(), 1);
    // Only the pictures before the failing one came out.
    EXPECT_EQ(sink->Count(), static_cast<std::size_t>(c.samples - 1));
  }
}

TEST_F(DecoderTask, FlushThatEndsWithSamplesStillWaitingFails) {
  // A library that forgets its held pictures at the end: the two samples
  // still waiting for theirs stop the chain instead of a silent end.
  fakemcdec::TheScript().delay = 2;
  fakemcdec::TheScript().loseAtFlush = true;
  Connect();
  Push(0);
  Push(1);
  // Feed 3 lets out picture 1 for frame 0; the flush then loses pictures 2 and 3, leaving frames 1
  // and 2 without theirs.
  Push(2, {.end = true});
  ASSERT_TRUE(WaitUntil([&] { return task->GetState() == Stopped; }));
  EXPECT_EQ(failures.load(), 1);
  EXPECT_EQ(Indexes(), (std::vector<std::int64_t>{0}));
}

TEST_F(DecoderTask, SetOutputFormatClosesAnOpenDecoder) {
  fakemcdec::TheScript().delay = 3;
  Connect();
  Push(0);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(task->IsDecoderOpen());
  // The closing is done by the time the call returns, so the checks below need no wait.
  task->SetOutputFormat(kOutputX210);
  EXPECT_FALSE(task->IsDecoderOpen());
  EXPECT_EQ(task->GetOutputFormat(), static_cast<std::uint32_t>(kOutputX210));
  EXPECT_EQ(fakemcdec::TheLog().released, 1);
}

TEST(DecoderTaskKinds, OutputKindRules) {
  fakemcdec::Reset();
  BasicVideoInfo v420x8;
  v420x8.chromaFormat = 1;
  v420x8.bitDepthLumaMinus8 = 0;
  BasicVideoInfo v422x10;
  v422x10.chromaFormat = 2;
  v422x10.bitDepthLumaMinus8 = 2;
  BasicVideoInfo unknown;
  // A record that states its format decides the output: 8-bit 4:2:0 gives NV12 even when X210 is
  // preferred, 10-bit 4:2:2 gives X210 even when it is not. With no record, or one left at its
  // defaults, the preference decides. Upstream kind 3 is refused, yet the output kind is still
  // chosen and the codec reads 1.
  struct Case {
    std::uint32_t upstreamKind;
    bool preferX210;
    const BasicVideoInfo* record;  // null: an upstream without a record
    std::uint32_t kind;
    FBCMovieKitResult result;
    std::uint32_t codec;
  } cases[] = {
      {kOutputH264, false, nullptr, kOutputNV12, ResultSuccess, 1},
      {kOutputHEVC, true, nullptr, kOutputX210, ResultSuccess, 2},
      {kOutputHEVC, false, nullptr, kOutputNV12, ResultSuccess, 2},
      {kOutputHEVC, false, &v422x10, kOutputX210, ResultSuccess, 2},
      {kOutputHEVC, true, &v420x8, kOutputNV12, ResultSuccess, 2},
      {kOutputHEVC, true, &unknown, kOutputX210, ResultSuccess, 2},
      {kOutputH264, false, &v422x10, kOutputX210, ResultSuccess, 1},
      {3, false, nullptr, kOutputNV12, ResultProcessFailed, 1},
      {3, false, &v422x10, kOutputX210, ResultProcessFailed, 1},
  };
  for (const Case& c : cases) {
    CUSharedPtr<FBCMovieKitMovieDecoderTask> task = FBCMovieKitMovieDecoderTask::Create(false, c.preferX210, 1);
    ASSERT_TRUE(task);
    CUSharedPtr<FBCMovieKitMovieBaseUnit> upstream;
    if (c.record) upstream = CUSharedPtr<FBCMovieKitMovieBaseUnit>(new decodetest::RecordedUpstream(c.upstreamKind, *c.record));
    else upstream = CUSharedPtr<FBCMovieKitMovieBaseUnit>(new StatedUpstream(c.upstreamKind, 64, 32));
    EXPECT_EQ(task->SetUpstream(upstream), c.result) << c.upstreamKind;
    EXPECT_EQ(task->GetOutputFormat(), c.kind) << c.upstreamKind << " " << c.preferX210;
    EXPECT_EQ(task->GetCodecKind(), c.codec);
    if (!c.record && MovieKitSucceeded(c.result)) {
      EXPECT_EQ(task->GetOutputWidth(), 64);
      EXPECT_EQ(task->GetOutputHeight(), 32);
      ASSERT_TRUE(task->GetTimeStamp());
      EXPECT_EQ(task->GetTimeStamp()->GetValue(), 1001);
    }
    // Taking the upstream away succeeds even after a refused one, and clears the output size.
    EXPECT_EQ(task->SetUpstream({}), ResultSuccess);
    EXPECT_FALSE(task->GetDecoder());
    EXPECT_EQ(task->GetOutputWidth(), 0);
  }
}

TEST(DecoderTaskLateInput, DropsPassedSamplesOnlyWhenIntraOnly) {
  for (bool intraOnly : {true, false}) {
    CUSharedPtr<FBCMovieKitMovieDecoderTask> task = FBCMovieKitMovieDecoderTask::Create(intraOnly, false, 4);
    ASSERT_TRUE(task);
    CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = FBCMovieKitMovieReferenceTime::Create();
    task->SetReferenceTime(clock);
    // No downstream is set, so the samples stay queued and can be counted.
    for (int i = 0; i < 3; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> sample = task->GetInputSample();
      sample->SetSize(1);
      sample->SetTimeStamps(FBCMovieKitTimeStamp::Create(i * 1001, 30000),
                            FBCMovieKitTimeStamp::Create((i + 1) * 1001, 30000));
      ASSERT_EQ(task->ReceiveSample(CUSharedPtr<CUObject>(sample)), ResultSuccess);
    }
    // Tick 2012 lies past the ends of frames 0 and 1 (1001 and 2002) but inside frame 2, so one
    // sample remains. Without intra-only input all three stay, since later frames may need earlier
    // ones to decode.
    clock->SetTime(FBCMovieKitTimeStamp::Create(2 * 1001 + 10, 30000));
    // The result is the same whether or not samples were dropped; the queue count tells the two
    // apart.
    EXPECT_EQ(task->SyncToReferenceTime(0), ResultNotSupported);
    EXPECT_EQ(task->QueuedCount(), intraOnly ? 1u : 3u);
    task->SetReferenceTime({});
  }
}

}  // namespace
