// A movie export from the export button to each of its ends, with a
// scripted manager: what is refused, what is started, what the reports
// become and how the dialogs and the keep-awake hold end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/clips/SideCarFile.h"
#include "app/exportui/tests/VideoExportRig.h"
#include "platform/fs/FileDescriptor.h"

namespace exporttest {
namespace {

// Two clips with side-cars, both selected.
void TwoClips(Rig& rig) {
  rig.AddClip(ClipRecord(u"A001.MP4"));
  rig.AddClip(ClipRecord(u"A002.MP4"));
  rig.SelectAll();
}

CUSharedPtr<VRExportParam> Param(bool upscale) {
  CUSharedPtr<VRExportParam> p = VRExportParam::Create();
  // Comes back as the `flag` of the progress the dialog receives.
  p->upscale = upscale ? 1 : 0;
  return p;
}

TEST(VideoExportFlow, RefusalsShowTheirMessageAndStartNothing) {
  // Each row spoils one thing in an otherwise fresh rig. Messages and texts are separate channels,
  // and a refusal may use one of them or neither.
  struct Row {
    const char* name;
    std::function<void(Rig&)> setUp;
    std::vector<int> messages, texts;
  } rows[] = {
      {"a clip without its side-car",
       [](Rig& rig) {
         // std::nullopt leaves the clip without a side-car file; the typed name is fine, so the
         // side-car alone is the cause.
         rig.AddClip(ClipRecord(u"A001.MP4"), std::nullopt);
         rig.SelectAll();
         rig.app->exportVideoModel->VideoFileNameClip = u"A001";
       },
       {27}, {}},
      {"a name too long",
       [](Rig& rig) {
         rig.AddClip(ClipRecord(u"A001.MP4"));
         rig.SelectAll();
         // One character over the limit: a name of 50 passes, 51 gives message 14.
         rig.app->exportVideoModel->VideoFileNameClip = std::u16string(51, u'n');
       },
       {14}, {}},
      {"no output size", [](Rig& rig) {
         // The second clip is fine, so this shows that one clip without an output size refuses the
         // whole export.
         rig.AddClip(ClipRecord(u"A001.MP4", 100, 100));
         rig.AddClip(ClipRecord(u"A002.MP4"));
         rig.SelectAll();
       },
       {10}, {}},
      {"a clip that cannot be read", [](Rig& rig) {
         MediaFileInfo clip = ClipRecord(u"A001.MP4");
         // Set before AddClip, which is given the finished record. This refusal comes as a text,
         // not as a message.
         clip.isSupported = false;
         rig.AddClip(clip);
         rig.AddClip(ClipRecord(u"A002.MP4"));
         rig.SelectAll();
       },
       {}, {9077}},
      {"the folder is gone", [](Rig& rig) {
         TwoClips(rig);
         // This folder is never created, so the folder check answers with message 15.
         rig.app->exportVideoModel->VideoSelecFolder = U16(rig.root + "/gone");
       },
       {15}, {}},
      {"the progress dialog cannot be made", [](Rig& rig) {
         TwoClips(rig);
         // The one refusal that shows nothing at all. It also fixes the order of a start: the
         // dialog must exist before the manager is set up, the computer is held awake or the
         // choices are remembered.
         rig.progressCreates = false;
       },
       {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    row.setUp(rig);
    // Taken after the row's own set-up. A start that succeeds stores the chosen format in the
    // settings, so an unchanged string shows that a refused one remembered nothing.
    const VRRegistryData before = rig.app->settings;
    rig.app->exportVideoModel->ExportVideoTypeFormat = 10;
    EXPECT_FALSE(rig.Controller().HanderExportVideo());
    EXPECT_EQ(rig.messages, row.messages);
    EXPECT_EQ(rig.texts, row.texts);
    EXPECT_EQ(rig.manager.setups, 0);
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    EXPECT_FALSE(rig.Controller().KeepAwakeHeld());
    // Empty, not "on" and "off": the hold must not be taken even for a moment.
    EXPECT_EQ(*rig.keepAwakeLog, std::vector<std::string>{});
    EXPECT_EQ(rig.app->settings.ExportFormatVideoStr, before.ExportFormatVideoStr);
    EXPECT_EQ(rig.progress.shown, 0);
  }
}

// A clip in a folder nobody may write in (not even the superuser): its
// side-car cannot be made, and the settings it was given are held for the
// session. The export takes them as they are; nothing is refused.
TEST(VideoExportFlow, AClipWhoseSideCarCannotBeWrittenIsExportedWithItsHeldSettings) {
  Rig rig;
  const std::string folder = "/proc/self";
  rig.app->FolderSelectPath = U16(folder);
  const std::string sideCar = folder + "/A001.MP4.XML";
  // The write fails, since files cannot be created under /proc, and the values stay in memory
  // under this path. The assertion below makes sure that no file came into being, as the test
  // would otherwise prove nothing.
  Rig::WriteSideCar(sideCar, {{u"Pan", u"30"}, {u"Tilt", u"-4"}, {u"Roll", u"2"}});
  ASSERT_FALSE(std::filesystem::exists(sideCar));
  // List and file record are filled by hand because the clip lies outside the rig's own clip
  // folder.
  rig.app->categorizeListModel->listMP4.push_back(ClipRecord(u"A001.MP4"));
  rig.fileRecords[U16(folder + "/A001.MP4")] = ClipRecord(u"A001.MP4");
  rig.SelectAll();
  rig.app->exportVideoModel->VideoFileNameClip = u"A001";
  rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
  ASSERT_TRUE(rig.Controller().HanderExportVideo());
  EXPECT_EQ(rig.messages, std::vector<int>{});
  EXPECT_EQ(rig.texts, std::vector<int>{});
  ASSERT_EQ(rig.manager.items.size(), 1u);
  ASSERT_TRUE(rig.manager.items[0].param);
  // The side-car's text arrives as numbers: "30" becomes 30 and "-4" becomes -4. With no file on
  // disk, they can come just from the held values.
  EXPECT_EQ(rig.manager.items[0].param->pan, 30);
  EXPECT_EQ(rig.manager.items[0].param->tilt, -4);
  EXPECT_EQ(rig.manager.items[0].param->roll, 2);
  // Held values outlast the rig, so they are dropped here before another test can meet them.
  ForgetHeldSideCar(sideCar);
}

// Starts an export of two clips; the rig's figures are seeded first.
void Start(Rig& rig) {
  TwoClips(rig);
  rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
  // Two different figures, so that a mix-up of upscaled and plain would show: the manager must be
  // seeded with 2.5 as upscaled and 1.5 as plain.
  rig.app->settings.ExportPerformanceDL = 2.5;
  rig.app->settings.ExportPerformanceNotDL = 1.5;
  ASSERT_TRUE(rig.Controller().HanderExportVideo());
  ASSERT_EQ(rig.manager.setups, 1);
  ASSERT_EQ(*rig.keepAwakeLog, std::vector<std::string>{"on"});
  ASSERT_TRUE(rig.Controller().HasProgressDialog());
}

TEST(VideoExportFlow, AStartHandsTheItemsOverAndHoldsTheComputerAwake) {
  Rig rig;
  Start(rig);
  // The controller itself is the manager's agent, which is why the tests can play the manager by
  // calling VRVideoExportCallBack on it.
  EXPECT_EQ(rig.manager.agent, &rig.Controller());
  ASSERT_EQ(rig.manager.items.size(), 2u);
  EXPECT_TRUE(rig.manager.items[1].param);
  EXPECT_EQ(rig.manager.seededPlain, 1.5);
  EXPECT_EQ(rig.manager.seededUpscaled, 2.5);
  EXPECT_EQ(rig.progress.shown, 1);
  EXPECT_EQ(rig.progress.owner, &rig.Controller());
  EXPECT_EQ(rig.app->position, 42);  // the player's pending seek
  // One call with a list of two clips, not one call per clip.
  EXPECT_EQ(rig.usage.lists, std::vector<std::size_t>{2});
  EXPECT_EQ(rig.Controller().ExportList().size(), 2u);
  // The manager finds the clips' sizes through the agent.
  VRExportClipEntry entry;
  // Looked up by full path. The second clip is asked for, so an answer that always gives the first
  // entry would have to carry the same figures to pass.
  ASSERT_TRUE(rig.Controller().GetUsageSurveyController()->FindClip(U16(rig.clips + "/A002.MP4"), entry));
  EXPECT_EQ(entry.width, 7680u);
  EXPECT_EQ(entry.frameCount, 100u);
}

TEST(VideoExportFlow, RememberedChoicesPerWorkingStyle) {
  for (const bool twoD : {false, true}) {
    Rig rig;
    rig.app->categorizeListModel->Is2DFormat = twoD;
    VRExportVideoModel& m = *rig.app->exportVideoModel;
    // The same five choices are made in both rounds. Format 2 is stored as FileFormat_MP4, 2D
    // format 4 as FileFormat_HEVC_444 and theater type 11 as FileFormat_HEVC_420_LUT.
    m.ExportVideoTypeTheater = 11;
    m.ExportVideoResolutionSBS = 3;
    m.ExportVideoTypeFormat = 2;
    m.ExportVideoTypeFormat2D = 4;
    m.ExportVideoResolutionType = 1;
    MediaFileInfo a = ClipRecord(u"A001.MP4");
    MediaFileInfo b = ClipRecord(u"A002.MP4");
    // The 2D round needs clips that suit that style, so both get category 3 and 3840 x 2160.
    if (twoD) {
      a.clipCategory = b.clipCategory = 3;
      a.width = b.width = 3840;
      a.height = b.height = 2160;
    }
    rig.AddClip(a);
    rig.AddClip(b);
    rig.SelectAll();
    ASSERT_TRUE(rig.Controller().HanderExportVideo()) << twoD;
    const VRRegistryData& s = rig.app->settings;
    EXPECT_EQ(s.ExportFolderPathVideo, U16(rig.out));
    EXPECT_EQ(s.ExportFormatVideoStr, u"FileFormat_MP4");
    EXPECT_EQ(s.ExportFormatVideo2DStr, u"FileFormat_HEVC_444");
    EXPECT_EQ(s.ResolutionVideo, 1);
    // A freshly made registry serves as the reference for settings the export must leave alone.
    const VRRegistryData defaults;
    // Theater type and SBS resolution are single fields of the model but have two places in the
    // settings; Is2DFormat decides which pair is written.
    EXPECT_EQ(twoD ? s.ExportFormatVideo2DTheaterStr : s.ExportFormatVideoSBSStr, u"FileFormat_HEVC_420_LUT");
    EXPECT_EQ(twoD ? s.ResolutionVideo_2DTheater : s.ResolutionVideo_SBS, 3);
    // The other style's values stay.
    EXPECT_EQ(twoD ? s.ExportFormatVideoSBSStr : s.ExportFormatVideo2DTheaterStr,
              twoD ? defaults.ExportFormatVideoSBSStr : defaults.ExportFormatVideo2DTheaterStr);
    EXPECT_EQ(twoD ? s.ResolutionVideo_SBS : s.ResolutionVideo_2DTheater,
              twoD ? defaults.ResolutionVideo_SBS : defaults.ResolutionVideo_2DTheater);
  }
}

TEST(VideoExportFlow, ProgressReachesTheDialogWithTheShortName) {
  Rig rig;
  Start(rig);
  VideoExportAgent& agent = rig.Controller();
  // The short name is what follows the last slash or backslash, without its last extension:
  // "/o/sub\A001.vr.MP4" becomes "A001.vr", and "B.MP4.MP4" below keeps its first extension as
  // "B.MP4".
  EXPECT_EQ(agent.VRVideoExportCallBack(Param(true), u"/o/sub\\A001.vr.MP4", 40, 9000, 8, 0, 0), 0);
  EXPECT_EQ(agent.VRVideoExportCallBack(CUSharedPtr<VRExportParam>(), u"/o/B.MP4.MP4", 41, 1, 8, 0, 0), 0);
  EXPECT_TRUE(rig.progress.updates.empty());  // not before the UI thread's turn
  rig.poster->RunTasks();
  ASSERT_EQ(rig.progress.updates.size(), 2u);
  EXPECT_EQ(rig.progress.updates[0].name, u"A001.vr");
  EXPECT_EQ(rig.progress.updates[0].percent, 40);
  EXPECT_EQ(rig.progress.updates[0].remainingTime, 9000u);
  EXPECT_EQ(rig.progress.updates[0].phase, 8u);
  EXPECT_TRUE(rig.progress.updates[0].flag);
  EXPECT_EQ(rig.progress.updates[1].name, u"B.MP4");
  // A report without parameters counts as not upscaled.
  EXPECT_FALSE(rig.progress.updates[1].flag);
  // A report that arrives after the dialog went is dropped.
  agent.VRVideoExportCallBack(Param(false), u"/o/A001.vr.MP4", 50, 0, 8, 0, 0);
  // The report above is already queued when the dialog goes, so the dialog must be looked for when
  // the task runs and not just when it is posted. The next report covers one made with no dialog
  // at all.
  rig.Controller().HandleCancelExportProgress();
  rig.poster->RunTasks();
  EXPECT_EQ(rig.progress.updates.size(), 2u);
  agent.VRVideoExportCallBack(Param(false), u"/o/A001.vr.MP4", 50, 0, 8, 0, 0);
  rig.poster->RunTasks();
  EXPECT_EQ(rig.progress.updates.size(), 2u);
}

// A write into the folder that fails with the error, as a frame or the
// joined movie written there during the export would.
void FailAWriteInto(const std::string& folder, int error) {
  // The file is opened before the fault is set, so that the write, not the open, is what fails.
  hlx::fs::UniqueFd fd(::open((folder + "/frame.part").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_GE(fd.get(), 0);
  hlx::fs::WriteFault fault(error, 0);
  const char byte = 0;
  // One byte is enough. The failed write is what the rows below rely on: the controller takes the
  // cause of error 3 from it.
  EXPECT_FALSE(hlx::fs::WriteAll(fd.get(), &byte, 1));
}

// Each end of an export: keep-awake withdrawn once, both dialogs closed
// once, the messages of the end.
TEST(VideoExportFlow, EachEndClosesBothDialogsAndLetsTheComputerSleep) {
  // In the callback's last arguments a 1 before the final value marks an error or a question, and
  // a 3 at stage 10 marks the manager's stop. The final value is the error number as a double
  // whose fraction is dropped, so 4.9 ends as error 4 with text 9074.
  struct Row {
    const char* name;
    std::function<void(Rig&)> end;
    std::vector<int> messages, texts;
    int cancels;  // of the manager
    bool errorMarked;
  } rows[] = {
      {"finished", [](Rig& rig) { rig.Controller().HandleExportFinished(); }, {21}, {}, 0, false},
      {"error 2", [](Rig& rig) { rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 2.0); }, {}, {9077},
       1, true},
      {"error 4", [](Rig& rig) { rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 4.9); }, {}, {9074},
       1, true},
      {"error 5", [](Rig& rig) { rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 5.0); }, {}, {}, 1,
       true},
      {"error 3 in a folder that is fine", [](Rig& rig) {
         // Error 3 has several causes. With the folder present and no failed write on record it
         // ends with the general text 9079.
         rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 3.0);
       },
       {}, {9079}, 1, true},
      {"error 3 after a write found the export drive full", [](Rig& rig) {
         // A full drive turns the same error into message 16, with no text beside it.
         FailAWriteInto(rig.out, ENOSPC);
         rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 3.0);
       },
       {16}, {}, 1, true},
      {"error 3 after a write went over the quota", [](Rig& rig) {
         // A used-up quota is treated like a full drive.
         FailAWriteInto(rig.out, EDQUOT);
         rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 3.0);
       },
       {16}, {}, 1, true},
      {"error 3 after a write failed for another cause", [](Rig& rig) {
         // An errno that does not speak of space falls back to the general text 9079.
         FailAWriteInto(rig.out, EIO);
         rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 3.0);
       },
       {}, {9079}, 1, true},
      {"error 3 after the folder went", [](Rig& rig) {
         // A missing folder has its own text, 9749.
         std::filesystem::remove_all(rig.out);
         rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 3.0);
       },
       {}, {9749}, 1, true},
      {"the output folder went while writing", [](Rig& rig) {
         // Value 6.0 is a question and not a failure: may the next file be written? The answer 1
         // stops the export, and unlike errors 2 to 5 it leaves ERR_ExportProcess unmarked.
         std::filesystem::remove_all(rig.out);
         rig.manager.outputPath = U16(rig.out);
         EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 6.0), 1);
       },
       {}, {9749}, 1, false},
      {"the rest no longer fits", [](Rig& rig) {
         rig.manager.outputPath = U16(rig.out);
         // The folder is still there, so the size estimate alone gives the answer 1 and text 9076.
         rig.fits = false;
         EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 6.0), 1);
       },
       {}, {9076}, 1, false},
      {"stopped by the manager", [](Rig& rig) {
         // The manager has already stopped, so the answer is 0 and the controller does not cancel
         // it again.
         EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 10, 3, 0), 0);
       },
       {}, {}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    Start(rig);
    row.end(rig);
    // The end may just have posted its work; the dialogs close when the main window's turn comes.
    rig.DeliverMainWindowMessages();
    // A second end of any kind changes nothing more.
    rig.Controller().HandleCancelExportProgress();
    rig.Controller().HandleExportCanceled(nullptr);
    EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(rig.view.cancels, 1);
    EXPECT_EQ(rig.progress.destroyed, 1);
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    EXPECT_EQ(rig.messages, row.messages);
    EXPECT_EQ(rig.texts, row.texts);
    // The two extra calls above add one cancel between them: the row for error 2 expects 1 + 1 =
    // 2, the finished one 0 + 1 = 1. The hold, the view and the dialog must not count a second
    // end.
    EXPECT_EQ(rig.manager.cancels, row.cancels + 1);  // and the second end's
    // Compares both ways, so a mark that should not be there fails as well as a missing one.
    EXPECT_EQ(rig.app->collectionModel->ERR_ExportProcess == u"yes", row.errorMarked);
  }
}

