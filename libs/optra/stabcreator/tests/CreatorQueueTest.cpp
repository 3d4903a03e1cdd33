// The request queue and its worker over a scripted stabilisation run: order,
// refusals, cancellation, release and the notifications; and several
// threads working on one queue at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/optra/stabcreator/tests/CreatorFakeLibrary.h"
#include "tests/support/gtest/TestFolderName.h"

namespace {

using namespace creator_test;
using namespace hlx::optra;

// Drives HLXStabParamCreator2Impl with FakeLibrary in place of the real run, so a test decides
// when a run pauses and how it ends. A script must be set before its clip is appended; the test
// then waits for the hold, checks the queue while the run is surely in progress, and releases it.
// Results are seen from two sides, the callback calls kept by Recorder and the state polled from
// the queue. The states are 1 waiting, 2 running, 3 done, 4 cancelled and 5 failed or not a
// request, so 3 and above are final.
bool AlwaysCompatible(const char16_t*, std::int32_t mode) { return mode >= 1 && mode <= 3; }
bool NeverCompatible(const char16_t*, std::int32_t) { return false; }

// What a request's callback was told, in order.
struct Recorder {
  // For state 2 the value is the reported progress; a successful end carries 0.
  struct Call {
    std::uint32_t state;
    std::uint32_t value;
  };
  // Guards the calls, because the worker adds to them while the test thread reads.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Call> calls;
  std::uint32_t answer = 0;  // given to progress reports

  // A static function, so that it can be passed as a plain function pointer; the context leads
  // back to the recorder. The recorder must therefore outlive the last call made for its request.
  static std::uint32_t Callback(HLXStabParamRequestHandle, std::uint32_t state, std::uint32_t value, void* context) {
    auto* self = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->calls.push_back({state, value});
    self->changed.notify_all();
    // Only a progress report gets the scripted answer, since a final state leaves nothing to
    // cancel.
    return state == 2 ? self->answer : 0;
  }
  int Finals() {
    std::lock_guard<std::mutex> hold(lock);
    int n = 0;
    // Each comparison adds 0 or 1: the states 2, 2, 2, 3 give one final call.
    for (const Call& call : calls) n += call.state >= 3;
    return n;
  }
  bool WaitFinal() {
    std::unique_lock<std::mutex> hold(lock);
    // The condition scans the stored calls, so a final call made before the wait began is not
    // missed. The time limit turns a lost notification into a failed test instead of a hang.
    return changed.wait_for(hold, 20s, [&] {
      for (const Call& call : calls)
        if (call.state >= 3) return true;
      return false;
    });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
};

// Gives each test its own folder and a started queue, with the fake library emptied beforehand.
class CreatorQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("stabcreator_" + std::to_string(::getpid()) + "_" +
            hlx::testsupport::CurrentTestFolderName());
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("HALVISTA_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("HALVISTA_SYSTEM_CONFIG", (dir_ / "system").c_str(), 1);
    // The fake library is one object for the whole process, so scripts and the recorded order
    // would otherwise carry over from the previous test.
    FakeLibrary::Get().Reset(dir_);
    queue_ = std::make_unique<HLXStabParamCreator2Impl>(StabCreatorHooks{&AlwaysCompatible, &FakeLibrary::Entry});
    ASSERT_TRUE(queue_->Core().Start());
  }
  void TearDown() override {
    // The queue goes first, while the folder its requests work in still exists.
    queue_.reset();
    fs::remove_all(dir_);
  }

  fs::path Clip(const std::string& name) {
    const fs::path clip = dir_ / name;
    // An existing file is left alone, so asking twice for a name gives the same file.
    if (!fs::exists(clip)) std::ofstream(clip) << "clip";
    return clip;
  }
  // Uses appendSource with just a path, which spares the tests the transform that appendQueue
  // takes. Without a recorder, no callback is registered.
  std::uint32_t Append(const fs::path& clip, Recorder* recorder, HLXStabParamRequestHandle& handle,
                       StabParamMode mode = StabParamMode_1) {
    StabRequestSource source;
    source.path = clip.u16string();
    return queue_->appendSource(source, mode, recorder != nullptr ? &Recorder::Callback : nullptr, recorder,
                                &handle);
  }
  // Polls as the GUI program does until the state is final.
  std::uint32_t WaitFinalState(HLXStabParamRequestHandle handle) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::uint32_t state = 0;
    while ((state = queue_->GetRequestState(handle, nullptr)) < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    // After a timeout this is still 1 or 2, so the caller's comparison fails and shows where the
    // request got stuck.
    return state;
  }
  // True only when the side-car loads and also holds the section with this id.
  bool SidecarHas(const fs::path& clip, std::uint32_t id) {
    HLXLibCryptedFileReader reader((clip.u16string() + u".HLXL").c_str());
    std::uint32_t version = 0;
    std::vector<std::uint8_t> data;
    return reader.Load() && reader.GetData(id, version, data);
  }

