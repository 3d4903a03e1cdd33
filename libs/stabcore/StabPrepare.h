#pragma once
// What the stabiliser makes of its copy of the control record before a run:
// thread limit, run-mode digits, drift mode, frame-rate scaling of periods
// and limits, the optimisation steps clamped to the search limits, and
// angles in radians.
#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/StabCtrlParams.h"

namespace gorvin {

struct PreparedValues {
  int stab_mode_tens = 0;
  int drift_mode = 0;
  double fps = 0.0;
};

// processors: the logical processors of the machine.
PreparedValues prepareParams(StabCtrlParams& scp, double fps, unsigned processors);

// An accumulated motion with the absolute limits of a prepared record
// applied; a limit above 20 pi (the default 36360 degrees) is none.
tu::EulerAngles<double> limitedMotion(const tu::EulerAngles<double>& motion, const StabCtrlParams& prepared);

}  // namespace gorvin
