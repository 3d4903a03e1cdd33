#pragma once
// Filling a full-coverage table of the log view assist on worker threads.
#include <cstdint>
#include <functional>
#include <thread>

#include "libs/lut/LutKernels.h"

namespace hlx::lut {

// Starts one worker thread running `body`; may throw when no thread can be
// had. The fill's own starter is std::thread's constructor.
using LutThreadStarter = std::function<std::thread(std::function<void()>)>;

// Fills all 2^24 entries of `table` for the core `id`, one strip of Y values
// per worker. A strip whose worker cannot be started (or whose worker list
// cannot be made) is filled on the calling thread; nothing is thrown.
void FillFullCoverage(CoreId id, uint32_t* table, const LutThreadStarter& start);

}  // namespace hlx::lut
