#pragma once
// The metadata library front end: binds the outside image and metadata core
// once per process and reads image metadata through it.
#include <cstdint>

#include "libs/mxkfront/PNXMXKParser.h"
#include "platform/hlx_export.h"

struct LensMetadataRecord;

namespace PNXMXKManagerDLL {

// Loads the core from its absolute path and creates its factory, once per
// process; true when the factory is available. A relative path is refused.
HLX_EXPORT bool InitializeMXK(const char16_t* corePath);

// A parser over the file's metadata, or null.
HLX_EXPORT PNXMXKParser* CreateParser(const char16_t* path);

// Width and height of the main image; false leaves them untouched.
HLX_EXPORT bool GetMainImageSize(PNXMXKParser* parser, std::uint32_t& width, std::uint32_t& height);

// The colour space (1 sRGB, 2 Adobe RGB, 0 neither); 1 when the file does not
// say. Always true.
HLX_EXPORT bool GetColorspaceEx(PNXMXKParser* parser, std::uint16_t& colorspace);

// Whether the file holds stereo lens calibration that passes the checks.
HLX_EXPORT bool HasGorvinLensMetadata(PNXMXKParser* parser);

// Reads the file's stereo lens calibration into the record (may be null).
HLX_EXPORT bool LoadGorvinLensMetadata(const char16_t* path, bool check, LensMetadataRecord* record);

}  // namespace PNXMXKManagerDLL
