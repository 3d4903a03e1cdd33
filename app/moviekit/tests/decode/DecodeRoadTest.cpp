// The decode road on real clips: export or movie source -> decoder task
// (over the decoder libraries built beside the tests) -> a recording sink,
// judged against ffmpeg's decoding of the same clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieSourceTask.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/tests/decode/DecodeChain.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/movies/PictureMd5.h"

namespace {

using decodetest::Picture;
using decodetest::RecordingSink;
using decodetest::WaitUntil;
using hlx::testmovies::ClipKind;
using hlx::testmovies::ClipShape;
using hlx::testmovies::FrameHashes;
using hlx::testmovies::PictureMd5;

// Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// Reverses the four bytes: frame index 1 becomes 0x01000000.
std::uint32_t Swap(std::uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// Sits between source and decoder and changes the samples it passes on.
class Relay : public FBCMovieKitMovieBaseUnit {
 public:
  using Edit = std::function<void(FBCMovieKitMediaSample&)>;
  // The decoder is missing at this point and comes with Link. GetInputSample and ReceiveSample go
  // straight through that pointer, so Link has to come before the source delivers anything.
  Relay(CUSharedPtr<FBCMovieKitMovieBaseUnit> upstream, Edit edit) : m_upstream(upstream), m_edit(std::move(edit)) {}
  void Link(CUSharedPtr<FBCMovieKitMovieBaseUnit> decoder) { m_decoder = decoder; }
  // The default lets every sample pass. ReceiveSample reads the value without a lock, so it is set
  // before the source is started.
  std::int64_t lastPassed = INT64_MAX;
  // Format, size and time stamp are the source's own, so the decoder sets itself up as if it were
  // linked to the source directly.
  std::uint32_t GetOutputFormat() override { return m_upstream->GetOutputFormat(); }
  std::int32_t GetOutputWidth() override { return m_upstream->GetOutputWidth(); }
  std::int32_t GetOutputHeight() override { return m_upstream->GetOutputHeight(); }
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override { return m_upstream->GetTimeStamp(); }
  // The source fills a sample of the decoder's, not one of the relay's. An edit therefore changes
  // in place the very bytes and flags that the decoder will read.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return m_decoder->GetInputSample(); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    // An object of another type gives an empty pointer. It skips the limit and the edit and still
    // goes on to the decoder, whose answer is returned.
    CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
    // Past the last sample to pass the chain is as good as stopped.
    if (sample && sample->frameIndex > lastPassed) return ResultSuccess;
    if (sample && m_edit) m_edit(*sample);
    return m_decoder->ReceiveSample(object);
  }

 private:
  CUSharedPtr<FBCMovieKitMovieBaseUnit> m_upstream;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> m_decoder;
  Edit m_edit;
};

class DecodeRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes the search for ffmpeg run once per process and not once per test.
    static const bool haveFfmpeg = hlx::testmovies::HaveFfmpeg();
    if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg missing";
    // The folder has to be known before the libraries are loaded from it.
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    ASSERT_TRUE(MCDecoderLoadLibraries());
    // The information manager reads the clips' records through it, as the
    // program does: the decoder's output kind follows the video record.
    ASSERT_TRUE(hlx::testmovies::LoadMetadataCore());
  }
  std::string Clip(ClipKind kind, int frames, bool timecode = false, bool timedMetadata = false) {
    ClipShape shape;
    shape.kind = kind;
    shape.frames = frames;
    shape.timecode = timecode;
    shape.timedMetadata = timedMetadata;
    std::string error;
    const std::string path = hlx::testmovies::MakeClip(shape, &error);
    // This check does not end the test: the caller gets the empty path and fails at its own next
    // check.
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  struct Run {
    std::vector<Picture> pictures;
    int failures = 0;
    FBCMovieKitTaskState decoderState = Created;
  };
  // The whole clip through source, (relay,) decoder and sink.
  Run Export(const std::string& clip, bool preferX210, Relay::Edit edit = {}, std::size_t expected = 0,
             std::int64_t lastPassed = INT64_MAX) {
    Run run;
    CUSharedPtr<FBCMovieKitExportSourceTask> source = FBCMovieKitExportSourceTask::Create(Wide(clip));
    EXPECT_TRUE(source);
    if (!source) return run;
    CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder =
        FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), preferX210, 2);
    EXPECT_TRUE(decoder);
    // The callback may come from another thread than the one that polls the counter, hence the
    // atomic.
    std::atomic<int> failures{0};
    decoder->SetCallback([](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &failures);
    // The block holds the larger of the two layouts used here: X210 at 128 x 64 takes 4 bytes a
    // pixel, 32768 in all, while NV12 takes 12288.
    CUSharedPtr<RecordingSink> sink(new RecordingSink(4 * 128 * 64, 3, true));
    CUSharedPtr<Relay> relay;
    if (edit) {
      relay = CUSharedPtr<Relay>(new Relay(CUSharedPtr<FBCMovieKitMovieBaseUnit>(source), edit));
      relay->Link(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder));
      relay->lastPassed = lastPassed;
      EXPECT_EQ(source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(relay)), ResultSuccess);
      // The source is given the relay as its downstream and not the decoder, so the decoder has to
      // be told its upstream by hand in this branch.
      decoder->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(relay));
    } else {
      EXPECT_EQ(source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder)), ResultSuccess);
    }
    EXPECT_EQ(decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
    // The rate starts the flow, so it comes after the sink is linked and the first picture already
    // has somewhere to go.
    source->SetPlaybackRate(1.0f);
    const std::int64_t frames = source->GetFrameCount();
    // Zero stands for the clip's whole frame count. A run that skips a picture has to pass its own
    // number, or the wait would last until its deadline.
    const std::size_t want = expected ? expected : static_cast<std::size_t>(frames);
    // The count alone would not show surplus pictures. Both tasks idle and an empty queue mean
    // that nothing more is on its way. A failure ends the wait at once, because a stopped decoder
    // would never reach the count.
    EXPECT_TRUE(WaitUntil([&] {
      return failures.load() > 0 || (sink->Count() >= want && source->IsIdle() && decoder->IsIdle() &&
                                     decoder->QueuedCount() == 0);
    }));
    // State, failures and pictures are read before the chain is taken down, so they tell how the
    // export ended and not what the drain did.
    run.decoderState = decoder->GetState();
    run.failures = failures.load();
    run.pictures = sink->Pictures();
    source->SetPlaybackRate(0.0f);
    std::vector<FBCMovieKitMovieTask*> chain = {source.Get(), decoder.Get()};
    CUSharedPtr<CUAutoResetEvent> idle = CUSharedPtr<CUAutoResetEvent>(new CUAutoResetEvent());
    // Both tasks share the one event on which the drain waits, so it has to be set on each of them
    // before the drain begins.
    source->SetIdleEvent(idle);
    decoder->SetIdleEvent(idle);
    DrainTaskChain(chain, idle);
    // The links are cut after the drain, when no sample is passing between the tasks any more.
    source->SetDownstream({});
    decoder->SetDownstream({});
    return run;
  }
};

