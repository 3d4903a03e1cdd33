// The raw decompress and developer tasks and the click white balance over
// the raw-movie SDK stand-in loaded from the build's binaries: the size
// classes, initialisation with its report to the main window, the steps of
// both tasks (each task's thread ended, so the test runs the steps), the
// output kinds, the white-balance switch and the adaptor's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/FBCMovieKitRAWMovieDecompressTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieDeveloperTask.h"
#include "app/moviekit/VRClickWBAdaptor.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "outside/krxsdk/KrxFormat.h"
#include "outside/krxsdk/KrxFrameWriter.h"
#include "platform/fs/WorkFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both numbers fit in one byte, which SampleEntry relies on, and both are even, as a two-by-two
// mosaic needs. One 16-bit plane is 64 x 48 x 2 = 6144 bytes, and a frame of three 16-bit channels
// is 18432 bytes.
constexpr std::uint32_t kW = 64, kH = 48;
constexpr std::uint16_t kBlack = 256, kWhite = 61440;

// The shifts run 24, 16, 8, 0, so the most significant byte comes first and 16 is stored as 0, 0,
// 0, 16. The vector must already hold four bytes from `at` on, since the writes do not grow it.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

Bytes MetadataBox() {
  Bytes box(16, 0);
  PutBe32(box, 0, 16);
  std::memcpy(box.data() + 4, "KMTA", 4);
  return box;
}

// Width and height are big-endian 16-bit fields at 32 and 34. Their high bytes are plain zeros, so
// a larger kW or kH than 255 would need both bytes filled here.
Bytes SampleEntry() {
  Bytes entry(90, 0);
  std::memcpy(entry.data() + 4, "QRAW", 4);
  entry[32] = 0, entry[33] = kW, entry[34] = 0, entry[35] = kH;
  const Bytes levels = krx::LevelsBox(kBlack, kWhite, 16);
  entry.insert(entry.end(), levels.begin(), levels.end());
  // The length can only be written once the levels box is appended, because it counts that box
  // too.
  PutBe32(entry, 0, std::uint32_t(entry.size()));
  return entry;
}

// A flat gray scene at 0.4 of full scale, mosaicked and coded.
std::vector<std::uint16_t> Mosaic() {
  // All three channels hold 0.4 x 65535 = 26214, so the scene has no colour and no edges, and one
  // pixel in the middle can stand for the whole developed picture.
  std::vector<std::uint16_t> rgb(std::size_t(kW) * kH * 3, std::uint16_t(std::lround(0.4 * 65535)));
  return krx::MosaicRggb(rgb.data(), kW, kH, kBlack, kWhite);
}

// Takes over each record and keeps it alive for the test to inspect. The two vectors grow
// together, so messages[i] belongs to records[i].
class RecordingPoster : public VRMainWindowPoster {
 public:
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) override {
    messages.push_back(message);
    records.push_back(std::move(record));
  }
  std::vector<std::uint32_t> messages;
  std::vector<std::unique_ptr<VRMainWindowRecord>> records;
};

// Keeps what it receives; its pool's blocks are `blockSize` bytes.
class SizedSink : public FBCMovieKitMovieBaseUnit {
 public:
  explicit SizedSink(std::int32_t blockSize) : m_pool(FBCMovieKitMemAllocator::Create(blockSize, 12)) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return FBCMovieKitMediaSample::Create(m_pool); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    // An object of another type gives an empty pointer from the cast and is refused without being
    // recorded.
    CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
    if (!sample) return ResultFailed;
    received.push_back(sample);
    return ResultSuccess;
  }
  std::vector<CUSharedPtr<FBCMovieKitMediaSample>> received;

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
};

// An upstream that only states its size.
class StatedUpstream : public FBCMovieKitMovieBaseUnit {
 public:
  StatedUpstream(std::int32_t w, std::int32_t h) : m_w(w), m_h(h) {}
  std::int32_t GetOutputWidth() override { return m_w; }
  std::int32_t GetOutputHeight() override { return m_h; }
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultFailed; }

 private:
  std::int32_t m_w, m_h;
};

