// The clip-open queue over real preview movies (copies of one short MP4 clip
// of the maker and a raw clip of the SDK stand-in's coding), a recording
// export manager and a recording poster, the test playing the main window
// (OpenNext after each 40812). Also the side-car result reader and the raw
// development chain of the click white balance.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedConstants.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/tests/preview/PreviewFixtures.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/krx/ReaderClips.h"

namespace {

using namespace previewtest;
namespace fs = std::filesystem;

// Clip names by letter; "X" names a clip that does not exist.
using Clips = std::map<char, std::u16string>;

// The clips on disk are made once for the suite and shared by its tests, while poster, manager and
// queue are new for each test. The table test below makes its own three per case, so that one
// case's posts and events cannot show up in the next.
class OpenQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips_ = new Clips();
    std::string folder;
    // Each early return leaves the map empty but allocated. SetUp takes an empty map as the sign
    // to skip, and the teardown still has a map to walk and delete.
    if (!hlx::testmovies::HaveFfmpeg() || !LoadOutsideLibraries() || !hlx::fs::GetWorkFolder(folder)) return;
    std::string error;
    const std::u16string clip = MakeMovie(24, &error);
    if (clip.empty()) return;
    // The queue tells clips apart by path, so four copies of one movie serve as four clips.
    for (char letter : std::string("ABCD")) {
      const std::string path = folder + "/QUEUE_" + letter + ".MP4";
      fs::copy_file(Narrow(clip), path, fs::copy_options::overwrite_existing);
      (*clips_)[letter] = std::u16string(path.begin(), path.end());
    }
    // No file is made under this name. The path still goes into the map so that Letter can turn it
    // back into "X"; removing it in the teardown is harmless, as fs::remove just returns false for
    // a missing file.
    const std::string missing = folder + "/QUEUE_X.MP4";
    (*clips_)['X'] = std::u16string(missing.begin(), missing.end());
  }
  static void TearDownTestSuite() {
    for (const auto& [letter, path] : *clips_) fs::remove(Narrow(path));
    delete clips_;
    clips_ = nullptr;
  }
  void SetUp() override {
    // A skip here returns before the poster and the export manager are set. The test body does not
    // run then, but TearDown does.
    if (clips_->empty()) GTEST_SKIP() << "no ffmpeg, decoder or metadata core";
    poster = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(poster);
    queue.SetExportManager(&manager);
  }
  void TearDown() override { VRSetMainWindowPoster(nullptr); }

  // Ask only for the letters A to D and X: operator[] would add an empty path to the shared map
  // for another letter.
  static std::u16string Clip(char letter) { return (*clips_)[letter]; }
  static std::string Letter(const std::string& path) {
    for (const auto& [letter, clip] : *clips_)
      if (Narrow(clip) == path) return std::string(1, letter);
    // A path that is none of the clips comes back whole, so a failed comparison prints it. The
    // empty path of the event "3:" also comes through here and stays empty.
    return path;
  }
  // "1:A" for the export manager's event 1 on clip A.
  static std::vector<std::string> Events(RecordingManager& heard) {
    std::vector<std::string> events;
    // The first two characters are the event's digit and its colon, the rest is the path.
    for (const std::string& e : heard.Events()) events.push_back(e.substr(0, 2) + Letter(e.substr(2)));
    return events;
  }
  // "B3" for clip B pending with flags 3.
  static std::vector<std::string> Pending(VRMovieOpenQueue& q) {
    std::vector<std::string> pending;
    for (const auto& [path, flags] : q.GetPending()) pending.push_back(Letter(Narrow(path)) + std::to_string(flags));
    return pending;
  }

  static inline Clips* clips_ = nullptr;
  std::shared_ptr<RecordingPoster> poster;
  // Declared before the queue and so destroyed after it, since the queue is given a pointer to it.
  RecordingManager manager;
  VRMovieOpenQueue queue;
};