// Checks the pictures in the order of delivery. An ASSERT in here leaves this function alone; the
// calling test goes on with its next line.
void ExpectFrames(const std::vector<Picture>& pictures, const std::vector<std::string>& hashes,
                  std::int32_t kind, const std::vector<std::int64_t>& indexes) {
  ASSERT_EQ(pictures.size(), indexes.size());
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const std::int64_t i = indexes[k];
    EXPECT_EQ(pictures[k].frameIndex, i);
    // Stamps count in units of 1/30000 second, 1001 to a frame: frame 2 runs from 2002 to 3003,
    // where frame 3 begins.
    EXPECT_EQ(pictures[k].start, i * 1001);
    EXPECT_EQ(pictures[k].end, (i + 1) * 1001);
    EXPECT_EQ(pictures[k].outputFormat, kind);
    // Guards the index into the hashes on the next line.
    ASSERT_LT(static_cast<std::size_t>(i), hashes.size());
    EXPECT_EQ(PictureMd5(pictures[k].bytes), hashes[static_cast<std::size_t>(i)]) << "frame " << i;
  }
}

// Range(5, {2}) gives 0, 1, 3, 4. The second argument may be a Range itself, which cuts off the
// front of the row.
std::vector<std::int64_t> Range(std::int64_t n, std::vector<std::int64_t> without = {}) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = 0; i < n; ++i)
    if (std::find(without.begin(), without.end(), i) == without.end()) out.push_back(i);
  return out;
}

