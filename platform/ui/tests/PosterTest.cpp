// The poster under the offscreen platform: order and thread of delivery,
// and the payload's one owner whatever happens to the receiver.
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/Debug.h"

namespace hlx::ui {
namespace {

// Counts how often records are freed, to see each freed exactly once.
struct Counted {
  explicit Counted(int v, std::atomic<int>* freed) : value(v), freed(freed) {}
  ~Counted() { ++*freed; }
  int value;
  // Not owned, so the counter has to outlive the records. Atomic because a record may be freed on
  // another thread than the one reading the count.
  std::atomic<int>* freed;
};

// What the Receiver saw of one message, copied out because the event does not outlive its
// delivery.
struct Delivery {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::uintptr_t lParam;
  int payloadValue;  // -1: none
  bool onGuiThread;
};

// Plays the window: it logs posted messages and passes other events on to QObject. With
// takePayload set it moves the record into kept, so the record lives until kept is cleared.
class Receiver final : public QObject {
 public:
  bool takePayload = false;
  std::vector<Delivery> got;
  std::vector<std::unique_ptr<Counted>> kept;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != PostedMessageEvent::EventType()) return QObject::event(event);
    auto* message = static_cast<PostedMessageEvent*>(event);
    // Get only looks, leaving the record with the event; it has to come before Take, which empties
    // the payload.
    const Counted* record = message->Data().Get<Counted>();
    got.push_back({message->Message(), message->WParam(), message->LParam(), record ? record->value : -1,
                   QThread::currentThread() == QCoreApplication::instance()->thread()});
    if (takePayload) kept.push_back(message->Data().Take<Counted>());
    return true;
  }
};

// Runs the event loop of the calling thread, the GUI thread in these tests. Several passes give
// events posted during a pass their turn too.
void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(Poster, DeliversInPostingOrderOnTheGuiThreadFromAnyThread) {
  Poster poster;
  Receiver a;
  Receiver b;
  const WindowId idA = poster.Register(&a);
  const WindowId idB = poster.Register(&b);
  ASSERT_NE(idA, idB);
  std::atomic<int> freed{0};
  std::thread worker([&] {
    for (std::uint32_t i = 0; i < 50; ++i) {
      // Even i goes to a and odd i to b, 25 each, so the k-th messages are 1000 + 2k and 1000 + 2k
      // + 1: for k = 3, 1006 and 1007.
      EXPECT_TRUE(poster.Post(i % 2 ? idB : idA, 1000 + i, i, i * 2, Payload::Make<Counted>(int(i), &freed)));
    }
  });
  // After the join all 50 posts are made while this thread has processed no events, so an empty
  // log shows that Post itself delivers nothing.
  worker.join();
  EXPECT_TRUE(a.got.empty()) << "delivered before the event loop ran";
  Drain();
  ASSERT_EQ(a.got.size(), 25u);
  ASSERT_EQ(b.got.size(), 25u);
  for (std::size_t k = 0; k < 25; ++k) {
    const std::uint32_t i = 2 * k;
    EXPECT_EQ(a.got[k].message, 1000 + i);
    EXPECT_EQ(a.got[k].wParam, i);
    EXPECT_EQ(a.got[k].lParam, i * 2);
    EXPECT_EQ(a.got[k].payloadValue, int(i));
    EXPECT_TRUE(a.got[k].onGuiThread);
    EXPECT_EQ(b.got[k].message, 1000 + i + 1);
  }
  EXPECT_EQ(freed, 50) << "a payload the receiver did not take goes with its event";
}

TEST(Poster, TasksRunInTurnWithMessages) {
  Poster poster;
  Receiver r;
  const WindowId id = poster.Register(&r);
  std::vector<int> order;
  poster.Post(id, 1, 0, 0);
  // The task notes how many messages had arrived when it ran. Posted between two messages, it must
  // see exactly one.
  EXPECT_TRUE(poster.PostTask([&] { order.push_back(static_cast<int>(r.got.size())); }));
  poster.Post(id, 2, 0, 0);
  Drain();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], 1) << "the task ran before the message posted ahead of it";
  EXPECT_EQ(r.got.size(), 2u);
  EXPECT_FALSE(poster.PostTask({}));
}

