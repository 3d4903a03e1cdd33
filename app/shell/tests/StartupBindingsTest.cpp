// The start-up bindings hand each library its modules' paths once, and a
// folder without the modules fails nothing; the view service's volume
// levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/services/VRServiceManager.h"
#include "app/shell/services/VRStartupBindings.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/com/Results.h"
#include "platform/text/Text.h"

namespace {

// Loads nothing: each override notes a tag with its paths and reports success, so the list shows
// the order of the bindings as well as their arguments.
class RecordingTargets final : public VRStartupBindingTargets {
 public:
  bool InitializeMXK(const char16_t* core) override { return Note("mxk", {core}); }
  bool InitializeOptraDLL(const char16_t* calibration) override { return Note("optra", {calibration}); }
  bool InitializeStabParamCreator(const char16_t* avc, const char16_t* hevc, const char16_t* raw) override {
    return Note("stab", {avc, hevc, raw});
  }
  bool SetOptraCUDADLLFilepath(const char16_t* path) override { return Note("cuda", {path}); }
  bool InitializeJPEGLib(const char16_t* color, const char16_t* srgb, const char16_t* adobe) override {
    return Note("jpeg", {color, srgb, adobe});
  }
  std::vector<std::string> calls;

 private:
  // Joins the tag and the paths with blanks into one entry per call, for example "cuda
  // /opt/halvista/libHLXOptraCUDADLL.so".
  bool Note(const char* name, std::initializer_list<const char16_t*> paths) {
    std::string call = name;
    for (const char16_t* path : paths) call += " " + hlx::text::Utf16ToUtf8(path);
    calls.push_back(call);
    return true;
  }
};

TEST(StartupBindings, EachLibraryGetsItsPathsOnce) {
  RecordingTargets targets;
  VRStartupBindingRecord record;
  const std::string bin = "/opt/halvista";
  EXPECT_TRUE(RunStartupBindings(record, bin, targets));
  // The same record is passed again, and the run must report success without calling the targets:
  // the list below holds each library once.
  EXPECT_TRUE(RunStartupBindings(record, bin, targets));
  EXPECT_EQ(targets.calls, (std::vector<std::string>{
                               "mxk /opt/halvista/libipTovinMXK.so",
                               "optra /opt/halvista/libHLXAutoCalib.so",
                               "stab /opt/halvista/libmc_dec_avc.so /opt/halvista/libmc_dec_hevc.so "
                               "/opt/halvista/libKrxSdk.so",
                               "cuda /opt/halvista/libHLXOptraCUDADLL.so",
                               "jpeg /opt/halvista/libKlr32P.so /opt/halvista/sRGB Profile.icc "
                               "/opt/halvista/AdobeRGB.icc",
                           }));
  EXPECT_TRUE(record.done);
  EXPECT_TRUE(record.calibrationPathBuilt);
  // The path is composed from the folder's name, while this flag reports whether the file is
  // there. The check needs a machine without that library under /opt/halvista.
  EXPECT_FALSE(record.calibrationExists);
}

TEST(StartupBindings, StandInsBesideTheProgramAreBound) {
  VRStartupBindingRecord record;
  // These are the real targets, so the libraries stay bound in this process for the tests that
  // follow.
  EXPECT_TRUE(RunStartupBindings(record, HLX_BIN_DIR, VRLibraryBindingTargets()));
  EXPECT_TRUE(record.done);
  EXPECT_TRUE(record.metadataCore);
  EXPECT_TRUE(record.jpegLibrary);
  EXPECT_TRUE(record.calibrationExists);
}

// The threadsafe style runs the test binary anew for the child instead of carrying on from a fork,
// so nothing bound by an earlier test is inherited. The child folds its checks into the exit code,
// because a failed EXPECT inside it would not reach the parent.
TEST(StartupBindings, MissingLibrariesFailNothing) {
  // A fresh process of its own: the libraries bind once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty folder goes before the child exits: std::exit runs no
  // destructor of the scope it is called in.
  EXPECT_EXIT(
      {
        bool bound = false;
        {
          ScopedTempFolder empty;
          VRStartupBindingRecord record;
          const bool result = RunStartupBindings(record, empty.Path(), VRLibraryBindingTargets());
          bound = result && record.done && !record.metadataCore && !record.jpegLibrary && !record.calibrationExists;
        }
        std::exit(bound ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StartupBindings, ModulePaths) {
  // The lib prefix goes with the .so module and not with the .icc profile, and a folder that
  // already ends in a slash gets no second one.
  EXPECT_EQ(VRModulePathIn("/opt/h", "Klr32P", ".so"), u"/opt/h/libKlr32P.so");
  EXPECT_EQ(VRModulePathIn("/opt/h/", "AdobeRGB", ".icc"), u"/opt/h/AdobeRGB.icc");
  // An empty folder gives an empty path; plain joining would give /libKlr32P.so, a path in the
  // root folder.
  EXPECT_EQ(VRModulePathIn("", "Klr32P", ".so"), u"");
}

// Notes the levels it is asked for and answers with a result the test can change, so a failing
// player can be played too.
class FakePlayer final : public VRPlayerAudioControl {
 public:
  std::int32_t SetAudioLevel(std::int32_t level) override {
    levels.push_back(level);
    return result;
  }
  std::vector<std::int32_t> levels;
  std::int32_t result = 0;
};

TEST(ViewService, VolumeLevels) {
  VRServiceManager manager;
  // The manager and its services keep the manager's address, so these links hold only while it
  // stays where it was built.
  EXPECT_EQ(manager.self, &manager);
  EXPECT_EQ(manager.registryService.manager, &manager);
  EXPECT_EQ(manager.viewService.Manager(), &manager);
  // No player yet: failure, nothing called.
  EXPECT_EQ(manager.viewService.SetVolume(50), hlx::com::E_FAIL);

  FakePlayer player;
  manager.viewService.player = &player;
  // The level is in hundredths of a decibel, 2000 * log10(volume / 100): 50 gives -602.06, cut to
  // -602, and 1 gives -4000. Zero has no logarithm, so it and negative volumes take the floor of
  // -10000; 150 is held at 0, the level of 100.
  for (std::int32_t volume : {100, 50, 10, 1, 0, -5, 150}) manager.viewService.SetVolume(volume);
  EXPECT_EQ(player.levels, (std::vector<std::int32_t>{0, -602, -2000, -4000, -10000, -10000, 0}));
  player.result = hlx::com::E_FAIL;  // no graph or no audio output
  // The player's own failure is passed on to the caller, not only the missing player's.
  EXPECT_EQ(manager.viewService.SetVolume(80), hlx::com::E_FAIL);
}

}  // namespace
