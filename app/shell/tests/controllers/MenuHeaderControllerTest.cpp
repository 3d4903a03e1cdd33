// The working-mode switch of the header controller, and the menu
// controller's processor menu, processor switch and updater start (the
// updater stand-in of build/bin, copied into a program folder of the test's).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/controllers/ControllerFakes.h"
#include "platform/process/Process.h"

namespace {

using Calls = std::vector<std::string>;
namespace fs = std::filesystem;
// Message id that must come first in the notifications of SwitchWorkingMode.
constexpr std::uint32_t kMsgCurrentMode = 33769;

// The kind follows from the name through ClipKindFromName, so one helper builds both the stills
// and the movies of the mode being left.
MediaFileInfo Clip(const std::u16string& name) {
  MediaFileInfo clip;
  clip.fileName = name;
  clip.kind = ClipKindFromName(name);
  clip.clipCategory = 1;
  return clip;
}

// Each case fills the list of the mode being left, switches, and checks three things: the calls in
// order, the model, and the side-cars on disk. Among the selected clips the current one goes
// through list.load, and the others get their .XML file.
TEST(HeaderControllerTest, SwitchingTheWorkingMode) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::vector<std::int32_t> selection;
    std::int32_t current;
    Calls list;
    std::vector<const char*> settled;  // side-cars written for the clips left
  };
  // In the second case the selection 1, 0, 1 names the current clip twice and still leads to one
  // list.load. B.JPG is the clip loaded, so only A.JPG is expected to have a side-car. Without a
  // current clip, A and C are both settled and nothing is loaded.
  const Case cases[] = {
      {"image mode without a current clip", kVRImageMode, {0, 2}, -1, {}, {"A.MP4", "C.MP4"}},
      {"video mode from the second still", kVRVideoMode, {1, 0, 1}, 1, {"list.load(1,1)"}, {"A.JPG"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new fixture for each case, because the switch writes files and changes the model, and one
    // case must not see the side-cars of another.
    ControllerFixture f;
    CallLog& log = f.log;
    RecordingPlayer player(log);
    RecordingImageService image(log);
    VRHeaderController& header = *f.control->headerController;
    header.player = &player;
    header.imageService = &image;
    // The callback writes into the same log as the two renderers, which is what lets the order of
    // the view's clearing and the closing calls be checked.
    header.clearMoviePicture = [&log](bool hide) { log.Add("view.clear(" + B(hide) + ")"); };
    // The clips of the mode being left.
    const bool leavingStills = k.mode == kVRVideoMode;
    const std::vector<const char*> names =
        leavingStills ? std::vector<const char*>{"A.JPG", "B.JPG", "C.JPG"} : std::vector<const char*>{"A.MP4", "B.MP4", "C.MP4"};
    std::vector<MediaFileInfo> clips;
    for (const char* name : names) clips.push_back(Clip(hlx::text::Utf8ToUtf16(name)));
    if (leavingStills)
      f.SetStills(clips);
    else
      f.SetMovies(clips);
    f.Select(k.selection, k.current);
    // Gives the other mode only as long as the two mode constants are 0 and 1.
    f.app->CurrentMode = 1 - k.mode;
    // Both requests are set, so that the checks can tell the one that is cleared from the one that
    // stays.
    f.app->RequireImage = true;
    f.app->RequireVideo = true;
    f.app->viewModel->setTimeCurrent(u"00:01:02:03");
    f.app->viewModel->setTimeDuration(u"00:04:05:06");
    // Notified() hands out the messages gathered so far and empties the list. Without this call
    // the setup's own messages could stand in front of the mode's.
    f.Notified();

    header.SwitchWorkingMode(k.mode);
    EXPECT_EQ(log.Of("list."), k.list);
    EXPECT_EQ(f.app->CurrentMode, k.mode);
    EXPECT_EQ(f.Notified().front(), kMsgCurrentMode);
    // What the other mode needed is cleared; this mode's request stays.
    EXPECT_EQ(f.app->RequireVideo, k.mode == kVRVideoMode);
    EXPECT_EQ(f.app->RequireImage, k.mode == kVRImageMode);
    EXPECT_EQ(f.app->viewModel->TimeCurrent, u"00:00:00:00");
    EXPECT_EQ(f.app->viewModel->TimeDuration, u"00:00:00:00");
    // The list calls were compared above. Taking them out leaves a sequence that is the same for
    // both directions.
    Calls rest;
    for (const std::string& call : log.calls)
      if (call.rfind("list.", 0) != 0) rest.push_back(call);
    // Both renderers are shut down whichever mode is left, and the view is cleared before either
    // of them.
    EXPECT_EQ(rest, (Calls{"survey.mode(" + N(k.mode) + ")", "view.clear(1)", "player.close(0)", "image.terminate"}));
    for (const char* name : names) {
      // The names are plain character pointers, so they are compared by content; == would compare
      // addresses.
      const bool settled = std::find_if(k.settled.begin(), k.settled.end(),
                                        [&](const char* s) { return std::strcmp(s, name) == 0; }) != k.settled.end();
      // Checked for all three names, so a side-car written for a clip outside the selection fails
      // as well.
      EXPECT_EQ(fs::exists(f.ClipPath(name) + ".XML"), settled) << name;
    }
  }
}

// Menu controller wired to recorders that share one log. The recorders take the log of f in the
// constructor, so f has to be declared before them. menu and probe only point at objects that
// f.control owns.
class MenuControllerTest : public ::testing::Test {
 protected:
  MenuControllerTest() : player(f.log), image(f.log), stab(f.log), open(f.log) {
    menu = f.control->menuController.get();
    menu->player = &player;
    menu->imageService = &image;
    menu->stabQueue = &stab;
    menu->openQueue = &open;
    // A probe with fixed values takes the place of the machine's own, so the results don't depend
    // on the hardware the test runs on. The raw pointer lets a case change it later.
    f.control->processorCapability = std::make_unique<VRProcessorCapability>();
    probe = f.control->processorCapability.get();
    probe->mode = 2;
    probe->deviceNumber = 1;
    probe->supportBits = 3;
    // This flag and the device name come back in the setting handed to the player, which
    // ProcessorSwitch looks at last.
    probe->rawGPU = true;
    std::strcpy(probe->deviceName, "Card 8");
  }
  ControllerFixture f;
  RecordingPlayer player;
  RecordingImageService image;
  RecordingStabQueue stab;
  RecordingOpenQueue open;
  VRMenuController* menu = nullptr;
  VRProcessorCapability* probe = nullptr;
};

// Holds the last state set for each command. Because whole maps are compared, a command that was
// left out fails just like one that was set in addition.
struct RecordingActions final : VRMenuActions {
  std::map<std::uint32_t, bool> enabled;
  std::map<std::uint32_t, bool> checked;
  void SetEnabled(std::uint32_t command, bool on) override { enabled[command] = on; }
  void SetChecked(std::uint32_t command, bool on) override { checked[command] = on; }
};

// The entry 9415 is checked only for a GPU with at least 4 GB; with 3 GB the check mark goes to
// 9414 although the model says GPU. Both entries are enabled or disabled together: playing (state
// 2) or an open export dialog disables them without touching the check mark.
TEST_F(MenuControllerTest, ProcessorMenu) {
  struct Case {
    const char* name;
    std::int32_t processor;
    std::int64_t memoryGB;
    std::int32_t videoState;
    bool exportDialog;
    bool enabled;
    bool gpuChecked;
  };
  const Case cases[] = {
      {"GPU of 3 GB shows the CPU", 1, 3, 1, false, true, false},
      {"GPU of 4 GB", 1, 4, 1, false, true, true},
      {"CPU", 0, 8, 1, false, true, false},
      {"while playing", 1, 8, 2, false, false, true},
      {"while the export dialog runs", 0, 8, 1, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one fixture, so all four inputs are set each time and nothing carries over
    // from the case before.
    f.app->menuModel->processor = k.processor;
    f.app->menuModel->gpuMemoryGB = k.memoryGB;
    f.app->viewModel->VideoState = k.videoState;
    f.app->settingModel->ExportDialogOpen = k.exportDialog;
    RecordingActions actions;
    menu->UpdateProcessorMenu(actions);
    EXPECT_EQ(actions.enabled, (std::map<std::uint32_t, bool>{{9414, k.enabled}, {9415, k.enabled}}));
    EXPECT_EQ(actions.checked, (std::map<std::uint32_t, bool>{{9414, !k.gpuChecked}, {9415, k.gpuChecked}}));
  }
}

// A refused GPU gives a message, and a processor that is already set gives no call at all. A real
// change goes to the renderer of the mode first and to the clip-open queue last; the stabilisation
// queue is told in video mode only.
TEST_F(MenuControllerTest, ProcessorSwitch) {
  struct Case {
    const char* name;
    std::int32_t before;
    std::int32_t processor;
    std::int32_t mode;
    std::uint32_t bits;
    Calls calls;
    std::int32_t after;
    std::int32_t counted;
  };
  // The bits 0x1 lack the bit 0x2 that the GPU cases with 0x3 have, and that is enough to refuse
  // the GPU.
  const Case cases[] = {
      {"GPU not allowed", 0, 1, kVRVideoMode, 0x1, {"message(45)"}, 0, 0},
      {"the CPU again", 0, 0, kVRVideoMode, 0x3, {}, 0, 0},
      {"GPU in video mode", 0, 1, kVRVideoMode, 0x3,
       {"player.processor(2,2,1)", "stab.processor(2,2,1)", "open.processor(1)"}, 1, 1},
      {"CPU in image mode", 1, 0, kVRImageMode, 0x3, {"image.processor(1,0,-1)", "open.processor(0)"}, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    f.log.calls.clear();
    f.app->collectionModel->UI_CpuGpuSwitchNum = 0;
    f.app->menuModel->processor = k.before;
    // A marker that shows whether the switch wrote the name. It is replaced on each counted
    // change, also on the one to the CPU.
    f.app->menuModel->gpuName = u"old";
    probe->supportBits = k.bits;
    menu->ApplyChangeProcessor(k.processor, k.mode);
    EXPECT_EQ(f.log.calls, k.calls);
    EXPECT_EQ(f.app->menuModel->processor, k.after);
    EXPECT_EQ(f.app->collectionModel->UI_CpuGpuSwitchNum, k.counted);
    EXPECT_EQ(f.app->menuModel->gpuName, k.counted ? u"Card 8" : u"old");
  }
  // The image case after it calls the still service, so the player's last setting is still the one
  // from the GPU case.
  EXPECT_TRUE(player.lastSetting.useForRaw);
  EXPECT_EQ(player.lastSetting.deviceName, u"Card 8");
}

class UpdaterTest : public MenuControllerTest {
 protected:
  void SetUp() override {
    record = fs::path(f.folder.Path()) / "record";
    ::setenv("HALVISTA_FRESHLINE_RECORD", record.c_str(), 1);
    f.app->versionText = u"1.0.0.0";
  }
  // The environment belongs to the whole test process, so the variable must not outlive the test.
  void TearDown() override { ::unsetenv("HALVISTA_FRESHLINE_RECORD"); }
  // The stand-in copied into a program folder, with the mode given.
  fs::path ProgramFolder(const std::string& name, fs::perms perms) {
    const fs::path folder = fs::path(f.folder.Path()) / name;
    // Makes the parents too, which "Program Files/Halvista 1" needs.
    fs::create_directories(folder);
    fs::copy_file(fs::path(HLX_BIN_DIR) / "Freshline", folder / "Freshline", fs::copy_options::overwrite_existing);
    // Replaces the copied mode bits entirely, so each case has just the permissions it names.
    fs::permissions(folder / "Freshline", perms);
    return folder;
  }
  // One line for each argument, the program's path first. A file that does not exist gives an
  // empty list.
  std::vector<std::string> Recorded() const {
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path record;
};

// The mode rwxr-xr-x. The refused cases add a single write bit to it, so that bit alone decides.
constexpr fs::perms kOwnerExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;

// The second folder has spaces in its path, which must reach the child as one argument and not be
// split.
TEST_F(UpdaterTest, StartsTheUpdaterBesideTheProgram) {
  for (const char* name : {"bin", "Program Files/Halvista 1"}) {
    SCOPED_TRACE(name);
    // The record of the first round would otherwise be there for the second to read.
    fs::remove(record);
    const fs::path folder = ProgramFolder(name, kOwnerExecutable);
    // Ends in a slash here and has none in the other updater test; the path put together holds one
    // slash either way.
    menu->programFolder = hlx::text::Utf8ToUtf16(folder.string() + "/");
    menu->LaunchUpdater();
    // The record is complete only once the child has ended, so reading has to wait, and a timeout
    // ends the test.
    ASSERT_TRUE(hlx::process::WaitForChildren(std::chrono::seconds(30)));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{(folder / "Freshline").string(), "QJ", "1.0.0.0", "--name",
                                                    "Halvista"}));
  }
  EXPECT_EQ(f.app->collectionModel->UI_CheckVerUpNum, 2);
  EXPECT_EQ(hlx::process::RunningChildren(), 0u);
}

// No child may run and no record may appear. The second check also catches a child that has
// started and ended before the first one looks.
TEST_F(UpdaterTest, WhatMayNotBeStartedIsNot) {
  struct Case {
    const char* name;
    fs::perms perms;
    bool remove;
  };
  const Case cases[] = {
      {"group-writable", kOwnerExecutable | fs::perms::group_write, false},
      {"writable by others", kOwnerExecutable | fs::perms::others_write, false},
      {"not executable", fs::perms::owner_read | fs::perms::owner_write, false},
      {"missing", kOwnerExecutable, true},
  };
  int counted = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path folder = ProgramFolder(k.name, k.perms);
    if (k.remove) fs::remove(folder / "Freshline");
    menu->programFolder = hlx::text::Utf8ToUtf16(folder.string());
    menu->LaunchUpdater();
    EXPECT_EQ(hlx::process::RunningChildren(), 0u);
    EXPECT_FALSE(fs::exists(record));
    // The request counts either way.
    EXPECT_EQ(f.app->collectionModel->UI_CheckVerUpNum, ++counted);
  }
  // A folder of the updater's name is no program.
  const fs::path folder = fs::path(f.folder.Path()) / "folder";
  // On a directory the execute bits mean that it may be entered, so a test of the permission bits
  // alone would take it for a program.
  fs::create_directories(folder / "Freshline");
  fs::permissions(folder / "Freshline", kOwnerExecutable);
  menu->programFolder = hlx::text::Utf8ToUtf16(folder.string());
  menu->LaunchUpdater();
  EXPECT_EQ(hlx::process::RunningChildren(), 0u);
}

}  // namespace
