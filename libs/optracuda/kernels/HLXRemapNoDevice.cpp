// Builds without CUDA have no device forms: the real call table has no
// device to launch on, and the host device runs the host forms.
#include "libs/optracuda/kernels/HLXRemapKernels.h"

namespace hlx::remap {
DeviceForm DeviceFormOf(Kernel) { return nullptr; }
}  // namespace hlx::remap