class RawTasks : public ::testing::Test {
 protected:
  // The folder has to be set before LoadSdk, which looks for the library there. The SDK is loaded
  // once for the suite, and each task gets a copy of the filled function table. If loading fails,
  // `loaded_` stays false and SetUp skips the tests.
  static void SetUpTestSuite() {
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    sdk_ = new KrxSdkFunc();
    loaded_ = KrxSdkFunc::LoadSdk(*sdk_);
    if (loaded_ && sdk_->KrxInitializeSDK != nullptr) sdk_->KrxInitializeSDK();
  }
  static void TearDownTestSuite() {
    // Terminate comes before unload, because the function table points into the library that
    // UnloadSdk releases. The table itself was allocated whether or not loading worked, so it is
    // deleted in both cases.
    if (loaded_) {
      sdk_->KrxTerminateSDK();
      KrxSdkFunc::UnloadSdk();
    }
    delete sdk_;
    VRSetOutsideLibraryFolder("");
  }
  // Each test gets a new poster, so messages of an earlier test cannot be counted. It has to be in
  // place before a task is created, since the clip's levels are posted during creation.
  void SetUp() override {
    if (!loaded_) GTEST_SKIP() << "no libKrxSdk.so in " << HLX_BIN_DIR;
    poster = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(poster);
  }
  // This runs after a skipped SetUp as well, where it only sets the null poster again.
  void TearDown() override { VRSetMainWindowPoster(nullptr); }

  // Builds a new object on each call, so a test can damage one field without touching the next
  // task. All three byte arrays have to be non-empty for the task to be created.
  static CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam> DecompressParams() {
    CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam> p(new FBCMovieKitRAWMovieDecompressTaskInitParam());
    p->metadataBox = MetadataBox();
    p->rawSampleEntry = SampleEntry();
    p->timedMetadata = Bytes(24, 7);
    p->blockCount = 3;
    p->sdk = *sdk_;
    return p;
  }

  // A task whose thread has ended, so that the test runs its steps.
  static CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> Decompressor() {
    // Create gives an empty pointer when initialisation fails, so the thread is ended only on a
    // real task. With the thread gone, Process runs on the test's thread alone and the number of
    // steps is exact.
    CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> task = FBCMovieKitRAWMovieDecompressTask::Create(DecompressParams());
    if (task) task->Terminate();
    return task;
  }

  // Format, size class and header entries come from an initialised decompressor, so that one has
  // to be made first. The block of 64 x 48 x 6 = 18432 bytes is more than the 6144-byte plane the
  // decompressor delivers into it.
  static CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> Developer(FBCMovieKitRAWMovieDecompressTask& source) {
    CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam> p(new FBCMovieKitRAWMovieDeveloperTaskInitParam());
    p->formatId = source.GetFormatId();
    p->modeValue = source.GetSizeClass();  // the mode value is the clip's size class
    p->headerEntries = source.GetHeaderEntries();
    p->blockSize = std::int32_t(kW * kH * 6);
    p->blockCount = 3;
    p->sdk = *sdk_;
    CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> task = FBCMovieKitRAWMovieDeveloperTask::Create(p);
    if (task) task->Terminate();
    return task;
  }

  // Queues a compressed frame (with timed metadata unless told otherwise)
  // on a task's own input pool.
  static bool Queue(FBCMovieKitMovieQueueTask& task, const Bytes& frame, std::int64_t index, bool metadata = true) {
    CUSharedPtr<FBCMovieKitMediaSample> sample = task.GetInputSample();
    // The capacity is compared before the copy, so a coded frame larger than the task's block is
    // reported as false instead of running over it.
    if (!sample || frame.size() > std::size_t(sample->GetCapacity())) return false;
    std::memcpy(sample->GetData(), frame.data(), frame.size());
    sample->SetSize(std::int32_t(frame.size()));
    sample->frameIndex = index;
    if (metadata) {
      // The metadata has its own pool, so it uses up none of the task's input blocks. Being
      // static, the pool serves all tests of the suite, and each block is filled with the frame
      // index as its byte value.
      static CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(256, 16);
      CUSharedPtr<FBCMovieKitMediaSample> timed = FBCMovieKitMediaSample::Create(pool);
      std::memset(timed->GetData(), int(index), 40);
      timed->SetSize(40);
      sample->SetMetadata(CUSharedPtr<FBCMovieKitSampleBuffer>(timed));
    }
    return task.ReceiveSample(CUSharedPtr<CUObject>(sample)) == ResultSuccess;
  }

  std::shared_ptr<RecordingPoster> poster;
  static inline KrxSdkFunc* sdk_ = nullptr;
  static inline bool loaded_ = false;
};

