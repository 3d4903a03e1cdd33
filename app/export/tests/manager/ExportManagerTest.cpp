// The export manager's phases and reports with recording fakes: which
// reports a job gives in which order, when a clip becomes ready, which
// exporter a file gets, what a cancel leaves, and the time and percent
// arithmetic.
#include <gtest/gtest.h>

#include "app/export/tests/manager/ManagerFakes.h"

namespace {

using namespace managertest;
using Seq = std::vector<std::string>;

// Ten frames (0 to 9) of 100 x 50 make 50000 pixels a file, the unit behind the percent and time
// checks below. The output name is the path up to its last dot; for a path without a dot, rfind
// gives npos and substr keeps the whole path.
CUSharedPtr<VRExportParam> Job(const std::u16string& path, std::int32_t format = 2) {
  CUSharedPtr<VRExportParam> job = VRExportParam::Create();
  job->sourcePath = CUStringWin::CreateWithText(path);
  job->outputFolder = CUStringWin::CreateWithText(u"/out");
  const std::u16string name = path.substr(0, path.rfind(u'.'));
  job->outputName = CUStringWin::CreateWithText(name);
  job->formatCode = format;
  job->startFrame = 0;
  job->endFrame = 9;
  job->outputWidth = 100;
  job->outputHeight = 50;
  return job;
}

VRExportQueueItem Item(const std::u16string& path, std::int32_t format = 2) {
  VRExportQueueItem item;
  item.param = Job(path, format);
  return item;
}

// Wires one manager to recording fakes and a hand-driven clock. Tests play the open queue, the
// stabiliser and the exporter's sink by calling the manager's event methods or Send on the fake
// exporter, then compare the agent's recorded reports.
class ExportManager : public ::testing::Test {
 protected:
  void SetUp() override {
    services.openQueue = &queue;
    services.stabHelper = &stab;
    services.log = &log;
    services.exporters = &factory;
    manager.SetServices(services);
    // The lambda reads the member at each call, so a test moves time by adding to clock. The unit
    // is nanoseconds: adding 4'000'000 counts as 4 ms in the rate check.
    manager.SetClock([this] { return clock; });
  }
  // The manager is declared before the fakes and so is destroyed after them. Clearing its services
  // here keeps it from holding pointers to fakes that are already gone. The tests that make a
  // local manager clear it at the end of each row for the same reason.
  void TearDown() override { manager.SetServices({}); }

  // The lists choose the phase the job starts in: a clip to open gives phase 1, clips to stabilise
  // alone give phase 2, and two empty lists give phase 3 at once.
  void Setup(const VRExportQueue& items, const std::vector<std::u16string>& open = {},
             const std::vector<std::u16string>& stabilise = {}) {
    manager.SetupExportVideo(&agent, items, open, stabilise);
  }
  // The main window's handler of the continue message.
  void DeliverPosts() {
    // The count is read again on each pass, so a message posted by ContinueExportVideo itself is
    // delivered too. The index lives in the fixture and moves on before the call, so no post is
    // handled twice across several DeliverPosts calls.
    while (delivered < agent.window.Count()) {
      EXPECT_EQ(agent.window.posts[delivered], 40802u);
      ++delivered;
      manager.ContinueExportVideo();
    }
  }