TEST(VideoExportFlow, CancelKeepsBothDialogsUntilTheManagerConfirms) {
  Rig rig;
  Start(rig);
  // The button withdraws the keep-awake hold and asks the manager to stop, but the manager may
  // still be busy, so neither dialog closes yet.
  rig.Controller().HandleCancelExportNotify();
  EXPECT_EQ(rig.manager.cancels, 1);
  EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
  EXPECT_TRUE(rig.Controller().HasProgressDialog());
  EXPECT_EQ(rig.view.cancels, 0);
  // A stop report of another stage is no confirmation.
  rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 3, 0);
  rig.DeliverMainWindowMessages();
  EXPECT_TRUE(rig.Controller().HasProgressDialog());
  // Stage 10 with kind 3 is the confirmation; the call above differs from it in the stage alone.
  rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 10, 3, 0);
  rig.DeliverMainWindowMessages();
  EXPECT_FALSE(rig.Controller().HasProgressDialog());
  EXPECT_EQ(rig.view.cancels, 1);
  EXPECT_EQ(rig.progress.destroyed, 1);
  // A confirmed stop gives one entry with 1, where a finished export gives -2.
  EXPECT_EQ(rig.fileSelects, (std::vector<std::pair<std::int32_t, bool>>{{1, true}}));
  // Still a single "off": the confirmation must not withdraw the hold again.
  EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
}

