#pragma once
// The transform exports of the CUDA transform library (the GPU list and the
// device-information list are declared beside their code).
#include <cstdint>

#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "platform/hlx_export.h"

class HLXOptraIF;

// A usable device exists and the "DisableOptraCUDA" switch (a DWORD under
// the user's product key) is not set.
HLX_EXTERN_C bool CanUseOptraCUDA();
// CreateOptraCUDA3 with device -1.
HLX_EXTERN_C HLXOptraCUDAIF* CreateOptraCUDA2(HLXOptraIF* transform, std::uint64_t hostBuffers);
// A CUDA transform object bound to `transform` with a pool of `hostBuffers`
// host buffers, on `device` (-1: the first usable one). Made in any case
// (null only when memory runs out); without a usable device it has none.
HLX_EXTERN_C HLXOptraCUDAIF* CreateOptraCUDA3(HLXOptraIF* transform, std::uint64_t hostBuffers, std::int32_t device);
// Null is ignored.
HLX_EXTERN_C void FreeOptraCUDA(HLXOptraCUDAIF* object);