  VRExportVideoManager manager;
  VRExportManagerServices services;
  FakeAgent agent;
  FakeOpenQueue queue;
  FakeStabHelper stab;
  FakeLog log;
  FakeFactory factory;
  std::int64_t clock = 1'000'000'000;
  std::size_t delivered = 0;
};

TEST_F(ExportManager, WithoutOpeningOrStabilisationTheFirstFileStartsAtOnceAndTheLastEndsTheJob) {
  Setup({Item(u"A.MP4"), Item(u"B.MP4")});
  EXPECT_EQ(manager.GetPhase(), 3);
  ASSERT_EQ(factory.exporters.size(), 1u);
  EXPECT_EQ(factory.Last().started, 1);
  EXPECT_EQ(agent.Sequence(), (Seq{"7/0"}));
  EXPECT_EQ(agent.Reports()[0].text, "A.MP4");

  factory.Last().Send(SinkProgress, 25000);
  EXPECT_EQ(factory.Last().Send(SinkFinished), 0);
  // The next file starts on the main window's thread, never on the sink's.
  EXPECT_EQ(factory.exporters.size(), 1u);
  EXPECT_EQ(agent.survey.counted, 1);
  DeliverPosts();
  ASSERT_EQ(factory.exporters.size(), 2u);
  EXPECT_EQ(factory.exporters[0]->drained, 1);  // the previous exporter is drained before the next is made
  factory.Last().Send(SinkFinished);
  // The first 8/0 is A's progress and the second is B's start: in phase 3 the job's first file is
  // announced with report 7, a later one with report 8. B's finish gives 9/2 and no further 8.
  EXPECT_EQ(agent.Sequence(), (Seq{"7/0", "8/0", "8/0", "9/2"}));
  const auto reports = agent.Reports();
  EXPECT_EQ(reports[1].percent, 25u);  // 25000 of 2 x 10 x 100 x 50 pixels
  EXPECT_EQ(reports[1].value, 25000);
  EXPECT_EQ(reports[2].text, "B.MP4");
  EXPECT_EQ(manager.GetOutputPaths(), (std::vector<std::u16string>{u"/out/A.vr.MP4", u"/out/B.vr.MP4"}));
  EXPECT_EQ(log.calls, (Seq{"add A.MP4", "end A.MP4 0", "add B.MP4", "end B.MP4 0", "write"}));
  // The last file is not counted here: the agent counts it on report 9.
  EXPECT_EQ(agent.survey.counted, 1);
  // The one post is from A's finish. B is the last file, so its finish ends the job directly and
  // asks for no continuation.
  EXPECT_EQ(agent.window.Count(), 1u);
}

TEST_F(ExportManager, AClipInBothListsIsReadyOnlyWhenItsStabilisationIsMade) {
  Setup({Item(u"A.MP4"), Item(u"B.MP4")}, {u"A.MP4"}, {u"A.MP4"});
  EXPECT_EQ(queue.requests, (std::vector<std::pair<std::string, std::uint32_t>>{{"A.MP4", 2}}));
  EXPECT_EQ(queue.suspended, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_EQ(stab.added, (Seq{"A.MP4:0:1:1"}));
  EXPECT_TRUE(stab.exportFlag);
  EXPECT_EQ(manager.GetPhase(), 1);
  EXPECT_EQ(manager.GetQueuedReadyFlag(u"A.MP4"), 0);
  EXPECT_EQ(manager.GetQueuedReadyFlag(u"B.MP4"), 1);
  EXPECT_TRUE(factory.exporters.empty());  // nothing is exported while clips are opened

  manager.HandleMovieLoadEvent(1, u"A.MP4");
  manager.HandleMovieLoadEvent(2, u"A.MP4");
  // Taking the calibration removes A from the open list, but its ready flag stays 0 because A is
  // also in the stabilisation list. Stabilisation event 3 is what sets the flag.
  manager.ApplyMovieCalibration(u"A.MP4");
  EXPECT_EQ(manager.GetQueuedReadyFlag(u"A.MP4"), 0);
  EXPECT_TRUE(manager.GetOpenList().empty());
  manager.HandleMovieLoadEvent(3, {});
  // Phase 2 starts the ready clip at once, without report 7.
  EXPECT_EQ(manager.GetPhase(), 2);
  // This exporter is B's, although A stands first in the queue: a clip that is not ready is passed
  // over rather than holding up the ones behind it.
  ASSERT_EQ(factory.exporters.size(), 1u);
  manager.HandleStabParamEvent(1, u"A.MP4");
  EXPECT_EQ(factory.exporters.size(), 1u);  // a file is in progress
  manager.HandleStabParamEvent(3, u"A.MP4");
  EXPECT_EQ(manager.GetQueuedReadyFlag(u"A.MP4"), 1);
  factory.Last().Send(SinkFinished);
  DeliverPosts();
  ASSERT_EQ(factory.exporters.size(), 2u);  // A goes on while still in phase 2, again without a report
  manager.HandleStabParamEvent(4, {});
  EXPECT_EQ(manager.GetPhase(), 3);
  EXPECT_EQ(factory.exporters.size(), 2u);
  factory.Last().Send(SinkFinished);
  // Report 4 marks the entry into phase 2, 5 comes from stabilisation event 1, and 6 from event 4,
  // which opens phase 3. Report 7 is absent because A was already running by then; its finish
  // still gives 9/2, since the phase at the finish decides.
  EXPECT_EQ(agent.Sequence(), (Seq{"1/0", "2/0", "2/0", "3/0", "4/0", "5/0", "6/0", "9/2"}));
  const auto reports = agent.Reports();
  EXPECT_EQ(reports[1].text, "A.MP4");
  EXPECT_FALSE(reports[1].withParameters);  // being opened: no parameters yet
  EXPECT_EQ(reports[2].percent, 100u);     // one clip of one opened
  EXPECT_EQ(manager.GetOutputPaths().size(), 2u);
}

TEST_F(ExportManager, OnlyAnAcceptedCalibrationIsTakenButEveryOpenedClipBecomesReady) {
  struct Row {
    std::int32_t result;
    bool taken;
  };
  // Results 0 and -997 are accepted, -1 and 5 are not. The ready flag rises in all four rows, so a
  // refused calibration costs the clip its values but not its export.
  for (const Row row : {Row{0, true}, Row{-997, true}, Row{-1, false}, Row{5, false}}) {
    SCOPED_TRACE(row.result);
    VRExportVideoManager fresh;
    fresh.SetServices(services);
    queue.result = row.result;
    VRExportQueue items{Item(u"A.MP4")};
    // Keeps a second reference to the parameters, because the manager writes the calibration into
    // the shared object and the test reads it back from there.
    const CUSharedPtr<VRExportParam> job = items[0].param;
    fresh.SetupExportVideo(&agent, items, {u"A.MP4"}, {});
    EXPECT_EQ(fresh.GetQueuedReadyFlag(u"A.MP4"), 0);
    fresh.ApplyMovieCalibration(u"A.MP4");
    EXPECT_EQ(fresh.GetQueuedReadyFlag(u"A.MP4"), 1);
    EXPECT_EQ(job->calibrationValid, row.taken ? 1 : 0);
    EXPECT_EQ(job->calibrationParams[7], row.taken ? 8.0 : 0.0);
    fresh.SetServices({});
  }
}

// A clip the open queue could not open or calibrate gets no result; once
// the queue says it is done, the clip waits no longer and is exported
// without calibration values. One still to be stabilised goes on waiting.
TEST_F(ExportManager, AClipWithoutACalibrationResultIsExportedOnceTheOpeningEnds) {
  VRExportQueue items{Item(u"A.MP4"), Item(u"B.MP4")};
  const CUSharedPtr<VRExportParam> job = items[0].param;
  Setup(items, {u"A.MP4", u"B.MP4"}, {u"B.MP4"});
  manager.HandleMovieLoadEvent(1, u"A.MP4");
  manager.HandleMovieLoadEvent(1, u"B.MP4");
  manager.HandleMovieLoadEvent(3, {});
  EXPECT_EQ(manager.GetQueuedReadyFlag(u"B.MP4"), 0);
  EXPECT_TRUE(manager.GetOpenList().empty());
  EXPECT_EQ(manager.GetPhase(), 2);
  ASSERT_EQ(factory.exporters.size(), 1u) << "the export stalls with nothing ready";
  EXPECT_EQ(factory.Last().started, 1);
  EXPECT_EQ(job->calibrationValid, 0);
}

TEST_F(ExportManager, TheLastFileFinishedInPhase2GivesNoReport9) {
  // X.MP4 is not in the export queue; it serves to hold the job in phase 2 while B, the sole file,
  // runs to its end. When phase 3 comes there is nothing left to start, so report 6 is the last
  // one.
  Setup({Item(u"B.MP4")}, {}, {u"X.MP4"});
  EXPECT_EQ(manager.GetPhase(), 2);
  ASSERT_EQ(factory.exporters.size(), 1u);
  factory.Last().Send(SinkProgress, 500);  // progress reports belong to phase 3
  factory.Last().Send(SinkFinished);
  manager.HandleStabParamEvent(3, u"X.MP4");
  manager.HandleStabParamEvent(4, {});
  EXPECT_EQ(manager.GetPhase(), 3);
  EXPECT_EQ(factory.exporters.size(), 1u);
  EXPECT_EQ(agent.Sequence(), (Seq{"4/0", "6/0"}));
}

TEST_F(ExportManager, EnteringPhase3AfterFilesOfPhase2ContinuesTheJob) {
  Setup({Item(u"B.MP4"), Item(u"C.MP4")}, {}, {u"C.MP4"});
  factory.Last().Send(SinkFinished);
  DeliverPosts();  // C is not ready: nothing starts
  EXPECT_EQ(factory.exporters.size(), 1u);
  manager.HandleStabParamEvent(3, u"C.MP4");
  manager.HandleStabParamEvent(4, {});
  ASSERT_EQ(factory.exporters.size(), 2u);
  EXPECT_EQ(manager.GetOutputPaths(), (std::vector<std::u16string>{u"/out/B.vr.MP4"}));  // B's path stays
  factory.Last().Send(SinkFinished);
  // B's start and finish in phase 2 gave no report. C starts on entering phase 3, and because a
  // file has already been exported it is announced with 8, not 7.
  EXPECT_EQ(agent.Sequence(), (Seq{"4/0", "6/0", "8/0", "9/2"}));
}

TEST_F(ExportManager, ExporterKindByExtensionStreamsAndFormat) {
  struct Row {
    std::u16string path;
    std::int32_t format;
    std::int32_t streams;
    const char* made;
    int streamQueries;
  };
  // The extension is matched without regard to case, at the very end and with its dot: ".krx"
  // alone counts, "a.KRXs" and "KRX" do not. The stream count is asked for the DPX formats 0 and 1
  // alone, and four streams then choose the per-track exporter; with format 3 a four-stream clip
  // still gets the plain one.
  const Row rows[] = {
      {u"/c/CLIP0003.KRX", 1, 4, "raw4", 1},  {u"/c/clip0003.krx", 0, 2, "raw", 1},
      {u"/c/CLIP0003.KRX", 2, 4, "raw", 0},   {u"/c/CLIP0002.MP4", 1, 4, "movie4", 1},
      {u"/c/CLIP0001.MP4", 3, 4, "movie", 0}, {u".krx", 2, 2, "raw", 0},
      {u"/c/a.KRXs", 2, 2, "movie", 0},       {u"KRX", 2, 2, "movie", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hlx::text::Utf16ToUtf8(row.path) + " " + std::to_string(row.format));
    FakeFactory local;
    local.streams = row.streams;
    VRExportManagerServices s = services;
    s.exporters = &local;
    VRExportVideoManager fresh;
    fresh.SetServices(s);
    fresh.SetupExportVideo(&agent, {Item(row.path, row.format)}, {}, {});
    EXPECT_EQ(local.made, (Seq{row.made}));
    EXPECT_EQ(local.streamQueries, row.streamQueries);
    fresh.SetServices({});
  }
}

TEST_F(ExportManager, CancelGivesOneReportInEveryPhaseAndEmptiesAllListsButStabilisation) {
  struct Row {
    const char* name;
    std::vector<std::u16string> open, stabilise;
    Seq sequence;
    bool exporterStopped;
  };
  // In the second row A waits for stabilisation, so the exporter that gets stopped is B's. In the
  // first row opening is still going on and there is no exporter to stop.
  const Row rows[] = {
      {"phase 1", {u"A.MP4"}, {u"A.MP4"}, {"1/0", "10/3"}, false},
      {"phase 2 with a file", {}, {u"A.MP4"}, {"4/0", "10/3"}, true},
      {"phase 3", {}, {}, {"7/0", "10/3"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeAgent localAgent;
    FakeStabHelper localStab;
    FakeOpenQueue localQueue;
    FakeFactory local;
    VRExportManagerServices s{&localQueue, &localStab, &log, &local};
    VRExportVideoManager fresh;
    fresh.SetServices(s);
    fresh.SetupExportVideo(&localAgent, {Item(u"A.MP4"), Item(u"B.MP4")}, row.open, row.stabilise);
    fresh.CancelExport();
    EXPECT_EQ(localAgent.Sequence(), row.sequence);
    if (row.exporterStopped) {
      ASSERT_EQ(local.exporters.size(), 1u);
      EXPECT_EQ(local.Last().stopped, 1);
      // The cancel report names the file in phase 3 only; in phase 2 the text is empty although B
      // is being exported. The std::string makes this a comparison of characters, not of pointers.
      EXPECT_EQ(localAgent.Reports().back().text, row.name == std::string("phase 3") ? "A.MP4" : "");
    }
    EXPECT_EQ(fresh.GetQueueLength(), 0u);
    EXPECT_TRUE(fresh.GetOpenList().empty());
    EXPECT_EQ(fresh.GetStabList(), row.stabilise);
    EXPECT_TRUE(fresh.GetOutputPaths().empty());
    EXPECT_FALSE(fresh.GetCurrentExporter());
    EXPECT_FALSE(localStab.exportFlag);
    EXPECT_TRUE(localStab.notifyCleared);
    EXPECT_EQ(localQueue.suspended.back(), (std::pair<bool, bool>{false, true}));
    EXPECT_EQ(fresh.GetRatePlain(), -1.0);
    fresh.SetServices({});
  }
}

TEST_F(ExportManager, CancelAfterTheLastFileCompletedLeavesTheJobAsItEnded) {
  // A rate known beforehand, so that the last check shows the measured 0.004 ms per pixel
  // replacing 0.5.
  manager.SetRates(0.5, -1.0);
  Setup({Item(u"A.MP4")});
  // A stop after a completed output reports nothing, as the chain's sink.
  factory.Last().reportStop = false;
  clock += 4'000'000;
  factory.Last().Send(SinkProgress, 1000);
  factory.Last().Send(SinkFinished);
  manager.CancelExport();
  EXPECT_EQ(agent.Sequence(), (Seq{"7/0", "8/0", "9/2"}));
  EXPECT_EQ(manager.GetOutputPaths().size(), 1u);
  EXPECT_TRUE(manager.GetCurrentExporter());
  EXPECT_DOUBLE_EQ(manager.GetRatePlain(), 4.0 / 1000);  // measured: 4 ms for 1000 pixels
}

TEST_F(ExportManager, AnExporterThatCannotBeBuiltIsReportedAsOneFailure) {
  factory.canMake = false;
  agent.failureAnswer = 1;
  // The failure comes before report 7 and before the log's "add" entry, so both are absent. B is
  // not tried, and the cancel that follows adds no 10/3 to the failure already accepted.
  Setup({Item(u"A.MP4"), Item(u"B.MP4")});
  manager.CancelExport();  // what the agent does on the failure
  EXPECT_EQ(agent.Sequence(), (Seq{"8/1"}));
  EXPECT_EQ(agent.Reports()[0].value, 2.0);
  EXPECT_EQ(agent.Reports()[0].text, "A.MP4");
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(ExportManager, AnAcceptedFailureIsLoggedAndTheFollowingStopIsNotReported) {
  struct Row {
    std::int32_t answer;
    Seq sequence;
    Seq log;
  };
  // Answer 1 accepts the failure: it is logged with 1 at once, and the later stop is logged with 2
  // but not reported. Answer 0 leaves the failure unlogged, and the stop then gives both the 10/3
  // report and the log entry.
  const Row rows[] = {
      {1, {"7/0", "8/1"}, {"add A.MP4", "end A.MP4 1", "write", "end A.MP4 2", "write"}},
      {0, {"7/0", "8/1", "10/3"}, {"add A.MP4", "end A.MP4 2", "write"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    FakeAgent localAgent;
    FakeLog localLog;
    FakeFactory local;
    VRExportVideoManager fresh;
    fresh.SetServices({&queue, &stab, &localLog, &local});
    localAgent.failureAnswer = row.answer;
    fresh.SetupExportVideo(&localAgent, {Item(u"A.MP4")}, {}, {});
    EXPECT_EQ(local.Last().Send(SinkError, 4.0), row.answer);
    fresh.CancelExport();
    EXPECT_EQ(localAgent.Sequence(), row.sequence);
    EXPECT_EQ(localLog.calls, row.log);
    fresh.SetServices({});
  }
}

// The next file is started through a message posted to the main window. With no window to post to,
// A stays marked as in progress and is not counted.
TEST_F(ExportManager, WithoutAMainWindowTheNextFileIsNotStarted) {
  agent.withWindow = false;
  Setup({Item(u"A.MP4"), Item(u"B.MP4")});
  factory.Last().Send(SinkFinished);
  EXPECT_TRUE(manager.IsFileInProgress());
  EXPECT_EQ(agent.survey.counted, 0);
  EXPECT_EQ(factory.exporters.size(), 1u);
}

TEST_F(ExportManager, StabilisationWorkCountsPixelsOfTheClipsStillToDo) {
  agent.survey.clips = {{u"A.MP4", {100, 50, 10}}, {u"C.MP4", {10, 10, 4}}};
  stab.current = u"C.MP4";
  stab.inWork = true;
  stab.framesDone = 2;
  Setup({Item(u"A.MP4"), Item(u"C.MP4")}, {}, {u"A.MP4", u"C.MP4"});
  // A: 100 x 50 x 10; C in work with 2 of 4 frames done: 10 x 2 x 10.
  clock += 2'000'000'000;
  manager.HandleStabParamEvent(2, u"A.MP4");
  const auto reports = agent.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].event, 5);
  // 5000 is one frame of A, 100 x 50. The share is 9.96 percent, and the expected 9 shows that it
  // is cut off, not rounded.
  EXPECT_EQ(reports[1].percent, 9u);  // 5000 of 50200
  // 50200 / 5000 x 2000 ms, less the 2000 ms gone.
  EXPECT_NEAR(static_cast<double>(reports[1].time), 50200.0 / 5000 * 2000 - 2000, 1.0);
}

TEST(ExportManagerTime, RemainingTimeOfTheOpeningAndStabilisationPhases) {
  struct Row {
    std::uint64_t total, done;
    std::int64_t elapsedMs;
    std::int64_t remaining;
  };
  // The second row is the plain case: half done after 2000 ms leaves 2000 ms. Nothing done gives 0
  // instead of a division by zero, and 10 done of 5, where the formula would give -500, gives 0 as
  // well. The start time of 7 shows that only the difference between the two times counts.
  const Row rows[] = {{10, 0, 500, 0}, {10, 5, 2000, 2000}, {4, 4, 1000, 0}, {5, 10, 1000, 0}, {10, 5, 0, 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(VRExportVideoManager::RemainingTimeForWork(row.total, row.done, 7, 7 + row.elapsedMs * 1'000'000),
              row.remaining)
        << row.total << " " << row.done << " " << row.elapsedMs;
  }
}

TEST_F(ExportManager, ExportRemainingTimeIsZeroUntilARateIsKnownThenFollowsIt) {
  Setup({Item(u"A.MP4"), Item(u"B.MP4", 2)});
  factory.Last().Send(SinkProgress, 0);  // nothing measured: no rate
  clock += 10'000'000;                   // 10 ms for 10000 pixels
  factory.Last().Send(SinkProgress, 10000);
  const auto reports = agent.Reports();
  ASSERT_EQ(reports.size(), 3u);
  // A time of 0 here means that no rate is known yet, not that the job is about to end: all 100000
  // pixels of the two files are still to do.
  EXPECT_EQ(reports[1].time, 0);
  // 90000 pixels left at 1 ms per 1000.
  EXPECT_EQ(reports[2].time, 90);
}

}  // namespace
