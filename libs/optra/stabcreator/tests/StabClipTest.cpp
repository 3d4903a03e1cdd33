// The stabilisation data of clips of the maker's fixtures: the information
// manager accepts the side-car this library writes; the compatibility test
// and the starting mode; the angles of each mode with the correction
// recomputed by the real stabilisation library, their smoothing, and the
// angle CSV files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/HLXStabImpl2.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"
#include "libs/optra/stabcreator/tests/StabTestSupport.h"
#include "libs/stabparam/HLXStabDLL2.h"
#include "platform/debug/Debug.h"

namespace hlx::optra {
namespace {

using namespace stab_test;
namespace fs = std::filesystem;
namespace hm = hlx::mediainfo;

// The tests generate short MP4 clips, put side-cars beside them and ask HLXStabImpl2, the
// information manager and the compatibility test what they make of them. Clip writes the movie and
// WriteSection adds a section through the library's writer. A stabilisation object picks up the
// side-car when it is constructed, so the section is normally written first; a later change needs
// LoadStabParams. The suite adopts the real stabilisation library once, and the recomputed angles
// come from it. Without ffmpeg no clip can be made and the tests are skipped.
class StabClip : public TestFolder {
 protected:
  static void SetUpTestSuite() {
    // The real stabilisation library of the build computes the corrections.
    StabLibrary().Adopt(std::make_shared<StabDllLoader>(fs::path(HLX_BIN_DIR "/libHLXStabDLL2.so").u16string()));
  }
  void SetUp() override {
    // The skip returns from SetUp at once, so no folder is set up, but TearDown still runs.
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    TestFolder::SetUp();
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
    // Looking the function up here makes a library that didn't load fail at once, and not later as
    // wrong angles.
    ASSERT_NE(StabLibrary().Entry("HLXCalcCorrMotion"), nullptr);
  }
  void TearDown() override {
    // The frame-count test leaves its capture in place, and that lambda refers to a string local
    // to the test, so it must be gone before the next message.
    hlx::debug::SetCapture({});
    TestFolder::TearDown();
  }