TEST_F(DecodeRoad, PicturesEqualFfmpegFrameForFrame) {
  struct Case {
    ClipKind kind;
    const char* pixelFormat;
    std::int32_t outputKind;
    bool preferX210;
  } cases[] = {
      {ClipKind::kH264WithBFrames, "nv12", kOutputNV12, false},
      {ClipKind::kHevcWithBFrames, "nv12", kOutputNV12, false},
      {ClipKind::kHevc422x10, "yuv422p10le", kOutputX210, true},
      // The record tells 4:2:2 at 10 bits: X210 without being asked.
      {ClipKind::kHevc422x10, "yuv422p10le", kOutputX210, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelFormat);
    const std::string clip = Clip(c.kind, 26);
    // ffmpeg is told to write the decoder's own pixel layout, since the hashes are taken over raw
    // bytes and would differ for the same picture in another layout.
    const auto hashes = FrameHashes(clip, "", std::string("-pix_fmt ") + c.pixelFormat);
    ASSERT_EQ(hashes.size(), 26u);
    const Run run = Export(clip, c.preferX210);
    EXPECT_EQ(run.failures, 0);
    ExpectFrames(run.pictures, hashes, c.outputKind, Range(26));
    // Without a time-code track: the frame index, in the file's byte order.
    for (const Picture& p : run.pictures)
      EXPECT_EQ(static_cast<std::uint32_t>(p.timecode), Swap(static_cast<std::uint32_t>(p.frameIndex)));
  }
}

TEST_F(DecodeRoad, SkipResetAndGarbage) {
  const std::string clip = Clip(ClipKind::kH264WithBFrames, 30);
  const auto hashes = FrameHashes(clip, "", "-pix_fmt nv12");
  ASSERT_EQ(hashes.size(), 30u);
  // Skip: sample 4 is decoded but picture 4 never delivered. Reset after
  // the first GOP (samples 0-11): the decoder closes and sample 12, a key
  // frame, opens it again.
  Run run = Export(clip, false, [](FBCMovieKitMediaSample& s) {
    // The sample still has to be decoded, as other pictures may refer to it; the flag holds back
    // just the picture. That leaves 29 of the 30 to wait for.
    if (s.frameIndex == 4) s.skip = true;
    if (s.frameIndex == 11) s.reset = true;
  }, 29);
  EXPECT_EQ(run.failures, 0);
  // The row has a gap at 4 and no shift after it: the later pictures keep their indexes, stamps
  // and hashes, also across the reset.
  ExpectFrames(run.pictures, hashes, kOutputNV12, Range(30, {4}));

  // A sample replaced by bytes that hold no picture stops the decoder;
  // the pictures before it keep their own frames and stamps.
  run = Export(clip, false, [](FBCMovieKitMediaSample& s) {
    // The size stays as it was, so the decoder gets a sample of normal length with useless
    // content.
    if (s.frameIndex == 12) std::memset(s.GetData(), 0x5A, static_cast<std::size_t>(s.GetSize()));
  }, 0, 12);
  // The relay swallows the samples after 12, so no second one can fail. The full count of 30 is
  // never reached here, and it is the failure that ends the wait.
  EXPECT_EQ(run.failures, 1);
  EXPECT_EQ(run.decoderState, Stopped);
  // How many of the twelve pictures came out before the stop is left open, because the decoder may
  // still have held some. Those delivered must form an unbroken row from 0.
  ASSERT_LE(run.pictures.size(), 12u);
  ExpectFrames(run.pictures, hashes, kOutputNV12, Range(static_cast<std::int64_t>(run.pictures.size())));
}