TEST(VideoExportFlow, FinishedExportCountsAndKeepsTheGpuFigures) {
  struct Row {
    std::int32_t processor;
    double managerPlain, managerUpscaled;
    double plain, upscaled;  // the application model's afterwards
  } rows[] = {
      {0, 3.0, 4.0, 1.5, 2.5},   // CPU: left as they were
      {1, 3.0, 4.0, 3.0, 4.0},   // GPU: copied
      {1, -1.0, 4.0, 1.5, 4.0},  // a figure the manager does not know is not copied
  };
  for (const Row& row : rows) {
    Rig rig;
    rig.app->menuModel->processor = row.processor;
    Start(rig);
    // Set after the start, as figures measured during the export would be. Start() has put 1.5 and
    // 2.5 into the settings, which is why these are the values a row expects when nothing is
    // copied.
    rig.manager.plain = row.managerPlain;
    rig.manager.upscaled = row.managerUpscaled;
    // Stage 9 with kind 2 reports the finish. It arrives on the manager's side, so counting and
    // copying the figures wait for the main window's turn.
    EXPECT_EQ(rig.Controller().VRVideoExportCallBack(Param(false), u"/o/A002.vr.MP4", 100, 0, 9, 2, 0), 0);
    EXPECT_TRUE(rig.usage.counts.empty());  // on the UI thread only
    rig.DeliverMainWindowMessages();
    EXPECT_EQ(rig.usage.counts, std::vector<bool>{true});
    EXPECT_EQ(rig.app->settings.ExportPerformanceNotDL, row.plain);
    EXPECT_EQ(rig.app->settings.ExportPerformanceDL, row.upscaled);
    // A finish posts 40800, while errors and stops post 40799.
    EXPECT_EQ(rig.delivered, std::vector<std::uint32_t>{40800});
    EXPECT_EQ(rig.fileSelects, (std::vector<std::pair<std::int32_t, bool>>{{-2, true}}));
    ASSERT_EQ(rig.progress.updates.size(), 1u);
    EXPECT_EQ(rig.progress.updates[0].phase, 9u);
    // The dialog hands the end over at phase 9.
    rig.Controller().HandleExportFinished();
    // The manager's reset and the clearing of both waiting lists belong to the finish and happen
    // once.
    EXPECT_EQ(rig.manager.resets, 1);
    EXPECT_EQ(rig.openQueueCleared, 1);
    EXPECT_EQ(rig.stabWaitingCleared, 1);
    EXPECT_EQ(rig.messages, std::vector<int>{21});
  }
}