  fs::path dir_;
  std::unique_ptr<HLXStabParamCreator2Impl> queue_;
};

TEST_F(CreatorQueue, RequestsAcceptedWhileBusyRunInOrderAndEachIsReportedOnce) {
  const fs::path first = Clip("first.MP4");
  ClipScript held;
  // Holding before report 0 keeps the first request running with no progress reported, while the
  // others pile up behind it.
  held.holdBefore = 0;
  FakeLibrary::Get().Script(first, held);
  Recorder recorders[4];
  HLXStabParamRequestHandle handles[4] = {};
  ASSERT_EQ(Append(first, &recorders[0], handles[0]), 0u);
  ASSERT_TRUE(FakeLibrary::Get().WaitHeld(first));
  // Any value other than -1 will do here; it shows that the call really writes the progress.
  std::int32_t progress = 7;
  EXPECT_EQ(queue_->GetRequestState(handles[0], &progress), 2u);
  EXPECT_EQ(progress, -1);  // no report yet
  const fs::path others[3] = {Clip("b.MP4"), Clip("c.MP4"), Clip("d.MP4")};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Append(others[i], &recorders[i + 1], handles[i + 1]), 0u);
    EXPECT_EQ(queue_->GetRequestState(handles[i + 1], nullptr), 1u);
    // Neither waiting nor running requests can be released.
    EXPECT_FALSE(queue_->ReleaseRequest(handles[i + 1]));
  }
  EXPECT_FALSE(queue_->ReleaseRequest(handles[0]));
  FakeLibrary::Get().Release(first);
  for (int i = 0; i < 4; ++i) {
    // Waits for the callback first, so the next check proves that a state already reported can
    // also be polled.
    ASSERT_TRUE(recorders[i].WaitFinal());
    // The final state is visible as soon as it was reported.
    EXPECT_EQ(queue_->GetRequestState(handles[i], nullptr), 3u);
    EXPECT_EQ(queue_->GetRequestMode(handles[i]), StabParamMode_1);
    EXPECT_TRUE(queue_->ReleaseRequest(handles[i]));
    EXPECT_EQ(recorders[i].Finals(), 1);
    const auto calls = recorders[i].Calls();
    ASSERT_EQ(calls.size(), 4u);  // three reports and the final one
    EXPECT_EQ(calls[0].state, 2u);
    EXPECT_EQ(calls[2].value, 100u);
    EXPECT_EQ(calls[3].state, 3u);
    EXPECT_EQ(calls[3].value, 0u);
  }
  // The clips must have run in the order they were appended, although three of them were waiting
  // at the same time.
  const std::vector<std::u16string> expected = {first.u16string(), others[0].u16string(), others[1].u16string(),
                                                others[2].u16string()};
  EXPECT_EQ(FakeLibrary::Get().Order(), expected);
  EXPECT_TRUE(SidecarHas(others[2], StabSectionId(1)));
  // The lens parameter file existed during each run and is gone after it.
  const auto lensFiles = FakeLibrary::Get().LensFiles();
  // The fake notes a lens file only if it exists when the run starts, so four entries mean that
  // none of the four runs lacked one.
  EXPECT_EQ(lensFiles.size(), 4u);
  for (const std::string& lens : lensFiles) EXPECT_FALSE(fs::exists(lens)) << lens;
}

