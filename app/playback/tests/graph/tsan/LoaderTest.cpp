// The graph loader and unloader threads with graphs whose builds are held
// by the test: newest-request-only building, the report codes, the done
// events, the wait for the open queue's calibration and the threads' ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdlib.h>

#include "app/playback/VRDSLoader.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

using namespace hlx::playback;
using namespace std::chrono_literals;

namespace {

// A gate the builds wait at until the test opens it.
class Gate {
 public:
  // Nothing closes the gate again, so it holds the builds under way now and lets later ones
  // straight through. One gate can thus hold clip A and not delay clip D.
  void Open() {
    std::lock_guard hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // The builder counts itself in before it blocks and wakes WaitForWaiter, which shares the
  // condition variable. With two kinds of waiter on it, both sides use notify_all and test a
  // predicate.
  void Pass() {
    std::unique_lock hold(lock_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return open_; });
  }
  // Returns false if no build arrives within the limit. The count never goes down, so this stays
  // true after the builder has passed; it says that a build has reached the gate, not that one is
  // still there.
  bool WaitForWaiter(std::chrono::milliseconds limit = 5s) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// Shared by the scripted graphs and the test thread, so its fields are read and written under the
// lock. Graphs keep a reference to it and use it even in their destructor, so it must outlive
// them.
struct Journal {
  std::mutex lock;
  std::vector<std::string> built;      // paths whose graphs were built
  int calibrations = 0;
  // The addresses serve as identities and are never followed.
  std::set<const void*> alive;         // graphs not yet deleted
  std::vector<const void*> unloadedOn;  // graphs unloaded (by their own Unload)
  // Overwritten by each Unload, so it names the thread of the latest one.
  std::thread::id unloadThread;
};

std::string Narrow(const std::u16string& path) { return hlx::text::Utf16ToUtf8(path); }

class ScriptedGraph final : public VRDirectShowGraph {
 public:
  ScriptedGraph(const VRDSLoadRequest& request, Journal& journal, Gate* gate)
      : VRDirectShowGraph(request, VRVideoWindow{}, 0), journal_(journal), gate_(gate) {
    std::lock_guard hold(journal_.lock);
    journal_.alive.insert(this);
  }
  ~ScriptedGraph() override {
    std::lock_guard hold(journal_.lock);
    journal_.alive.erase(this);
  }
  // Ignores the cancel flag and reports success, so a build that is outdated while held still
  // completes with a graph, and the loader has to notice the cancellation itself.
  bool LoadMovie(const std::atomic<bool>*, VRDSStatusCallback, void*) override {
    {
      // The path is noted before the gate, so once WaitForWaiter returns true the build is already
      // in the journal. The lock is let go before Pass; held across it, it would block anyone else
      // needing the journal until the gate opens.
      std::lock_guard hold(journal_.lock);
      journal_.built.push_back(Narrow(Request().clipPath));
    }
    if (gate_) gate_->Pass();
    return true;
  }
  // Fills in 7.0 and status 0, which tests can tell from a handed-over result such as 3.0 and
  // -997. Returning false does not spoil the load: the calibrating row below still ends with code
  // 3.
  bool CalibOptra(VRCalibValues& values, HLXOptraCalibResult& record, const std::atomic<bool>*) override {
    std::lock_guard hold(journal_.lock);
    ++journal_.calibrations;
    values.fill(7.0);
    record.status = 0;
    return false;
  }
  HRESULT Unload() override {
    std::lock_guard hold(journal_.lock);
    journal_.unloadedOn.push_back(this);
    journal_.unloadThread = std::this_thread::get_id();
    return S_OK;
  }

