#pragma once
// The control record and keypoint text of the system's image-only run, as
// the interface tests use them: sub-pixel keypoints (whole-pixel ones leave
// the turns some 0.06 degrees off at the scene's resolution), one thread,
// no long-period correction.
#include <string>

#include "libs/kpmatch/tests/KpSystemText.h"
#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/StabCtrlParams.h"

namespace gorvin::test {

using Angles = tu::EulerAngles<double>;

inline std::string KeypointText() {
  std::string text = fpu::test::SystemText();
  text.replace(text.find("refining: 0"), 11, "refining: 1");
  return text;
}

inline StabCtrlParams RunParams() {
  StabCtrlParams p;
  p.period = 301;
  p.stab_mode = 11700;
  p.max_det_tilt = p.max_det_pan = 4;
  p.max_det_roll = 3;
  p.det_angle = 180;
  p.min_z = 0;
  p.max_feat_num = 2800;
  p.opt_mode = 15;
  p.corr_sigma = 15;
  p.corr_flags = 1;
  p.max_thread = 1;
  p.opt_count = 4;
  auto step = [](double pan, int panStep, double tilt, int tiltStep, double roll, int rollStep, double th, int method) {
    OptEntry e;
    e.pan_range = pan, e.pan_step = panStep, e.tilt_range = tilt, e.tilt_step = tiltStep;
    e.roll_range = roll, e.roll_step = rollStep;
    e.roll_opt_th = th == 0.2 ? 0.0 : th;
    e.ptr_opt_th = th;
    e.method = method;
    e.param = method ? 100 : 0;
    return e;
  };
  p.opt[0] = step(0, 0, 4, 7, 0, 0, 0.2, 0);
  p.opt[1] = step(4, 7, 0, 0, 0, 0, 0.2, 0);
  p.opt[2] = step(0, 0, 0, 0, 3, 7, 0.4, 0);
  p.opt[3] = step(1.0, 1, 1.0, 1, 0.7, 1, 0.4, 7);
  return p;
}

}  // namespace gorvin::test
