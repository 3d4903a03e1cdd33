#pragma once
// Runs a call that must not hang on a thread of its own and tells whether
// it ended within the bound. A call that does not end is left running
// (detached), so the test reports the failure instead of hanging with it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace hlx::testing {

inline bool EndsWithin(std::chrono::milliseconds bound, std::function<void()> call) {
  struct State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state, call = std::move(call)] {
    call();
    std::lock_guard hold(state->lock);
    state->done = true;
    state->ended.notify_all();
  }).detach();
  std::unique_lock hold(state->lock);
  return state->ended.wait_for(hold, bound, [&] { return state->done; });
}

}  // namespace hlx::testing
