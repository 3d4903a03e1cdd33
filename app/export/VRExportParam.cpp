#include "app/export/VRExportParam.h"

#include <new>

VRExportFormatTraits GetExportFormatTraits(std::int32_t formatCode) {
  switch (formatCode) {
    case kExportDPX:
    case kExportDPXAlt:
      return {true, true, false, true, false};
    case kExportH264:
      return {true, false, false, false, false};
    case kExportH264Lut:
      return {true, false, false, false, true};
    case kExportHEVC10:
      return {true, false, true, true, false};
    case kExportHEVC8:
      return {true, false, true, false, false};
    case kExportHEVC8Lut:
      return {true, false, true, false, true};
    default:
      return {};
  }
}

VRExportParam::~VRExportParam() = default;

CUSharedPtr<VRExportParam> VRExportParam::Create() {
  return CUSharedPtr<VRExportParam>(new (std::nothrow) VRExportParam());
}