 private:
  Journal& journal_;
  // Not owned; null means the build does not wait.
  Gate* gate_;
};

// A flat copy of one callback, valid after the pointers passed to it are gone. In these tests
// codes 0 and 1 come before the end of a calibrating load; 2 (cancelled), 3 (the newest request,
// built) and 4 (file missing, no graph) end a load.
struct Report {
  std::string path;
  std::int32_t code, detail;
  bool hasValues;
  double firstValue;
  std::int32_t status;
  bool hasGraph;
};

class RecordingCaller final : public VRDSLoaderCaller {
 public:
  void VideoLoadedCallbackStatus(const std::u16string& path, std::int32_t code, std::int32_t detail,
                                 const VRCalibValues* values, const HLXOptraCalibResult* record,
                                 VRDirectShowGraph* graph) override {
    // The lock is held through the delete below, so a test that can see a final report knows its
    // graph is already gone. That delete takes the journal's lock inside this one, so a test must
    // not call Reports() while holding the journal's lock: the opposite order could deadlock.
    std::lock_guard hold(lock_);
    // Null values are noted as 0.0 and a null record as status 0. A zero alone therefore does not
    // prove that anything was passed; for the values, hasValues tells the two apart.
    reports_.push_back({Narrow(path), code, detail, values != nullptr, values ? (*values)[0] : 0.0,
                        record ? record->status : 0, graph != nullptr});
    // The caller owns the graph of the final report.
    if (code == 2 || code == 3) delete graph;
  }
  std::vector<Report> Reports() {
    std::lock_guard hold(lock_);
    return reports_;
  }
  // Counts codes of 2 and above, so a calibrating load with 0, 1, 3 counts once. It polls copies
  // of the list and gives up with false after the limit.
  bool WaitForFinalReports(std::size_t n, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::size_t finals = 0;
      for (const Report& r : Reports()) finals += r.code >= 2;
      if (finals >= n) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

 private:
  std::mutex lock_;
  std::vector<Report> reports_;
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base;
    ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(base));
    std::string pattern = base + "/loader-XXXXXX";
    // mkdtemp replaces the X characters in place, so root_ can be taken from the pattern only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The loader goes first, since its threads use the caller and the journal. Doing this with the
    // journal's lock held could block, because a graph's destructor needs that lock.
    loader_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::lock_guard hold(journal_.lock);
    EXPECT_TRUE(journal_.alive.empty()) << "a graph was never deleted";
  }
  // The file has to exist because a request whose file is missing ends with code 4 and is not
  // built. Its content is only a placeholder: the scripted graph never opens it.
  std::string Clip(const std::string& name) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path) << "clip";
    return path;
  }
  VRDSLoadRequest RequestFor(const std::string& path, std::int32_t calibrate = 0) {
    VRDSLoadRequest request;
    request.clipPath = hlx::text::Utf8ToUtf16(path);
    request.calibrate = calibrate;
    return request;
  }
  // Without a hand-over source, a default one answers null for any path, and a calibrating load
  // then falls back on the graph's own CalibOptra.
  void StartLoader(Gate* gate, VRDSLoader::HandOverSource handOver = nullptr) {
    loader_ = VRDSLoader::Create(
        &caller_, VRVideoWindow{}, 0,
        [this, gate](const VRDSLoadRequest& request, VRVideoWindow, hlx::ui::WindowId) {
          return std::make_unique<ScriptedGraph>(request, journal_, gate);
        },
        handOver ? std::move(handOver)
                 : [](const std::u16string&, CUSharedPtr<CUEventWaitHandle>) {
                     return std::shared_ptr<VRCalibrationHandOver>();
                   });
    ASSERT_TRUE(loader_);
  }

  // Counts reports of any code, unlike WaitForFinalReports, so a test can stop at code 0 while the
  // load is still going on.
  bool WaitReports(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (caller_.Reports().size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::string root_;
  Journal journal_;
  RecordingCaller caller_;
  // Declared last and so destroyed first, before the caller and the journal it works with.
  std::shared_ptr<VRDSLoader> loader_;
};

TEST_F(Loader, RequestsQueuedDuringABuildLeaveOnlyTheNewestToBuild) {
  Gate gate;
  StartLoader(&gate);
  const VRDSLoadRequest first = RequestFor(Clip("A.MP4"));
  loader_->AddNewVideoToLoad(first);
  // A must be inside its build before the others are queued. Otherwise A could itself be skipped
  // as an older request, and the expected pair of reports would not come.
  ASSERT_TRUE(gate.WaitForWaiter());
  const VRDSLoadRequest b = RequestFor(Clip("B.MP4")), c = RequestFor(Clip("C.MP4")), d = RequestFor(Clip("D.MP4"));
  loader_->AddNewVideoToLoad(b);
  loader_->AddNewVideoToLoad(c);
  loader_->AddNewVideoToLoad(d);
  // Queueing a newer request marks the running build as cancelled at once, while it is still held
  // at the gate. Its done event stays unset until that build has really ended.
  EXPECT_TRUE(loader_->IsCancelled());
  EXPECT_FALSE(first.doneEvent->WaitWithTimeout(0));
  gate.Open();
  // Four requests give two final reports: A with code 2 and D with code 3. B and C are passed over
  // without a report.
  ASSERT_TRUE(caller_.WaitForFinalReports(2));
  // The two skipped requests are let go, the built ones finished.
  EXPECT_TRUE(b.doneEvent->WaitWithTimeout(1000));
  EXPECT_TRUE(c.doneEvent->WaitWithTimeout(1000));
  EXPECT_TRUE(d.doneEvent->WaitWithTimeout(1000));
  EXPECT_TRUE(first.doneEvent->WaitWithTimeout(1000));
  const std::vector<Report> reports = caller_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].path, root_ + "/A.MP4");
  EXPECT_EQ(reports[0].code, 2);
  EXPECT_EQ(reports[0].detail, 4);
  EXPECT_TRUE(reports[0].hasGraph);
  EXPECT_EQ(reports[1].path, root_ + "/D.MP4");
  EXPECT_EQ(reports[1].code, 3);
  EXPECT_EQ(reports[1].detail, 0);
  std::lock_guard hold(journal_.lock);
  // Shows that B and C were never started, which the missing reports alone would not prove.
  EXPECT_EQ(journal_.built, (std::vector<std::string>{root_ + "/A.MP4", root_ + "/D.MP4"}));
}