TEST_F(CreatorQueue, TheSameClipIsRefusedWhileRunningOrWaitingUnderAnySpelling) {
  const fs::path running = Clip("running.MP4");
  const fs::path waiting = Clip("waiting.MP4");
  ClipScript held;
  held.holdBefore = 0;
  FakeLibrary::Get().Script(running, held);
  HLXStabParamRequestHandle a = nullptr, b = nullptr;
  ASSERT_EQ(Append(running, nullptr, a), 0u);
  ASSERT_TRUE(FakeLibrary::Get().WaitHeld(running));
  ASSERT_EQ(Append(waiting, nullptr, b), 0u);

  // The links and the detour through a folder give other path texts for the same two files, so
  // comparing texts alone would let them through. One link leads to the running clip, the other to
  // the waiting one.
  fs::create_hard_link(running, dir_ / "hard.MP4");
  fs::create_symlink(waiting, dir_ / "soft.MP4");
  fs::create_directories(dir_ / "sub");
  const fs::path spellings[] = {running, dir_ / "hard.MP4", dir_ / "soft.MP4", dir_ / "sub" / ".." / "waiting.MP4",
                                waiting};
  for (const fs::path& spelling : spellings) {
    // The handle starts as a non-null marker to show that a refusal sets it to null.
    HLXStabParamRequestHandle handle = reinterpret_cast<HLXStabParamRequestHandle>(1);
    EXPECT_EQ(Append(spelling, nullptr, handle), 1u) << spelling;
    EXPECT_EQ(handle, nullptr);
  }
  FakeLibrary::Get().Release(running);
  EXPECT_EQ(WaitFinalState(a), 3u);
  EXPECT_EQ(WaitFinalState(b), 3u);
  // Once done, the clip may be asked for again.
  HLXStabParamRequestHandle again = nullptr;
  // The first two requests are finished but not yet released here, so only waiting and running
  // requests block a clip.
  EXPECT_EQ(Append(dir_ / "hard.MP4", nullptr, again), 0u);
  EXPECT_EQ(WaitFinalState(again), 3u);
  for (auto* handle : {a, b, again}) EXPECT_TRUE(queue_->ReleaseRequest(handle));
}

TEST_F(CreatorQueue, PathLengthAndModeRefusals) {
  // A path of 259 units is accepted, one of 260 is not.
  fs::path deep = dir_;
  while (deep.u16string().size() < 200) deep /= "folder";
  // The path grows by the seven units of "/folder" until it has at least 200: a base of 60 units
  // takes 20 steps. This leaves the file name short enough for the file system.
  fs::create_directories(deep);
  for (const auto& [length, expected] : {std::pair<std::size_t, std::uint32_t>{259, 0}, {260, 1}}) {
    // The 1 is the separator: with a folder path of 200 units, a total of 259 needs a name of 58.
    const std::size_t nameLength = length - deep.u16string().size() - 1;
    const fs::path clip = deep / std::string(nameLength, 'n');
    std::ofstream(clip) << "clip";
    ASSERT_EQ(clip.u16string().size(), length);
    HLXStabParamRequestHandle handle = nullptr;
    EXPECT_EQ(Append(clip, nullptr, handle), expected) << length;
    if (handle != nullptr) {
      // It runs; its side-car's name would need more than 260 units, so
      // nothing can be stored and the request fails.
      EXPECT_EQ(WaitFinalState(handle), 5u);
      EXPECT_TRUE(queue_->ReleaseRequest(handle));
    }
  }
  HLXStabParamRequestHandle handle = nullptr;
  EXPECT_EQ(Append(Clip("mode.MP4"), nullptr, handle, StabParamMode_None), 2u);
  EXPECT_EQ(handle, nullptr);
  // A missing transform gives the same answer, 2, as a mode that is none.
  EXPECT_EQ(queue_->appendQueue(nullptr, StabParamMode_1, nullptr, nullptr, &handle), 2u);
  HLXStabParamCreator2Impl refusing(StabCreatorHooks{&NeverCompatible, &FakeLibrary::Entry});
  EXPECT_EQ(refusing.appendQueue(nullptr, StabParamMode_1, nullptr, nullptr, &handle), 2u);
  EXPECT_EQ(FakeLibrary::Get().Order().size(), 1u);  // only the 259-unit clip ran
}

TEST_F(CreatorQueue, CancellingAWaitingRequestReportsAtOnce) {
  const fs::path running = Clip("running.MP4");
  const fs::path waiting = Clip("waiting.MP4");
  ClipScript held;
  // Holding before report 1 lets the first report, 10, through, which is the progress polled
  // further down.
  held.holdBefore = 1;
  FakeLibrary::Get().Script(running, held);
  Recorder runningCalls, waitingCalls;
  HLXStabParamRequestHandle a = nullptr, b = nullptr;
  ASSERT_EQ(Append(running, &runningCalls, a), 0u);
  ASSERT_TRUE(FakeLibrary::Get().WaitHeld(running));
  ASSERT_EQ(Append(waiting, &waitingCalls, b), 0u);
  EXPECT_TRUE(queue_->CancelRequest(b));
  // Read without waiting, because the notification has to be made before CancelRequest returns.
  // The worker cannot be the one to deal with this request, as it is still held in the other run.
  ASSERT_EQ(waitingCalls.Calls().size(), 1u);
  EXPECT_EQ(waitingCalls.Calls()[0].state, 4u);
  EXPECT_EQ(queue_->GetRequestState(b, nullptr), 4u);
  // A request in a final state cannot be cancelled a second time.
  EXPECT_FALSE(queue_->CancelRequest(b));
  EXPECT_TRUE(queue_->ReleaseRequest(b));
  EXPECT_EQ(queue_->GetRequestState(b, nullptr), 5u);  // no longer a request
  std::int32_t progress = 0;
  EXPECT_EQ(queue_->GetRequestState(a, &progress), 2u);
  EXPECT_EQ(progress, 10);
  FakeLibrary::Get().Release(running);
  EXPECT_EQ(WaitFinalState(a), 3u);
  EXPECT_TRUE(queue_->ReleaseRequest(a));
  EXPECT_EQ(FakeLibrary::Get().Order().size(), 1u);  // the cancelled one never ran
  // A request cancelled while waiting leaves no side-car.
  EXPECT_FALSE(fs::exists(waiting.string() + ".HLXL"));
}

