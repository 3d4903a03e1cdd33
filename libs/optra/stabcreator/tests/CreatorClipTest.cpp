// A request of the creator run to the end by the real stabilisation library,
// frame reader and core on a clip of the maker's fixtures: the side-car the
// information manager accepts, and the angles the transform reads.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraLibrary.h"
#include "libs/optra/stabcreator/HLXStabImpl2.h"
#include "libs/optra/stabcreator/HLXStabParamCreationTask.h"
#include "libs/optra/stabcreator/HLXStabParamCreator.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"
#include "libs/optra/stabcreator/tests/StabTestSupport.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabparam/HLXStabDLL2.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/stabclip/TurningClip.h"

namespace hlx::optra {
namespace {

using namespace stab_test;
using namespace std::chrono_literals;
namespace tm = hlx::testmovies;

std::mutex g_resultLock;
std::string g_resultPath;
std::int32_t g_resultCode = -2;  // -2: the library was not called

// The library's run, keeping the path of the result file it wrote.
std::int32_t RecordingRun(const char16_t* clip, const char* lens, const char* param, std::uint64_t flag,
                          StabProgressFunction progress, void* context, char* result, std::uint64_t size) {
  auto run = reinterpret_cast<HLXMakeStabParam_fn>(StabLibrary().Entry("HLXMakeStabParam"));
  if (run == nullptr) return -1;
  const std::int32_t code = run(clip, lens, param, flag, progress, context, result, size);
  std::lock_guard<std::mutex> hold(g_resultLock);
  g_resultPath = code == 0 ? result : "";
  g_resultCode = code;
  return code;
}
StabMakeFunction RecordingEntry() { return &RecordingRun; }

// The lens the request hands the library, as the core reads it: the
// transform's lens record written the way the creation task writes it.
bool LoadRequestLens(const fs::path& clip, gorvin::STEREO_FISHEYE_T& lens) {
  std::unique_ptr<HLXOptraIF> transform(MakeOptraCPU(clip.u16string().c_str(), nullptr, 1, 1, true, nullptr));
  if (!transform) return false;
  StabRequestSource source;
  ReadRequestSource(*transform, source);
  std::string path;
  if (!WriteParamRecordToTempFile(source.lens, path)) return false;
  const bool loaded = lens.loadIni(path.c_str(), "OPTRA");
  fs::remove(path);
  return loaded;
}

class CreatorClip : public TestFolder {
 protected:
  static void SetUpTestSuite() {
    StabLibrary().Adopt(std::make_shared<StabDllLoader>(fs::path(HLX_BIN_DIR "/libHLXStabDLL2.so").u16string()));
  }
  void SetUp() override {
    if (!tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    TestFolder::SetUp();
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
    auto init = reinterpret_cast<InitializeHLXReader_fn>(StabLibrary().Entry("InitializeHLXReader"));
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr,
                   u"" HLX_BIN_DIR "/libPNXLUTUtil.so", u"" HLX_BIN_DIR "/libKrxSdk.so"),
              1u);
  }
};

TEST_F(CreatorClip, ARequestStoresTheRunsAnglesForTheTransform) {
  // The smallest clip the stabiliser works on, without timed metadata.
  const tm::ClipShape shape = teststab::StabilisableShape();
  // The maker's box alone decides the lens; a one-frame clip tells it.
  tm::ClipShape probe = shape;
  probe.kind = tm::ClipKind::kH264AllIntra;
  probe.frames = 1;
  std::string error;
  const std::string probeClip = tm::MakeClip(probe, &error);
  ASSERT_FALSE(probeClip.empty()) << error;
  gorvin::STEREO_FISHEYE_T lens;
  const bool lensLoaded = LoadRequestLens(probeClip, lens);
  fs::remove(probeClip);
  ASSERT_TRUE(lensLoaded);
  const fs::path clip = dir_ / "C0001.MP4";
  ASSERT_FALSE(teststab::MakeTurningClip(shape, lens, clip, &error).empty()) << error;

  const auto frames = static_cast<std::uint64_t>(shape.frames);
  std::unique_ptr<HLXOptraIF> transform(MakeOptraCPU(clip.u16string().c_str(), nullptr, 1, 1, true, nullptr));
  ASSERT_TRUE(transform);
  HLXStabParamCreator2Impl queue(StabCreatorHooks{&IsMovieStabCompatible, &RecordingEntry});
  ASSERT_TRUE(queue.Core().Start());
  HLXStabParamRequestHandle handle = nullptr;
  ASSERT_EQ(queue.appendQueue(transform.get(), StabParamMode_1, nullptr, nullptr, &handle), 0u);
  transform.reset();  // the request took what it needs
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (queue.GetRequestState(handle, nullptr) < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const std::uint32_t state = queue.GetRequestState(handle, nullptr);
  {
    std::lock_guard<std::mutex> hold(g_resultLock);
    ASSERT_EQ(state, 3u) << "library result " << g_resultCode;
  }
  EXPECT_TRUE(queue.ReleaseRequest(handle));

  EXPECT_TRUE(mediainfo::HasStabParamSidecar(clip.u16string().c_str(), 1, frames));
  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(clip.u16string().c_str()));
  ASSERT_TRUE(manager && manager->Analyze());
  EXPECT_EQ(manager->HasStabilizationDataForMode1(), 0x80000001u);  // stabilisable, and the data is there

  std::string resultPath;
  {
    std::lock_guard<std::mutex> hold(g_resultLock);
    resultPath = g_resultPath;
  }
  std::vector<std::array<double, 3>> corrected, estimated;
  {
    std::ifstream in(resultPath);
    for (std::string line; std::getline(in, line) && !line.empty();) {
      std::array<double, 6> v{};
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6);
      corrected.push_back({v[0], v[1], v[2]});
      estimated.push_back({v[3], v[4], v[5]});
    }
  }
  fs::remove(resultPath);
  ASSERT_EQ(corrected.size(), frames);
  // The camera turned: the run corrected it, so the comparison below tells
  // the scale and the roll's sign apart.
  bool rolled = false, turned = false;
  for (const auto& row : corrected) {
    rolled = rolled || row[2] != 0.0;
    turned = turned || row[0] != 0.0 || row[1] != 0.0;
  }
  EXPECT_TRUE(rolled && turned);

  HLXStabImpl2 stab(clip.u16string().c_str());
  stab.PrepareVariant(2);  // the variant a version 0x10003 section was made for
  for (std::size_t i = 0; i < corrected.size(); ++i) {
    double angles[3];
    ASSERT_TRUE(stab.GetStabAngles(1, static_cast<std::int64_t>(i), angles)) << i;
    EXPECT_DOUBLE_EQ(angles[0], corrected[i][0] * 1000) << i;
    EXPECT_DOUBLE_EQ(angles[1], corrected[i][1] * 1000) << i;
    EXPECT_DOUBLE_EQ(angles[2], -corrected[i][2] * 1000) << i;
  }
  // The estimated motion is stored as the run wrote it.
  StabModeEntry entry;
  ASSERT_TRUE(stab.CopyModeEntry(1, entry));
  ASSERT_EQ(entry.motions.size(), estimated.size());
  for (std::size_t i = 0; i < estimated.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(entry.motions[i][k], estimated[i][k]) << i << " " << k;
}

}  // namespace
}  // namespace hlx::optra
