// Drain, resume and tear down a five-task chain round after round. Run under
// ThreadSanitizer too; a round that hangs fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "app/moviekit/tests/ChainFixture.h"

namespace {

using namespace std::chrono_literals;
using moviekit_test::NullChain;

// Runs `work` on its own thread; when it has not finished in time the
// process ends with a failure, since a hung thread cannot be taken back.
template <typename F>
void RunGuarded(const char* what, std::chrono::seconds limit, F work) {
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within %lld s: a drain or a hand-over hangs\n", what,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  done.get();
}

TEST(ChainStress, DrainResumeAndTerminateRoundAfterRound) {
  RunGuarded("the chain stress", 120s, [] {
    constexpr int kChains = 20;
    constexpr int kRoundsPerChain = 150;  // 3000 drains in all
    std::int64_t received = 0;
    for (int c = 0; c < kChains; ++c) {
      auto chain = std::make_unique<NullChain>(3, 2, 1 << 30);
      for (int round = 0; round < kRoundsPerChain; ++round) {
        const std::int64_t before = chain->sink->Received();
        chain->source->Resume();
        // Every other round lets a frame reach the sink first; the others
        // drain while the first frames are still on their way.
        if (round % 2 == 0) {
          while (chain->sink->Received() == before) std::this_thread::yield();
        }
        chain->Drain();
        for (FBCMovieKitMovieTask* task : chain->Tasks()) {
          ASSERT_EQ(task->GetState(), Idle);
          ASSERT_FALSE(task->IsDraining());
        }
      }
      EXPECT_TRUE(chain->sink->InOrder());
      received += chain->sink->Received();
      // Terminate every task twice while they rest, then release the chain.
      if (c % 2 == 0) {
        for (FBCMovieKitMovieTask* task : chain->Tasks()) {
          task->Terminate();
          task->Terminate();
        }
      }
      chain.reset();
    }
    EXPECT_GE(received, kChains * kRoundsPerChain / 2);
  });
}

TEST(ChainStress, ReleasingARunningChainAfterItsDrainJoinsEveryThread) {
  RunGuarded("the chain release", 60s, [] {
    for (int c = 0; c < 50; ++c) {
      auto chain = std::make_unique<NullChain>(3, 2, 1 << 30);
      chain->source->Resume();
      while (chain->sink->Received() == 0) std::this_thread::yield();
      chain.reset();  // drains, unlinks and terminates each task
    }
  });
}

}  // namespace
