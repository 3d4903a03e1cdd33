// Entry points of the GPU encoder host library.
#include <new>

#include "outside/gpuencbridge/HostBridge.h"
#include "platform/hlx_export.h"

HLX_EXTERN_C gpuenc::Bridge* CreateGpuEncBridge() { return new (std::nothrow) gpuenc::HostBridge(); }

HLX_EXTERN_C void FreeGpuEncBridge(gpuenc::Bridge* bridge) { delete bridge; }
