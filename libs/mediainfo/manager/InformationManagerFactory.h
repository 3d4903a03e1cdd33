#pragma once
// The one body behind every factory export: the manager for the path's file
// kind, or null for a kind this library does not handle.
#include "libs/mediainfo/manager/PNXInformationManager.h"

namespace hlx::mediainfo {

HLXInformationManager4* CreateInformationManager(const char16_t* path, const char16_t* lensParameterPath);

}  // namespace hlx::mediainfo