TEST_F(DecodeRoad, DrainHalfWayAndExportAgain) {
  const std::string clip = Clip(ClipKind::kHevcWithBFrames, 24);
  const auto hashes = FrameHashes(clip, "", "-pix_fmt nv12");
  ASSERT_EQ(hashes.size(), 24u);
  CUSharedPtr<FBCMovieKitExportSourceTask> source = FBCMovieKitExportSourceTask::Create(Wide(clip));
  ASSERT_TRUE(source);
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder = FBCMovieKitMovieDecoderTask::Create(false, false, 2);
  ASSERT_TRUE(decoder);
  std::atomic<int> failures{0};
  decoder->SetCallback([](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &failures);
  CUSharedPtr<RecordingSink> sink(new RecordingSink(4 * 128 * 64, 3, true));
  ASSERT_EQ(source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder)), ResultSuccess);
  ASSERT_EQ(decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  CUSharedPtr<CUAutoResetEvent> idle(new CUAutoResetEvent());
  source->SetIdleEvent(idle);
  decoder->SetIdleEvent(idle);
  source->SetPlaybackRate(1.0f);
  // Eight of 24 pictures are enough to be sure that the chain is stopped in the middle of its
  // work.
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 8; }));
  // The rate is still 1 at this point, unlike in Export, so the drain has to bring a running
  // source to rest.
  DrainTaskChain({source.Get(), decoder.Get()}, idle);
  EXPECT_TRUE(source->IsIdle());
  EXPECT_TRUE(decoder->IsIdle());
  EXPECT_EQ(decoder->QueuedCount(), 0u);
  EXPECT_EQ(decoder->GetPropertyQueueCount(), 0u);
  // The drain closes the decoder. The next export has to open it again, which is why its range
  // begins at a key frame.
  EXPECT_FALSE(decoder->IsDecoderOpen());
  EXPECT_EQ(failures.load(), 0);
  const auto half = sink->Pictures();
  // The number of pictures delivered by then differs from run to run, so the expected row is as
  // long as what came.
  ExpectFrames(half, hashes, kOutputNV12, Range(static_cast<std::int64_t>(half.size())));

  // The same chain exports the second half afterwards, from its key frame.
  ASSERT_EQ(source->SetRange(12, 23), ResultSuccess);
  source->SetPlaybackRate(1.0f);
  // The sink keeps the first half, so the count goes on from there, and the second half is cut out
  // of the list below.
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= half.size() + 12 && source->IsIdle() && decoder->IsIdle(); }));
  const auto all = sink->Pictures();
  const std::vector<Picture> second(all.begin() + static_cast<std::ptrdiff_t>(half.size()), all.end());
  // The inner Range lists 0 to 11, which leaves 12 to 23.
  ExpectFrames(second, hashes, kOutputNV12, Range(24, Range(12)));
  EXPECT_EQ(failures.load(), 0);
  source->SetDownstream({});
  decoder->SetDownstream({});
}

TEST_F(DecodeRoad, TimeCodeAndMetadataOfEveryFrame) {
  // B-frames: the decoder gives the pictures in another order than it takes
  // the samples, and what each sample carries must stay with its picture.
  const std::string clip = Clip(ClipKind::kH264WithBFrames, 14, true, true);
  const auto hashes = FrameHashes(clip, "", "-pix_fmt nv12");
  ASSERT_EQ(hashes.size(), 14u);
  // 01:00:00;00 in drop-frame counting at 29.97: 60 minutes of 17982 frames.
  const std::uint32_t first = 107892;
  const Run run = Export(clip, false);
  EXPECT_EQ(run.failures, 0);
  ExpectFrames(run.pictures, hashes, kOutputNV12, Range(14));
  for (const Picture& p : run.pictures) {
    // An hour is six blocks of ten minutes with 17982 frames each, 107892 or 0x0001A574. Frame 0
    // therefore carries 0x74A50100 after the swap.
    EXPECT_EQ(static_cast<std::uint32_t>(p.timecode), Swap(first + static_cast<std::uint32_t>(p.frameIndex)));
    // The clip's metadata differs by sample number, so a block that moved to a neighbouring
    // picture during reordering would show up here.
    const std::vector<unsigned char> meta = hlx::testmovies::ClipMetadataSample(static_cast<int>(p.frameIndex));
    EXPECT_EQ(p.metadata, std::vector<std::uint8_t>(meta.begin(), meta.end())) << p.frameIndex;
  }

  // The movie source gives the same time codes in host order.
  CUSharedPtr<FBCMovieKitMovieSourceTask> movie = FBCMovieKitMovieSourceTask::Create(Wide(clip));
  ASSERT_TRUE(movie);
  // Compressed samples go into blocks of a little over 20 MiB. Just their stamps matter here, so
  // the sink does not keep the bytes.
  CUSharedPtr<RecordingSink> sink(new RecordingSink(0x1400400, 2, false));
  // A sink straight behind the source: it records the compressed samples.
  ASSERT_EQ(movie->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  movie->SetPlaybackRate(1.0f);
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 14 && movie->IsIdle(); }));
  for (const Picture& p : sink->Pictures())
    EXPECT_EQ(static_cast<std::uint32_t>(p.timecode), first + static_cast<std::uint32_t>(p.frameIndex));
  movie->SetDownstream({});
}

