/*
 * Keeps one number in a relaxed atomic, which makes no other memory visible between threads.
 */
#include "libs/kpmatch/ThreadSetting.h"

#include <atomic>

namespace paral {

namespace {
std::atomic<int> g_threadSetting{-1};
}

void setThreadSetting(int threads) { g_threadSetting.store(threads, std::memory_order_relaxed); }

int threadSetting() { return g_threadSetting.load(std::memory_order_relaxed); }

}  // namespace paral