TEST_F(Loader, AFileDeletedAfterQueueingIsReportedWithCodeFourAndNoGraph) {
  Gate gate;
  StartLoader(&gate);
  loader_->AddNewVideoToLoad(RequestFor(Clip("A.MP4")));
  ASSERT_TRUE(gate.WaitForWaiter());
  const std::string gone = Clip("GONE.MP4");
  const VRDSLoadRequest request = RequestFor(gone);
  loader_->AddNewVideoToLoad(request);
  // The file is removed while A still holds the loader at the gate, so it is there when queued and
  // gone when its turn comes. Opening the gate first would make this a race.
  std::filesystem::remove(gone);
  gate.Open();
  ASSERT_TRUE(caller_.WaitForFinalReports(2));
  const std::vector<Report> reports = caller_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].path, gone);
  EXPECT_EQ(reports[1].code, 4);
  EXPECT_EQ(reports[1].detail, 1);
  EXPECT_FALSE(reports[1].hasGraph);
  EXPECT_TRUE(request.doneEvent->WaitWithTimeout(1000));
  std::lock_guard hold(journal_.lock);
  // The one build is A's; the missing file was noticed before LoadMovie was called for it.
  EXPECT_EQ(journal_.built.size(), 1u);
}

TEST_F(Loader, TheCalibrateFlagAddsCodesZeroAndOneBeforeTheFinalReport) {
  StartLoader(nullptr);
  struct Row {
    std::int32_t calibrate;
    std::vector<std::int32_t> codes;
  } rows[] = {{0, {3}}, {1, {0, 1, 3}}};
  // Index of the current row's first report. The first row adds one report, so the second starts
  // at 1 and reads reports 1 to 3 as codes 0, 1, 3.
  std::size_t seen = 0;
  for (const Row& row : rows) {
    const VRDSLoadRequest request = RequestFor(Clip("A.MP4"), row.calibrate);
    loader_->AddNewVideoToLoad(request);
    // The reports are read right after this wait, so the test also relies on the done event being
    // set after the final report.
    ASSERT_TRUE(request.doneEvent->WaitWithTimeout(5000));
    const std::vector<Report> reports = caller_.Reports();
    std::vector<std::int32_t> codes;
    for (std::size_t i = seen; i < reports.size(); ++i) codes.push_back(reports[i].code);
    EXPECT_EQ(codes, row.codes) << "calibrate " << row.calibrate;
    if (row.calibrate) {
      EXPECT_FALSE(reports[seen].hasValues);
      EXPECT_TRUE(reports[seen + 1].hasValues);
      EXPECT_EQ(reports[seen + 1].firstValue, 7.0);  // the graph's own calibration
      EXPECT_EQ(reports[seen + 1].status, 0);
    }
    seen = reports.size();
  }
  std::lock_guard hold(journal_.lock);
  EXPECT_EQ(journal_.calibrations, 1);
}

