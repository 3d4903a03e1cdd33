// The stabilisation queue over a scripted creator: which job starts when,
// the modes it asks for, cancels and switches, the export's events and the
// jobs that never reach the creator.
#include <gtest/gtest.h>

#include <thread>

#include "app/exportui/tests/StabFakes.h"
#include "app/shell/common/VRMessageNumbers.h"

namespace {

using stabtest::Rig;

// Fixture for the queue tests. The creator's callbacks end up as records in rig.posts, and the
// queue acts on an end only when a test hands it the record, so a test can look at the state
// between a report and its handling. Tests that run a table of cases mostly build a Rig and queue
// of their own per case, so that no job or event leaks from one case into the next.
class StabQueue : public ::testing::Test {
 protected:
  StabQueue() : helper(rig.Services()) {}

  // The main window: hands every posted 40815 to the queue; the clips whose
  // jobs ended and the 40816 paths are kept.
  void Deliver() {
    // Handling a record can start the next job, and a job that fails to start posts a record of
    // its own. The loop therefore takes the box again until a round finds it empty.
    for (;;) {
      std::vector<stabtest::Posted> posts = rig.posts.Take();
      if (posts.empty()) return;
      for (stabtest::Posted& post : posts) {
        if (post.message == kVRMsgStabilisationEvent) {
          auto* info = dynamic_cast<StabParamProgressInfo*>(post.record.get());
          // A failed ASSERT leaves Deliver but not the calling test, which goes on to its own
          // checks.
          ASSERT_NE(info, nullptr);
          records.push_back({info->requestHandle, info->state});
          const std::u16string ended = helper.HandleStabParamNotification(info->requestHandle, info->state,
                                                                          info->progress);
          // The answer is the path of the job this record ended. It is empty for progress and for
          // a repeated end of a job that is already gone, so endedClips holds one entry per ended
          // job.
          if (!ended.empty()) endedClips.push_back(ended);
        } else if (post.message == kVRMsgStabilisationParameterRequest) {
          auto* missing = dynamic_cast<StabParamMissingClipInfo*>(post.record.get());
          ASSERT_NE(missing, nullptr);
          missingClips.push_back(missing->path);
        }
      }
    }
  }
  // Finishes the request made last with `state` and delivers.
  void FinishLast(std::uint32_t state = 3) {
    // Needs at least one accepted request: with no task the index wraps around and tasks.at()
    // throws. Refused requests leave no task behind, so this is the last accepted one.
    rig.creator.Report(rig.creator.tasks.size() - 1, state);
    Deliver();
  }
  std::vector<std::u16string> RequestedPaths() {
    std::vector<std::u16string> paths;
    // The fake notes a request before it gives its answer, so refused requests would be listed
    // here too.
    for (const auto& request : rig.creator.requests) paths.push_back(request.path);
    return paths;
  }

