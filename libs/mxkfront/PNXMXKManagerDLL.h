#pragma once
// The metadata library front end: binds the outside image and metadata core
// once per process and reads image metadata through it.
#include <cstdint>

#include "libs/mxkfront/PNXMXKParser.h"
#include "libs/mxkfront/PNXSimpleBinaryData.h"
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

// ---- JPEG stills ----
// Pixels here are RGB24: R, G, B bytes, rows packed at width * 3, top row
// first. A read replaces the caller's buffer (its old bytes are freed) and
// gives the file's colour space: 2 when the file says Adobe RGB, else 1.

// Decodes the main image of a JPEG file.
HLX_EXPORT bool GetJPEGMainImageRGB24(const char16_t* path, std::uint32_t& width, std::uint32_t& height,
                                      EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels);

// Told of a main image's rows as GetJPEGMainImageRGB24ByRows decodes them,
// on the reading thread.
class PNXJPEGRowReceiver {
public:
    // Before the first row: the image's size and the file's colour space.
    // False fails the read.
    virtual bool ImageBegins(std::uint32_t width, std::uint32_t height, EColorspaceEx colorspace) = 0;
    // Rows [first, first + count) are decoded, packed at width * 3 from
    // `rows`: the bytes the read gives back. Rows arrive top to bottom, each
    // once. The receiver may change them in place, on any thread, until its
    // ImageEnds returns. False fails the read.
    virtual bool RowsDecoded(std::uint8_t* rows, std::uint32_t first, std::uint32_t count) = 0;
    // Once after an ImageBegins that returned true, with whether every row
    // was decoded: the receiver is done with the rows when it returns. False
    // fails a read whose decode succeeded.
    virtual bool ImageEnds(bool decoded) = 0;

protected:
    ~PNXJPEGRowReceiver() = default;
};

// GetJPEGMainImageRGB24, telling the receiver of the rows as they are
// decoded, so that work on the first rows goes on while the rest are made.
HLX_EXPORT bool GetJPEGMainImageRGB24ByRows(const char16_t* path, PNXJPEGRowReceiver& receiver, std::uint32_t& width,
                                            std::uint32_t& height, EColorspaceEx& colorspace,
                                            PNXSimpleBinaryData& pixels);

// Decodes the thumbnail embedded in a JPEG file.
HLX_EXPORT bool GetJPEGThumbnailImageRGB24(const char16_t* path, std::uint32_t& width, std::uint32_t& height,
                                           EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels);

// Encodes pixels into a JPEG file with a thumbnail of 160 pixels on its long
// side, at quality 10 * level (10 to 100). With a source path, the source's
// metadata is carried over without its stereo lens block. The file describes
// the saved image: its pixel size, colour space and interoperability index,
// orientation 1, the software text when given, and the ICC profile when it
// is saved as Adobe RGB. The file is written beside the output under a
// temporary name and renamed into place, so a failed save leaves the output
// as it was.
HLX_EXPORT bool SaveJPEGImageRGB24(const char16_t* path, std::uint32_t width, std::uint32_t height,
                                   EColorspaceEx colorspace, const PNXSimpleBinaryData& pixels, std::uint32_t quality,
                                   const void* iccProfile, std::uint64_t iccProfileSize, const char* software,
                                   const char16_t* sourcePath);

}  // namespace PNXMXKManagerDLL
