#pragma once
// The still-image table's formatters with rules of their own: date, owner,
// shooting mode and scene, shooting assist, exposure and ISO, lens and image
// format, movie and flash. Each is a PropertyFormatter reached through its
// format row.
#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat::still {

#define HLX_STILL_FORMATTER(Name)                                                                          \
    Result Name(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, \
                mxkplug::PropertyDisplay* display, CipResourceModule_i* resources)

HLX_STILL_FORMATTER(FormatShootingDateTime);
HLX_STILL_FORMATTER(FormatOwnerName);
HLX_STILL_FORMATTER(FormatShootingMode);
HLX_STILL_FORMATTER(FormatEffect);
HLX_STILL_FORMATTER(FormatBrightness);

HLX_STILL_FORMATTER(FormatHdrShooting);
HLX_STILL_FORMATTER(FormatAdjustDynamicRange);
HLX_STILL_FORMATTER(FormatNumberOfExposures);

HLX_STILL_FORMATTER(FormatShutterSpeed);
HLX_STILL_FORMATTER(FormatAperture);
HLX_STILL_FORMATTER(FormatExposureCompensation);  // with plus sign
HLX_STILL_FORMATTER(FormatAeMicroadjustment);     // without plus sign
HLX_STILL_FORMATTER(FormatDigitalExposureCompensation);
HLX_STILL_FORMATTER(FormatIsoSpeed);
HLX_STILL_FORMATTER(FormatAutoIsoSpeed);
HLX_STILL_FORMATTER(FormatIsoSpeedBracketing);

HLX_STILL_FORMATTER(FormatLens);
HLX_STILL_FORMATTER(FormatFocalLength);
HLX_STILL_FORMATTER(FormatImageQuality);
HLX_STILL_FORMATTER(FormatImageSize);
HLX_STILL_FORMATTER(FormatAspect);

HLX_STILL_FORMATTER(FormatMovieFlag);
HLX_STILL_FORMATTER(FormatFrameRate);
HLX_STILL_FORMATTER(FormatRecordingTime);
HLX_STILL_FORMATTER(FormatLogSharpness);
HLX_STILL_FORMATTER(FormatLogSaturation);
HLX_STILL_FORMATTER(FormatLogHue);

HLX_STILL_FORMATTER(FormatFlashType);
HLX_STILL_FORMATTER(FormatFlashExposureCompensation);
HLX_STILL_FORMATTER(FormatFeMicroadjustment);

#undef HLX_STILL_FORMATTER

}  // namespace propformat::still
