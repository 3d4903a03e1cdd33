#pragma once
// An initialisation run where the system refuses every new thread: a child
// process of its own (a death test, started afresh) whose threads get
// stacks of kThreadStack bytes, the stack limit it was started with, and
// whose address space has only kRoom bytes left. That is room for a task's
// own small pools and a writer's buffers, but not for a thread's stack.
//
// The initialisation says whether it made its object, and may find
// something of it left behind; the child's exit code tells the parent.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/debug/Debug.h"

namespace threadrefusal {

inline constexpr rlim_t kThreadStack = rlim_t{1} << 30;
inline constexpr rlim_t kRoom = rlim_t{256} << 20;

enum Outcome : int {
  kRefused = 0,            // not made, the refused thread reported
  kMade = 1,               // made although its thread could not start
  kFailedOtherwise = 2,    // not made, but not for want of a thread
  kLeftBehind = 3,         // not made, and something of it is left
  kThreadsStillStart = 4,  // the limit did not keep a thread from starting
  kNoLimit = 5,            // the limit could not be set
};

// What the initialisation gives back: made, not made, or something left.
enum class Made { kYes, kNo, kLeftBehind };

inline rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;  // given in kB
  return 0;
}

// Pins the process to one processor, the last it may use. Writers and
// transforms that run workers of their own when more than one processor is
// usable then have none, and the thread refused is the task's own.
inline void UseOneProcessor() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    return;
  }
}

[[noreturn]] inline void Exit(Outcome outcome, const char* text) {
  std::fprintf(stderr, "%s\n", text);
  // With the process's own clean-up: a test's fixtures made in the child
  // (clips in a folder of its own) go with it.
  std::exit(outcome);
}

// In the child: the limit, a check that it bites, then the initialisation.
[[noreturn]] inline void RunRefused(const std::function<Made()>& initialise, const std::string& ownFolder) {
  const rlim_t used = AddressSpaceInUse();
  rlimit space{};
  if (used == 0 || ::getrlimit(RLIMIT_AS, &space) != 0) Exit(kNoLimit, "no address space size");
  space.rlim_cur = used + kRoom;
  if (::setrlimit(RLIMIT_AS, &space) != 0) Exit(kNoLimit, "the address space limit was refused");
  try {
    std::thread probe([] {});
    probe.join();
    Exit(kThreadsStillStart, "a thread still started under the limit");
  } catch (const std::system_error&) {
  }
  bool reported = false;
  hlx::debug::SetCapture([&](std::string_view text) {
    if (text.find("thread could not be started") != std::string_view::npos) reported = true;
  });
  const Made made = initialise();
  hlx::debug::SetCapture({});
  std::error_code ignored;
  if (!ownFolder.empty()) std::filesystem::remove_all(ownFolder, ignored);
  if (made == Made::kYes) Exit(kMade, "made although its thread could not start");
  if (made == Made::kLeftBehind) Exit(kLeftBehind, "not made, but something of it is left");
  if (!reported) Exit(kFailedOtherwise, "not made, but not for want of a thread");
  Exit(kRefused, "refused");
}

// Expects `initialise` to give nothing, for want of a thread, and to leave
// nothing behind. The child runs the test's fixture afresh: `ownFolder`,
// a folder the fixture made, is its own then, and goes before it exits
// (the fixture's tear-down does not run there).
inline void ExpectRefused(const std::function<Made()>& initialise, const std::string& ownFolder = {}) {
  // A child started afresh takes its threads' stack size from the stack
  // limit it inherits.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rlimit stack{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
  if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < kThreadStack) GTEST_SKIP() << "the stack limit is capped";
  const rlimit large{kThreadStack, stack.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_STACK, &large), 0);
  EXPECT_EXIT(RunRefused(initialise, ownFolder), ::testing::ExitedWithCode(kRefused), "");
  ::setrlimit(RLIMIT_STACK, &stack);
}

}  // namespace threadrefusal