TEST(Poster, AFailedPostFreesThePayloadAtOnce) {
  Poster poster;
  std::atomic<int> freed{0};
  auto gone = std::make_unique<Receiver>();
  const WindowId goneId = poster.Register(gone.get());
  gone.reset();
  Receiver unregistered;
  const WindowId unregisteredId = poster.Register(&unregistered);
  poster.Unregister(unregisteredId);

  // Four targets that cannot receive: no window, an id this test never registered, a receiver
  // destroyed while registered, and one that was unregistered. No event carries these payloads, so
  // each failed Post has to free its own, making 4 before any event is processed.
  const WindowId targets[] = {kNoWindow, 987654321, goneId, unregisteredId};
  for (WindowId target : targets) {
    EXPECT_FALSE(poster.Post(target, 7, 0, 0, Payload::Make<Counted>(1, &freed))) << target;
  }
  EXPECT_EQ(freed, 4);
  EXPECT_FALSE(poster.IsLive(goneId));
  // Shows that nothing was queued in spite of the false answers: the count stays at 4 and the
  // unregistered receiver hears nothing.
  Drain();
  EXPECT_TRUE(unregistered.got.empty());
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(poster.Register(nullptr), kNoWindow);
}

TEST(Poster, AReceiverThatGoesBeforeDeliveryDropsItsMessagesOnce) {
  Poster poster;
  std::atomic<int> freed{0};
  auto receiver = std::make_unique<Receiver>();
  Receiver other;
  const WindowId id = poster.Register(receiver.get());
  const WindowId otherId = poster.Register(&other);
  EXPECT_TRUE(poster.Post(id, 1, 0, 0, Payload::Make<Counted>(1, &freed)));
  EXPECT_TRUE(poster.Post(otherId, 2, 0, 0, Payload::Make<Counted>(2, &freed)));
  EXPECT_TRUE(poster.Post(id, 3, 0, 0, Payload::Make<Counted>(3, &freed)));
  // Messages 1 and 3 are still queued for this receiver, with 2 for the other one between them.
  // The drain must drop the first and last without delivery and still deliver the middle one.
  receiver.reset();
  EXPECT_EQ(freed, 0) << "queued messages are freed when dropped, not when the receiver goes";
  Drain();
  EXPECT_EQ(freed, 3);
  ASSERT_EQ(other.got.size(), 1u);
  EXPECT_EQ(other.got[0].message, 2u);
}

TEST(Poster, ATakenPayloadBelongsToTheReceiver) {
  Poster poster;
  std::atomic<int> freed{0};
  Receiver r;
  r.takePayload = true;
  const WindowId id = poster.Register(&r);
  poster.Post(id, 1, 0, 0, Payload::Make<Counted>(5, &freed));
  // The event is gone after this, yet freed stays 0, because the record was moved into kept;
  // clearing kept frees it.
  Drain();
  ASSERT_EQ(r.kept.size(), 1u);
  ASSERT_NE(r.kept[0], nullptr);
  EXPECT_EQ(r.kept[0]->value, 5);
  EXPECT_EQ(freed, 0);
  r.kept.clear();
  EXPECT_EQ(freed, 1);
}

TEST(Poster, MessagesQueuedWhenThePosterGoesAreFreed) {
  std::atomic<int> freed{0};
  Receiver r;
  {
    Poster poster;
    const WindowId id = poster.Register(&r);
    poster.Post(id, 1, 0, 0, Payload::Make<Counted>(1, &freed));
    poster.Post(id, 2, 0, 0, Payload::Make<Counted>(2, &freed));
  }
  // No event has been processed yet, so both payloads were freed by the poster's own end. The
  // drain afterwards shows that no delivery was left behind for the receiver, which is still
  // alive.
  EXPECT_EQ(freed, 2);
  Drain();
  EXPECT_TRUE(r.got.empty());
}