TEST(RawDecompressSizeClass, FollowsTheClipSize) {
  // The rows sit on both sides of each limit. Width 4096 gives class 1 and 4097 class 2, 4512 is
  // still 2 and 4513 is 3, 6000 is 3 and 6001 is 4. The last row shows that height counts too:
  // 4096 wide is class 1 at 2999 lines but class 3 at 3000.
  struct Case {
    std::int32_t w, h, cls;
  } cases[] = {{4096, 2999, 1}, {4097, 2160, 2}, {4512, 2160, 2}, {4513, 2160, 3},
               {6000, 4000, 3}, {6001, 3000, 4}, {4096, 3000, 3}};
  for (const Case& c : cases) EXPECT_EQ(RawDecompressSizeClass(c.w, c.h), c.cls) << c.w << "x" << c.h;
}

TEST_F(RawTasks, InitialisationReadsTheClipAndReportsItsLevels) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> task = Decompressor();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->GetFormatId(), krx::kFormatBayer16);
  EXPECT_EQ(task->GetSizeClass(), 1);
  ASSERT_TRUE(task->GetParameters());
  EXPECT_EQ(task->GetParameters()->decode.words[15], 1u);  // the basic record
  ASSERT_EQ(poster->messages, (std::vector<std::uint32_t>{40814}));
  auto* info = dynamic_cast<VRRawImageInfoRecord*>(poster->records[0].get());
  ASSERT_NE(info, nullptr);
  // The numbers given to LevelsBox in SampleEntry come back through the SDK's parsing of the
  // entry: 256, 61440 and 16, in that order.
  EXPECT_EQ(info->values, (std::array<std::int32_t, 3>{kBlack, kWhite, 16}));
  // Any empty header array, or a sample entry the SDK refuses, fails.
  for (int empty = 0; empty < 3; ++empty) {
    // Parameters are made anew in each round, so exactly one array is empty at a time: the box,
    // the sample entry, then the timed metadata.
    auto p = DecompressParams();
    (empty == 0 ? p->metadataBox : empty == 1 ? p->rawSampleEntry : p->timedMetadata).clear();
    EXPECT_FALSE(FBCMovieKitRAWMovieDecompressTask::Create(p)) << empty;
  }
  auto odd = DecompressParams();
  // Byte 33 is the low byte of the width, so the entry now states 63 x 48, an odd width that does
  // not divide into two-by-two mosaic cells.
  odd->rawSampleEntry[33] = 63;
  EXPECT_FALSE(FBCMovieKitRAWMovieDecompressTask::Create(odd));
  auto noSdk = DecompressParams();
  // A table that LoadSdk did not fill must make creation fail, not the first frame.
  noSdk->sdk = KrxSdkFunc();
  EXPECT_FALSE(FBCMovieKitRAWMovieDecompressTask::Create(noSdk));
}

TEST_F(RawTasks, DecompressStepsDeliverThePlaneAndFailWithoutMetadata) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> task = Decompressor();
  ASSERT_TRUE(task);
  // The sink's block holds exactly one plane of 6144 bytes, so the decoded size has to match to
  // the byte.
  CUSharedPtr<SizedSink> sink(new SizedSink(std::int32_t(kW * kH * 2)));
  task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  const std::vector<std::uint16_t> mosaic = Mosaic();
  const Bytes frame = krx::EncodeFrame(mosaic.data(), kW, kH, krx::kCodingZlibRows);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Queue(*task, frame, i));
  // Each step takes one frame. The first two report success because frames remain queued; the
  // third reports that no more data is left, yet its frame is delivered like the others.
  EXPECT_EQ(task->Process(), ResultSuccess);
  EXPECT_EQ(task->Process(), ResultSuccess);
  EXPECT_EQ(task->Process(), ResultNoMoreData);
  ASSERT_EQ(sink->received.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& s = sink->received[std::size_t(i)];
    EXPECT_EQ(s->frameIndex, i);
    ASSERT_EQ(s->GetSize(), std::int32_t(kW * kH * 2));
    // The row coding is lossless, so the decoded plane must equal the mosaic byte for byte.
    EXPECT_EQ(std::memcmp(s->GetData(), mosaic.data(), mosaic.size() * 2), 0);
  }
  EXPECT_EQ(task->GetRowPitch(), std::int32_t(2 * kW));
  // A frame without its timed metadata, and one the SDK cannot decode.
  ASSERT_TRUE(Queue(*task, frame, 3, false));
  EXPECT_EQ(task->Process(), ResultDecodeFailed);
  Bytes damaged = frame;
  damaged[0] ^= 1;
  ASSERT_TRUE(Queue(*task, damaged, 4));
  EXPECT_EQ(task->Process(), ResultDecodeFailed);
  // Late frames are not dropped here; a drain clears the queue.
  ASSERT_TRUE(Queue(*task, frame, 5));
  // The refused synchronisation leaves the late frame queued. The drain then empties the queue
  // without decoding it, which is why the sink still holds only the first three frames.
  EXPECT_EQ(task->SyncToReferenceTime(100), ResultNotSupported);
  EXPECT_EQ(task->QueuedCount(), 1u);
  task->RequestDrain();
  EXPECT_EQ(task->Process(), ResultNoMoreData);
  EXPECT_EQ(task->QueuedCount(), 0u);
  EXPECT_EQ(sink->received.size(), 3u);
  task->SetDownstream({});
}