  // Must stay declared before helper: the services given to the helper's constructor hold pointers
  // into rig. Members are destroyed in reverse order, so rig also outlives the helper.
  Rig rig;
  VROptraStabHelper helper;
  std::vector<std::pair<std::uint64_t, std::int32_t>> records;
  std::vector<std::u16string> endedClips;
  std::vector<std::u16string> missingClips;
};

// The blocker is added to an idle queue and starts at once. The jobs of the case then pile up
// behind it, and the order seen is the queue's choice and not simply the order of adding.
TEST_F(StabQueue, StartOrderFollowsPriorityArrivalAndCalibration) {
  struct Job {
    const char16_t* path;
    std::int32_t priority;
    bool pending;
  };
  struct Case {
    const char* name;
    std::vector<Job> jobs;
    std::vector<std::u16string> order;  // after the blocker
    std::vector<std::u16string> leftQueued;
  };
  const Case cases[] = {
      {"by priority", {{u"/c/A", 1, false}, {u"/c/B", 2, false}, {u"/c/C", 0, false}}, {u"/c/B", u"/c/A", u"/c/C"}, {}},
      {"equal by arrival", {{u"/c/A", 1, false}, {u"/c/B", 1, false}, {u"/c/C", 1, false}},
       {u"/c/A", u"/c/B", u"/c/C"}, {}},
      {"pending stays", {{u"/c/A", 2, true}, {u"/c/B", 0, false}}, {u"/c/B"}, {u"/c/A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig local;
    VROptraStabHelper queue(local.Services());
    EXPECT_TRUE(queue.AddFiletoList(u"/c/blocker", 2, false, 2));
    for (const Job& job : c.jobs) {
      // Must be set before the blocker ends, because a job is passed over when its clip's
      // calibration is still pending at the time the next one is picked.
      if (job.pending) local.pending.insert(job.path);
      EXPECT_TRUE(queue.AddFiletoList(job.path, 2, false, job.priority));
    }
    // One round for the blocker and one per expected job, hence <=. By priority, four rounds end
    // blocker, B, A and C. With A pending, two rounds end blocker and B, and A is never requested.
    for (std::size_t i = 0; i <= c.order.size(); ++i) {
      local.creator.Report(local.creator.tasks.size() - 1, 3);
      for (auto& post : local.posts.Take()) {
        auto* info = dynamic_cast<StabParamProgressInfo*>(post.record.get());
        ASSERT_NE(info, nullptr);
        // Starts the next job before it returns, so the next round's tasks.size() - 1 already
        // points at that job.
        queue.HandleStabParamNotification(info->requestHandle, info->state, info->progress);
      }
    }
    std::vector<std::u16string> started;
    // Index 0 is the blocker's request.
    for (std::size_t i = 1; i < local.creator.requests.size(); ++i) started.push_back(local.creator.requests[i].path);
    EXPECT_EQ(started, c.order);
    std::vector<std::u16string> queued;
    for (const StabParamRequest& job : queue.QueuedJobs()) queued.push_back(job.path);
    EXPECT_EQ(queued, c.leftQueued);
    // A job left waiting for its calibration does not count as busy; the pending case ends with A
    // queued and the queue idle.
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_TRUE(queue.CurrentJob().path.empty());
  }
}

// P has priority 2 and arrived before E, which has priority 1. By the ordinary order P would start
// after the blocker, so E starting first shows that a waiting export overrides both priority and
// arrival.
TEST_F(StabQueue, ExportWaitingTakesTheExportsJobsFirst) {
  struct Case {
    const char* name;
    bool exportJobPending;
    bool anyExportJob;
    std::u16string starts;  // empty: nothing
    // Event 1 is a job's start, 2 its progress and 3 its end. Event 4 has an empty path and tells
    // the export that none of its jobs can be started. Starts and ends are told for jobs outside
    // the export as well, as the blocker's entries show.
    std::vector<std::pair<std::int32_t, std::u16string>> events;
  };
  const Case cases[] = {
      {"export job first", false, true, u"/c/E", {{1, u"/c/blocker"}, {3, u"/c/blocker"}, {1, u"/c/E"}}},
      {"only pending export jobs", true, true, u"", {{1, u"/c/blocker"}, {3, u"/c/blocker"}, {4, u""}}},
      {"no export job", false, false, u"/c/P", {{1, u"/c/blocker"}, {3, u"/c/blocker"}, {4, u""}, {1, u"/c/P"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig local;
    VROptraStabHelper queue(local.Services());
    queue.AddFiletoList(u"/c/blocker", 2, false, 2);
    queue.AddFiletoList(u"/c/P", 2, false, 2);
    if (c.anyExportJob) {
      if (c.exportJobPending) local.pending.insert(u"/c/E");
      queue.AddFiletoList(u"/c/E", 2, true, 1);
    }
    // Set while the blocker is still in work, so it takes effect at the choice that follows the
    // blocker's end.
    queue.SetExportFlag(true);
    local.creator.Report(0, 3);
    for (auto& post : local.posts.Take()) {
      auto* info = dynamic_cast<StabParamProgressInfo*>(post.record.get());
      queue.HandleStabParamNotification(info->requestHandle, info->state, info->progress);
    }
    EXPECT_EQ(queue.CurrentJob().path, c.starts);
    EXPECT_EQ(local.events, c.events);
    // The export goes on waiting while its own job runs. Once event 4 has been sent the flag is
    // down again.
    EXPECT_EQ(queue.IsExportWaiting(), c.starts == u"/c/E");
    // With an export job that is merely pending, P is not started in its place: P and E both stay
    // queued, and the blocker's request remains the single one.
    if (c.starts.empty()) {
      EXPECT_EQ(local.creator.requests.size(), 1u);
      EXPECT_EQ(queue.QueuedJobs().size(), 2u);
    }
  }
}

// AddFiletoList answers true when it makes a new entry and false when it changes the values of one
// that is there already, whether in work or queued.
TEST_F(StabQueue, ReaddingTheCurrentJobChangesItUnlessItIsBeingCancelled) {
  EXPECT_TRUE(helper.AddFiletoList(u"/c/A", 2, false, 1));
  EXPECT_EQ(helper.CurrentJob().path, u"/c/A");
  EXPECT_FALSE(helper.AddFiletoList(u"/c/A", 3, true, 2));
  EXPECT_EQ(helper.CurrentJob().mode, StabParamMode_3);
  EXPECT_TRUE(helper.CurrentJob().forExport);
  EXPECT_EQ(helper.CurrentJob().priority, 2);
  EXPECT_TRUE(helper.QueuedJobs().empty());
  // A queued job's values change the same way.
  EXPECT_TRUE(helper.AddFiletoList(u"/c/B", 2, false, 0));
  EXPECT_FALSE(helper.AddFiletoList(u"/c/B", 3, true, 1));
  ASSERT_EQ(helper.QueuedJobs().size(), 1u);
  EXPECT_EQ(helper.QueuedJobs().front().mode, StabParamMode_3);
  EXPECT_EQ(helper.QueuedJobs().front().priority, 1);

  // The fake reports state 4 from inside the cancel, but that record is only posted here and never
  // delivered. A thus stays the current job, marked as cancelled.
  EXPECT_TRUE(helper.CancelRequest(u"/c/A"));
  EXPECT_TRUE(helper.CurrentJob().cancelled);
  EXPECT_TRUE(helper.AddFiletoList(u"/c/A", 2, false, 1));
  // B and the new entry for A. A job being cancelled cannot take new values, so the clip is queued
  // once more behind it.
  EXPECT_EQ(helper.QueuedJobs().size(), 2u);
}

TEST_F(StabQueue, RequestedModeFollowsCompatibility) {
  struct Case {
    std::int32_t queued;
    bool compatible;
    StabParamMode requested;
    std::int32_t status;
  };
  // On a compatible clip modes 0, 1 and 2 are requested as 2, and 3 stays 3. An incompatible clip
  // gets mode 1 whatever was queued.
  const Case cases[] = {{0, true, StabParamMode_2, 2}, {1, true, StabParamMode_2, 2}, {2, true, StabParamMode_2, 2},
                        {3, true, StabParamMode_3, 3}, {0, false, StabParamMode_1, 1}, {3, false, StabParamMode_1, 1}};
  for (const Case& c : cases) {
    // The trace reads as mode and compatibility: 31 is mode 3 on a compatible clip, 30 the same
    // mode on an incompatible one.
    SCOPED_TRACE(c.queued * 10 + c.compatible);
    Rig local;
    if (!c.compatible) local.incompatible.insert(u"/c/A");
    VROptraStabHelper queue(local.Services());
    queue.AddFiletoList(u"/c/A", c.queued, false, 2);
    ASSERT_EQ(local.creator.requests.size(), 1u);
    EXPECT_EQ(local.creator.requests[0].mode, c.requested);
    // The status is the mode really requested, not the one passed in: a job added with 0 on a
    // compatible clip reports 2. A clip the queue does not know gives 0.
    EXPECT_EQ(queue.GetStabParamStatus(u"/c/A"), c.status);
  }
  EXPECT_EQ(helper.GetStabParamStatus(u"/c/none"), 0);
}

TEST_F(StabQueue, SwitchOfModeOfTheJobInWork) {
  rig.incompatible.insert(u"/c/X");
  helper.AddFiletoList(u"/c/X", 1, false, 2);
  // An incompatible clip is requested in mode 1 in any case, so a switch to 3 would change
  // nothing. The request is left running and nothing is queued.
  EXPECT_FALSE(helper.CancelRequestToSwitchMode(u"/c/X", 3, 2));
  EXPECT_EQ(helper.CurrentJob().path, u"/c/X");
  EXPECT_TRUE(rig.creator.cancels.empty());
  EXPECT_TRUE(helper.QueuedJobs().empty());
  FinishLast();
  EXPECT_EQ(endedClips, std::vector<std::u16string>{u"/c/X"});

  // A compatible clip: the old request is cancelled (reported at once), the
  // clip is queued again in the new mode and starts when that report is
  // handled.
  helper.AddFiletoList(u"/c/A", 2, false, 2);
  // Kept now because the switch empties the current job, and the checks on the cancel and the
  // release need the old handle.
  const HLXStabParamRequestHandle old = helper.CurrentJob().requestHandle;
  EXPECT_TRUE(helper.CancelRequestToSwitchMode(u"/c/A", 3, 2));
  EXPECT_EQ(rig.creator.cancels, std::vector<HLXStabParamRequestHandle>{old});
  EXPECT_TRUE(helper.CurrentJob().path.empty());
  // There is no current job, yet the queue stays busy until the old request's end has been
  // handled. The status below already comes from the entry queued in mode 3.
  EXPECT_TRUE(helper.IsBusy());
  EXPECT_EQ(helper.GetStabParamStatus(u"/c/A"), 3);
  EXPECT_FALSE(helper.HasCancelEvent());
  Deliver();
  EXPECT_EQ(endedClips.back(), u"/c/A");
  EXPECT_EQ(rig.creator.released[old], 1);
  // X in mode 1, A in mode 2, and A again in mode 3.
  ASSERT_EQ(rig.creator.requests.size(), 3u);
  EXPECT_EQ(rig.creator.requests[2].path, u"/c/A");
  EXPECT_EQ(rig.creator.requests[2].mode, StabParamMode_3);
}

TEST_F(StabQueue, CancellingAQueuedJobSendsNothing) {
  helper.AddFiletoList(u"/c/A", 2, false, 2);
  helper.AddFiletoList(u"/c/B", 2, false, 1);
  // Empties the box, so that the count below covers the cancel alone.
  rig.posts.Take();
  EXPECT_TRUE(helper.CancelRequest(u"/c/B"));
  EXPECT_TRUE(rig.creator.cancels.empty());
  EXPECT_EQ(rig.posts.Count(), 0u);
  EXPECT_TRUE(helper.QueuedJobs().empty());
  EXPECT_FALSE(helper.CancelRequest(u"/c/none"));
}

TEST_F(StabQueue, CancelOfTheJobInWorkEndsItCancelled) {
  helper.AddFiletoList(u"/c/A", 2, false, 2);
  helper.AddFiletoList(u"/c/B", 2, false, 1);
  EXPECT_TRUE(helper.CancelRequest(u"/c/A"));
  // The creator reported 4 at once, from inside the cancel: the event is
  // signalled and gone.
  EXPECT_FALSE(helper.HasCancelEvent());
  EXPECT_TRUE(helper.WaitForCancelEvent(0));
  // A stays current after its cancel until the posted record is handled; only then does B start.
  EXPECT_EQ(helper.CurrentJob().path, u"/c/A");
  Deliver();
  EXPECT_EQ(endedClips, std::vector<std::u16string>{u"/c/A"});
  EXPECT_EQ(helper.CurrentJob().path, u"/c/B");

  // The request has already ended (not as a cancellation): no event is
  // left behind for the closing window to wait on.
  rig.creator.tasks.back()->state = 3;
  // The state was set directly, without a callback, so no record is on its way. The fake refuses
  // to cancel a request in state 3 or above, and the queue passes that refusal on.
  EXPECT_FALSE(helper.CancelRequest(u"/c/B"));
  EXPECT_FALSE(helper.HasCancelEvent());
}

TEST_F(StabQueue, CreateOptraSplitsTheWorkers) {
  struct Case {
    std::uint32_t workers;
    bool gpu;
    const char* made;
  };
  // The second number is half the workers, rounded down but at least 1: 8 gives 4, 3 gives 1, and
  // 1 gives 1 instead of 0.
  const Case cases[] = {{1, false, "cpu /c/A 1 1"}, {3, false, "cpu /c/A 3 1"}, {8, false, "cpu /c/A 8 4"},
                        {8, true, "cuda /c/A 8 4 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    rig.made.clear();
    rig.workers = c.workers;
    VRStabProcessorChoice choice;
    if (c.gpu) {
      choice.mode = 2;
      choice.deviceMask = 2;
      choice.useFlags[1] = true;
      choice.device = 1;
    }
    helper.SetProcessorChoice(choice);
    // The caller owns the transform it gets, so the test deletes it.
    delete helper.CreateOptra(u"/c/A");
    EXPECT_EQ(rig.made, std::vector<std::string>{c.made});
  }
  // The GPU without the transform flag keeps the CPU.
  VRStabProcessorChoice choice;
  choice.mode = 2;
  choice.useFlags[0] = true;
  helper.SetProcessorChoice(choice);
  // The worker count is still 8 from the last case, which is why the CPU transform is again made
  // with 8 and 4.
  rig.made.clear();
  delete helper.CreateOptra(u"/c/A");
  EXPECT_EQ(rig.made, std::vector<std::string>{"cpu /c/A 8 4"});
}

// A job that cannot be started still ends through a posted record, with handle 0 and state 5, so
// the caller handles it like any other end. A missing file posts a second record naming the clip.
TEST_F(StabQueue, JobsThatNeverReachTheCreatorEndWithOneRecord) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> set;
    std::size_t missingPosts;
  };
  const Case cases[] = {
      {"file missing", [](Rig& r) { r.missing.insert(u"/c/A"); }, 1},
      {"no creator", [](Rig& r) { r.noCreator = true; }, 0},
      {"no transform", [](Rig& r) { r.noTransform = true; }, 0},
      {"not accepted", [](Rig& r) { r.creator.answer = 1; }, 0},
      {"refused", [](Rig& r) { r.creator.answer = 2; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig local;
    c.set(local);
    VROptraStabHelper queue(local.Services());
    queue.AddFiletoList(u"/c/A", 2, true, 2);
    queue.AddFiletoList(u"/c/B", 2, false, 1);
    queue.SetExportFlag(true);
    // A has already failed, but it holds its place until its record is handled, so B has not
    // started yet.
    EXPECT_TRUE(queue.IsBusy());
    std::vector<stabtest::Posted> posts = local.posts.Take();
    std::size_t missing = 0, ends = 0;
    for (auto& post : posts) {
      if (post.message == kVRMsgStabilisationParameterRequest) {
        ++missing;
        EXPECT_EQ(static_cast<StabParamMissingClipInfo*>(post.record.get())->path, u"/c/A");
        continue;
      }
      ASSERT_EQ(post.message, kVRMsgStabilisationEvent);
      auto* info = static_cast<StabParamProgressInfo*>(post.record.get());
      EXPECT_EQ(info->requestHandle, 0u);
      EXPECT_EQ(info->state, 5);
      ++ends;
      // The other fakes of the case would keep B from being requested.
      local.noCreator = false;
      // Has to happen before the record is handled, since handling it starts B within the same
      // call.
      local.noTransform = false;
      local.creator.answer = 0;
      local.missing.clear();
      EXPECT_EQ(queue.HandleStabParamNotification(info->requestHandle, info->state, info->progress), u"/c/A");
    }
    EXPECT_EQ(missing, c.missingPosts);
    EXPECT_EQ(ends, 1u);
    // With handle 0 there is no request to wait for or to release.
    EXPECT_EQ(local.sleeps, 0);
    EXPECT_EQ(queue.CurrentJob().path, u"/c/B");
    ASSERT_FALSE(local.creator.requests.empty());
    // Looks at the last request and not the first: where the creator gave a non-zero answer, A's
    // own request stands before B's.
    EXPECT_EQ(local.creator.requests.back().path, u"/c/B");
    // The export heard the job end and that none of its jobs is left,
    // before the other job started.
    ASSERT_GE(local.events.size(), 3u);
    // The three events from A's end onwards; whatever was told before them is left unchecked. The
    // size check above keeps end() - 3 inside the vector.
    const std::vector<std::pair<std::int32_t, std::u16string>> tail(local.events.end() - 3, local.events.end());
    const std::vector<std::pair<std::int32_t, std::u16string>> expected{{3, u"/c/A"}, {4, u""}, {1, u"/c/B"}};
    EXPECT_EQ(tail, expected);
  }
}

TEST_F(StabQueue, WaitingForARequestIsBounded) {
  EXPECT_FALSE(helper.WaitRequestFinished(nullptr));
  EXPECT_EQ(rig.sleeps, 0);
  helper.AddFiletoList(u"/c/A", 2, false, 2);
  // The fake now answers state 2 to every look, so the wait can end only by using up its steps.
  // The fake's sleep merely counts, so the test takes no real time.
  rig.creator.neverFinal = true;
  EXPECT_FALSE(helper.WaitRequestFinished(helper.CurrentJob().requestHandle));
  EXPECT_EQ(rig.sleeps, VROptraStabHelper::kWaitSteps);
  // A request that never reached its end must not be released.
  EXPECT_TRUE(rig.creator.released.empty());
}

TEST_F(StabQueue, TheReleaseWaitServesTheWindowAndNeverSleepsOnIt) {
  // The window's wait: looks only, serving posted work between looks. The
  // request reaches its end through that work, as a creator reporting
  // through the GUI thread would.
  int served = 0;
  rig.creator.neverFinal = true;
  VROptraStabServices services = rig.Services();
  services.wait = [&](const std::function<bool(int)>& waitFor) {
    // Looks one to three see state 2 and raise served to 3, which lifts neverFinal; the fourth
    // look sees state 3 and ends the wait.
    while (!waitFor(0)) {
      if (++served == 3) rig.creator.neverFinal = false;
    }
  };
  VROptraStabHelper queue(services);
  queue.AddFiletoList(u"/c/A", 2, false, 2);
  const HLXStabParamRequestHandle request = queue.CurrentJob().requestHandle;
  // Sets the task itself to 3, which the fake demands before it accepts a release. neverFinal
  // still hides that state from GetRequestState.
  rig.creator.Report(rig.creator.tasks.size() - 1, 3);
  EXPECT_TRUE(queue.WaitRequestFinished(request));
  EXPECT_EQ(served, 3);
  EXPECT_EQ(rig.sleeps, 0);
  EXPECT_EQ(rig.creator.released[request], 1);
}

TEST_F(StabQueue, ARecordDeliveredDuringTheReleaseWaitIsHandledAfterIt) {
  // The window delivers the creator's repeated end of the job while the
  // queue waits for its release: the job ends once and the next job starts
  // once, in the queue's order.
  VROptraStabServices services = rig.Services();
  // The wait service has to exist before the queue that is built from it, so the lambda reaches
  // the queue through this pointer, set right after construction.
  VROptraStabHelper* queue = nullptr;
  std::vector<std::u16string> nestedAnswers;
  bool inWait = false;
  services.wait = [&](const std::function<bool(int)>& waitFor) {
    inWait = true;
    for (stabtest::Posted& post : rig.posts.Take()) {
      auto* info = dynamic_cast<StabParamProgressInfo*>(post.record.get());
      ASSERT_NE(info, nullptr);
      EXPECT_TRUE(queue->IsHandlingNotification());
      // A nested call keeps the record for later and answers with an empty path. Handling it here
      // would change the current job while the outer call is still ending A.
      nestedAnswers.push_back(queue->HandleStabParamNotification(info->requestHandle, info->state, info->progress));
    }
    while (!waitFor(0)) {
    }
    inWait = false;
  };
  VROptraStabHelper local(services);
  queue = &local;
  local.AddFiletoList(u"/c/A", 2, false, 2);
  local.AddFiletoList(u"/c/B", 2, false, 1);
  local.AddFiletoList(u"/c/C", 2, false, 1);
  const HLXStabParamRequestHandle a = local.CurrentJob().requestHandle;
  rig.creator.Report(0, 3);
  // The record the wait delivers: the same end once more.
  std::vector<stabtest::Posted> first = rig.posts.Take();
  ASSERT_EQ(first.size(), 1u);
  auto* info = dynamic_cast<StabParamProgressInfo*>(first[0].record.get());
  ASSERT_NE(info, nullptr);
  // A copy, because first goes on owning the original, which info points to in the outer call
  // below.
  auto again = std::make_unique<StabParamProgressInfo>(*info);
  rig.posts.Post(kVRMsgStabilisationEvent, std::move(again));

  EXPECT_EQ(local.HandleStabParamNotification(info->requestHandle, info->state, info->progress), u"/c/A");
  EXPECT_FALSE(inWait);
  EXPECT_FALSE(local.IsHandlingNotification());
  // One entry: the box is empty after the first wait, so a later wait has nothing left to hand
  // over.
  EXPECT_EQ(nestedAnswers, std::vector<std::u16string>{u""});
  EXPECT_EQ(RequestedPaths(), (std::vector<std::u16string>{u"/c/A", u"/c/B"}));
  EXPECT_EQ(local.CurrentJob().path, u"/c/B");
  std::vector<std::u16string> queued;
  for (const StabParamRequest& job : local.QueuedJobs()) queued.push_back(job.path);
  EXPECT_EQ(queued, std::vector<std::u16string>{u"/c/C"});
  // At least one, because the repeated end handled afterwards may release the same request again.
  EXPECT_GE(rig.creator.released[a], 1);
}

TEST_F(StabQueue, ALateFinalRecordDoesNotEndTheExportsClipInWork) {
  helper.AddFiletoList(u"/c/A", 2, true, 1);
  helper.AddFiletoList(u"/c/B", 2, true, 1);
  helper.SetExportFlag(true);
  FinishLast();
  ASSERT_EQ(helper.CurrentJob().path, u"/c/B");
  // No event 4 follows A's end, since B is also the export's job and could start.
  const std::vector<std::pair<std::int32_t, std::u16string>> expected{{1, u"/c/A"}, {3, u"/c/A"}, {1, u"/c/B"}};
  ASSERT_EQ(rig.events, expected);
  // A's end reported a second time: released again, but B is still in work.
  rig.creator.Report(0, 3);
  Deliver();
  EXPECT_EQ(rig.events, expected);
  EXPECT_EQ(helper.CurrentJob().path, u"/c/B");
  EXPECT_EQ(endedClips, std::vector<std::u16string>{u"/c/A"});
}

TEST_F(StabQueue, ProgressRaisesTheCountAndTellsTheExport) {
  helper.AddFiletoList(u"/c/A", 2, true, 1);
  rig.creator.Report(0, 2, 10);
  rig.creator.Report(0, 2, 20);
  Deliver();
  // Counts the progress reports, not their values: 10 and 20 give 2.
  EXPECT_EQ(helper.GetFramesDone(), 2);
  EXPECT_TRUE(helper.IsRequestInWork());
  const std::vector<std::pair<std::int32_t, std::u16string>> expected{
      {1, u"/c/A"}, {2, u"/c/A"}, {2, u"/c/A"}};
  EXPECT_EQ(rig.events, expected);
  helper.ClearNotifyFlag();
  // Clearing the flag takes the job in work out of the export but leaves the job itself running.
  EXPECT_FALSE(helper.CurrentJob().forExport);
}

TEST_F(StabQueue, ClosingWaitIsBounded) {
  // A creator that takes the cancel but reports it only later, from its
  // own thread.
  struct LateCreator final : HLXStabParamCreatorIF {
    std::uint32_t RequestStabParams(HLXOptraIF*, StabParamMode, HLXStabParamCallback cb, void* ctx,
                                    HLXStabParamRequestHandle* handle) override {
      callback = cb;
      context = ctx;
      *handle = reinterpret_cast<HLXStabParamRequestHandle>(this);
      return 0;
    }
    // Accepts the cancel without calling back, so the cancel event stays open until the test
    // reports the end itself.
    bool CancelRequest(HLXStabParamRequestHandle) override { return true; }
    HLXStabParamCallback callback = nullptr;
    void* context = nullptr;
  } late;
  VROptraStabServices services = rig.Services();
  services.creator = [&late]() -> HLXStabParamCreatorIF* { return &late; };
  VROptraStabHelper queue(services);
  queue.AddFiletoList(u"/c/A", 2, false, 2);
  EXPECT_TRUE(queue.CancelRequest(u"/c/A"));
  EXPECT_TRUE(queue.HasCancelEvent());
  EXPECT_FALSE(queue.WaitForCancelEvent(20));
  // The reporter uses late by reference and must be joined before this scope ends. The check after
  // it is an EXPECT, so a failure there still reaches the join; destroying a joinable thread would
  // terminate the program.
  std::thread reporter([&] { late.callback(reinterpret_cast<HLXStabParamRequestHandle>(&late), 4, 0, late.context); });
  // The limit is only an upper bound; the wait returns as soon as state 4 is reported, even if
  // that happened before the wait began.
  EXPECT_TRUE(queue.WaitForCancelEvent(60000));
  reporter.join();
  EXPECT_FALSE(queue.HasCancelEvent());
}

}  // namespace