// The multiplexer asks before each final write whether it may write; with
// the folder fine and the rest fitting the export goes on, and ends as any
// finished export.
TEST(VideoExportFlow, TheQuestionBeforeEachWriteLetsAFineExportGoOn) {
  Rig rig;
  Start(rig);
  // The question looks at the manager's output path, so it has to name a real folder.
  rig.manager.outputPath = U16(rig.out);
  // The answer 0 lets the write go on, 1 would stop the export.
  EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 10, 0, 8, 1, 6.0), 0);
  rig.DeliverMainWindowMessages();
  EXPECT_TRUE(rig.delivered.empty());
  EXPECT_TRUE(rig.Controller().HasProgressDialog());
  // Each question takes one clip off the list, since the estimate covers just what is left: two
  // clips at the start, one now and none after the next question.
  EXPECT_EQ(rig.Controller().ExportList().size(), 1u);
  // The last one too: an empty rest fits.
  EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 90, 0, 8, 1, 6.0), 0);
  rig.DeliverMainWindowMessages();
  EXPECT_TRUE(rig.delivered.empty());
  EXPECT_TRUE(rig.Controller().ExportList().empty());
  rig.Controller().HandleExportFinished();
  EXPECT_EQ(rig.messages, std::vector<int>{21});
  EXPECT_TRUE(rig.texts.empty());
  // Questions come in the same way as errors do, but must not mark the export as failed.
  EXPECT_NE(rig.app->collectionModel->ERR_ExportProcess, u"yes");
  // A folder that cannot be written any more stops the export with reason
  // 28; seen as a user that is not root (root writes anywhere).
  ASSERT_TRUE(rig.Controller().HanderExportVideo());
  ::chmod(rig.out.c_str(), 0555);
  // The user is changed in a child process, because the test itself could not get its rights back
  // afterwards. The exit code carries the result: 0 as expected, 1 a wrong answer, 3 the user
  // could not be changed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    const std::int32_t answer = rig.Controller().VRVideoExportCallBack({}, u"", 10, 0, 8, 1, 6.0);
    // Taken raw and not delivered, because the reason is in the message's payload and delivering
    // it would end the export.
    std::vector<PostedMessage> posted = rig.poster->TakeMessages();
    const VRExportStopInfo* info = posted.size() == 1 ? posted[0].payload.Get<VRExportStopInfo>() : nullptr;
    // _exit skips destructors and exit handlers, so the child does not clear away what it shares
    // with the parent.
    _exit(answer == 1 && posted[0].message == 40799 && info != nullptr && info->reason == 28 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::chmod(rig.out.c_str(), 0755);
  // WEXITSTATUS has a meaning just for a child that ended by itself, so this is asked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VideoExportFlow, ErrorsWithoutAMainWindowPostNothing) {
  Rig rig;
  Start(rig);
  rig.Controller().SetMainFrameWindow(hlx::ui::kNoWindow);
  // The manager is still told to stop, but the message that closes the dialogs has nowhere to go,
  // so the progress dialog stays.
  EXPECT_EQ(rig.Controller().VRVideoExportCallBack({}, u"", 0, 0, 8, 1, 2.0), 1);
  rig.DeliverMainWindowMessages();
  EXPECT_TRUE(rig.delivered.empty());
  EXPECT_TRUE(rig.Controller().HasProgressDialog());
}