TEST_F(RawTasks, DeveloperWritesEachOutputKindAtItsPitch) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress = Decompressor();
  ASSERT_TRUE(decompress);
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> develop = Developer(*decompress);
  ASSERT_TRUE(develop);
  CUSharedPtr<SizedSink> sink(new SizedSink(std::int32_t(kW * kH * 6)));
  develop->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  // Frames pass from the decompressor into the developer's queue and on to the sink, so for each
  // frame the decompressor's step has to run before the developer's.
  decompress->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(develop));
  const std::vector<std::uint16_t> mosaic = Mosaic();
  const Bytes frame = krx::EncodeFrame(mosaic.data(), kW, kH, krx::kCodingPlain);
  // The gray at 0.4 through the default development (BT.709 transfer).
  const double gray8 = 255 * (1.099 * std::pow(0.4, 0.45) - 0.099);
  struct Case {
    std::uint32_t kind, bytesPerPixel;
  } cases[] = {{12, 3}, {16, 6}, {20, 6}, {13, 3}};
  std::int64_t index = 0;
  for (const Case& c : cases) {
    // The output kind changes between frames of one running task, so each frame has to be sized by
    // the kind in force at its own step.
    develop->SetOutputFormat(c.kind);
    ASSERT_TRUE(Queue(*decompress, frame, index++));
    ASSERT_EQ(decompress->Process(), ResultNoMoreData);
    ASSERT_EQ(develop->Process(), ResultNoMoreData) << c.kind;
    ASSERT_FALSE(sink->received.empty());
    const auto s = sink->received.back();
    EXPECT_EQ(s->GetSize(), std::int32_t(kW * kH * c.bytesPerPixel)) << c.kind;
    EXPECT_EQ(s->outputFormat, std::int32_t(c.kind));
    EXPECT_EQ(s->width, std::int32_t(kW));
    EXPECT_EQ(s->height, std::int32_t(kH));
    EXPECT_EQ(s->reduction, 1);
    const auto* bytes = static_cast<const std::uint8_t*>(s->GetData());
    // The pixel at column 32 of row 24 starts at (24 x 64 + 32) = 1568 pixels, which is byte 4704
    // with three bytes a pixel and 9408 with six. It lies far from the borders, where demosaicing
    // has fewer neighbours.
    const std::size_t centre = (std::size_t(24) * kW + 32) * c.bytesPerPixel;
    // A 16-bit channel is stored low byte first. Dividing by 257 brings it to the 8-bit scale,
    // since 65535 / 257 = 255, so one expected value serves both depths.
    const double value = c.bytesPerPixel == 3 ? bytes[centre] : (bytes[centre] | bytes[centre + 1] << 8) / 257.0;
    EXPECT_NEAR(value, gray8, 1.5) << c.kind;
  }
  // An empty input frame fails the step.
  CUSharedPtr<FBCMovieKitMediaSample> empty = develop->GetInputSample();
  ASSERT_TRUE(empty);
  empty->SetSize(0);
  // The queue accepts the empty sample; the failure shows only when the step takes it.
  ASSERT_EQ(develop->ReceiveSample(CUSharedPtr<CUObject>(empty)), ResultSuccess);
  EXPECT_EQ(develop->Process(), ResultProcessFailed);
  decompress->SetDownstream({});
  develop->SetDownstream({});
}