TEST(Poster, RunOnGuiThreadAndWaitRunsThereAndReturnsAfter) {
  Poster poster;
  EXPECT_TRUE(poster.RunOnGuiThreadAndWait([] {}));  // on the GUI thread: at once
  std::atomic<bool> ranOnGui{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> result{false};
  std::thread worker([&] {
    // The worker blocks here until the GUI thread has run the function, so the main thread must
    // keep processing events before it joins; joining first would deadlock.
    result = poster.RunOnGuiThreadAndWait(
        [&] { ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    // Set after result, so the answer is already stored when the main thread stops processing
    // events.
    returned = true;
  });
  while (!returned) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(ranOnGui);
}

TEST(Poster, APosterReleasedOnAWorkerDropsWhatIsStillQueued) {
  std::atomic<int> freed{0};
  bool ran = false;
  Receiver r;
  auto poster = std::make_shared<Poster>();
  const WindowId id = poster->Register(&r);
  poster->Post(id, 1, 0, 0, Payload::Make<Counted>(1, &freed));
  poster->PostTask([&] { ran = true; });
  // The lambda holds the last reference, so the poster is destroyed on the worker. The join
  // completes that before the drain, and neither the message nor the task may run afterwards.
  std::thread([p = std::move(poster)]() mutable { p.reset(); }).join();
  Drain();
  EXPECT_TRUE(r.got.empty());
  EXPECT_FALSE(ran);
  EXPECT_EQ(freed, 1);
}

TEST(Payload, GivesItsRecordOnlyAsTheTypeItWasMadeWith) {
  std::atomic<int> freed{0};
  Payload p = Payload::Make<Counted>(3, &freed);
  EXPECT_EQ(p.Get<int>(), nullptr);
  // A mismatched type must answer null and leave the record where it is; the Get that follows
  // would fail if Take had removed it.
  EXPECT_EQ(p.Take<int>(), nullptr);
  ASSERT_NE(p.Get<Counted>(), nullptr);
  Payload moved = std::move(p);
  // A move leaves the source empty, so the record keeps a single owner and is counted as freed
  // once.
  EXPECT_TRUE(p.Empty());
  EXPECT_FALSE(moved.Empty());
  moved.Reset();
  EXPECT_EQ(freed, 1);
  // A null record counts as no payload at all.
  EXPECT_TRUE(Payload(std::unique_ptr<Counted>()).Empty());
}

TEST(MessagePosterInstall, IsProcessWideAndReplaceable) {
  auto poster = std::make_shared<Poster>();
  SetMessagePoster(poster);
  EXPECT_EQ(GetMessagePoster(), poster);
  // Also leaves no poster installed for the tests that run after this one.
  SetMessagePoster(nullptr);
  EXPECT_EQ(GetMessagePoster(), nullptr);
}

// The GUI thread's waits for workers: an end that comes ends the wait with
// true and no word; one that never comes ends it on the bound with false,
// and the trace names what was waited for. With the GUI's poster on its
// own thread (posted work runs meanwhile) and with none (a plain wait).
struct BoundedWaitCase {
  // Used as the suffix of the test's name, so it has to be unique among the cases and fit into an
  // identifier.
  const char* name;
  bool withPoster;
  bool endComes;
};

class BoundedWait : public ::testing::TestWithParam<BoundedWaitCase> {};

TEST_P(BoundedWait, EndsAndTellsTheTraceWhenTheBoundEndedIt) {
  const BoundedWaitCase c = GetParam();
  // Guards traced, whichever thread the trace is written from.
  std::mutex lock;
  std::vector<std::string> traced;
  hlx::debug::SetCapture([&](std::string_view text) {
    std::lock_guard hold(lock);
    traced.emplace_back(text);
  });
  if (c.withPoster) SetMessagePoster(std::make_shared<Poster>());
  std::atomic<bool> ended{false};
  std::atomic<bool> taskRan{false};
  std::thread worker;
  if (c.endComes) {
    worker = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended.store(true);
    });
  }
  // Queued before the wait starts. Nothing else in this test processes events, so the task can
  // only run if WaitForEnd does so while waiting.
  if (c.withPoster) GetMessagePoster()->PostTask([&] { taskRan.store(true); });
  const auto start = std::chrono::steady_clock::now();
  // The callback gets a slice of time in milliseconds and answers whether the end has come. It
  // sleeps for at most 5 ms of the slice, so an end after 50 ms is noticed soon.
  const bool answer = WaitForEnd([&](int milliseconds) {
    if (ended.load()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 5 ? 5 : milliseconds));
    return ended.load();
  }, std::chrono::milliseconds(300), "the test's worker");
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined ahead of the checks, because destroying a joinable std::thread terminates the process.
  // In the cases without an end no thread was started.
  if (worker.joinable()) worker.join();
  SetMessagePoster(nullptr);
  hlx::debug::SetCapture({});

  EXPECT_EQ(answer, c.endComes);
  if (c.endComes) {
    // The end comes after about 50 ms, so staying under 280 shows that the wait did not run on to
    // its bound of 300.
    EXPECT_LT(took, std::chrono::milliseconds(280));
    EXPECT_TRUE(traced.empty()) << traced.front();
  } else {
    EXPECT_GE(took, std::chrono::milliseconds(300));
    // Generous, so that a slow machine does not fail the test while a wait that ignores its bound
    // still does.
    EXPECT_LT(took, std::chrono::seconds(5));
    // Asserted because front() on an empty vector is undefined.
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced.front().find("the test's worker"), std::string::npos) << traced.front();
    EXPECT_NE(traced.front().find("300 ms"), std::string::npos) << traced.front();
  }
  if (c.withPoster) {
    EXPECT_TRUE(taskRan.load());  // posted work went on during the wait
  }
}

// Covers the four pairings of poster or none with an end that comes or does not.
INSTANTIATE_TEST_SUITE_P(
    WaitForEnd, BoundedWait,
    ::testing::Values(BoundedWaitCase{"PosterEndComes", true, true}, BoundedWaitCase{"PosterNoEnd", true, false},
                      BoundedWaitCase{"PlainEndComes", false, true}, BoundedWaitCase{"PlainNoEnd", false, false}),
    [](const ::testing::TestParamInfo<BoundedWaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hlx::ui