TEST_F(CreatorQueue, CancellingTheRunningRequestStopsItAndStoresNothing) {
  const fs::path clip = Clip("running.MP4");
  ClipScript held;
  held.holdBefore = 1;
  FakeLibrary::Get().Script(clip, held);
  Recorder calls;
  HLXStabParamRequestHandle handle = nullptr;
  ASSERT_EQ(Append(clip, &calls, handle), 0u);
  ASSERT_TRUE(FakeLibrary::Get().WaitHeld(clip));
  EXPECT_TRUE(queue_->CancelRequest(handle));
  // The cancel is reported while the run is still held, so the callback learns of it before the
  // worker has stopped.
  ASSERT_EQ(calls.Finals(), 1);
  EXPECT_EQ(calls.Calls().back().state, 4u);
  // The worker still holds it: the state reads as running, release refused.
  EXPECT_EQ(queue_->GetRequestState(handle, nullptr), 2u);
  EXPECT_FALSE(queue_->ReleaseRequest(handle));
  // The released run now sends its second report and is told to stop. The fake then returns an
  // error code, yet the request must end as cancelled (4) and not as failed (5).
  FakeLibrary::Get().Release(clip);
  EXPECT_EQ(WaitFinalState(handle), 4u);
  EXPECT_TRUE(FakeLibrary::Get().Stopped(clip));
  EXPECT_EQ(calls.Calls().size(), 2u);  // one report before, the cancel; nothing after
  EXPECT_EQ(calls.Finals(), 1);
  EXPECT_TRUE(queue_->ReleaseRequest(handle));
  EXPECT_FALSE(fs::exists(clip.string() + ".HLXL"));
}

TEST_F(CreatorQueue, ACallbackAnsweringOneCancelsWithoutAFurtherCall) {
  const fs::path clip = Clip("clip.MP4");
  Recorder calls;
  // Every progress report is answered with 1, so the first one, 10, already cancels.
  calls.answer = 1;
  HLXStabParamRequestHandle handle = nullptr;
  ASSERT_EQ(Append(clip, &calls, handle), 0u);
  EXPECT_EQ(WaitFinalState(handle), 4u);
  EXPECT_TRUE(FakeLibrary::Get().Stopped(clip));
  // Unlike CancelRequest, which reports state 4, a cancel by answer makes no final call; the
  // caller already knows.
  ASSERT_EQ(calls.Calls().size(), 1u);
  EXPECT_EQ(calls.Calls()[0].state, 2u);
  EXPECT_EQ(calls.Calls()[0].value, 10u);
  EXPECT_TRUE(queue_->ReleaseRequest(handle));
  EXPECT_FALSE(fs::exists(clip.string() + ".HLXL"));
}