TEST_F(RawTasks, ClickWhiteBalanceTurnsIntoTheClickedResultOnlyWithADevelopmentFrame) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress = Decompressor();
  ASSERT_TRUE(decompress);
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> develop = Developer(*decompress);
  ASSERT_TRUE(develop);
  CUSharedPtr<SizedSink> sink(new SizedSink(std::int32_t(kW * kH * 6)));
  develop->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  decompress->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(develop));
  const std::vector<std::uint16_t> mosaic = Mosaic();
  const Bytes frame = krx::EncodeFrame(mosaic.data(), kW, kH, krx::kCodingPlain);
  // The record is shared with the task, so writing to it here changes what the next step reads.
  std::shared_ptr<VRRAWMovieParameter> parameters = develop->GetParameters();
  parameters->develop.words[3] = 3;
  // The order of the two passes matters. With -1 the word must stay 3; with 5 it turns into 16 and
  // would no longer show whether it had been left alone. The queued frame has index 0 both times.
  for (std::int64_t developmentFrame : {std::int64_t(-1), std::int64_t(5)}) {
    parameters->frame = developmentFrame;
    ASSERT_TRUE(Queue(*decompress, frame, 0));
    decompress->Process();
    EXPECT_EQ(develop->Process(), ResultNoMoreData);
    EXPECT_EQ(parameters->develop.words[3], developmentFrame == -1 ? 3u : 16u);
  }
  decompress->SetDownstream({});
  develop->SetDownstream({});
}

TEST_F(RawTasks, DeveloperTakesItsSizeFromTheUpstream) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress = Decompressor();
  ASSERT_TRUE(decompress);
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> develop = Developer(*decompress);
  ASSERT_TRUE(develop);
  EXPECT_EQ(develop->GetOutputFormat(), 12u);
  // The stated size differs from the clip's 64 x 48, so the developer cannot pass by reporting the
  // size in its own headers.
  CUSharedPtr<StatedUpstream> upstream(new StatedUpstream(7680, 3840));
  EXPECT_EQ(develop->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream)), ResultSuccess);
  EXPECT_EQ(develop->GetOutputWidth(), 7680);
  EXPECT_EQ(develop->GetOutputHeight(), 3840);
  // The transform's block reaches the development record as one address.
  const Bytes block = {1, 2, 3, 4};
  develop->SetOptraParamBlock(block);
  std::uint64_t address = 0;
  // The address takes the eight bytes that begin at word 24. Copying them avoids reading a 64-bit
  // value through a pointer to smaller words.
  std::memcpy(&address, &develop->GetParameters()->develop.words[24], sizeof address);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(address), block.data(), block.size()), 0);
}

TEST_F(RawTasks, ClickWhiteBalanceAdaptorGivesZerosWhenTheFrameCannotBeDecompressed) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress = Decompressor();
  ASSERT_TRUE(decompress);
  FBCMovieKitRAWMovieDeveloperTaskInitParam p;
  p.formatId = decompress->GetFormatId();
  p.modeValue = decompress->GetSizeClass();
  p.headerEntries = decompress->GetHeaderEntries();
  p.blockSize = std::int32_t(kW * kH * 6);
  p.sdk = *sdk_;
  EXPECT_FALSE(VRClickWBAdaptor::Create(u"/nowhere/CLIP.KRX", p, *sdk_));
  // A raw clip of the information manager's fixtures: its video samples
  // are not frames of the SDK's coding.
  if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/ADAPT001.KRX";
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Krx;
  ASSERT_TRUE(mi_clips::WriteClip(plan, path));
  CUSharedPtr<VRClickWBAdaptor> adaptor =
      VRClickWBAdaptor::Create(std::u16string(path.begin(), path.end()), p, *sdk_);
  ASSERT_TRUE(adaptor);
  const std::array<std::uint8_t, 16> zero{};
  // The shift binds before the or, so the upper half holds 24 and the lower half 32, half of kH
  // and of kW. A failure is told by sixteen zero bytes.
  EXPECT_EQ(adaptor->AnalyzeFrame(std::uint64_t(24) << 32 | 32, 0), zero);
  EXPECT_EQ(adaptor->AnalyzeFrame(0, 1000), zero);
  std::filesystem::remove(path);
}

}  // namespace