TEST_F(DecodeRoad, ExportSourceBoundsAndSteps) {
  const std::string clip = Clip(ClipKind::kH264WithBFrames, 12);
  CUSharedPtr<FBCMovieKitExportSourceTask> source = FBCMovieKitExportSourceTask::Create(Wide(clip));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->GetFrameCount(), 12);
  EXPECT_EQ(source->GetOutputFormat(), static_cast<std::uint32_t>(kOutputH264));
  EXPECT_EQ(source->GetOutputWidth(), 128);
  EXPECT_EQ(source->GetOutputHeight(), 64);
  ASSERT_TRUE(source->GetTimeStamp());
  EXPECT_EQ(source->GetTimeStamp()->GetValue(), 1001);
  EXPECT_EQ(source->GetTimeStamp()->GetTimeScale(), 30000);
  // A source stands at the head of the chain and has no sample to offer to a unit before it.
  EXPECT_FALSE(source->GetInputSample());
  EXPECT_EQ(source->GetRangeLast(), 11);
  // This local type hides the function Range for the rest of the test, so the expected rows below
  // are written out.
  struct Range {
    std::int64_t first, last;
    bool accepted;
  } ranges[] = {{0, 11, true}, {5, 4, false}, {-1, 3, false}, {0, 12, false}, {3, 3, true}, {2, 7, true}};
  for (const Range& r : ranges) {
    EXPECT_EQ(MovieKitSucceeded(source->SetRange(r.first, r.last)), r.accepted) << r.first << " " << r.last;
  }
  EXPECT_EQ(source->GetRangeFirst(), 2);  // the last accepted range stays
  EXPECT_EQ(source->GetRangeLast(), 7);
  // A rate this close to zero is accepted but stored as exactly 0, that is, as a stop.
  EXPECT_EQ(source->SetPlaybackRate(5e-7f), ResultSuccess);
  EXPECT_EQ(source->GetPlaybackRate(), 0.0f);
  // Without a downstream a step has nothing to do: the task rests.
  EXPECT_TRUE(WaitUntil([&] { return source->GetState() == Idle; }));
  // With no downstream set there is nothing to unlink, and the call reports failure.
  EXPECT_EQ(source->SetDownstream({}), ResultFailed);
  // A range exported: frames 2..7, the last marked end.
  CUSharedPtr<RecordingSink> sink(new RecordingSink(0x1400400, 2, false));
  ASSERT_EQ(source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  source->SetPlaybackRate(1.0f);
  // Eight samples come for the six frames of the range, so the count can be reached too early; the
  // idle source is what shows the end.
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 6 && source->IsIdle(); }));
  // From the key frame before the range: the frames before it are marked
  // skip (decoded, not shown), the last of the range end.
  std::vector<std::int64_t> indexes;
  std::vector<std::int64_t> shown;
  for (const Picture& p : sink->Pictures()) {
    indexes.push_back(p.frameIndex);
    if (!p.skip) shown.push_back(p.frameIndex);
    // The end mark must sit on frame 7 and on no other, although the clip itself goes on to frame
    // 11.
    EXPECT_EQ(p.endFlag, p.frameIndex == 7);
  }
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(shown, (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7}));
  source->SetDownstream({});

  // Neither avc1 nor hvc1: no source.
  const std::string mjpeg = clip + ".mjpeg.MP4";
  bool ok = false;
  hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=30000/1001 -frames:v 3 "
                              "-c:v mjpeg -video_track_timescale 30000 -f mp4 '" + mjpeg + "'", &ok);
  ASSERT_TRUE(ok);
  // The file is marked as the maker's before it is opened, so that the codec is left as the ground
  // for refusing it.
  hlx::testmovies::MarkAsMakersFile(mjpeg);
  EXPECT_FALSE(FBCMovieKitExportSourceTask::Create(Wide(mjpeg)));
  // A path that cannot be opened gives an empty pointer too.
  EXPECT_FALSE(FBCMovieKitExportSourceTask::Create(u"/nonexistent/clip.MP4"));
}

