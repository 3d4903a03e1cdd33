#pragma once
// The stabiliser core's rule for the settings of its parallel loops; the
// loops themselves run through the keypoint library's loop runner. Beside
// them, task threads for the parallel sort's halves, work too small to
// start threads for.
#include <functional>
#include <vector>

#include "libs/kpmatch/Paral.h"

namespace paral {

// 1: serial on the calling thread. Otherwise the requested count when
// positive, else the OpenMP maximum, never more than the logical processors;
// serial when that leaves one thread, else a static split.
ParallelPolicy makePolicy(int requested);

namespace impl {

// Runs body(0) on the calling thread and offers body(1) .. body(count - 1)
// to the library's task threads; the offered bodies that no task thread has
// started by the time body(0) is done run on the calling thread, in index
// order. Returns when all are done, telling which ran to the end: a body
// that throws counts as not run, except body(0), whose exception is passed
// on once the others are settled (those not started are then dropped).
std::vector<char> runSideBySide(int count, const std::function<void(int)>& body);

}  // namespace impl

}  // namespace paral
