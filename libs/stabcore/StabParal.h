#pragma once
// The stabiliser core's rule for the settings of its parallel loops; the
// loops themselves run through the keypoint library's loop runner.
#include "libs/kpmatch/Paral.h"

namespace paral {

// 1: serial on the calling thread. Otherwise the requested count when
// positive, else the OpenMP maximum, never more than the logical processors;
// serial when that leaves one thread, else a static split.
ParallelPolicy makePolicy(int requested);

}  // namespace paral
