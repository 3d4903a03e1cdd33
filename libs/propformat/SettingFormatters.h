#pragma once
// The still-image table's formatters of camera settings: white balance,
// autofocus, picture presets and colour, the rows with rules of their own,
// custom functions and the GPS record. Each is a PropertyFormatter reached
// through its format row; the composite rows reach their children here too.
#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat::still {

#define HLX_SETTING_FORMATTER(Name)                                                                        \
    Result Name(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, \
                mxkplug::PropertyDisplay* display, CipResourceModule_i* resources)

HLX_SETTING_FORMATTER(FormatWhiteBalanceMode);
HLX_SETTING_FORMATTER(FormatWhiteBalanceShift);
HLX_SETTING_FORMATTER(FormatWhiteBalanceBracketing);

HLX_SETTING_FORMATTER(FormatAfConfiguration);
HLX_SETTING_FORMATTER(FormatTrackingSensitivity);
HLX_SETTING_FORMATTER(FormatAccelDecelTracking);
HLX_SETTING_FORMATTER(FormatAfPointAutoSwitching);
HLX_SETTING_FORMATTER(FormatCaseAutoCharacteristics);

HLX_SETTING_FORMATTER(FormatParametersSettings);
HLX_SETTING_FORMATTER(FormatPicturePreset);
HLX_SETTING_FORMATTER(FormatColorSpace);
HLX_SETTING_FORMATTER(FormatColorMatrix);
HLX_SETTING_FORMATTER(FormatClarity);
HLX_SETTING_FORMATTER(FormatBackgroundClarity);

HLX_SETTING_FORMATTER(FormatSubjectTracking);
HLX_SETTING_FORMATTER(FormatAfMicroadjustment);
HLX_SETTING_FORMATTER(FormatCreativeFilters);
HLX_SETTING_FORMATTER(FormatCreativeFilterAdjustment);
HLX_SETTING_FORMATTER(FormatNumberOfImages);
HLX_SETTING_FORMATTER(FormatCameraBodyNumber);
HLX_SETTING_FORMATTER(FormatSaVariableAmount);

HLX_SETTING_FORMATTER(FormatCustomFunction);

HLX_SETTING_FORMATTER(FormatGpsData);
// The GPS Data row's six children in display order, null-terminated.
const PropertyFormatter* GpsChildFormatters();

#undef HLX_SETTING_FORMATTER

}  // namespace propformat::still