TEST_F(DecodeRoad, MovieSourceSeekRateAndPacer) {
  const std::string clip = Clip(ClipKind::kH264WithBFrames, 24);
  CUSharedPtr<FBCMovieKitMovieSourceTask> movie = FBCMovieKitMovieSourceTask::Create(Wide(clip));
  ASSERT_TRUE(movie);
  struct Seek {
    std::int64_t frame;
    // Frame 23 is the last of 24, so 24 and -1 are refused. The row ends with an accepted seek to
    // 12, which the current frame must then show.
    bool accepted;
  } seeks[] = {{23, true}, {24, false}, {-1, false}, {0, true}, {12, true}};
  for (const Seek& s : seeks) EXPECT_EQ(MovieKitSucceeded(movie->Seek(s.frame)), s.accepted) << s.frame;
  EXPECT_EQ(movie->GetCurrentFrame(), 12);
  EXPECT_EQ(movie->SetPlaybackRate(5e-7f), ResultSuccess);
  EXPECT_EQ(movie->GetPlaybackRate(), 0.0f);
  EXPECT_EQ(movie->GetOutputWidth(), 128);
  EXPECT_EQ(movie->GetOutputHeight(), 64);
  // The lateness reaches the long-GOP pacer: a third of the average of the
  // last three reports.
  auto* pacer = dynamic_cast<FBCMovieKitDropFrameGOPCalculator*>(movie->GetCalculator().Get());
  ASSERT_NE(pacer, nullptr);
  // The average of three reports of 90 is 90, and a third of it is 30.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(movie->SyncToReferenceTime(90), ResultSuccess);
  EXPECT_EQ(pacer->GetLatenessEstimate(), 30);

  // Milliseconds are value * 1000 / scale, cut to a whole number: 1001 * 1000 / 30000 = 33.37
  // gives 33. A scale of zero or less gives 0 and must not reach the division.
  struct Ms {
    std::int64_t value;
    std::int32_t scale;
    std::int64_t ms;
  } table[] = {{1001, 30000, 33}, {30000, 30000, 1000}, {45, 90, 500}, {5, 0, 0}, {5, -3, 0}};
  for (const Ms& m : table)
    EXPECT_EQ(FBCMovieKitMP4SourceTask::ReferenceMilliseconds(FBCMovieKitTimeStamp::Create(m.value, m.scale)), m.ms);
  EXPECT_EQ(FBCMovieKitMP4SourceTask::ReferenceMilliseconds({}), 0);

  // Through the decoder from the seek position: every picture delivered is
  // the clip's own frame for its index.
  const auto hashes = FrameHashes(clip, "", "-pix_fmt nv12");
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder = FBCMovieKitMovieDecoderTask::Create(movie->IsIntraOnly(), false, 2);
  ASSERT_TRUE(decoder);
  CUSharedPtr<RecordingSink> sink(new RecordingSink(4 * 128 * 64, 3, true));
  ASSERT_EQ(movie->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder)), ResultSuccess);
  ASSERT_EQ(decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  // Goes back from frame 12, where the seeks above left the source.
  movie->Seek(0);
  movie->SetPlaybackRate(1.0f);
  // Waits for 20 of the 24 pictures, since the movie source may drop frames to keep its pace.
  ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 20; }));
  movie->SetPlaybackRate(0.0f);
  std::vector<FBCMovieKitMovieTask*> chain = {movie.Get(), decoder.Get()};
  CUSharedPtr<CUAutoResetEvent> idle = CUSharedPtr<CUAutoResetEvent>(new CUAutoResetEvent());
  movie->SetIdleEvent(idle);
  decoder->SetIdleEvent(idle);
  DrainTaskChain(chain, idle);
  const auto pictures = sink->Pictures();
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const auto i = static_cast<std::size_t>(pictures[k].frameIndex);
    ASSERT_LT(i, hashes.size());
    EXPECT_EQ(PictureMd5(pictures[k].bytes), hashes[i]) << i;
    // Gaps are allowed, but no picture may come twice or out of order.
    if (k > 0) { EXPECT_GT(pictures[k].frameIndex, pictures[k - 1].frameIndex); }
  }
  movie->SetDownstream({});
  decoder->SetDownstream({});
}

}  // namespace