// Each case makes its requests before any OpenNext. The first clip asked for is therefore still
// current when the pending list and the flags are compared, and only then does RunQueue take the
// queue through the rest.
TEST_F(OpenQueue, RequestsExportModeAndCancels) {
  const struct Case {
    const char* name;
    std::function<void(VRMovieOpenQueue&)> requests;
    std::vector<std::string> pending;  // after the requests: letter and flags
    std::uint32_t currentFlags;
    std::vector<std::string> opened;   // one per result: letter, "+" with a record, "-" without
    std::vector<std::string> events;   // what the export manager heard
  } cases[] = {
      {"a path already current only gains flags",
       [](VRMovieOpenQueue& q) {
         EXPECT_TRUE(q.AddRequest(Clip('A'), kVRMovieOpenForList));
         // The result tells whether the path is new to the queue. Here it is not: the export flag
         // joins the list flag, 1 | 2 = 3, and A is still opened and posted once.
         EXPECT_FALSE(q.AddRequest(Clip('A'), kVRMovieOpenForExport));
       },
       {}, 3, {"A+"}, {"1:A"}},
      {"a pending path gains flags",
       [](VRMovieOpenQueue& q) {
         q.AddRequest(Clip('A'), 1);
         EXPECT_TRUE(q.AddRequest(Clip('B'), 1));
         EXPECT_FALSE(q.AddRequest(Clip('B'), 2));
       },
       {"B3"}, 1, {"A+", "B+"}, {"1:A", "1:B"}},
      {"export clips open first and the empty queue is told once",
       [](VRMovieOpenQueue& q) {
         // The pending list keeps the order of the requests, B1 C2 D3, and only the opening order
         // changes: C and D carry flag 2 and go ahead of B. Event 3 comes after D, when no pending
         // clip wants the export any more, and before B opens.
         q.AddRequest(Clip('A'), 1);
         q.AddRequest(Clip('B'), 1);
         q.SetExportMode(true, false);
         q.AddRequest(Clip('C'), 2);
         q.AddRequest(Clip('D'), 3);
       },
       {"B1", "C2", "D3"}, 1, {"A+", "C+", "D+", "B+"}, {"1:A", "1:C", "1:D", "3:", "1:B"}},
      {"leaving export mode with drop keeps what the list wants",
       [](VRMovieOpenQueue& q) {
         q.AddRequest(Clip('A'), 3);
         q.SetExportMode(true, false);
         q.AddRequest(Clip('B'), 2);
         q.AddRequest(Clip('C'), 3);
         q.AddRequest(Clip('D'), 2);
         // The drop takes B and D, which had only flag 2. The current clip A goes from 3 to 1,
         // whereas the pending C stays and keeps its 3. No event 3 is heard on this way out.
         q.SetExportMode(false, true);
         EXPECT_FALSE(q.IsExportMode());
       },
       {"C3"}, 1, {"A+", "C+"}, {"1:A", "1:C"}},
      {"a pending request is cancelled, an unknown one is not",
       [](VRMovieOpenQueue& q) {
         q.AddRequest(Clip('A'), 1);
         q.AddRequest(Clip('B'), 1);
         EXPECT_TRUE(q.CancelRequest(Clip('B')));
         EXPECT_FALSE(q.CancelRequest(Clip('C')));
       },
       {}, 1, {"A+"}, {"1:A"}},
      {"the current clip is cancelled: no record, and it loses its list flag",
       [](VRMovieOpenQueue& q) {
         // The transform object is held back, so the calibration cannot
         // end before the cancel.
         Gate::Instance().Close();
         // The queue is idle, so this call makes A current and starts its calibration at once. The
         // gate therefore has to be closed before it.
         q.AddRequest(Clip('A'), 3);
         EXPECT_TRUE(q.CancelRequest(Clip('A')));
         // Without this the held calibration could not end, and the case waits for its one result,
         // "A-". The cancel took flag 1 from 3, which leaves 2.
         Gate::Instance().Open();
       },
       {}, 2, {"A-"}, {"1:A"}},
      {"a clip that cannot open still posts and the next one opens",
       [](VRMovieOpenQueue& q) {
         // X becomes current although it cannot open, and A stays pending as A1: a failed clip is
         // passed only by OpenNext, like one that succeeded.
         q.AddRequest(Clip('X'), 1);
         q.AddRequest(Clip('A'), 1);
         EXPECT_TRUE(q.IsBusy());
       },
       {"A1"}, 1, {"X-", "A+"}, {"1:X", "1:A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    optratest::Script script;
    script.calibrations = {Succeeds()};
    TransformScope transform(script);
    auto recording = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(recording);
    RecordingManager heard;
    // Declared after the manager, so that at the end of a case the queue is destroyed while the
    // manager it points to still exists.
    VRMovieOpenQueue q;
    q.SetExportManager(&heard);
    c.requests(q);
    EXPECT_EQ(Pending(q), c.pending);
    EXPECT_EQ(q.GetCurrentFlags(), c.currentFlags);
    std::vector<std::string> opened;
    for (const Handled& h : RunQueue(q, *recording, c.opened.size()))
      opened.push_back(Letter(h.path) + (h.hasRecord ? "+" : "-"));
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(Events(heard), c.events);
    EXPECT_FALSE(q.IsBusy());
    EXPECT_FALSE(q.GetCurrentMovie());
    // Nothing more comes once the queue rests.
    EXPECT_EQ(recording->Count(), c.opened.size());
  }
}

TEST_F(OpenQueue, TheLoadersWaitEndsWhenTheCurrentClipIsCancelled) {
  optratest::Script script;
  script.calibrations = {Succeeds()};
  TransformScope transform(script);
  // The transform object is held back, so the calibration cannot end first.
  Gate::Instance().Close();
  queue.AddRequest(Clip('A'), 3);
  CUSharedPtr<CUEventWaitHandle> ended(new CUAutoResetEvent());
  std::shared_ptr<VRCalibrationHandOver> handOver = queue.HandOverCalibration(Clip('A'), ended);
  ASSERT_TRUE(handOver);
  // Only the current clip's calibration can be handed over; B was never asked for, so the answer
  // is null.
  EXPECT_FALSE(queue.HandOverCalibration(Clip('B'), ended));
  EXPECT_TRUE(queue.CancelRequest(Clip('A')));
  EXPECT_EQ(queue.GetCurrentFlags(), kVRMovieOpenForExport);
  // The cancel by itself does not signal the loader. The event is set when the held calibration
  // comes to its end, which the open gate allows.
  EXPECT_FALSE(ended->WaitWithTimeout(0));
  Gate::Instance().Open();
  // The minute is a bound for a run that fails, not a time the test expects to take.
  EXPECT_TRUE(ended->WaitWithTimeout(60000));
  EXPECT_EQ(handOver->code, 1);
  const std::vector<Handled> handled = RunQueue(queue, *poster, 1);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_FALSE(handled[0].hasRecord);
  // Frame 12 is half of the 24 that MakeMovie was given. The calibration had reached its frame
  // before the cancel took effect, so the frame is listed although no record came of it.
  EXPECT_EQ(handled[0].calibratedFrames, (std::vector<std::int64_t>{12}));
  EXPECT_EQ(Events(manager), (std::vector<std::string>{"1:A"}));
}

TEST_F(OpenQueue, AHandOverAfterTheCalibrationAnswersAtOnce) {
  optratest::Script script;
  script.calibrations = {Succeeds(33.0)};
  TransformScope transform(script);
  queue.AddRequest(Clip('A'), 1);
  // The post tells that the calibration has ended. OpenNext has not been called yet, so A is still
  // the current clip and can be handed over.
  ASSERT_TRUE(WaitUntil([&] { return poster->Count() == 1; }));
  CUSharedPtr<CUEventWaitHandle> ended(new CUAutoResetEvent());
  std::shared_ptr<VRCalibrationHandOver> handOver = queue.HandOverCalibration(Clip('A'), ended);
  ASSERT_TRUE(handOver);
  // A timeout of zero only polls: the event must already be set when HandOverCalibration returns.
  EXPECT_TRUE(ended->WaitWithTimeout(0));
  EXPECT_EQ(handOver->code, 0);
  EXPECT_EQ(handOver->values[0], 33.0);
  EXPECT_EQ(handOver->record.status, 0);
  std::array<double, 8> values{};
  std::int32_t result = -1;
  ASSERT_TRUE(queue.GetCurrentCalibration(values, result));
  EXPECT_EQ(values, handOver->values);
  EXPECT_EQ(result, 0);
  // A clip that could not open ends a loader's wait just as well.
  queue.OpenNext();
  // OpenNext has just left A with nothing pending, so X becomes current within this call and its
  // failure is known before the hand-over is asked for.
  queue.AddRequest(Clip('X'), 1);
  CUSharedPtr<CUEventWaitHandle> missing(new CUAutoResetEvent());
  handOver = queue.HandOverCalibration(Clip('X'), missing);
  ASSERT_TRUE(handOver);
  EXPECT_TRUE(missing->WaitWithTimeout(0));
  EXPECT_EQ(handOver->code, 1);
  EXPECT_FALSE(queue.GetCurrentCalibration(values, result));
  EXPECT_EQ(Pending(queue), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------

TEST(ReadClipMetaDataFile, FalseOnlyForTheResultTextZero) {
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const struct {
    const char* result;  // null: no side-car
    bool expected;
  } cases[] = {{"0", false}, {"1", true}, {"2", true}, {nullptr, true}};
  int n = 0;
  for (const auto& c : cases) {
    // The clip itself is never written, only its side-car, for instance SIDECAR0.MP4.XML. The
    // number gives each case a name of its own.
    const std::string clip = folder + "/SIDECAR" + std::to_string(n++) + ".MP4";
    const std::u16string path(clip.begin(), clip.end());
    // A side-car left by a run that broke off would otherwise be read in the case that wants none.
    fs::remove(clip + ".XML");
    if (c.result != nullptr) {
      CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
      ASSERT_TRUE(sideCar);
      const std::string text = c.result;
      ASSERT_TRUE(sideCar->SetValue(std::u16string(text.begin(), text.end()), SideCarXmlNameText(SideCarXmlName::Result)));
      ASSERT_EQ(sideCar->WriteFile(path + u".XML", kSideCarVideoMode), kSideCarSuccess);
    }
    EXPECT_EQ(ReadClipMetaDataFile(path), c.expected) << (c.result ? c.result : "no side-car");
    fs::remove(clip + ".XML");
  }
}

// ---------------------------------------------------------------------------

class RawClips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The raw reader reads the clip's metadata through the metadata core.
    sdk_ = new KrxSdkFunc();
    // The SDK is tried only once the other libraries are there. The one flag then decides both
    // whether the tests are skipped and whether the teardown has an SDK to end.
    loaded_ = LoadOutsideLibraries() && KrxSdkFunc::LoadSdk(*sdk_);
    if (loaded_ && sdk_->KrxInitializeSDK != nullptr) sdk_->KrxInitializeSDK();
  }
  static void TearDownTestSuite() {
    if (loaded_) {
      // The call goes through a pointer into the loaded library, so it has to come before the
      // unload.
      sdk_->KrxTerminateSDK();
      KrxSdkFunc::UnloadSdk();
    }
    delete sdk_;
  }
  void SetUp() override {
    if (!loaded_) GTEST_SKIP() << "no raw SDK, decoder or metadata core in " << HLX_BIN_DIR;
    std::string folder;
    ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
    path = folder + "/PREVIEW1.KRX";
    hlx::testkrx::KrxClip clip;
    clip.frames = 8;
    clip.metadataSamples = 8;
    // A warm grey, so the white balance has something to correct.
    clip.greyLevels = {30000};
    ASSERT_TRUE(hlx::testkrx::WriteKrxClip(clip, path));
    poster = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(poster);
  }
  void TearDown() override {
    VRSetMainWindowPoster(nullptr);
    if (!path.empty()) fs::remove(path);
  }
  std::u16string Path() const { return std::u16string(path.begin(), path.end()); }

  static inline KrxSdkFunc* sdk_ = nullptr;
  static inline bool loaded_ = false;
  std::string path;
  std::shared_ptr<RecordingPoster> poster;
};

TEST_F(RawClips, ARawClipIsCalibratedAsARawMovie) {
  optratest::Script script;
  script.calibrations = {Succeeds(21.0)};
  TransformScope transform(script);
  VRMovieOpenQueue queue;
  // The SDK's functions must be set before the request, because AddRequest already opens the raw
  // clip: the movie is there on the next line.
  queue.SetKrxSdkFunc(*sdk_);
  queue.AddRequest(Path(), kVRMovieOpenForList);
  CUSharedPtr<FBCMovie> movie = queue.GetCurrentMovie();
  ASSERT_TRUE(movie);
  EXPECT_TRUE(movie.DynamicCast<FBCRAWMovie>());
  EXPECT_TRUE(movie.DynamicCast<FBCRAWMovie>()->GetClickWBAdaptor());
  // Drops the test's own reference, which would otherwise keep the movie alive after the queue has
  // moved on.
  movie.Reset();
  const std::vector<Handled> handled = RunQueue(queue, *poster, 1);
  ASSERT_EQ(handled.size(), 1u);
  ASSERT_TRUE(handled[0].hasRecord);
  EXPECT_EQ(handled[0].record.values[0], 21.0);
  EXPECT_EQ(handled[0].calibratedFrames, (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(optratest::TheRecord().path == path);
}

TEST_F(RawClips, TheDevelopChainGivesAClickWhiteBalance) {
  VRRAWDevelopChain empty;
  VRRAWDevelopChain::Build(empty, u"", VRProcessorSetting(), *sdk_);
  EXPECT_FALSE(empty.source || empty.decompress || empty.developer || empty.clickWB);

  VRRAWDevelopChain chain;
  VRRAWDevelopChain::Build(chain, Path(), VRProcessorSetting(), *sdk_);
  ASSERT_TRUE(chain.source && chain.decompress && chain.developer && chain.clickWB);
  // Sixteen zero bytes mean that there is no white balance. Frame 3 of the eight, clicked at x 32
  // and y 16, must give something else; frame 1000 does not exist and must give just this.
  const std::array<std::uint8_t, 16> zero{};
  // The clicked point: x in the low, y in the high half.
  EXPECT_NE(chain.clickWB->AnalyzeFrame(std::uint64_t(16) << 32 | 32, 3), zero);
  EXPECT_EQ(chain.clickWB->AnalyzeFrame(0, 1000), zero);
}

// A raw clip with a pick frame opens with the gains that frame's
// development at the picked point gives: a scene tinted red on its left
// and blue on its right is balanced to grey at the point.
TEST_F(RawClips, APickedFramesWhiteBalanceIsTheGainsOfItsDevelopment) {
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string tinted = folder + "/TINTED1.KRX";
  hlx::testkrx::KrxClip clip;
  // Large enough that the gray-world window around a point (33 sites of
  // the quarter-size plane) stays in one half.
  clip.width = 512;
  // Even at four pixels a site, 16 sites on either side of the point are 64 pixels: from x 40 the
  // window reaches 104, from x 470 back to 406, both clear of the seam at 256.
  clip.height = 256;
  clip.frames = clip.metadataSamples = 4;
  clip.scene.resize(std::size_t(clip.width) * clip.height * 3);
  for (std::uint32_t y = 0; y < clip.height; ++y)
    for (std::uint32_t x = 0; x < clip.width; ++x) {
      std::uint16_t* p = &clip.scene[(std::size_t(y) * clip.width + x) * 3];
      const bool left = x < clip.width / 2u;
      p[0] = left ? 40000 : 20000;
      p[1] = 30000;
      p[2] = left ? 20000 : 40000;
    }
  ASSERT_TRUE(hlx::testkrx::WriteKrxClip(clip, tinted));
  const std::u16string path(tinted.begin(), tinted.end());
  // The expected gains bring red and blue to the level of green. On the left that is 30000 / 40000
  // = 0.75 for red and 30000 / 20000 = 1.5 for blue, on the right the reverse.
  struct Case {
    std::int32_t x, y;
    float red, blue;
  } cases[] = {{40, 128, 0.75f, 1.5f}, {470, 128, 1.5f, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const std::array<std::uint8_t, 16> result = VRClickWhiteBalanceOfFrame(path, *sdk_, 2, c.x, c.y);
    float gains[3] = {};
    std::uint32_t mark = 0;
    // The result is three floats for red, green and blue in bytes 0 to 11, then a 32-bit mark in
    // bytes 12 to 15. Copying them out avoids reading floats through a byte pointer.
    std::memcpy(gains, result.data(), sizeof gains);
    std::memcpy(&mark, result.data() + 12, sizeof mark);
    EXPECT_EQ(mark, 0x3142574Bu);
    EXPECT_NEAR(gains[0], c.red, 0.02f);
    // Green is the reference the other two are scaled to, so its tolerance is far tighter than
    // theirs.
    EXPECT_NEAR(gains[1], 1.0f, 1e-4f);
    EXPECT_NEAR(gains[2], c.blue, 0.02f);
  }
  // A frame the clip does not have, and a clip that is not there.
  EXPECT_EQ(VRClickWhiteBalanceOfFrame(path, *sdk_, 40, 40, 128), (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(VRClickWhiteBalanceOfFrame(u"/nowhere/CLIP.KRX", *sdk_, 1, 8, 16), (std::array<std::uint8_t, 16>{}));
  // The fixture's TearDown removes only its own clip; the local path above hides that member and
  // names this second file.
  fs::remove(tinted);
}

}  // namespace