TEST_F(Loader, AnOpenQueueCalibrationThatAlreadyEndedIsTakenAtOnce) {
  // Atomic, so the source may be called on a thread other than the test's.
  std::atomic<int> asked{0};
  StartLoader(nullptr, [&](const std::u16string&, CUSharedPtr<CUEventWaitHandle> event) {
    ++asked;
    auto handOver = std::make_shared<VRCalibrationHandOver>();
    handOver->event = event;
    handOver->code = 0;
    handOver->values.fill(3.0);
    // Differs from the 0 the scripted graph writes, so finding it in the report shows that the
    // handed-over record was passed on.
    handOver->record.status = -997;
    event->Set();  // the queue's calibration had ended before the loader asked
    return handOver;
  });
  const auto start = std::chrono::steady_clock::now();
  const VRDSLoadRequest request = RequestFor(Clip("A.MP4"), 1);
  loader_->AddNewVideoToLoad(request);
  ASSERT_TRUE(request.doneEvent->WaitWithTimeout(5000));
  // The thread's 100 ms settling after its wake-up, and no wait beyond.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  const std::vector<Report> reports = caller_.Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].code, 1);
  EXPECT_EQ(reports[1].firstValue, 3.0);
  EXPECT_EQ(reports[1].status, -997);
  EXPECT_EQ(asked.load(), 1);
  std::lock_guard hold(journal_.lock);
  // The handed-over result replaces the graph's own calibration rather than adding to it.
  EXPECT_EQ(journal_.calibrations, 0);
}

TEST_F(Loader, ANewRequestEndsTheWaitForAnOpenQueueCalibration) {
  StartLoader(nullptr, [](const std::u16string& path, CUSharedPtr<CUEventWaitHandle> event) {
    auto handOver = std::make_shared<VRCalibrationHandOver>();
    handOver->event = event;  // never set: that calibration does not end
    return Narrow(path).find("A.MP4") != std::string::npos ? handOver : nullptr;
  });
  const VRDSLoadRequest first = RequestFor(Clip("A.MP4"), 1);
  loader_->AddNewVideoToLoad(first);
  // The first report shows that A's load is under way. Queueing B earlier could drop A unbuilt
  // instead of interrupting its wait.
  ASSERT_TRUE(WaitReports(1));
  loader_->AddNewVideoToLoad(RequestFor(Clip("B.MP4")));
  ASSERT_TRUE(caller_.WaitForFinalReports(2));
  const std::vector<Report> reports = caller_.Reports();
  // A gives 0, 1 and 2, and B, which does not calibrate, gives a single 3. The interrupted
  // calibration still gets its code 1 before the load ends as cancelled.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].code, 0);
  EXPECT_EQ(reports[1].code, 1);
  EXPECT_EQ(reports[1].status, -1);  // nothing came: the neutral record
  EXPECT_EQ(reports[2].code, 2);
  EXPECT_EQ(reports[3].code, 3);
  EXPECT_TRUE(first.doneEvent->WaitWithTimeout(1000));
}

TEST_F(Loader, AnOpenQueueCalibrationThatNeverEndsEndsTheLoadAtTheBoundAsFailed) {
  StartLoader(nullptr, [](const std::u16string&, CUSharedPtr<CUEventWaitHandle> event) {
    auto handOver = std::make_shared<VRCalibrationHandOver>();
    handOver->event = event;  // never set: its frame never reaches the transform
    return handOver;
  });
  // Set before the request is queued, so that the wait is sure to use it. No newer request arrives
  // here, so the bound is what ends the wait.
  loader_->SetCalibrationBound(200ms);
  const VRDSLoadRequest request = RequestFor(Clip("A.MP4"), 1);
  loader_->AddNewVideoToLoad(request);
  ASSERT_TRUE(caller_.WaitForFinalReports(1));
  const std::vector<Report> reports = caller_.Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].code, 0);
  EXPECT_EQ(reports[1].code, 1);
  EXPECT_EQ(reports[1].status, -1);  // the failed calibration's record
  EXPECT_EQ(reports[1].firstValue, 0.0);
  EXPECT_EQ(reports[2].code, 3);  // the graph is still the clip's
  EXPECT_TRUE(request.doneEvent->WaitWithTimeout(1000));
}