  // A clip of `frames` frames at 23.976 (more than ten seconds at 241),
  // with or without the camera's stabilisation metadata.
  fs::path Clip(std::uint32_t frames, bool stabilisationItems = true) {
    mi_clips::ClipPlan plan;
    // 24000/1001 is 23.976 frames a second, so 241 frames last 241 x 1001 / 24000 = 10.05 seconds.
    plan.timeScale = 24000;
    plan.frameDuration = 1001;
    plan.frames = frames;
    plan.timecode = false;
    plan.stabilizationItems = stabilisationItems;
    // The name is the same on every call, so a second clip in one test replaces the first.
    const fs::path path = dir_ / "clip.MP4";
    // A fatal ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(mi_clips::WriteClip(plan, path.string()));
    return path;
  }
  // A failing ASSERT leaves this helper but not the test that called it, which then goes on
  // without the section.
  void WriteSection(const fs::path& clip, std::uint32_t id, std::uint32_t version, const Bytes& data) {
    const std::u16string sidecar = fs::path(clip.string() + ".HLXL").u16string();
    HLXLibCryptedFileWriter writer(sidecar.c_str());
    ASSERT_TRUE(writer.SetData(id, version, data));
    ASSERT_TRUE(writer.Commit());
  }
};

TEST_F(StabClip, TheInformationManagerFindsTheSectionThisLibraryWrote) {
  const fs::path clip = Clip(241);
  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(clip.u16string().c_str()));
  ASSERT_TRUE(manager && manager->Analyze());
  EXPECT_EQ(manager->HasStabilizationData(2), 0x80000000u);
  WriteSection(clip, hm::kSectionStH0, 0x10003, StabData(241, 241));
  // The same manager is asked again without a new Analyze, so it has to look for the side-car at
  // the time of the call. Finding the section adds the lowest bit to the value, and the next line
  // shows that mode 3 is unaffected.
  EXPECT_EQ(manager->HasStabilizationData(2), 0x80000001u);
  EXPECT_EQ(manager->HasStabilizationData(3), 0x80000000u);
}

TEST_F(StabClip, CompatibilityAndTheStartingModeFollowTheManager) {
  fs::path clip = Clip(241);
  EXPECT_FALSE(IsMovieStabCompatible(clip.u16string().c_str(), 0));
  EXPECT_FALSE(IsMovieStabCompatible(clip.u16string().c_str(), 1));
  EXPECT_TRUE(IsMovieStabCompatible(clip.u16string().c_str(), 2));
  EXPECT_TRUE(IsMovieStabCompatible(clip.u16string().c_str(), 3));
  // With the camera's metadata modes 2 and 3 are allowed and the object starts in 2; without it,
  // further down, it starts in 1.
  EXPECT_EQ(HLXStabImpl2(clip.u16string().c_str()).GetMode(), 2);

  clip = Clip(241, false);
  EXPECT_TRUE(IsMovieStabCompatible(clip.u16string().c_str(), 1));
  EXPECT_FALSE(IsMovieStabCompatible(clip.u16string().c_str(), 2));
  EXPECT_EQ(HLXStabImpl2(clip.u16string().c_str()).GetMode(), 1);

  clip = Clip(24);  // one second: too short to stabilise
  EXPECT_EQ(HLXStabImpl2(clip.u16string().c_str()).GetMode(), 0);
  // No file of this name is created, so the object must cope with a path it can't open and start
  // in mode 0.
  EXPECT_EQ(HLXStabImpl2((dir_ / "notes.txt").u16string().c_str()).GetMode(), 0);
}

// The angles start at zero, so a refused call gives a defined result besides the reported failure.
AngleTriple Angles(HLXStabImpl2& stab, std::int32_t mode, std::int64_t frame) {
  AngleTriple a{};
  EXPECT_TRUE(stab.GetStabAngles(mode, frame, a.data())) << "frame " << frame;
  return a;
}

TEST_F(StabClip, StoredAnglesOfVariant1AndTheRecomputedOnesOfVariant2) {
  const fs::path clip = Clip(241, false);
  WriteSection(clip, hm::kSectionStab, 0x10001, StabData(241, 241));
  HLXStabImpl2 stab(clip.u16string().c_str());
  StabModeEntry entry;
  ASSERT_TRUE(stab.CopyModeEntry(1, entry));
  EXPECT_EQ(entry.storedVariant, 1u);
  EXPECT_EQ(entry.computedVariant, 0u) << "variant 1 is selected: nothing to compute";
  EXPECT_EQ(stab.GetModeParamVersion(1), 0x10001u);
  EXPECT_EQ(stab.GetModeEntryCount(1), 241u);
  // Record 7 holds 70.0 .. 70.5: pan, tilt and roll x 1000, the roll negated.
  EXPECT_EQ(Angles(stab, 1, 7), (AngleTriple{70000.0, 70100.0, -70200.0}));
  // The second half of a record is the motion. It keeps its own scale and the sign of its roll,
  // and is what the correction is later computed from.
  EXPECT_EQ(entry.motions[7], (AngleTriple{70.3, 70.4, 70.5}));

  stab.PrepareVariant(2);
  // The entry is a copy taken at the time of the call, so it has to be fetched again after each
  // change of variant.
  ASSERT_TRUE(stab.CopyModeEntry(1, entry));
  ASSERT_EQ(entry.computedVariant, 2u);
  std::vector<double> motions, corrected(3 * 241);
  // The library takes one flat array with three doubles for each frame, hence 3 x 241 values.
  for (const AngleTriple& m : entry.motions) motions.insert(motions.end(), m.begin(), m.end());
  auto calc = reinterpret_cast<HLXCalcCorrMotion_fn>(StabLibrary().Entry("HLXCalcCorrMotion"));
  // The results are compared exactly below, so these arguments must match those the object itself
  // uses; a changed setting there has to be changed here too.
  ASSERT_TRUE(calc(motions.data(), corrected.data(), 241, 24000.0 / 1001, 301, 5.0, 1));
  for (std::int64_t i : {0, 120, 240}) {
    const double* c = &corrected[3 * i];
    EXPECT_EQ(Angles(stab, 1, i), (AngleTriple{1000 * c[0], 1000 * c[1], -1000 * c[2]})) << i;
  }
  // Had variant 2 simply returned the stored angles, this would be the line to show it.
  EXPECT_NE(Angles(stab, 1, 120), entry.stored[120]);

  stab.PrepareVariant(1);
  EXPECT_EQ(Angles(stab, 1, 7), (AngleTriple{70000.0, 70100.0, -70200.0}));
  ASSERT_TRUE(stab.CopyModeEntry(1, entry));
  EXPECT_EQ(entry.computedVariant, 2u) << "the stored angles serve variant 1 without computing";
  double out[3];
  // Frames run from 0 to 240, so 241 is the first one past the end. The next line asks for mode 2,
  // for which the side-car has no section.
  EXPECT_FALSE(stab.GetStabAngles(1, 241, out));
  EXPECT_FALSE(stab.GetStabAngles(2, 0, out));
}

TEST_F(StabClip, AVersion0x10003SectionWasMadeForVariant2InEveryMode) {
  const fs::path clip = Clip(241);
  WriteSection(clip, hm::kSectionStH1, 0x10003, StabData(241, 241));
  HLXStabImpl2 stab(clip.u16string().c_str());
  StabModeEntry entry;
  ASSERT_TRUE(stab.CopyModeEntry(3, entry));
  EXPECT_EQ(entry.storedVariant, 2u);
  // The stored angles belong to variant 2 here, so it is variant 1 that needs computing, the
  // reverse of the 0x10001 section in the test above.
  EXPECT_EQ(entry.computedVariant, 1u) << "variant 1 was selected when it loaded";
  stab.PrepareVariant(2);
  EXPECT_EQ(Angles(stab, 3, 7), (AngleTriple{70000.0, 70100.0, -70200.0}));
}

TEST_F(StabClip, ASectionOfAnotherFrameCountIsNotLoaded) {
  const fs::path clip = Clip(241);
  WriteSection(clip, hm::kSectionStH0, 0x10003, StabData(240, 240));
  HLXStabImpl2 stab(clip.u16string().c_str());
  EXPECT_EQ(stab.GetModeEntryCount(2), 0u);
  // Without loaded angles the switch refuses to go on and stays at 0.
  EXPECT_FALSE(stab.SetEnabled(1));
  EXPECT_EQ(stab.IsEnabled(), 0);
  std::string messages;
  hlx::debug::SetCapture([&](std::string_view text) { messages += text; });
  EXPECT_FALSE(stab.LoadStabParams(2, true));
  EXPECT_NE(messages.find("Error : paramArray.size()=240, videoInfo.sampleCount=241"), std::string::npos)
      << messages;

  WriteSection(clip, hm::kSectionStH0, 0x10003, StabData(241, 241));
  // The same object takes in the corrected side-car, so the earlier failure isn't remembered.
  EXPECT_TRUE(stab.LoadStabParams(2, true));
  EXPECT_EQ(stab.GetModeEntryCount(2), 241u);
  EXPECT_TRUE(stab.SetEnabled(1));
  EXPECT_EQ(stab.IsEnabled(), 1);
}

// A FIFO of the side-car's name is no side-car: loading passes it over at
// once instead of waiting in its open for a writer.
TEST_F(StabClip, AFifoOfTheSidecarsNameIsPassedOverAtOnce) {
  const fs::path clip = Clip(241);
  const std::string fifo = clip.string() + ".HLXL";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // After a while, lets a reader waiting in its open go on: a wait then
  // shows as a failure, not as a hung test.
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      // A non-blocking open for writing succeeds only while some reader has the FIFO open or waits
      // in its open. Otherwise it fails at once and the loop tries again.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  // The construction is timed as well, since it already looks for the side-car.
  HLXStabImpl2 stab(clip.u16string().c_str());
  // This is an EXPECT because an ASSERT would leave the test with the thread still joinable, and
  // destroying it then ends the process.
  EXPECT_FALSE(stab.LoadStabParams(2, false));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The releaser loops until this is set, so it has to come before the join.
  done = true;
  releaser.join();
  // One second lies well below the three after which the releaser steps in, so a load that had to
  // be released can't pass.
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST_F(StabClip, TenFramesSmoothToTheirSumOverFortyNine) {
  const fs::path clip = Clip(10);
  WriteSection(clip, hm::kSectionStab, 0x10001, StabData(10, 10));
  HLXStabImpl2 stab(clip.u16string().c_str());
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < 10; ++i) {
    const AngleTriple a = Angles(stab, 1, i);
    sum[0] += a[0];
    sum[1] += a[1];
    // GetStabAngles negates the roll while the smoothed motion doesn't, so the sign is turned back
    // before summing.
    sum[2] += -a[2];
  }
  for (int i : {0, 4, 9}) {
    double smoothed[3];
    ASSERT_TRUE(stab.GetCorrectedMotion(1, i, smoothed));
    // The window is the frame and 24 on each side. With ten frames every window covers the whole
    // clip, yet the divisor stays 49 and isn't lowered to the frames present, so all frames get
    // the same value.
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(smoothed[k], sum[k] / 49) << i << " " << k;
  }
}

TEST(StabSmoothing, TheExcursionIgnoresTheRoll) {
  AngleList angles(60, AngleTriple{300.0, -200.0, 0.0});
  for (std::size_t i = 0; i < angles.size(); ++i) angles[i][2] = i % 2 ? 5000.0 : -5000.0;
  AngleList smoothed;
  // No excursion is negative, so -1 would reveal a result that was never set.
  double excursion = -1;
  SmoothAngles(angles, smoothed, excursion);
  EXPECT_DOUBLE_EQ(smoothed[30][0], 300.0);
  EXPECT_DOUBLE_EQ(smoothed[30][1], -200.0);
  // Frame 30 sees frames 6 to 54, of which 25 are even and 24 odd. The sum is -5000, and since
  // smoothing negates the roll the result is +5000/49.
  EXPECT_DOUBLE_EQ(smoothed[30][2], 5000.0 / 49) << "the window holds one frame more of one sign";
  // The first frame sees 25 frames: its excursion comes from pan and tilt.
  const double dx = 300.0 - 300.0 * 25 / 49, dy = -200.0 + 200.0 * 25 / 49;
  // In numbers, dx is about 146.9 and dy about -98.0, a distance of 176.6, so the excursion is
  // about 353.2. It is twice the distance between an angle and its smoothed value.
  EXPECT_DOUBLE_EQ(excursion, 2 * std::sqrt(dx * dx + dy * dy));
  AngleList rollOnly(60, AngleTriple{0.0, 0.0, 0.0});
  for (std::size_t i = 0; i < rollOnly.size(); ++i) rollOnly[i][2] = double(i) * 100;
  SmoothAngles(rollOnly, smoothed, excursion);
  EXPECT_EQ(excursion, 0.0);
  // The list still holds 60 entries from the call before, so an empty input has to clear it.
  SmoothAngles({}, smoothed, excursion);
  EXPECT_TRUE(smoothed.empty());
  EXPECT_EQ(excursion, 0.0);
}

TEST_F(StabClip, TheAngleCsvOfEachModeLiesBesideTheClip) {
  const fs::path clip = Clip(241);
  Bytes data;
  // A section is the record count in 8 bytes and then six doubles for each frame, the three angles
  // before the three motions.
  PutU64(data, 241);
  for (int i = 0; i < 241; ++i)
    for (const double v : {1.5, -0.25, 0.125, 0.001, -2.0, 3.0}) PutF64(data, v * (i + 1));
  WriteSection(clip, hm::kSectionStH0, 0x10003, data);
  HLXStabImpl2 stab(clip.u16string().c_str());
  ASSERT_TRUE(stab.WriteStabAngleFiles());
  const fs::path csv = dir_ / "clip.MP4_.HLXL_StH0.CSV";
  ASSERT_TRUE(fs::exists(csv));
  const Bytes bytes = ReadAll(csv);
  const std::string text(bytes.begin(), bytes.end());
  // The inner find gives the first line end and the outer one the second, so this cuts out the
  // first two lines. The second is twice the first because record i is scaled by i + 1.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "1.500000,-0.250000,0.125000, 0.001000,-2.000000,3.000000\n"
            "3.000000,-0.500000,0.250000, 0.002000,-4.000000,6.000000\n");
  // One line for each frame and no heading, with the last line ended too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 241);
}

}  // namespace
}  // namespace hlx::optra
