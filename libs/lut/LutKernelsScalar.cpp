// Portable kernels.
#include <cstddef>
#include <cstdint>

#include "libs/lut/LutKernels.h"
#include "libs/lut/LutTables8.h"

namespace {
#include "libs/lut/LutOpsScalar.h"
#include "libs/lut/LutKernelBody.h"
}  // namespace

namespace hlx::lut {
// Offers the one-lane ScalarOps builds of the row conversion and the core as one named set.
const KernelSet kScalarKernels = {"scalar", &ConvertRowDispatch<ScalarOps>, &RunCoreDispatch<ScalarOps>};
}  // namespace hlx::lut
