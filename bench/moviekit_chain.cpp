// Samples per second through a null chain of six tasks (a source, four
// stages, a sink; pools of 3), beside a bare two-thread hand-off of as many
// samples over a std::condition_variable with a queue bounded the same way.
// The chain has five hops; its cost per sample and hop is set against the
// bare hand-off's cost per sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "app/moviekit/tests/ChainFixture.h"

namespace {

constexpr std::int64_t kSamples = 20000;
constexpr int kStages = 4;  // plus source and sink: six tasks, five hops
constexpr int kHops = kStages + 1;
constexpr std::int32_t kPoolSize = 3;

void BM_NullChainSixTasks(benchmark::State& state) {
  moviekit_test::NullChain chain(kStages, kPoolSize, 0);
  std::int64_t target = 0;
  for (auto _ : state) {
    target += kSamples;
    chain.source->AddFrames(kSamples);
    chain.source->Resume();
    while (chain.sink->Received() < target) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.counters["hops"] = kHops;
  // Hand-overs per second over all hops: set against the bare hand-off's
  // items per second.
  state.counters["hops_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSamples * kHops), benchmark::Counter::kIsRate);
}

// One producer, one consumer, a queue of at most kPoolSize samples.
void BM_BareConditionVariableHandOff(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::int64_t> queue;
  bool stop = false;
  std::int64_t consumed = 0;
  std::int64_t wanted = 0;
  std::condition_variable done;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return stop || !queue.empty(); });
      if (queue.empty()) return;
      queue.pop_front();
      ++consumed;
      changed.notify_all();
      if (consumed == wanted) done.notify_all();
    }
  });
  std::int64_t next = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> hold(lock);
      wanted += kSamples;
    }
    for (std::int64_t i = 0; i < kSamples; ++i) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return queue.size() < static_cast<std::size_t>(kPoolSize); });
      queue.push_back(next++);
      changed.notify_all();
    }
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [&] { return consumed == wanted; });
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * kSamples);
}

}  // namespace

BENCHMARK(BM_BareConditionVariableHandOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NullChainSixTasks)->Unit(benchmark::kMillisecond)->UseRealTime();