TEST_F(CreatorQueue, FailuresEndInStateFive) {
  struct Case {
    const char* name;
    std::int32_t result;
    std::string csv;
  };
  // One cause of failure per case: an error code although the file is good, then a success code
  // with a line of five numbers, then a success code with an empty file.
  const Case cases[] = {
      {"library.MP4", 0x1000001, "1,2,3,4,5,6\n"},
      {"short.MP4", 0, "1,2,3,4,5\n"},
      {"empty.MP4", 0, ""},
  };
  for (const Case& c : cases) {
    const fs::path clip = Clip(c.name);
    ClipScript script;
    script.result = c.result;
    script.csv = c.csv;
    FakeLibrary::Get().Script(clip, script);
    Recorder calls;
    HLXStabParamRequestHandle handle = nullptr;
    ASSERT_EQ(Append(clip, &calls, handle), 0u);
    EXPECT_EQ(WaitFinalState(handle), 5u) << c.name;
    // Waits for the call itself before looking at the last one, so the check does not depend on
    // whether the state or the call came first.
    ASSERT_TRUE(calls.WaitFinal());
    EXPECT_EQ(calls.Calls().back().state, 5u) << c.name;
    EXPECT_EQ(calls.Finals(), 1);
    EXPECT_TRUE(queue_->ReleaseRequest(handle));
    EXPECT_FALSE(fs::exists(clip.string() + ".HLXL")) << c.name;
  }
  // Without the library bound the run fails as well.
  HLXStabParamCreator2Impl unbound(StabCreatorHooks{&AlwaysCompatible, nullptr});
  ASSERT_TRUE(unbound.Core().Start());
  StabRequestSource source;
  source.path = Clip("unbound.MP4").u16string();
  HLXStabParamRequestHandle handle = nullptr;
  // The request is still accepted; the missing entry shows only once it runs, as state 5.
  ASSERT_EQ(unbound.appendSource(source, StabParamMode_2, nullptr, nullptr, &handle), 0u);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // WaitFinalState polls the fixture's queue, so this second queue needs its own loop.
  while (unbound.GetRequestState(handle, nullptr) < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(unbound.GetRequestState(handle, nullptr), 5u);
  EXPECT_EQ(unbound.GetRequestMode(handle), StabParamMode_2);
  EXPECT_TRUE(unbound.ReleaseRequest(handle));
}

TEST_F(CreatorQueue, HandlesThatAreNoRequests) {
  HLXStabParamRequestHandle handle = nullptr;
  ASSERT_EQ(Append(Clip("clip.MP4"), nullptr, handle), 0u);
  ASSERT_EQ(WaitFinalState(handle), 3u);
  ASSERT_TRUE(queue_->ReleaseRequest(handle));
  HLXStabParamCreationTask foreign;
  // Three kinds of handle must get the same answers: null, one already released, and a task that
  // this queue never created.
  for (HLXStabParamRequestHandle h : {static_cast<HLXStabParamRequestHandle>(nullptr), handle, &foreign}) {
    EXPECT_EQ(queue_->GetRequestMode(h), StabParamMode_None);
    // The 42 must survive, since an unknown handle leaves the output untouched; the 9 in the
    // timing below serves the same purpose.
    std::int32_t progress = 42;
    EXPECT_EQ(queue_->GetRequestState(h, &progress), 5u);
    EXPECT_EQ(progress, 42);
    EXPECT_FALSE(queue_->CancelRequest(h));
    EXPECT_FALSE(queue_->ReleaseRequest(h));
    StabPerfCounter timing;
    timing.count = 9;
    queue_->GetRequestTimings(h, &timing, nullptr, nullptr);
    EXPECT_EQ(timing.count, 9u);
  }
}

TEST_F(CreatorQueue, ManyThreadsRequestPollCancelAndRelease) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  std::atomic<int> done{0}, cancelled{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Seeded with the thread's number, so each thread draws the same cancel choices in every
      // run; how the threads interleave still varies.
      std::mt19937 random(static_cast<unsigned>(t));
      for (int round = 0; round < kRounds; ++round) {
        // Each thread has its own two clips and takes them in turn. As it releases a request
        // before making the next, no clip is asked for twice at once and no append should be
        // refused.
        const fs::path clip = dir_ / ("t" + std::to_string(t) + "_" + std::to_string(round % 2) + ".MP4");
        if (!fs::exists(clip)) std::ofstream(clip) << "clip";
        // Lives for one round only, so the request must be final and released before the round
        // ends.
        Recorder calls;
        HLXStabParamRequestHandle handle = nullptr;
        StabRequestSource source;
        source.path = clip.u16string();
        if (queue_->appendSource(source, StabParamMode_1, &Recorder::Callback, &calls, &handle) != 0) continue;
        // The result is ignored, because the request may be waiting, running or already finished
        // at this moment, and each of these is a valid outcome.
        if (random() % 2 == 0) queue_->CancelRequest(handle);
        std::uint32_t state = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((state = queue_->GetRequestState(handle, nullptr)) < 3 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(1ms);
        EXPECT_GE(state, 3u);
        // The final notification comes before the state is visible or in
        // the same section; either way exactly once.
        EXPECT_TRUE(queue_->ReleaseRequest(handle));
        // The second release must fail, because the first one ended the handle's life as a
        // request.
        EXPECT_FALSE(queue_->ReleaseRequest(handle));
        EXPECT_EQ(calls.Finals(), 1);
        (state == 4 ? cancelled : done)++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads with 6 rounds make 24. A refused append skips its round without being counted, so it
  // would show up here as a smaller sum.
  EXPECT_EQ(done + cancelled, kThreads * kRounds);
}

}  // namespace
