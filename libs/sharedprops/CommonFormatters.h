#pragma once
// The common-property formatters: each reads the item's value data whole as
// one record of the core and fixes the display's validity itself.
//
// Record fields (little-endian, byte offsets; a rational is numerator then
// denominator here). Each formatter reads only what the record reaches;
// texts end at their terminator or at the record's end.
//   date and time  8 format code, 12 text (YYYY:MM:DD HH:MM:SS, or decimal
//                  seconds since 1970 for code 0x10E)
//   shutter speed  12/16 APEX value (signed), 20/24 exposure time
//   aperture       12/16 f-number, 20/24 APEX aperture value
//   exposure comp. 14/18 signed rational
//   ISO speed      12 count, 14 first rating, 16 sensitivity type,
//                  18, 22, 26 the three sensitivities
//   image size     8 format code; pairs A 16-bit 12/14, B 32-bit 16/20,
//                  C 16-bit 24/26, D 16-bit 28/30, E 32-bit 32/36,
//                  F 16-bit 40/42, G 32-bit 44/48; presence words 52, 56
//   colour space   8 format code, 12 count, 14 colour space, 22 white point
//                  present, 24-39 white point, 40 primaries present, 42-89
//                  primaries, 90 YCbCr present, 92-115 coefficients, 116
//                  gamma present, 118-125 gamma
//   GPS            12 status text, 16 time stamp present, 18-41 h, m, s,
//                  42 date text, 64 latitude reference, 68-91 latitude,
//                  92 longitude reference, 96-119 longitude, 120 altitude
//                  reference (byte), 121 altitude, 129 datum text
#include <cstdint>
#include <ctime>
#include <string>

#include "libs/propformat/PropFormatInterfaces.h"

namespace sharedprops {

using propformat::CipResourceModule_i;
using propformat::Result;

#define SHAREDPROPS_FORMATTER(name)                                                                      \
    Result name(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, \
                mxkplug::PropertyDisplay* display, CipResourceModule_i* resources)

SHAREDPROPS_FORMATTER(FormatShootingDateTime);
SHAREDPROPS_FORMATTER(FormatShutterSpeed);
SHAREDPROPS_FORMATTER(FormatAperture);
SHAREDPROPS_FORMATTER(FormatExposureCompensation);
SHAREDPROPS_FORMATTER(FormatIsoSpeed);
SHAREDPROPS_FORMATTER(FormatImageSize);
SHAREDPROPS_FORMATTER(FormatColorSpace);
SHAREDPROPS_FORMATTER(FormatGpsData);
SHAREDPROPS_FORMATTER(FormatGpsStatus);
SHAREDPROPS_FORMATTER(FormatGpsDateTime);
SHAREDPROPS_FORMATTER(FormatGpsLatitude);
SHAREDPROPS_FORMATTER(FormatGpsLongitude);
SHAREDPROPS_FORMATTER(FormatGpsAltitude);
SHAREDPROPS_FORMATTER(FormatGpsDatum);

#undef SHAREDPROPS_FORMATTER

// "YYYY:MM:DD HH:MM:SS" as local time; -1 for a year before 1990.
std::time_t ParseExifDateTime(const std::u16string& text);
// The local date and time in the user's short form; empty for a time that is
// not positive.
std::u16string FormatLocalTimeText(std::time_t time, CipResourceModule_i* resources);

}  // namespace sharedprops
