// Built when the build has no nvcc: no kernel has a device form.
#include "libs/dlupscale/kernels/HLXDLKernels.h"

namespace hlxdl {
DeviceLauncher DeviceLauncherOf(Kernel) { return nullptr; }
}  // namespace hlxdl