// A dropped request is never built, so the loader has finished with it: a
// close waiting for it (its own request, dropped by a later close) ends.
TEST_F(Loader, ClearedRequestsAreDroppedUnreportedAndTheirDoneEventsSet) {
  Gate gate;
  StartLoader(&gate);
  loader_->AddNewVideoToLoad(RequestFor(Clip("A.MP4")));
  ASSERT_TRUE(gate.WaitForWaiter());
  const VRDSLoadRequest dropped = RequestFor(Clip("B.MP4"));
  loader_->AddNewVideoToLoad(dropped);
  // Drops B from the queue but does not revive A, which B's arrival had already cancelled; hence
  // the code 2 below.
  loader_->ClearQueue();
  gate.Open();
  ASSERT_TRUE(caller_.WaitForFinalReports(1));
  // A report that must not come can only be given time to show up. This is longer than the 100 ms
  // settling after a wake-up, so a wrongly kept B would have had its turn.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(caller_.Reports().size(), 1u);
  EXPECT_EQ(caller_.Reports()[0].code, 2);  // cancelled by the second request
  EXPECT_TRUE(dropped.doneEvent->WaitWithTimeout(0));
}

TEST_F(Loader, AnIdleLoaderIsDestroyedAtOnceWithoutAReport) {
  StartLoader(nullptr);
  // Gives the loader's thread time to start and go idle, so that the timing below measures waking
  // a waiting thread.
  std::this_thread::sleep_for(30ms);
  const auto start = std::chrono::steady_clock::now();
  loader_.reset();
  // A loader woken to stop does not sleep out the 100 ms a new request gets
  // to settle: with that sleep the end takes at least 100 ms however fast
  // the machine; without it, far less even under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_TRUE(caller_.Reports().empty());
}

TEST(Unloader, GraphsAreUnloadedAndDeletedOnItsThreadAndTheRestAtItsEnd) {
  Journal journal;
  std::shared_ptr<VRDSUnloader> unloader = VRDSUnloader::Create();
  ASSERT_TRUE(unloader);
  const void* first = nullptr;
  {
    auto graph = std::make_unique<ScriptedGraph>(VRDSLoadRequest{}, journal, nullptr);
    // Taken before the move empties the pointer. The graph is deleted later, so this is compared
    // as an address and never followed.
    first = graph.get();
    unloader->AddGraphToUnload(std::move(graph));
  }
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    {
      // The lock is released before the sleep below, as the unloader's thread needs it to record
      // the unload and the deletion. Deletion is the last step, so an empty set means both are
      // over.
      std::lock_guard hold(journal.lock);
      if (journal.alive.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(2ms);
  }
  {
    std::lock_guard hold(journal.lock);
    ASSERT_EQ(journal.unloadedOn.size(), 1u);
    EXPECT_EQ(journal.unloadedOn[0], first);
    EXPECT_NE(journal.unloadThread, std::this_thread::get_id());
  }
  // Graphs still queued when the unloader goes are unloaded first.
  for (int i = 0; i < 3; ++i) unloader->AddGraphToUnload(std::make_unique<ScriptedGraph>(VRDSLoadRequest{}, journal, nullptr));
  // No polling follows, because the reset must return only after the queued graphs are unloaded
  // and deleted. With the first graph that makes 1 + 3 = 4 unloads. The journal is locked
  // afterwards, since those unloads need its lock.
  unloader.reset();
  std::lock_guard hold(journal.lock);
  EXPECT_TRUE(journal.alive.empty());
  EXPECT_EQ(journal.unloadedOn.size(), 4u);
}

}  // namespace

namespace {

TEST(LoadRequest, StartsWithTheDefaultsAndCopiesShareOneDoneEvent) {
  const VRDSLoadRequest request;
  EXPECT_EQ(request.lutValue, 1);
  EXPECT_EQ(request.ratioValue, 0);
  EXPECT_EQ(request.viewValue, 0);
  EXPECT_EQ(request.calibrate, 0);
  EXPECT_EQ(request.resumeFrame, 0);
  EXPECT_EQ(request.processor.kind, 1);
  EXPECT_EQ(request.processor.deviceMask, 0u);
  // The OR is 0 only if all three flags are 0.
  EXPECT_EQ(request.processor.flags[0] | request.processor.flags[1] | request.processor.flags[2], 0);
  EXPECT_EQ(request.processor.device, -1);
  ASSERT_TRUE(request.doneEvent);
  EXPECT_FALSE(request.doneEvent->WaitWithTimeout(0));
  // Made before the event is set, so the checks below show that copy and original share one event
  // rather than each holding its own state.
  const VRDSLoadRequest copy = request;
  {
    VRDSLoaderSetCaller caller(copy);
  }
  // The caller's end set the event every copy shares.
  EXPECT_TRUE(request.doneEvent->WaitWithTimeout(0));
  EXPECT_EQ(copy.doneEvent.Get(), request.doneEvent.Get());
}

}  // namespace
