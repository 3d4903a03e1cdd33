/*
 * Allocates records without throwing, so callers must test the pointer returned.
 */
#include "app/export/VRExportParam.h"

#include <new>

VRExportParam::~VRExportParam() = default;

CUSharedPtr<VRExportParam> VRExportParam::Create() {
  return CUSharedPtr<VRExportParam>(new (std::nothrow) VRExportParam());
}
