// The stabilisation exports of libHLXOptraDLL.so answer through the
// stabilisation data compiled into it, registered when the library loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"
#include "libs/optra/dll/HLXOptraDLL.h"

namespace {

namespace fs = std::filesystem;

TEST(StabExports, TheRollingShutterDelayComesFromTheTable) {
  BasicCommonInfo common(0x4D503420);
  common.modelId = kModelB;
  BasicVideoInfo video;
  video.height = 1080;
  video.timeScale = 120000;
  video.firstSampleDuration = 1001;
  EXPECT_EQ(HLXOptraDLLEx::GetRollingShutterDelay(common, video), "0.0077");
  video.timeScale = 60000;
  EXPECT_EQ(HLXOptraDLLEx::GetRollingShutterDelay(common, video), "0.0123");
  common.modelId = kModelK;
  EXPECT_EQ(HLXOptraDLLEx::GetRollingShutterDelay(common, video), "0.0128");
}

TEST(StabExports, ParametersAndCompatibilityOfAClipWithoutSidecar) {
  const fs::path dir = fs::temp_directory_path() / ("stabdata_exports_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path clip = dir / "clip.MP4";
  std::ofstream(clip) << "not a movie";
  for (const StabParamMode mode : {StabParamMode_1, StabParamMode_2, StabParamMode_3}) {
    EXPECT_FALSE(HLXOptraDLL::HasOptraParamEx(clip.u16string().c_str(), mode));
    EXPECT_FALSE(HLXOptraDLL::IsStabCompatibleEx(clip.u16string().c_str(), mode));
  }
  EXPECT_FALSE(HLXOptraDLL::HasOptraParam(clip.u16string().c_str()));
  EXPECT_FALSE(HLXOptraDLL::IsStabCompatibleEx(clip.u16string().c_str(), StabParamMode_None));
  // A raw-movie SDK that does not load stops the initialisation.
  EXPECT_FALSE(HLXOptraDLL::InitializeStabParamCreator(u"a", u"b", u"/no/such/libKrxSdk.so"));
  // Reached even after a failed check, because the checks above are EXPECTs, which record the
  // failure and go on.
  fs::remove_all(dir);
}

}  // namespace
