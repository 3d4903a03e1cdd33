#pragma once
// The JPEG library: JPEG stills read and saved through the metadata front
// end, with colour management by the outside colour library: Adobe RGB
// images can be matched to sRGB on reading, and files saved as Adobe RGB
// carry the Adobe RGB profile.
#include <cstdint>

#include "libs/mxkfront/PNXSimpleBinaryData.h"
#include "platform/hlx_export.h"

class HLXImageObject_RGB24;

namespace PNXJPEGDLL {

// Loads the colour library from its absolute path and keeps the sRGB and
// Adobe RGB profiles, once per process; later calls read the profile files
// again. True when the library, its initialisation and both profiles are
// ready.
HLX_EXPORT bool InitializeJPEGLib(const char16_t* colorLibraryPath, const char16_t* srgbProfilePath,
                                  const char16_t* adobeRgbProfilePath);

// Decodes the main image into RGB24 (rows packed at width * 3). With
// toSRGB, an Adobe RGB image is matched to sRGB and reported as sRGB; a
// failed match returns false and the pixels are not to be used.
HLX_EXPORT bool GetJPEGMainImageRGB24(const char16_t* path, bool toSRGB, std::uint32_t& width, std::uint32_t& height,
                                      EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels);

// The same for the thumbnail embedded in the file.
HLX_EXPORT bool GetThumbnailImageRGB24(const char16_t* path, bool toSRGB, std::uint32_t& width, std::uint32_t& height,
                                       EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels);

// Saves RGB24 pixels as a JPEG (see PNXMXKManagerDLL::SaveJPEGImageRGB24);
// Adobe RGB files get the kept Adobe RGB profile.
HLX_EXPORT bool SaveJPEGImageRGB24(const char16_t* path, std::uint32_t width, std::uint32_t height,
                                   EColorspaceEx colorspace, const PNXSimpleBinaryData& pixels, std::uint32_t quality,
                                   const char* software, const char16_t* sourcePath);

// The same from an RGB24 image object, its rows taken as packed.
HLX_EXPORT bool SaveJPEGImageRGB24(const char16_t* path, const HLXImageObject_RGB24* image, EColorspaceEx colorspace,
                                   std::uint32_t quality, const char* software, const char16_t* sourcePath);

}  // namespace PNXJPEGDLL