TEST(VideoExportFlow, DialogHelpers) {
  Rig rig;
  rig.AddClip(ClipRecord(u"A001.MP4"));
  MediaFileInfo b = ClipRecord(u"B001.MP4");
  // The sub-folder must not get into the suggested name, which below is plain "B001.MP4" with its
  // extension.
  b.subFolder = u"sub";
  b.canDLUpscale = true;
  rig.AddClip(b);
  // Nothing selected: the typed name stays.
  rig.app->exportVideoModel->VideoFileNameClip = u"typed";
  rig.Controller().GetFileNameSelect();
  EXPECT_EQ(rig.app->exportVideoModel->VideoFileNameClip, u"typed");
  rig.app->categorizeListModel->setFileSelectedIndex(1);
  rig.Controller().GetFileNameSelect();
  EXPECT_EQ(rig.app->exportVideoModel->VideoFileNameClip, u"B001.MP4");
  // Upscaling needs the GPU, the upscaler's bit and an eligible clip.
  rig.app->categorizeListModel->addFileSelectedIndex(0);
  rig.app->menuModel->processor = 1;
  EXPECT_FALSE(rig.Controller().CanDLUpscaleSelection());
  // The clip with canDLUpscale set joins the selection and turns the answer to yes.
  rig.app->categorizeListModel->addFileSelectedIndex(1);
  EXPECT_TRUE(rig.Controller().CanDLUpscaleSelection());
  rig.app->menuModel->processor = 0;
  EXPECT_FALSE(rig.Controller().CanDLUpscaleSelection());
  // The GPU is chosen again, so that the missing support bit is the one reason left for a no.
  rig.app->menuModel->processor = 1;
  rig.capability.supportBits = 2;
  EXPECT_FALSE(rig.Controller().CanDLUpscaleSelection());
}

TEST(VideoExportFlow, AViewThatGoesIsNotCalled) {
  Rig rig;
  auto view = std::make_unique<FakeView>();
  // Set before the start, so this view and not the rig's own belongs to the export.
  rig.Controller().SetViewObject(view.get());
  Start(rig);
  // The view goes while the export runs. The end must notice that and still close the progress
  // dialog, without calling through the pointer it was given.
  view.reset();
  rig.Controller().HandleExportFinished();
  EXPECT_EQ(rig.progress.destroyed, 1);
  EXPECT_EQ(rig.view.cancels, 0);  // replaced by the other view before
}

}  // namespace
}  // namespace exporttest
